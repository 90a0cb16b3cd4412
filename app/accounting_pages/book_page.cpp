/*
 * Builds the frame of a book page and runs its computations, date menu and PDF sharing as
 * coroutines on the UI thread, with the heavy work sent to background threads. A new period goes
 * through setPeriod() to the subclass's recompute(), which calls compute(); the answer comes back
 * as a function that stores the figures, followed by redraw() and refreshBody(). The page's state
 * is touched here on the UI thread alone and needs no lock; the test hook, read on workers, has
 * one. After a wait, a coroutine asks its QPointer whether the page still exists before touching
 * it.
 */
#include <app/accounting_pages/book_page.h>

#include <app/accounting/book_pdf.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/store/record.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <app/users/account_record.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <utility>

namespace accounting {

namespace {

// A turning arc in the theme's colour: the book is being computed.
class BookSpinner : public QWidget {
 public:
  explicit BookSpinner(int size, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(size, size); }

 protected:
  void showEvent(QShowEvent*) override {
    // A running timer is kept: a second one would overwrite the id and leave the first impossible
    // to stop.
    if (!timer_) timer_ = startTimer(16);
  }
  void hideEvent(QHideEvent*) override {
    if (timer_) killTimer(timer_);
    // Zero means no timer, so the next show event starts one again; a hidden ring gets no ticks.
    timer_ = 0;
  }
  void timerEvent(QTimerEvent*) override {
    // Eight degrees a tick make a full turn in 45 ticks, about 0.72 seconds at 16 ms each.
    angle_ = (angle_ + 8) % 360;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the width, 4 pixels for the 40 pixel ring. Insetting the arc by a
    // whole stroke keeps its outer half, which lies outside the path, within the widget.
    const qreal pen = width() / 10.0;
    p.setPen(QPen(ui::ColorStyle::primary, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // turns the ring clockwise and 270 * 16 draws three quarters of a circle.
    p.drawArc(QRectF(rect()).adjusted(pen, pen, -pen, -pen), -angle_ * 16, 270 * 16);
  }

 private:
  int angle_ = 0;
  int timer_ = 0;
};

QToolButton* barAction(const QString& glyph, const QString& tip, const char* name) {
  auto* b = new QToolButton;
  b->setText(glyph);
  b->setToolTip(tip);
  b->setObjectName(QLatin1String(name));
  b->setFont(ui::type::title.font());
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  ui::setVariant(b, "barButton");
  return b;
}

QMutex& hookLock() {
  static QMutex m;
  return m;
}
std::function<void(const BookPeriod&)>& hookSlot() {
  static std::function<void(const BookPeriod&)> hook;
  return hook;
}

}  // namespace

void BookPage::setComputeHookForTesting(std::function<void(const BookPeriod&)> hook) {
  QMutexLocker lock(&hookLock());
  hookSlot() = std::move(hook);
}

// The hook is copied under the lock and called after it is released, so a hook that holds its
// worker back blocks neither other workers nor a call that replaces the hook.
void BookPage::runComputeHook(const BookPeriod& period) {
  std::function<void(const BookPeriod&)> hook;
  {
    QMutexLocker lock(&hookLock());
    hook = hookSlot();
  }
  if (hook) hook(period);
}

// The base class is initialised before the members, so the title is read from `settings` before
// the move into settings_ empties it.
BookPage::BookPage(Settings settings, QWidget* parent)
    : PageScaffold(settings.title, parent), settings_(std::move(settings)) {
  period_ = BookPeriod::day(QDate::currentDate());
  setTitleCentred(true);
  addBackButton();
  pdf_ = new QToolButton;
  pdf_->setObjectName(QStringLiteral("sharePdf"));
  pdf_->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text100, 24));
  pdf_->setToolTip(ui::translate(settings_.pdfTip));
  pdf_->setCursor(Qt::PointingHandCursor);
  pdf_->setAutoRaise(true);
  ui::setVariant(pdf_, "barButton");
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle, so it can outlive the click and even the page.
  connect(pdf_, &QToolButton::clicked, this, [this] { (void)sharePdf(); });
  addTrailing(pdf_);
  exportRing_ = new BookSpinner(20);
  exportRing_->setObjectName(QStringLiteral("exportRing"));
  exportRing_->hide();
  addTrailing(exportRing_);
  auto* calendar =
      barAction(QStringLiteral("\u25A6"), ui::translate(QStringLiteral("Filter by Date")), "calendar");
  connect(calendar, &QToolButton::clicked, this, [this] { (void)showCalendarMenu(); });
  addTrailing(calendar);
  auto* reset = barAction(QStringLiteral("\u21BB"), ui::translate(settings_.resetTip), "reset");
  connect(reset, &QToolButton::clicked, this, [this] { resetToToday(); });
  addTrailing(reset);

  auto* content = new QWidget;
  auto* column = column_ = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("periodBar"));
  bar->setAutoFillBackground(true);
  auto* barRow = barRow_ = new QHBoxLayout(bar);
  barRow->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  auto* labels = new QVBoxLayout;
  labels->setSpacing(2);
  auto* caption = new ui::Text(QStringLiteral("Selected Period"));
  caption->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  labels->addWidget(caption);
  label_ = new ui::Text;
  label_->setObjectName(QStringLiteral("periodLabel"));
  label_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  labels->addWidget(label_);
  barRow->addLayout(labels, 1);
  if (settings_.filterChip) {
    auto* chip = new QToolButton;
    chip->setObjectName(QStringLiteral("filterChip"));
    chip->setText(QString(QChar(0x23F7)) + QLatin1Char(' ') + ui::translate(QStringLiteral("Filter")));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(ui::type::label.font());
    ui::setVariant(chip, "barButton");
    connect(chip, &QToolButton::clicked, this, [this] { (void)showCalendarMenu(); });
    barRow->addWidget(chip);
  }
  column->addWidget(bar);

  // The order of the pages matters: the ring is index 0 and the picture index 1, as refreshBody()
  // and showsEmptyPicture() expect. The book's table comes after them through setTable().
  stage_ = new QStackedWidget;
  auto* ringPage = new QWidget;
  auto* ringBox = new QVBoxLayout(ringPage);
  ring_ = new BookSpinner(40);
  ring_->setObjectName(QStringLiteral("loadingRing"));
  ringBox->addWidget(ring_, 0, Qt::AlignCenter);
  stage_->addWidget(ringPage);
  auto* picturePage = new QWidget;
  auto* pictureBox = new QVBoxLayout(picturePage);
  picture_ = new QLabel;
  picture_->setObjectName(QStringLiteral("emptyPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  pictureBox->addWidget(picture_, 0, Qt::AlignCenter);
  stage_->addWidget(picturePage);
  column->addWidget(stage_, 1);

  banner_ = new QWidget;
  banner_->setObjectName(QStringLiteral("banner"));
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  bannerGlyph_ = new QLabel;
  bannerGlyph_->setFont(ui::type::title.font());
  bannerRow->addWidget(bannerGlyph_);
  bannerText_ = new ui::Text;
  bannerText_->setObjectName(QStringLiteral("bannerText"));
  bannerRow->addWidget(bannerText_, 1);
  banner_->hide();
  column->addWidget(banner_);

  setBody(content);
  setBodyFillsPage(true);
  label_->setText(period_.isAllTime() ? periodLabel() : leftToRight(periodLabel()));
  stage_->setCurrentIndex(0);  // loading until the book's first computation ends
  (void)fetchAccountDetails();
}

QString BookPage::periodLabel() const { return periodText(period_, settings_.rangeStartPattern); }

bool BookPage::showsEmptyPicture() const { return stage_->currentIndex() == 1; }

// The period is stored before recompute(), because the computation copies period_ as it starts.
void BookPage::setPeriod(const BookPeriod& period) {
  period_ = period;
  label_->setText(period_.isAllTime() ? periodLabel() : leftToRight(periodLabel()));
  recompute();
}

void BookPage::resetToToday() { setPeriod(BookPeriod::day(QDate::currentDate())); }

QCoro::Task<> BookPage::showCalendarMenu() {
  QPointer<BookPage> self(this);
  ui::DateFilter current;
  // The sheet opens on the current choice: a start alone is a single day, a start with an end is a
  // range, and no start leaves the filter at its defaults.
  if (period_.start) {
    current.mode = period_.end ? ui::DateFilterMode::range : ui::DateFilterMode::singleDay;
    current.startDate = QDateTime(*period_.start, QTime(0, 0));
    if (period_.end) current.endDate = QDateTime(*period_.end, QTime(0, 0));
  }
  auto choosing =
      ui::showDateFilterSheet(this, ui::dateFilterSettings(ui::DateFilterScreen::legacyBooks), current);
  const std::optional<ui::DateFilter> chosen = co_await choosing;
  // An empty result leaves the period as it is, unlike the mode `none` below, which is a real
  // choice and switches to all time.
  if (!self || !chosen) co_return;
  switch (chosen->mode) {
    case ui::DateFilterMode::none:
      setPeriod(BookPeriod::allTime());
      break;
    case ui::DateFilterMode::singleDay:
      setPeriod(BookPeriod::day(chosen->firstDay()));
      break;
    case ui::DateFilterMode::range:
      setPeriod(BookPeriod::range(chosen->firstDay(), chosen->lastDay()));
      break;
  }
}

// Runs apart from the computations and does not touch generation_, so the company may arrive
// before or after the first figures.
QCoro::Task<> BookPage::fetchAccountDetails() {
  QPointer<BookPage> self(this);
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto out = co_await reading;
  if (!self) co_return;
  // A failed read keeps the starting header, as an empty table does.
  if (out.failed || out.value.failed || !out.value.value) co_return;
  company_ = companyFrom(*out.value.value);
  // Redraws the figures already held, so that the currency symbol follows the company.
  // refreshBody() comes second because redraw() may show the banner, which has to be hidden again
  // while a computation is running or when there are no rows.
  redraw();
  refreshBody();
}

void BookPage::compute(std::function<Apply(const BookPeriod&)> work) { (void)computeTask(std::move(work)); }

QCoro::Task<> BookPage::computeTask(std::function<Apply(const BookPeriod&)> work) {
  QPointer<BookPage> self(this);
  // Each request takes the next number. If today is request 1 and all time is request 2, request 1
  // finds 2 in generation_ when it ends and leaves without touching the page; loading_ stays true
  // until request 2 ends.
  const quint64 mine = ++generation_;
  loading_ = true;
  refreshBody();
  // A copy, so that a setPeriod() during the run cannot change what the worker reads.
  const BookPeriod period = period_;
  auto computing = ui::runInBackground([work, period] {
    runComputeHook(period);
    return work(period);
  });
  {
    // Its copy of the answer goes with it, before the answer is taken.
    auto waiting = qCoro(computing).waitForFinished();
    (void)co_await waiting;
  }
  // The answer taken out of the future, not copied: a future keeps its own
  // copy until its watcher goes, in a later turn of this thread, and a page
  // closed or given a newer book before then left that copy the last holder
  // of a book of all time, freed here between two frames.
  auto out = computing.takeResult();
  if (!self || mine != generation_) co_return;  // a later request owns the page
  loading_ = false;
  if (out.failed) {
    failed(out.error);
    co_return;
  }
  // Runs the book's Apply function on the UI thread. It must come before redraw(), which draws
  // from the figures it stores, and loading_ is already false so that refreshBody() can leave the
  // ring.
  out.value();
  redraw();
  refreshBody();
}

void BookPage::failed(const QString& error) {
  qDebug().noquote() << settings_.errorLine + error;
  // Cleared before redraw(), or the previous period's figures would stand under the new period's
  // label.
  clearFigures();
  redraw();
  refreshBody();
  ui::showSnackBar(this,
                   ui::translate(QStringLiteral("@arg0 could not be computed: @arg1"),
                                 {{"arg0", ui::translate(settings_.title)}, {"arg1", error}}),
                   true);
}

void BookPage::addBarControl(QWidget* control) { barRow_->addWidget(control); }

// Inserting at the stage's own index pushes the stage down, so several bands stack between the
// period bar and the body in the order they were added.
void BookPage::addAboveBody(QWidget* band) { column_->insertWidget(column_->indexOf(stage_), band); }

void BookPage::setTable(QWidget* table) {
  if (table_) {
    stage_->removeWidget(table_);
    // removeWidget() only takes the table out of the stack. Its deletion waits for the event loop,
    // so the old table may still be handling an event when it is replaced.
    table_->deleteLater();
  }
  table_ = table;
  stage_->addWidget(table_);
}

void BookPage::setBanner(const QString& text, bool good, const QString& glyph) {
  const QColor color = good ? ui::Palette::bookProfit : ui::Palette::bookLoss;
  // The tint goes into the Window colour, which the widget paints only with autoFillBackground on;
  // the glyph and text take the same colour at full strength.
  QPalette pal = banner_->palette();
  pal.setColor(QPalette::Window, ui::withOpacity(color, 0.12));
  banner_->setPalette(pal);
  banner_->setAutoFillBackground(true);
  bannerGlyph_->setText(glyph);
  QPalette glyphPal = bannerGlyph_->palette();
  glyphPal.setColor(QPalette::WindowText, color);
  bannerGlyph_->setPalette(glyphPal);
  bannerText_->setText(text);
  bannerText_->setTextStyle(ui::type::bodyStrong.font(), color);
  banner_->setProperty("good", good);
  banner_->show();
}

void BookPage::hideBanner() { banner_->hide(); }

// Derives what is visible from loading_, exporting_ and hasRows(), so it has to be called after
// any of them changes. It hides the banner but never shows it: that is left to redraw(), which
// therefore runs first.
void BookPage::refreshBody() {
  if (loading_) {
    stage_->setCurrentIndex(0);
    banner_->hide();
  } else if (!hasRows() || !table_) {
    const QSize shown = window()->size();
    // The picture takes 0.4 of the window's shorter side but at least 48 pixels: a 1000 by 700
    // window gives 280, while a 100 by 100 one would give 40 and gets 48.
    const int side = std::max(48, int(0.4 * std::min(shown.width(), shown.height())));
    picture_->setPixmap(
        platform::assetPixmap(QStringLiteral("assets/images/2748558.png"), QSize(side, side)));
    stage_->setCurrentIndex(1);
    banner_->hide();
  } else {
    // Chosen by widget and not by index, since setTable() may have replaced the table.
    stage_->setCurrentWidget(table_);
  }
  pdf_->setVisible(!exporting_);
  exportRing_->setVisible(exporting_);
}

QCoro::Task<> BookPage::sharePdf() {
  // One export at a time: a second call while one is under way ends here, before it can change any
  // state.
  if (exporting_) co_return;
  QPointer<BookPage> self(this);
  exporting_ = true;
  refreshBody();
  QString failure;
  try {
    // Taken on the UI thread before the first wait, so the document holds the figures shown at the
    // click even if the period changes while it is being written.
    PdfJob job = makePdf();
    // A `render` function wins over `bytes` and runs on the worker, so a long document does not
    // hold up the window.
    auto writing =
        ui::runInBackground([job] { return writeBookPdf(job.render ? job.render() : job.bytes, job.base); });
    const auto written = co_await writing;
    // Made before the checks below, so that it also covers the path when the page has closed or
    // the write failed. It lasts to the end of the try block, after the share has given its
    // outcome.
    const platform::WorkFile workFile(written.value);  // shared or not
    if (!self) co_return;
    // Thrown so that a failed write, a missing plugin and an error from makePdf() all reach the
    // toast through the one catch.
    if (written.failed) throw std::runtime_error(written.error.toStdString());
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) throw std::runtime_error("sharing is not available on this computer");
    const QString path = written.value;
    const QString text = ui::translate(job.shareText, job.shareArgs);
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    // An empty error means there is nothing to report, and no toast is shown.
    failure = outcome.error;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Asked again because the page may have closed while the share was open. Success and caught
  // errors both pass through here, which brings the PDF button back and lets the next export
  // start.
  if (!self) co_return;
  if (!failure.isEmpty())
    ui::showSnackBar(this,
                     ui::translate(QStringLiteral("Failed to generate PDF: @arg0"), {{"arg0", failure}}));
  exporting_ = false;
  refreshBody();
}

}  // namespace accounting
