#pragma once
// The backup and restore screen: quick, normal and share backups of the
// database and the images folder, and a restore staged for the next start.
// In return mode (the login's exit) it makes one quick backup by itself and
// closes with true when the archive was copied, else false.

#include <app/store/record.h>
#include <app/ui/navigator.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

namespace ui {
class BusyOverlay;
class PrimaryButton;
class Text;
}  // namespace ui

namespace backup {

// The screen's own texts (English key -> the current language's text).
QString backupText(const QString& english);

class BackupRestorePage : public ui::PageScaffold, public ui::PopGuard {
  Q_OBJECT
 public:
  explicit BackupRestorePage(const store::Record& account = store::Record::object(),
                             bool quickBackupAndPop = false, QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  bool returnMode() const { return returnMode_; }
  QString lastAction() const { return lastAction_; }
  ui::BusyOverlay* overlay() const { return overlay_; }
  const QList<ui::PrimaryButton*>& actionButtons() const { return buttons_; }

  QCoro::Task<> _quickBackup();
  QCoro::Task<> _normalBackup();
  QCoro::Task<> _shareBackup();
  QCoro::Task<> _restoreBackup();

  bool canPopNow() const override { return !returnMode_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildNormal();
  void buildReturnMode();
  QWidget* buildActionCard(const QString& title, const QString& description, const QString& button, int icon,
                           std::function<void()> action);
  void setBusy(bool busy);
  void markDone();
  QCoro::Task<std::optional<QString>> pickFolder();

  store::Record account_;
  bool returnMode_ = false;
  bool started_ = false;
  bool busy_ = false;
  QString lastAction_;
  ui::Text* lastActionText_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  QList<ui::PrimaryButton*> buttons_;
};

}  // namespace backup
