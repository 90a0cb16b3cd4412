/*
 * Gathers the picture paths of six tables, one background read after another, and then has the
 * image files that are not on the list deleted. The constructor builds the dialog and starts the
 * run from the event loop; _startCleanupProcess moves the text and bar along and finishes in
 * showDone. Deletion comes after the last read, so a failed read or a closed dialog ends the run
 * with the files untouched. Until showDone sets done_, canPopNow refuses to let the dialog go.
 */
#include <app/backup_pages/junk_cleaner_dialog.h>

#include <app/platform/data_paths.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/dining_models.h>
#include <app/store/staff.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroFuture>
#include <QCoroTimer>

#include <stdexcept>

namespace backup {

// The run's bar: a rounded track with the done part in the primary colour.
class ProgressLine : public QWidget {
 public:
  explicit ProgressLine(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(8); }
  void setValue(double v) {
    value_ = v;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    p.setBrush(ui::Palette::divider);
    p.drawRoundedRect(track, 4, 4);
    QRectF part = track;
    // Values are stored as given and limited only here, so the bar cannot outgrow its track: 0.4
    // on a track 300 wide fills 120.
    part.setWidth(track.width() * std::clamp(value_, 0.0, 1.0));
    // In a right-to-left layout the bar grows from the right edge: a part 120 wide on a track of
    // 300 then covers 180 to 300.
    if (layoutDirection() == Qt::RightToLeft) part.moveRight(track.right());
    p.setBrush(ui::ColorStyle::primary);
    if (part.width() > 0) p.drawRoundedRect(part, 4, 4);
  }

 private:
  double value_ = 0;
};

namespace {

// The picture fields of one table, read through its checked form: a failed
// read is an error, never an empty table.
template <class Model>
QStringList picturesOf(std::initializer_list<const char*> fields) {
  const auto out = Model::getAllChecked();
  if (out.failed) throw std::runtime_error(out.error.toStdString());
  QStringList paths;
  for (const auto& doc : out.value) {
    if (!doc.is_object()) continue;
    for (const char* field : fields) {
      const auto it = doc.find(field);
      if (it == doc.end() || it->is_null()) continue;
      // A value that is not a string is kept as its JSON text, not skipped, so the number 42 is
      // listed as "42".
      const QString text = it->is_string() ? QString::fromStdString(it->template get<std::string>())
                                           : QString::fromStdString(it->dump());
      // Trimming serves only the test for blank text; the path is listed exactly as the record
      // holds it.
      if (!text.trimmed().isEmpty()) paths << text;
    }
  }
  return paths;
}

// One table of the run. read is a plain function pointer, so the lambdas in the table below cannot
// capture anything; it is called on a background thread.
struct Step {
  const char* status;
  double progress;
  QStringList (*read)();
};

// The progress is what the bar shows while that table is being read; the wipe follows at 0.95 and
// the end at 1.0. A further table or field that holds pictures must be added here, otherwise its
// files count as orphaned and are deleted.
const Step kSteps[] = {
    {"Scanning Accounts & Logos...", 0.1,
     [] {
       return picturesOf<store::Account>({"image", "logo"});
     }},
    {"Scanning Waiter Profiles...", 0.25, [] { return picturesOf<store::Waiter>({"image"}); }},
    {"Scanning Product Categories...", 0.4, [] { return picturesOf<store::ProductCategory>({"image"}); }},
    {"Scanning Dining Table Categories...", 0.55,
     [] { return picturesOf<store::DiningTableCategory>({"image"}); }},
    {"Scanning Dining Tables...", 0.7, [] { return picturesOf<store::DiningTable>({"image"}); }},
    {"Scanning Inventory & Kitchen Dishes...", 0.85, [] { return picturesOf<store::Product>({"image"}); }},
};

}  // namespace

JunkCleanerDialog::JunkCleanerDialog(QWidget* parent, int stepPauseMs)
    : DialogBox(QStringLiteral("Optimizing Storage"), QStringLiteral("Initializing..."), {}, parent),
      pause_(stepPauseMs),
      status_(QStringLiteral("Initializing...")) {
  setObjectName(QStringLiteral("JunkCleanerDialog"));
  close_ = ui::DialogBox::textAction(QStringLiteral("Close"), 0, ui::ColorStyle::primary, this);
  close_->setObjectName(QStringLiteral("closeCleaner"));
  close_->hide();
  // The cast is unchecked and relies on DialogBox laying itself out in a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(layout());
  titleText()->setAlignment(Qt::AlignCenter);
  contentText()->setAlignment(Qt::AlignCenter);
  sign_ = new QLabel(this);
  sign_->setAlignment(Qt::AlignCenter);
  sign_->setPixmap(ui::iconPixmap(ui::IconKind::searchOff, ui::ColorStyle::primary, 64));
  column->insertWidget(0, sign_);
  column->insertSpacing(1, ui::space::l);
  bar_ = new ProgressLine(this);
  // Position 4 counts the sign and the spacing inserted above at 0 and 1, so the order of these
  // inserts matters.
  column->insertWidget(4, bar_);
  column->insertSpacing(5, ui::space::m);
  result_ = new ui::Text(this);
  result_->setObjectName(QStringLiteral("cleanerResult"));
  result_->setAlignment(Qt::AlignCenter);
  result_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  result_->hide();
  // One before the end puts the result above the actions row, which stays the last item and is
  // looked up as such below.
  column->insertWidget(column->count() - 1, result_);
  // The actions row under the texts: the one button, centred, once done.
  if (auto* row = qobject_cast<QBoxLayout*>(column->itemAt(column->count() - 1)->layout())) {
    row->addWidget(close_);
    row->addStretch(1);
  }
  QPointer<JunkCleanerDialog> self(this);
  // Run from the event loop, so the caller can show the dialog and connect to finished() before
  // the first step.
  QTimer::singleShot(0, this, [self] {
    if (self) (void)self->_startCleanupProcess();
  });
}

void JunkCleanerDialog::_updateStatus(const QString& status, double progress) {
  status_ = status;
  progress_ = progress;
  contentText()->setText(status);
  bar_->setValue(progress);
}

QCoro::Task<> JunkCleanerDialog::_startCleanupProcess() {
  QPointer<JunkCleanerDialog> self(this);
  try {
    QStringList keep;
    for (const Step& step : kSteps) {
      _updateStatus(QString::fromUtf8(step.status), step.progress);
      auto reading = ui::runInBackground(step.read);
      auto read = co_await reading;
      if (!self) co_return;
      // Leaves the loop for the catch below, past the cleanup, which must never see a list with a
      // table missing.
      if (read.failed) throw std::runtime_error(read.error.toStdString());
      keep << read.value;
      // Awaiting the timer keeps the dialog responsive during the pause; a pause of 0 goes
      // straight to the next table.
      if (pause_ > 0) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(pause_);
        co_await pause;
        if (!self) co_return;
      }
    }
    _updateStatus(QStringLiteral("Wiping Junk Files from Storage..."), 0.95);
    auto cleaning =
        ui::runInBackground([keep] { return platform::AppFileSystem::cleanUpOrphanedImages(keep); });
    auto cleaned = co_await cleaning;
    if (!self) co_return;
    deleted_ = cleaned.value;
    _updateStatus(QStringLiteral("Optimization Complete!"), 1.0);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Junk Clean Error: " + QString::fromUtf8(e.what());
    if (!self) co_return;
    _updateStatus(QStringLiteral("Error occurred during cleanup."), 1.0);
  }
  // Reached after a finished run and after a caught error alike, since the dialog can be closed
  // only once done_ is set.
  showDone();
}

void JunkCleanerDialog::showDone() {
  done_ = true;
  titleText()->setText(QStringLiteral("Cleanup Complete"));
  sign_->setPixmap(ui::iconPixmap(ui::IconKind::checkCircleRounded, ui::Palette::loginGreen, 64));
  if (deleted_ < 1)
    result_->setText(QStringLiteral("Storage is already clean!"));
  else
    result_->setText(QStringLiteral("@arg0 junk file(s) permanently removed."),
                     {{"arg0", QString::number(deleted_)}});
  result_->show();
  close_->show();
  // The result and the button were hidden until now, so the dialog needs more height.
  // heightForWidth gives -1 when the height does not depend on the width, and the size hint is
  // used then.
  if (isVisible()) {
    const int h = heightForWidth(width());
    setFixedHeight(h > 0 ? h : sizeHint().height());
  }
  // Comes last, so a listener finds done(), deleted() and the result text in their final state.
  Q_EMIT finished();
}

}  // namespace backup
