/*
 * Carries out the durable file steps with POSIX calls, flushing content and folder entries
 * separately because fsync on a file need not cover its name. Writing and renaming therefore both
 * end in syncFolder on the parent folder. Each step tells the watch before it acts, and the nested
 * folder flush is told as a step of its own. A system call's failure comes back as a FileStep with
 * the path and errno's text.
 */
#include <app/platform/durable_files.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::os {

namespace {

// Reads errno, so call it straight after the failing call and before any close.
FileStep failed(const std::string& what) { return {false, what + ": " + std::strerror(errno)}; }

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result can be opened as a
// folder.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileStep syncDescriptorOf(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return failed(path);
  const bool synced = ::fsync(fd) == 0;
  FileStep out = synced ? FileStep{} : failed(path);
  ::close(fd);
  return out;
}

}  // namespace

FileStep writeFileDurably(const std::string& utf8Path, std::string_view content) {
  noteFileStep("write", utf8Path);
  // What is written this way belongs to the shop: its owner reads it alone.
  const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return failed(utf8Path);
  std::size_t done = 0;
  // write may take only part: of 10 bytes with 4 taken, the next round sends 6 from offset 4. An
  // interrupted call is repeated without moving done.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FileStep out = failed(utf8Path);
      ::close(fd);
      return out;
    }
    done += std::size_t(n);
  }
  FileStep out = ::fsync(fd) == 0 ? FileStep{} : failed(utf8Path);
  // close can report a late write error; an earlier fsync failure keeps its own text.
  if (::close(fd) != 0 && out.ok) out = failed(utf8Path);
  if (!out.ok) return out;
  // The file's name is an entry of its folder: a new file is not there after
  // a power cut until the folder is flushed too.
  return syncFolder(parentOf(utf8Path));
}

FileStep syncFile(const std::string& utf8Path) {
  noteFileStep("sync", utf8Path);
  return syncDescriptorOf(utf8Path, O_RDONLY);
}

FileStep syncFolder(const std::string& utf8Path) {
  noteFileStep("sync folder", utf8Path);
  return syncDescriptorOf(utf8Path, O_RDONLY | O_DIRECTORY);
}

FileStep removeFile(const std::string& utf8Path) {
  noteFileStep("remove", utf8Path);
  // The folder is not flushed here, so a caller that needs the removal on the disk follows with
  // syncFolder.
  if (::unlink(utf8Path.c_str()) != 0 && errno != ENOENT) return failed(utf8Path);
  return {};
}

FileStep renameDurably(const std::string& fromUtf8, const std::string& toUtf8) {
  noteFileStep("rename", fromUtf8 + " -> " + toUtf8);
  if (::rename(fromUtf8.c_str(), toUtf8.c_str()) != 0) return failed(fromUtf8 + " -> " + toUtf8);
  FileStep out = syncFolder(parentOf(toUtf8));
  // A move between folders changes both; the new name is flushed first. A failed flush is returned
  // although the rename has already happened.
  if (out.ok && parentOf(fromUtf8) != parentOf(toUtf8)) out = syncFolder(parentOf(fromUtf8));
  return out;
}

}  // namespace platform::os
