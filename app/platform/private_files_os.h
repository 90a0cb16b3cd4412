#pragma once
// Platform side of the owner-only files (private_files.h). Plain C++ only:
// the Windows file that implements it includes no Qt header.

#include <string>

namespace platform::os {

// Whether files and folders are given owner-only permission bits when they
// are made (0600 and 0700). False on Windows, where a file takes the rights
// of the user's folder it lies in.
bool ownerOnlyBits();

// Files and folders this process makes from now on carry no rights for the
// group or for others, whoever makes them (a library's own writes too).
// Nothing on Windows.
void restrictNewFiles();

// The folder that holds the program's private temporary folder: the data
// root; on Windows the user's own LOCALAPPDATA + "/OrbayRetail" when it is
// set, since a data root beside the executable may be a folder every user
// of the computer reads.
std::string privateTempBase(const std::string& dataRootUtf8);

}  // namespace platform::os
