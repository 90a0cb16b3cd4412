#pragma once
// How "Open file location" shows a saved file: on Windows the file explorer
// starts with its folder open and the file selected; elsewhere the folder
// is handed to the desktop's file manager. Plain C++ only: the Windows file
// includes no Qt header, so the Windows test program runs it.

#include <string>
#include <vector>

namespace catalog_pages::os {

struct FileLocationLaunch {
  // A program started with these arguments, each handed over as one
  // argument (never through a shell); empty: open `folder` instead.
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;  // UTF-8, set when program is empty
};

// The launch for the file at the UTF-8 path (forward or back slashes).
FileLocationLaunch fileLocationLaunch(const std::string& utf8Path);

}  // namespace catalog_pages::os
