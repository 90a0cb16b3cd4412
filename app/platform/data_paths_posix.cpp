#include <app/platform/data_paths_lock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform::os {

LockAttempt lockWholeFile(const std::string& utf8Path) {
  LockAttempt out;
  const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    out.error = std::strerror(errno);
    return out;
  }
  // flock locks belong to the open file description, so the lock lives
  // exactly as long as this descriptor and vanishes with the process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      out.status = LockStatus::Busy;
    } else {
      out.error = std::strerror(err);
    }
    return out;
  }
  out.status = LockStatus::Locked;
  out.handle = fd;
  return out;
}

void closeLockHandle(std::intptr_t handle) {
  if (handle >= 0) ::close(int(handle));
}

}  // namespace platform::os
