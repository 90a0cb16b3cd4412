#pragma once
// A folder this user may not write in, for the time of a test: its mode is
// set to 0555 and given back at the end (or by restore()). Root writes in
// such a folder all the same, so for root the folder is bind-mounted on
// itself read-only instead; where that is not allowed either, a test skips
// when rightsApply() says so.
//
//   if (!test_support::ReadOnlyFolder::rightsApply()) GTEST_SKIP() << "root writes anywhere";
//   test_support::ReadOnlyFolder locked(exeFolder);

#include <QFileDevice>
#include <QString>

namespace test_support {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& path);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // The folder's own mode again: this user may write there now.
  void restore();
  // Whether the folder can be made read-only for the user running the tests.
  static bool rightsApply();

 private:
  QString path_;
  QFileDevice::Permissions saved_;
  bool restored_ = false;
  bool mounted_ = false;
};

}  // namespace test_support
