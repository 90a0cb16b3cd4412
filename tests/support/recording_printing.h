#pragma once
// The "printing" plug-in for tests: keeps every document it is handed with
// its job name and answers as the test tells it (printed, cancelled or an
// error), registered for the life of the scope.

#include <engine/plugin_registry.h>

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace test_support {

class RecordingPrinting : public engine::PrintingPlugin {
 public:
  struct Job {
    QByteArray pdf;
    QString name;
  };
  std::vector<Job> jobs;  // in the order handed over
  bool cancel = false;    // answer "the dialog was closed"
  QString failWith;       // answer this error

  bool canPrint() const override { return true; }
  void printPdf(const QByteArray& pdf, const QString& jobName, QWidget*, Callback done) override {
    jobs.push_back({pdf, jobName});
    Outcome out;
    if (cancel)
      out.cancelled = true;
    else if (!failWith.isEmpty())
      out.error = failWith;
    else
      out.printed = true;
    // Answered later, as the dialog would.
    QTimer::singleShot(0, [done, out] { done(out); });
  }
};

class RecordingPrintingScope {
 public:
  RecordingPrintingScope() : printing_(std::make_shared<RecordingPrinting>()) {
    engine::plugins().unregisterPlugin("printing");
    engine::plugins().registerPlugin("printing", printing_);
  }
  ~RecordingPrintingScope() { engine::plugins().unregisterPlugin("printing"); }
  RecordingPrinting& operator*() { return *printing_; }
  RecordingPrinting* operator->() { return printing_.get(); }

 private:
  std::shared_ptr<RecordingPrinting> printing_;
};

}  // namespace test_support
