/*
 * Lays out the backup screen and runs its jobs as coroutines: archive and staging work goes to
 * background tasks, and the page reports each result in a toast. The jobs share busy_, and one
 * that finds it set returns at once. The page may be destroyed during a wait, so a QPointer to it
 * is tested before the page is touched again. The archive from generateBackupZip is temporary, and
 * the job that got it discards it whether or not the copy worked. In return mode the page starts
 * the quick backup at its first show and then removes itself with the outcome.
 */
#include <app/backup_pages/backup_restore_page.h>

#include <app/backup/backup_archive.h>
#include <app/backup/staged_restore.h>
#include <app/core/time_util.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/app_exit.h>
#include <app/platform/tasks.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>

#include <engine/plugin_registry.h>

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroFuture>

#include <memory>

namespace backup {

namespace {

// A white card with a quiet border: the screen's information box and its
// four actions.
class Card : public QWidget {
 public:
  Card(const QColor& fill, const QColor& border, QWidget* parent = nullptr)
      : QWidget(parent), fill_(fill), border_(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, 1));
    p.setBrush(fill_);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
    // inside the widget: at width 100 the outline runs from 0.5 to 99.5 and the stroke covers 0 to
    // 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
  }

 private:
  QColor fill_;
  QColor border_;
};

// "Restore ready" waits for its one button: neither Escape nor Back closes
// it.
class RestoreReadyDialog : public ui::DialogBox, public ui::PopGuard {
 public:
  using DialogBox::DialogBox;
  bool canPopNow() const override { return false; }
};

// Where the platform's folder and file pickers live; null without a native
// side.
engine::FileDialogsPlugin* fileDialogs() {
  return engine::plugins().get<engine::FileDialogsPlugin>("file_selector");
}

QString backupFailure(const QString& error) { return error; }

}  // namespace

QString backupText(const QString& english) {
  // The English wording is itself the lookup key, so rewording a literal passed in here needs the
  // same change in backup_restore_texts.json.
  return i18n::ScreenTexts::builtin(QStringLiteral("backup_restore_texts.json")).text(english);
}

BackupRestorePage::BackupRestorePage(const store::Record& account, bool quickBackupAndPop, QWidget* parent)
    : PageScaffold(backupText(QStringLiteral("Backup & Restore")), parent),
      account_(account),
      returnMode_(quickBackupAndPop),
      lastAction_(backupText(QStringLiteral("Ready"))) {
  setObjectName(QStringLiteral("BackupRestorePage"));
  // Return mode makes no action buttons and no last-action label, so there buttons_ stays empty
  // and lastActionText_ null; setBusy and markDone have to work with both.
  if (returnMode_)
    buildReturnMode();
  else
    buildNormal();
}

void BackupRestorePage::buildNormal() {
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::xl, ui::space::xl, ui::space::xl, ui::space::xl);
  column->setSpacing(ui::space::l);

  auto* info = new Card(ui::Palette::chipFill, ui::Palette::chipFill);
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  infoRow->setSpacing(ui::space::m);
  auto* infoIcon = new QLabel;
  infoIcon->setPixmap(ui::iconPixmap(ui::IconKind::warningRounded, ui::Palette::chipText, ui::metrics::icon));
  infoIcon->setAlignment(Qt::AlignTop);
  infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
  auto* infoText = new ui::Text(QStringLiteral(
      "Keep your data safe. Backups now include both your Database and Product Images (.zip). You can still "
      "restore older (.db) files safely."));
  infoText->setObjectName(QStringLiteral("backupInfo"));
  infoText->setWordWrap(true);
  infoText->setTextStyle(ui::type::body.font(), ui::Palette::chipText);
  infoRow->addWidget(infoText, 1);
  column->addWidget(info);

  auto* lastRow = new QHBoxLayout;
  lastRow->setSpacing(ui::space::s);
  auto* lastLabel = new ui::Text(backupText(QStringLiteral("Last Action:")));
  lastLabel->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  lastActionText_ = new ui::Text(lastAction_);
  lastActionText_->setObjectName(QStringLiteral("lastAction"));
  lastActionText_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  lastRow->addWidget(lastLabel);
  lastRow->addWidget(lastActionText_, 1);
  column->addLayout(lastRow);

  // One card of the screen. run points to a member coroutine, so a single loop can wire all the
  // buttons, and name becomes the button's object name.
  struct Action {
    const char* title;
    const char* description;
    const char* button;
    ui::IconKind icon;
    QCoro::Task<> (BackupRestorePage::*run)();
    const char* name;
  };
  const Action actions[] = {
      {"Quick Backup", "Save a backup to Downloads/OrbayRetail_Backup.", "Quick Backup",
       ui::IconKind::cloudUpload, &BackupRestorePage::_quickBackup, "quickBackup"},
      {"Normal Backup", "Choose a Windows folder to save your backup.", "Normal Backup",
       ui::IconKind::inventory, &BackupRestorePage::_normalBackup, "normalBackup"},
      {"Share Backup", "Export a ZIP file to a folder for sharing.", "Share Backup",
       ui::IconKind::arrowForwardIos, &BackupRestorePage::_shareBackup, "shareBackup"},
      {"Restore Data", "Import a previous backup (.zip or .db) to completely restore your system data.",
       "Select Backup File", ui::IconKind::searchOff, &BackupRestorePage::_restoreBackup, "restoreBackup"},
  };
  for (const Action& a : actions) {
    // Copied out of the row because the click handler outlives both this loop and the local table;
    // a captured reference to the row would dangle.
    auto run = a.run;
    // The handler drops the returned task: a QCoro task starts at once and runs to its end without
    // its Task object. The icon travels as an int and is turned back into an IconKind by
    // buildActionCard.
    QWidget* card = buildActionCard(
        backupText(QString::fromUtf8(a.title)), backupText(QString::fromUtf8(a.description)),
        backupText(QString::fromUtf8(a.button)), int(a.icon), [this, run] { (void)(this->*run)(); });
    // buildActionCard has just appended its button, so last() belongs to this card. The name must
    // be set before the next card is built.
    buttons_.last()->setObjectName(QString::fromUtf8(a.name));
    column->addWidget(card);
  }
  column->addStretch(1);
  setBody(content);
  overlay_ = new ui::BusyOverlay(this);
}

// Makes one card and records its button in buttons_, the list setBusy walks to lock the actions.
// The card is returned without a parent and gets one when the caller adds it to the column.
QWidget* BackupRestorePage::buildActionCard(const QString& title, const QString& description,
                                            const QString& button, int icon, std::function<void()> action) {
  auto* card = new Card(ui::ColorStyle::background100, ui::Palette::divider);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::s);
  auto* head = new QHBoxLayout;
  head->setSpacing(ui::space::m);
  auto* sign = new QLabel;
  sign->setPixmap(ui::iconPixmap(ui::IconKind(icon), ui::ColorStyle::primary, 28));
  head->addWidget(sign);
  auto* titleText = new ui::Text(title);
  titleText->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  head->addWidget(titleText, 1);
  column->addLayout(head);
  auto* descriptionText = new ui::Text(description);
  descriptionText->setWordWrap(true);
  descriptionText->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  column->addWidget(descriptionText);
  column->addSpacing(ui::space::xs);
  auto* wide =
      new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton, button, std::move(action));
  column->addWidget(wide);
  buttons_.append(wide);
  return card;
}

// Shows only a title, held in the middle by the equal stretches above and below it. There is no
// back button, since canPopNow refuses in this mode; the page goes when _quickBackup removes it.
void BackupRestorePage::buildReturnMode() {
  setTopBarVisible(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addStretch(1);
  overlay_ = new ui::BusyOverlay(content);
  auto* title = new ui::Text(backupText(QStringLiteral("Quick Backup")));
  title->setObjectName(QStringLiteral("returnModeTitle"));
  title->setTextStyle(ui::type::title.font(), ui::ColorStyle::text100);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addStretch(1);
  setBody(content);
  setCentredVertically(true);
}

void BackupRestorePage::showEvent(QShowEvent* event) {
  PageScaffold::showEvent(event);
  // A widget can be shown more than once, for instance after being hidden; started_ keeps this to
  // one automatic backup for each page.
  if (returnMode_ && !started_) {
    started_ = true;
    // Raised here already, ahead of the setBusy call in _quickBackup, so the first frame shows
    // that work is under way.
    overlay_->show(backupText(QStringLiteral("Processing...")));
    // After the screen's first frame, and only while it is still shown.
    QPointer<BackupRestorePage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->isVisible()) (void)self->_quickBackup();
    });
  }
}

// Locks or frees the action buttons and the overlay together. In return mode the overlay stays up
// when the work ends, because the page is about to be removed and has nothing to offer underneath.
void BackupRestorePage::setBusy(bool busy) {
  busy_ = busy;
  for (auto* b : buttons_) b->setEnabled(!busy);
  if (!overlay_) return;
  if (busy)
    overlay_->show(backupText(QStringLiteral("Processing...")));
  else if (!returnMode_)
    overlay_->hide();
}

// Called on the success branches of the three backup jobs; a restore leaves the last action as it
// was. The text is stored even without a label, so lastAction() also answers in return mode.
void BackupRestorePage::markDone() {
  lastAction_ = backupText(core::formatDate(
      QDateTime::currentDateTime(), QStringLiteral("dd MMM yyyy, hh:mm a"), i18n::AppLocale::languageCode()));
  if (lastActionText_) lastActionText_->setText(lastAction_);
}

// Builds and copies the archive in one background task with three outcomes: a failure with its
// error, an empty value when there is no database to back up, or the path of the copy. Only the
// last one sets saved.
QCoro::Task<> BackupRestorePage::_quickBackup() {
  // Nothing suspends between this test and setBusy(true), so a second click cannot start another
  // backup in between.
  if (busy_) co_return;
  QPointer<BackupRestorePage> self(this);
  setBusy(true);
  bool saved = false;
  // Captures nothing of the page, so the task can finish and remove its archive even when the page
  // has gone meanwhile.
  auto work = ui::runInBackground([]() -> std::optional<QString> {
    const std::optional<QString> archive = generateBackupZip();
    if (!archive) return std::nullopt;
    // Saved or not, the temporary archive goes.
    const auto removeArchive = qScopeGuard([&archive] { discardArchive(*archive); });
    // The returned path is worked out before the scope guard runs, so the copy is finished by the
    // time the temporary archive is deleted.
    return QDir::toNativeSeparators(copyIntoFolder(*archive, quickBackupFolder(), true));
  });
  auto out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this, ui::translate(QStringLiteral("quick_backup_failed"), {{"error", out.error}}));
  } else if (!out.value) {
    ui::Toast::show(this, ui::translate(QStringLiteral("backup_no_database")));
  } else {
    saved = true;
    markDone();
    ui::Toast::show(this, ui::translate(QStringLiteral("quick_backup_saved"), {{"path", *out.value}}));
  }
  setBusy(false);
  if (returnMode_) {
    // canPopNow refuses throughout return mode, so the page is taken out by remove. The result is
    // true after a copy, and false after an error or when there was no database.
    if (auto* nav = ui::Navigator::of(this); nav && nav->canPop()) nav->remove(this, QVariant(saved));
  }
}

// Turns the picker's callback into something a coroutine can await. An empty result also stands
// for a missing picker plugin, so _normalBackup reports that case as a cancelled backup too.
QCoro::Task<std::optional<QString>> BackupRestorePage::pickFolder() {
  engine::FileDialogsPlugin* dialogs = fileDialogs();
  if (!dialogs) co_return std::nullopt;
  engine::FileDialogOptions options;
  options.title = backupText(QStringLiteral("Normal Backup"));
  auto picked = platform::awaitCallback<std::optional<QString>>(
      [dialogs, options](auto done) { dialogs->pickDirectory(options, std::move(done)); });
  co_return co_await picked;
}

// Builds the archive first and asks for the folder afterwards, so the picker opens only when there
// is something to save. From the finished build until the copy starts, this coroutine owns the
// temporary file and must discard it on each early exit; after that the copying task owns it.
QCoro::Task<> BackupRestorePage::_normalBackup() {
  if (busy_) co_return;
  QPointer<BackupRestorePage> self(this);
  setBusy(true);
  auto building = ui::runInBackground([] { return generateBackupZip(); });
  auto built = co_await building;
  if (!self) {
    // The task's result holds the only path to the new archive, so it has to be deleted here or it
    // would be left behind.
    if (!built.failed && built.value) discardArchive(*built.value);
    co_return;
  }
  if (!built.failed && !built.value) {
    ui::Toast::show(this, ui::translate(QStringLiteral("backup_no_database")));
    setBusy(false);
    co_return;
  }
  // Carries the message to the failure toast at the end, either from the build here or from the
  // copy further down.
  QString error = built.error;
  if (!built.failed) {
    const QString archive = *built.value;
    auto choosing = pickFolder();
    const std::optional<QString> folder = co_await choosing;
    if (!self) {
      discardArchive(archive);
      co_return;
    }
    if (!folder) {
      discardArchive(archive);
      ui::Toast::show(this, ui::translate(QStringLiteral("normal_backup_cancelled")));
      setBusy(false);
      co_return;
    }
    const QString target = *folder;
    // Holds its own copies of the two paths and nothing of the page, so the copy completes and the
    // archive is removed even if the page closes meanwhile.
    auto copying = ui::runInBackground([archive, target] {
      try {
        const QString copy = copyIntoFolder(archive, target, false);
        discardArchive(archive);
        return QDir::toNativeSeparators(copy);
      } catch (...) {
        // The archive has to go before the rethrow, as nothing after this point deletes it. The
        // exception then comes back as copied.failed with its text.
        discardArchive(archive);
        throw;
      }
    });
    auto copied = co_await copying;
    // No discard is needed here: the copying task has removed the archive on both its success and
    // its failure path.
    if (!self) co_return;
    if (!copied.failed) {
      markDone();
      ui::Toast::show(this, ui::translate(QStringLiteral("normal_backup_saved"), {{"path", copied.value}}));
      setBusy(false);
      co_return;
    }
    // An existing target is recognised only by the English start of its message, so a change to
    // that wording must be matched here and in _shareBackup. It is then worded as a refusal, while
    // other errors are shown as they come.
    error = copied.error.startsWith(QStringLiteral("Backup file already exists: "))
                ? ui::failureText(core::FailureKind::Refused, copied.error)
                : copied.error;
  }
  ui::Toast::show(this,
                  ui::translate(QStringLiteral("normal_backup_failed"), {{"error", backupFailure(error)}}));
  setBusy(false);
}

// Starts like _normalBackup, but leaves both the choice of place and the copying to the share
// plugin. Its outcome is read as cancelled, failed with an error, or saved at savedTo.
QCoro::Task<> BackupRestorePage::_shareBackup() {
  if (busy_) co_return;
  QPointer<BackupRestorePage> self(this);
  setBusy(true);
  auto building = ui::runInBackground([] { return generateBackupZip(); });
  auto built = co_await building;
  if (!self) {
    if (!built.failed && built.value) discardArchive(*built.value);
    co_return;
  }
  if (!built.failed && !built.value) {
    ui::Toast::show(this, ui::translate(QStringLiteral("backup_no_database")));
    setBusy(false);
    co_return;
  }
  if (built.failed) {
    ui::Toast::show(this, ui::translate(QStringLiteral("share_backup_failed"), {{"error", built.error}}));
    setBusy(false);
    co_return;
  }
  const QString archive = *built.value;
  auto* share = engine::plugins().get<engine::SharePlugin>("share");
  engine::SharePlugin::Outcome outcome;
  if (!share) {
    // Put into an ordinary outcome so that a missing plugin takes the same way out as a failed
    // share: archive discarded, toast shown, busy cleared.
    outcome.error = QStringLiteral("sharing is not available on this computer");
  } else {
    const QString title = backupText(QStringLiteral("Share Backup"));
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, archive, title](auto done) { share->shareFile(archive, title, std::move(done)); });
    outcome = co_await sharing;
  }
  // Has to wait for the plugin's answer, since the plugin needs the file until then, and has to
  // come before the page test, so that the file goes even when the page has closed.
  discardArchive(archive);
  if (!self) co_return;
  // Tested ahead of the error: a cancelled outcome with an empty error would otherwise count as a
  // success and be stamped as the last action.
  if (outcome.cancelled) {
    // A folder choice given up shows nothing.
  } else if (outcome.error.isEmpty()) {
    markDone();
    ui::Toast::show(this, ui::translate(QStringLiteral("normal_backup_saved"), {{"path", outcome.savedTo}}));
  } else {
    const QString error = outcome.error.startsWith(QStringLiteral("Backup file already exists: "))
                              ? ui::failureText(core::FailureKind::Refused, outcome.error)
                              : outcome.error;
    ui::Toast::show(this, ui::translate(QStringLiteral("share_backup_failed"), {{"error", error}}));
  }
  setBusy(false);
}

// Goes through four gates in turn: a file chosen, the warning accepted, the backup staged, the
// program closed. The live database is not replaced here; staging prepares the change, and the
// next start applies it before the database opens.
QCoro::Task<> BackupRestorePage::_restoreBackup() {
  if (busy_) co_return;
  QPointer<BackupRestorePage> self(this);
  engine::FileDialogsPlugin* dialogs = fileDialogs();
  if (!dialogs) co_return;
  engine::FileDialogOptions options;
  options.title = backupText(QStringLiteral("Select Backup File"));
  options.filters = {QStringLiteral("Backup (*.zip *.db)")};
  auto picking = platform::awaitCallback<std::optional<QString>>(
      [dialogs, options](auto done) { dialogs->openFile(options, std::move(done)); });
  const std::optional<QString> chosen = co_await picking;
  if (!self || !chosen) co_return;

  // The numbers given to the buttons come back as the dialog's answer: 1 for cancel, 2 for
  // restore.
  auto* cancel = ui::DialogBox::textAction(backupText(QStringLiteral("Cancel")), 1, ui::ColorStyle::text200);
  auto* yes = ui::DialogBox::textAction(backupText(QStringLiteral("Yes, Restore")), 2, ui::ColorStyle::error);
  cancel->setObjectName(QStringLiteral("cancelRestore"));
  yes->setObjectName(QStringLiteral("yesRestore"));
  auto* confirm = new ui::DialogBox(
      backupText(QStringLiteral("Warning")),
      QStringLiteral(
          "Restore replaces the local POS database, including accounts and invoices. Your current "
          "database and images will be backed up first. ZIP includes images; DB alone does not. The "
          "app must close and reopen. Continue?"),
      {cancel, yes}, this);
  confirm->setObjectName(QStringLiteral("restoreConfirm"));
  auto asking = ui::Navigator::showDialog(confirm, this);
  const int answer = co_await asking;
  // Testing for 2, and not for 1, makes any other way of closing the dialog count as a no.
  if (!self || answer != 2) co_return;

  setBusy(true);
  const QString source = *chosen;
  // A refusal comes back as its sentence, told as a refusal here.
  auto staging = ui::runInBackground([source] {
    try {
      WindowsRestore::stage(source);
      return QString();
    } catch (const RestoreRefused& e) {
      return e.text();
    }
  });
  auto staged = co_await staging;
  if (!self) co_return;
  // Folds three results into one string: the error of a failed task, nothing for a staged backup,
  // or the refusal's sentence in its translated frame. From here on, an empty string means the
  // restore can go ahead.
  const QString refusal = staged.failed ? staged.error
                          : staged.value.isEmpty()
                              ? QString()
                              : ui::failureText(core::FailureKind::Refused, staged.value);
  if (!refusal.isEmpty()) {
    ui::Toast::show(this, ui::translate(QStringLiteral("Restore failed: @error"), {{"error", refusal}}));
    setBusy(false);
    co_return;
  }
  auto* close =
      ui::DialogBox::textAction(backupText(QStringLiteral("Close App Now")), 1, ui::ColorStyle::primary);
  close->setObjectName(QStringLiteral("closeAppNow"));
  auto* ready = new RestoreReadyDialog(
      backupText(QStringLiteral("Restore ready")),
      QStringLiteral("Backup validated. Close OrbayRetail now, then reopen the same EXE to apply the restore "
                     "before the database opens."),
      {close}, this);
  ready->setObjectName(QStringLiteral("restoreReady"));
  auto waiting = ui::Navigator::showDialog(ready, this);
  const int closed = co_await waiting;
  // Busy stays set: the program ends here.
  if (closed == 1) platform::endProcess(0);
}

}  // namespace backup
