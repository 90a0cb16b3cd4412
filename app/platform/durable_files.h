#pragma once
// File steps that a later step relies on after a crash or a power cut: the
// content is on the disk before the call returns, and a rename is recorded
// in its folder before the next step starts. The restore publishes its
// pending folder and swaps the live database with these. Plain C++ only: the
// Windows file that implements them includes no Qt header.

#include <atomic>
#include <string>
#include <string_view>

namespace platform::os {

struct FileStep {
  bool ok = true;
  std::string error;  // the system's text when !ok
};

// Creates or replaces the file at the UTF-8 path with `content` and flushes
// it to the disk before returning. A file it creates is owner-only
// (private_files.h).
FileStep writeFileDurably(const std::string& utf8Path, std::string_view content);

// Flushes a file that is already written (a copy) to the disk.
FileStep syncFile(const std::string& utf8Path);

// Flushes a folder's entries (names made, renamed or removed in it) to the
// disk. Windows records them with the operation itself: there it does
// nothing.
FileStep syncFolder(const std::string& utf8Path);

// Renames a file or folder, replacing a file of the target name, and records
// the new name on the disk (the target's folder is flushed) before
// returning.
FileStep renameDurably(const std::string& fromUtf8, const std::string& toUtf8);

// Removes a file; a file that is not there is no failure.
FileStep removeFile(const std::string& utf8Path);

// Told each step above before it runs ("write", "sync", "sync folder",
// "rename", "remove") with its path, when one is set: tests record through
// it in which order a backup or a restore made its steps durable.
using FileStepWatch = void (*)(const char* step, const std::string& utf8Path);
inline std::atomic<FileStepWatch> fileStepWatch{nullptr};
inline void noteFileStep(const char* step, const std::string& utf8Path) {
  if (const FileStepWatch watch = fileStepWatch.load(std::memory_order_relaxed)) watch(step, utf8Path);
}

}  // namespace platform::os
