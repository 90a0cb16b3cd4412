#pragma once
// The images folder's cleaner: collects the picture paths of the records and
// deletes every file of the folder that none of them names. A table that
// cannot be read ends the run before anything is deleted: an unreadable
// table must not make its pictures look orphaned.

#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>

#include <QCoroTask>
#include <QPointer>

#include <functional>

class QLabel;

namespace ui {
class PrimaryButton;
class Text;
}  // namespace ui

namespace backup {

class ProgressLine;

class JunkCleanerDialog : public ui::DialogBox, public ui::PopGuard {
  Q_OBJECT
 public:
  // `stepPauseMs`: the pause after each table (300 as the screen runs;
  // tests pass 0).
  explicit JunkCleanerDialog(QWidget* parent = nullptr, int stepPauseMs = 300);

  double progress() const { return progress_; }
  QString status() const { return status_; }
  bool done() const { return done_; }
  int deleted() const { return deleted_; }
  ui::Text* resultText() const { return result_; }

  bool canPopNow() const override { return done_; }

  void _updateStatus(const QString& status, double progress);

 Q_SIGNALS:
  void finished();

 private:
  QCoro::Task<> _startCleanupProcess();
  void showDone();

  int pause_;
  double progress_ = 0;
  QString status_;
  bool done_ = false;
  int deleted_ = 0;
  QLabel* sign_ = nullptr;
  ProgressLine* bar_ = nullptr;
  ui::Text* result_ = nullptr;
  QWidget* close_ = nullptr;
};

}  // namespace backup
