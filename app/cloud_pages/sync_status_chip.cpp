/*
 * Shows the status text of CatalogBackgroundSync and lets the user start a sync. A statusChanged
 * signal replaces status_, while user actions change expanded_ or syncing_; each path then calls
 * rebuild(), which redraws from those three members. status_ keeps the untranslated text, because
 * both colour and translation are found by matching its wording. syncNow() awaits the supplied
 * action, with syncing_ blocking a second run meanwhile.
 */
#include <app/cloud_pages/sync_status_chip.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud_pages/cloud_icons.h>
#include <app/core/failure.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace cloud {

namespace {

const QString kFootnote =
    QStringLiteral("Uses existing automatic catalog setting. Invoice exchange has its own status.");

// The title block: a tap on it unfolds or folds the details.
class TitleBlock : public QWidget {
 public:
  explicit TitleBlock(std::function<void()> tapped) : tapped_(std::move(tapped)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release and only inside the block, so a press that is dragged off before letting go
  // does nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tapped_();
  }

 private:
  std::function<void()> tapped_;
};

// The publisher's texts in the language on show; what follows a known
// opening (a count, a failure's text, the warnings' product names) as it is.
QString shownStatus(const QString& status) {
  // Splits off the count and the lines after it, so that one translation serves different counts:
  // "Windows catalog ready · 12 products\nA" gives "12" and "\nA". The pattern uses [\s\S] because
  // a dot does not match a newline.
  static const QRegularExpression ready(
      QStringLiteral("^Windows catalog ready · (\\d+) products(\\n[\\s\\S]*)?$"));
  if (status.startsWith(CatalogBackgroundSync::kRetryPrefix))
    return ui::translate(QStringLiteral("Catalog retry pending: @arg0"),
                         {{QStringLiteral("arg0"), status.mid(CatalogBackgroundSync::kRetryPrefix.size())}});
  const QRegularExpressionMatch m = ready.match(status);
  if (m.hasMatch())
    return ui::translate(QStringLiteral("Windows catalog ready · @arg0 products"),
                         {{QStringLiteral("arg0"), m.captured(1)}}) +
           m.captured(2);
  return ui::translate(status);
}

// A ring with a gap, in place of the refresh sign while a sync runs.
QIcon spinnerIcon(const QColor& colour) {
  // Twice the pixels at a ratio of 2 keeps the ring sharp on dense screens; the painter's
  // coordinates below are logical units, half the pixel count.
  QPixmap pixmap(QSize(ui::metrics::icon, ui::metrics::icon) * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 2.4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Angles count in sixteenths of a degree, anticlockwise from three o'clock: the arc starts at
  // twelve and sweeps 270 degrees, which leaves the upper right quarter open.
  p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, 270 * 16);
  return QIcon(pixmap);
}

}  // namespace

// The first match wins, so a status that holds both "conflict" and "ready" gets statusInactive.
// Pass the untranslated status, as these English words may be absent from a translated one.
QColor SharedDashboardSyncStatus::colourOf(const QString& status) {
  const QString lower = status.toLower();
  if (lower.contains(QLatin1String("conflict")) || lower.contains(QLatin1String("retry pending")))
    return ui::Palette::statusInactive;
  if (lower.contains(QLatin1String("ready")) || lower.contains(QLatin1String("applied")))
    return ui::Palette::statusActive;
  return ui::Palette::sessionReset;
}

// status_ starts with the publisher's present text because the signal connected below reports
// later changes only.
SharedDashboardSyncStatus::SharedDashboardSyncStatus(SyncAction sync, QWidget* parent)
    : QWidget(parent), sync_(std::move(sync)), status_(CatalogBackgroundSync::status()) {
  setObjectName(QStringLiteral("catalogSyncChip"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(ui::space::s, ui::space::xs, ui::space::s, ui::space::xs);
  column->setSpacing(ui::space::xs);

  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::s);
  icon_ = new QLabel;
  row->addWidget(icon_);

  auto* title = new TitleBlock([this] { toggleExpanded(); });
  auto* titleColumn = new QVBoxLayout(title);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  titleColumn->setSpacing(0);
  title_ = new ui::Text(QStringLiteral("Catalog & images sync"));
  title_->setTextStyle(ui::type::bodyStrong.font(), ui::Palette::text100);
  // A longer title (French) takes a second line rather than losing its end.
  title_->setWordWrap(true);
  firstLine_ = new ui::Text;
  firstLine_->setObjectName(QStringLiteral("catalogSyncFirstLine"));
  firstLine_->setTextStyle(ui::type::caption.font());
  firstLine_->setOverflow(ui::TextOverflow::ellipsis);
  firstLine_->setMaxLines(1);
  titleColumn->addWidget(title_);
  titleColumn->addWidget(firstLine_);
  row->addWidget(title, 1);

  syncButton_ = new QPushButton(ui::translate(QStringLiteral("Sync now")));
  syncButton_->setObjectName(QStringLiteral("catalogSyncNow"));
  ui::setVariant(syncButton_, "textAction", "primary");
  connect(syncButton_, &QPushButton::clicked, this, [this] { (void)syncNow(); });
  row->addWidget(syncButton_);

  details_ = new QToolButton;
  details_->setObjectName(QStringLiteral("catalogSyncDetails"));
  details_->setAutoRaise(true);
  details_->setCursor(Qt::PointingHandCursor);
  details_->setToolTip(ui::translate(QStringLiteral("Sync details")));
  connect(details_, &QToolButton::clicked, this, [this] { toggleExpanded(); });
  row->addWidget(details_);
  column->addLayout(row);

  detailsText_ = new ui::Text;
  detailsText_->setObjectName(QStringLiteral("catalogSyncDetailsText"));
  detailsText_->setSoftWrap(true);
  detailsText_->setTextStyle(ui::type::caption.font(), ui::Palette::text200);
  detailsArea_ = new QScrollArea;
  // The scroll area takes ownership of the text. Being resizable, it fits the text to its own
  // width, so lines wrap, and beyond a height of 100 the details scroll.
  detailsArea_->setWidget(detailsText_);
  detailsArea_->setWidgetResizable(true);
  detailsArea_->setFrameShape(QFrame::NoFrame);
  detailsArea_->setMaximumHeight(100);
  column->addWidget(detailsArea_);

  // With this as context the connection ends with the chip, so the lambda cannot run on a deleted
  // one.
  connect(&CatalogBackgroundSync::changes(), &CatalogSyncSignals::statusChanged, this,
          [this](const QString& status) {
            status_ = status;
            rebuild();
          });
  rebuild();
}

void SharedDashboardSyncStatus::toggleExpanded() {
  expanded_ = !expanded_;
  rebuild();
}

QString SharedDashboardSyncStatus::firstLineText() const { return firstLine_->shownText(); }

QString SharedDashboardSyncStatus::detailsText() const { return detailsText_->shownText(); }

void SharedDashboardSyncStatus::rebuild() {
  const QColor colour = colourOf(status_);
  icon_->setPixmap(ui::iconPixmap(ui::IconKind::cloudUpload, colour, ui::metrics::icon));
  const QString shown = shownStatus(status_);
  // Takes the text before the first newline, or all of it when there is none; the details get
  // every line.
  firstLine_->setText(shown.section(QLatin1Char('\n'), 0, 0));
  firstLine_->setColor(colour);
  syncButton_->setEnabled(!syncing_);
  syncButton_->setIcon(syncing_ ? spinnerIcon(ui::Palette::primary) : refreshIcon(ui::Palette::primary));
  details_->setIcon(
      ui::makeIcon(expanded_ ? ui::IconKind::expandLess : ui::IconKind::expandMore, ui::Palette::textMuted));
  detailsText_->setText(shown + QLatin1Char('\n') + ui::translate(kFootnote));
  detailsArea_->setVisible(expanded_);
}

QCoro::Task<> SharedDashboardSyncStatus::syncNow() {
  // An empty std::function would throw when called, so a chip built without an action ignores the
  // button.
  if (syncing_ || !sync_) co_return;
  syncing_ = true;
  rebuild();
  QPointer<SharedDashboardSyncStatus> self(this);
  // Stays null when the action succeeds, and the test after the await relies on that.
  QString failure;
  // The button's handler drops the task, so an exception leaving this coroutine would not reach
  // it; the text is kept for the toast instead.
  try {
    auto running = sync_();
    co_await running;
  } catch (const std::exception& e) {
    const auto* f = dynamic_cast<const core::Failure*>(&e);
    failure = f ? f->message() : QString::fromUtf8(e.what());
  }
  // The chip may have been deleted during the await, and both the toast and the members below need
  // it alive.
  if (!self) co_return;
  if (!failure.isNull())
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Catalog sync: @arg0"), {{QStringLiteral("arg0"), failure}}));
  syncing_ = false;
  rebuild();
}

}  // namespace cloud
