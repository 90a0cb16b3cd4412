#pragma once
// A small filesystem of its own (tmpfs) mounted on a temporary folder, to see
// what the program does when the disk fills up or turns read-only. Mounting
// needs the right to do it (root on Linux): where it is missing, ok() is
// false and the test skips.
//
//   test_support::SmallDisk disk(20 * 1024 * 1024);
//   if (!disk.ok()) GTEST_SKIP() << disk.why();

#include <QString>
#include <QTemporaryDir>

namespace test_support {

class SmallDisk {
 public:
  explicit SmallDisk(qint64 bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return mounted_; }
  QString why() const { return why_; }
  QString path() const { return dir_.path(); }
  // Remounts it read-only (true) or writable again (false).
  bool setReadOnly(bool readOnly);

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString why_;
};

}  // namespace test_support
