#pragma once
// The "share" plug-in for tests: records every file it is handed and
// answers as the test tells it (a folder to copy into, a cancel, an error),
// registered for the life of the scope.

#include <engine/plugin_registry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace test_support {

class RecordingShare : public engine::SharePlugin {
 public:
  QStringList shared;   // the files handed over, in order
  QString copyInto;     // a folder: the file is copied there
  bool cancel = false;  // answer "no folder chosen"
  QString failWith;     // answer this error

  void shareFile(const QString& filePath, const QString&, Callback done) override {
    shared << filePath;
    Outcome out;
    if (cancel) {
      out.cancelled = true;
    } else if (!failWith.isEmpty()) {
      out.error = failWith;
    } else {
      const QString target = copyInto + "/" + QFileInfo(filePath).fileName();
      if (QFile::copy(filePath, target))
        out.savedTo = target;
      else
        out.error = "cannot copy to " + target;
    }
    // Answered later, as a dialog would.
    QTimer::singleShot(0, [done, out] { done(out); });
  }
};

class RecordingShareScope {
 public:
  RecordingShareScope() : share_(std::make_shared<RecordingShare>()) {
    engine::plugins().unregisterPlugin("share");
    engine::plugins().registerPlugin("share", share_);
  }
  ~RecordingShareScope() { engine::plugins().unregisterPlugin("share"); }
  RecordingShare& operator*() { return *share_; }
  RecordingShare* operator->() { return share_.get(); }

 private:
  std::shared_ptr<RecordingShare> share_;
};

}  // namespace test_support
