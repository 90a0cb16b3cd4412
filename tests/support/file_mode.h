#pragma once
// The permission bits of a file or folder as `stat` shows them (0600,
// 0700, ...), for the tests that check who may read what the program wrote;
// 0 when the path does not exist.

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace test_support {

inline unsigned modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Sets the process's umask for a scope; the one before comes back after.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t saved_;
};

}  // namespace test_support
