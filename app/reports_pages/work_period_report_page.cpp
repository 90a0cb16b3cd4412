/*
 * Shows a filtered, paged list of work periods, refreshes it in the background, and opens a modal
 * sheet that prints or shares a summary of the rows the filters leave. Each filter setter writes
 * filters_, goes back to the first page and ends in redraw(), which derives the choices, the body
 * state and the table from periods_. load() replaces periods_ off the UI thread under a generation
 * number, so overlapping loads cannot overwrite newer data with older. The page's coroutines hold
 * a QPointer to the page and test it before touching members after a wait, because the page can be
 * destroyed meanwhile. The sheet keeps its own copy of the receipt, so later refreshes do not
 * change what it prints.
 */
#include <app/reports_pages/work_period_report_page.h>

#include <app/core/time_util.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/printing/print_invoice.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_menu.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_filter.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/translate.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace reports {

namespace {

// 15 seconds between ticks. A tick reloads only when a live period is held and no load is running;
// see refreshTick().
constexpr int kRefreshMs = 15'000;
// Used in three places that must agree: the corner radius painted, the panel's top margin that
// keeps content below those corners, and the extra height added in cover().
constexpr int kSheetRadius = 20;
constexpr int kSheetAction = ui::metrics::formButton + ui::space::m;
// These are the indexes of the pages in states_, so their order must match the order of the
// addWidget calls in build(): loading, error, empty, list.
enum BodyState { kLoadingState, kErrorState, kEmptyState, kListState };
// Shared by all pages in the process. load() copies it on the UI thread before the work starts, so
// setting another hook does not disturb a load already running.
std::function<void(int)> loadHook;

QString wpTr(const char* key) { return ui::translate(QString::fromUtf8(key)); }

// The label is returned without a parent; the layout it is added to gives it one, and with that an
// owner.
ui::Text* wpCell(const QString& text, const QFont& font, const QColor& color) {
  auto* t = new ui::Text(text);
  t->setTextStyle(font, color);
  return t;
}

// A line of the sheet with a thin rule under it.
class WpSheetLine : public QWidget {
 public:
  // A centered line is a heading: it gets one wrapping label and its value, if any, is not shown.
  // Any other line gets a label that takes the spare width and wraps, and a value that keeps its
  // own width; a missing value shows as empty text.
  explicit WpSheetLine(const printing::SummaryReceiptLine& line) {
    setObjectName(line.centered ? QStringLiteral("wpSheetHeading") : QStringLiteral("wpSheetLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, ui::space::s, 0, ui::space::s);
    row->setSpacing(ui::space::m);
    if (line.centered) {
      auto* t = wpCell(line.label, ui::type::title.weighted(QFont::Bold).font(), ui::ColorStyle::text100);
      t->setWordWrap(true);
      row->addWidget(t, 1);
      return;
    }
    auto* l = wpCell(line.label, ui::type::smallButton.font(), ui::ColorStyle::text100);
    l->setWordWrap(true);
    auto* v = wpCell(line.value.value_or(QString()),
                     ui::type::smallButton.weighted(line.bold ? QFont::ExtraBold : QFont::Medium).font(),
                     ui::ColorStyle::text100);
    v->setObjectName(QStringLiteral("wpSheetValue"));
    v->setTextAlign(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(l, 1);
    row->addWidget(v, 0);
  }

 protected:
  // The rule lies inside the widget, along its lowest hairline, so it needs no room in the
  // column's spacing.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - ui::metrics::hairline, width(), ui::metrics::hairline),
               ui::Palette::divider);
  }
};

}  // namespace

// ---------------------------------------------------------------- page

void WorkPeriodsReportPage::setLoadHookForTesting(std::function<void(int)> hook) {
  loadHook = std::move(hook);
}

// The order matters: build() makes the widgets that redraw() fills, and load() runs up to its
// first wait at once, so its generation and running count are already set when the timer starts.
// closed_ is a shared pointer because a background load may still be using the cache after the
// page is gone.
WorkPeriodsReportPage::WorkPeriodsReportPage(store::Record account, QWidget* parent)
    : PageScaffold(QStringLiteral("wp_reports_title"), parent),
      account_(std::move(account)),
      closed_(std::make_shared<WorkPeriodFigureCache>()) {
  setObjectName(QStringLiteral("WorkPeriodsReportPage"));
  symbol_ = store::text(account_, "currencySymbol");
  build();
  redraw();
  platform::fireAndForget(load(), QStringLiteral("Work periods report"));
  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, [this] { refreshTick(); });
  timer_->start();
}

WorkPeriodsReportPage::~WorkPeriodsReportPage() = default;

int WorkPeriodsReportPage::closedFiguresKept() const { return closed_->size(); }

void WorkPeriodsReportPage::setRefreshIntervalForTesting(int ms) { timer_->setInterval(ms); }

// The pager methods step from the span's current page rather than from pageIndex_ directly, so
// they always start from the page the table shows.
WorkPeriodPageSpan WorkPeriodsReportPage::pageSpan() const {
  return workPeriodPageSpan(int(shownPeriods().size()), pageIndex_);
}

// Read when the menu opens, to grey out the CSV entry. share() makes the same two tests again,
// because the state can change while the menu is open.
bool WorkPeriodsReportPage::shareMenuEnabled() const { return !exporting_ && !shownPeriods().empty(); }

// Runs once, from the constructor. It only makes and connects the widgets; texts that depend on
// data stay empty until redraw() fills them.
void WorkPeriodsReportPage::build() {
  addBackButton();
  sort_ = new QToolButton;
  sort_->setObjectName(QStringLiteral("wpSort"));
  sort_->setAutoRaise(true);
  sort_->setToolTip(ui::translate(QStringLiteral("Sort")));
  ui::setVariant(sort_, "barButton");
  connect(sort_, &QToolButton::clicked, this, [this] { toggleSort(); });
  addTrailing(sort_);
  menu_ = new QToolButton;
  menu_->setObjectName(QStringLiteral("wpMenu"));
  menu_->setAutoRaise(true);
  menu_->setText(QStringLiteral("⋮"));
  ui::setVariant(menu_, "barButton");
  connect(menu_, &QToolButton::clicked, this, [this] {
    // A new menu is made for each click, so the CSV entry reflects the state at that moment.
    // WA_DeleteOnClose frees it; without that, closed menus would pile up as children of the page.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* dates = menu->addAction(ui::translate(QStringLiteral("Filter by Date")));
    QAction* csv = menu->addAction(ui::translate(QStringLiteral("Share Excel (CSV)")));
    csv->setEnabled(shareMenuEnabled());
    QAction* reset = menu->addAction(ui::translate(QStringLiteral("Reset Filters")));
    connect(dates, &QAction::triggered, this,
            [this] { platform::fireAndForget(pickDates(), QStringLiteral("Work period dates")); });
    connect(csv, &QAction::triggered, this,
            [this] { platform::fireAndForget(share(), QStringLiteral("Work period export")); });
    connect(reset, &QAction::triggered, this, [this] { this->reset(); });
    // popup() returns at once instead of blocking, and the point given is the lower left corner of
    // the button in screen coordinates.
    menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
  });
  addTrailing(menu_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::m);

  // filters
  search_ = new ui::CustomTextFromField(QStringLiteral("wp_search"), false);
  search_->setObjectName(QStringLiteral("wpSearch"));
  connect(search_, &ui::CustomTextFromField::textChanged, this,
          [this](const QString& text) { setSearch(text); });
  column->addWidget(search_);
  auto* choices = new QHBoxLayout;
  status_ = new ui::FormDropDown;
  status_->setObjectName(QStringLiteral("wpStatus"));
  // The item's text is translated while its data keeps the raw constant. Filtering and findData()
  // work on the data, so they do not depend on the language.
  for (const char* choice : {kWorkPeriodAll, kWorkPeriodLive, kWorkPeriodClosed})
    status_->addItem(wpTr(choice), QString::fromLatin1(choice));
  // activated comes only from a choice by the user, not from setCurrentIndex(), so redraw() can
  // set the drop-down without starting another redraw.
  connect(status_, &QComboBox::activated, this,
          [this](int index) { setStatusChoice(status_->itemData(index).toString()); });
  choices->addWidget(status_, 1);
  auto* dates = new ui::PrimaryButton(
      ui::ColorStyle::primary, ui::metrics::formButton, QStringLiteral("Period"),
      [this] { platform::fireAndForget(pickDates(), QStringLiteral("Work period dates")); });
  dates->setObjectName(QStringLiteral("wpPeriodButton"));
  choices->addWidget(dates, 1);
  column->addLayout(choices);
  auto* periodLabel = wpCell(workPeriodText(QStringLiteral("Selected Work Period")), ui::type::caption.font(),
                             ui::ColorStyle::text200);
  column->addWidget(periodLabel);
  period_ = new ui::FormDropDown;
  period_->setObjectName(QStringLiteral("wpPeriodChoice"));
  connect(period_, &QComboBox::activated, this, [this](int index) {
    const QString id = period_->itemData(index).toString();
    // Index 0 is the "All Work Periods" entry, whose data is an empty string. It must become
    // nullopt, since an empty id would be a selection of its own.
    setSelectedPeriod(index <= 0 ? std::nullopt : std::optional<QString>(id));
  });
  column->addWidget(period_);
  range_ = wpCell(QString(), ui::type::caption.font(), ui::ColorStyle::text200);
  range_->setObjectName(QStringLiteral("wpRange"));
  column->addWidget(range_);

  // body states
  states_ = new QStackedWidget;
  states_->setObjectName(QStringLiteral("wpStates"));
  auto* loadingView = wpCell(QStringLiteral("loading"), ui::type::body.font(), ui::ColorStyle::text200);
  loadingView->setTextAlign(Qt::AlignCenter);
  states_->addWidget(loadingView);

  auto* errorView = new QWidget;
  auto* errorColumn = new QVBoxLayout(errorView);
  errorLine_ = wpCell(QStringLiteral("wp_load_error"), ui::type::body.font(), ui::ColorStyle::error);
  errorLine_->setObjectName(QStringLiteral("wpError"));
  errorLine_->setWordWrap(true);
  errorLine_->setTextAlign(Qt::AlignCenter);
  errorColumn->addWidget(errorLine_);
  auto* refresh = new ui::PrimaryButton(
      ui::ColorStyle::primary, ui::metrics::formButton, QStringLiteral("Refresh"),
      [this] { platform::fireAndForget(load(), QStringLiteral("Work periods report")); });
  refresh->setObjectName(QStringLiteral("wpRefresh"));
  errorColumn->addWidget(refresh);
  errorColumn->addStretch(1);
  states_->addWidget(errorView);

  auto* emptyView = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyView);
  auto* emptyIcon = new QLabel;
  emptyIcon->setPixmap(ui::iconPixmap(ui::IconKind::searchOff, ui::ColorStyle::text400, 64));
  emptyIcon->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyIcon);
  auto* emptyText = wpCell(QStringLiteral("wp_no_periods"), ui::type::body.font(), ui::ColorStyle::text200);
  emptyText->setObjectName(QStringLiteral("wpEmpty"));
  emptyText->setTextAlign(Qt::AlignCenter);
  emptyColumn->addWidget(emptyText);
  emptyColumn->addStretch(1);
  states_->addWidget(emptyView);

  auto* listView = new QWidget;
  auto* list = new QVBoxLayout(listView);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(ui::space::m);
  auto* banner = new QWidget;
  banner->setObjectName(QStringLiteral("wpBanner"));
  auto* bannerColumn = new QVBoxLayout(banner);
  bannerCount_ = wpCell(QString(), ui::type::caption.font(), ui::ColorStyle::text200);
  bannerCount_->setObjectName(QStringLiteral("wpBannerCount"));
  bannerTotal_ = wpCell(QString(), ui::type::headline.weighted(QFont::Bold).font(), ui::ColorStyle::primary);
  bannerTotal_->setObjectName(QStringLiteral("wpBannerTotal"));
  bannerColumn->addWidget(bannerCount_);
  bannerColumn->addWidget(bannerTotal_);
  bannerColumn->addWidget(
      wpCell(QStringLiteral("wp_sales"), ui::type::caption.font(), ui::ColorStyle::text200));
  list->addWidget(banner);
  auto* hint = wpCell(QStringLiteral("wp_view_hint"), ui::type::caption.font(), ui::ColorStyle::text200);
  hint->setWordWrap(true);
  list->addWidget(hint);
  tableScroll_ = new QScrollArea;
  auto* tableScroll = tableScroll_;
  tableScroll->setFrameShape(QFrame::NoFrame);
  tableScroll->setWidgetResizable(true);
  // No vertical bar is needed, because fillTable() fixes the frame's height to that of the whole
  // table.
  tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableScroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  table_ = new QWidget;
  table_->setObjectName(QStringLiteral("wpTable"));
  grid_ = new QGridLayout(table_);
  grid_->setHorizontalSpacing(ui::space::l);
  grid_->setVerticalSpacing(ui::space::s);
  tableScroll->setWidget(table_);
  list->addWidget(tableScroll);
  auto* pager = new QHBoxLayout;
  previous_ = new QToolButton;
  previous_->setObjectName(QStringLiteral("wpPrevious"));
  previous_->setAutoRaise(true);
  previous_->setText(QStringLiteral("‹"));
  connect(previous_, &QToolButton::clicked, this, [this] { previousPage(); });
  next_ = new QToolButton;
  next_->setObjectName(QStringLiteral("wpNext"));
  next_->setAutoRaise(true);
  next_->setText(QStringLiteral("›"));
  connect(next_, &QToolButton::clicked, this, [this] { nextPage(); });
  pageText_ = wpCell(QString(), ui::type::body.font(), ui::ColorStyle::text100);
  pageText_->setObjectName(QStringLiteral("wpPageText"));
  pager->addStretch(1);
  pager->addWidget(previous_);
  pager->addWidget(pageText_);
  pager->addWidget(next_);
  pager->addStretch(1);
  list->addLayout(pager);
  list->addStretch(1);
  states_->addWidget(listView);
  column->addWidget(states_, 1);
  setBody(content);
  setBodyColor(ui::ColorStyle::background200);

  setBottomButton(QStringLiteral("Summary Overview"),
                  [this] { platform::fireAndForget(summary(), QStringLiteral("Work period summary")); });
}

// Lists every period held, not just the ones the filters leave, so another period can be picked
// directly while one is selected.
void WorkPeriodsReportPage::fillPeriodChoice() {
  // While this is set, setSelectedPeriod() and setStatusChoice() return at once, so changes made
  // to the drop-downs by code are not taken for choices by the user.
  filling_ = true;
  period_->clear();
  period_->addItem(workPeriodText(QStringLiteral("All Work Periods")), QString());
  int current = 0;
  for (const WorkPeriodReportRow& row : periods_) {
    period_->addItem(row.id + QStringLiteral("  |  ") + workPeriodDate(row.startedAt) +
                         QStringLiteral("  |  ") + row.accountName,
                     row.id);
    // count() - 1 is the index of the entry just added. For the third period the count is 4, with
    // the "All" entry included, so the index is 3.
    if (filters_.selected && row.id == *filters_.selected) current = period_->count() - 1;
  }
  period_->setCurrentIndex(current);
  filling_ = false;
}

// Rebuilds the whole grid for the current page. The argument is the full filtered list, not one
// page of it; the span picks out the rows to show. Grid row 0 holds the headers.
void WorkPeriodsReportPage::fillTable(const std::vector<WorkPeriodReportRow>& shown) {
  // takeAt() hands the layout item over to the caller, so it must be deleted here. The widget is
  // not owned by that item and goes separately, through deleteLater(), once control is back in the
  // event loop.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QFont head = ui::type::caption.weighted(QFont::Bold).font();
  const QFont body = ui::type::caption.font();
  const char* headers[] = {"wp_period_id", "wp_started",  "wp_ended", "wp_operator", "wp_duration",
                           "Status",       "wp_invoices", "wp_sales", "wp_paid"};
  for (int c = 0; c < 9; ++c)
    grid_->addWidget(wpCell(QString::fromLatin1(headers[c]), head, ui::ColorStyle::text100), 0, c);
  const WorkPeriodPageSpan span = workPeriodPageSpan(int(shown.size()), pageIndex_);
  // Read once, so the durations of all rows on the page are measured against the same moment.
  const std::int64_t now = core::nowMicros();
  for (int i = 0; i < span.count; ++i) {
    // With span.first at 20, for example, i = 3 reads shown[23] and fills grid row 4, one further
    // down than i because of the headers.
    const WorkPeriodReportRow& row = shown[size_t(span.first + i)];
    const int r = i + 1;
    auto* id = new QPushButton(row.id);
    id->setObjectName(QStringLiteral("wpId_") + row.id);
    id->setFlat(true);
    ui::setVariant(id, "textAction");
    // The handler needs its own copy of the id: row refers into a vector local to redraw(), which
    // is gone by the time anyone clicks.
    const QString periodId = row.id;
    connect(id, &QPushButton::clicked, this, [this, periodId] {
      platform::fireAndForget(openPeriod(periodId), QStringLiteral("Work period report"));
    });
    grid_->addWidget(id, r, 0);
    const auto plain = [&](const QString& text, int c, Qt::Alignment align = Qt::AlignLeading) {
      auto* t = new QLabel(text);  // user data and figures: shown as typed, never looked up
      // Without this a QLabel guesses the format, and an operator name containing markup would be
      // rendered instead of shown literally.
      t->setTextFormat(Qt::PlainText);
      t->setFont(body);
      t->setAlignment(align | Qt::AlignVCenter);
      grid_->addWidget(t, r, c);
    };
    plain(workPeriodDate(row.startedAt), 1);
    plain(workPeriodDate(row.endedAt), 2);
    plain(row.accountName, 3);
    plain(workPeriodDuration(row, now), 4);
    auto* chip = wpCell(QString::fromLatin1(row.isLive() ? kWorkPeriodLive : kWorkPeriodClosed),
                        ui::type::caption.weighted(QFont::Bold).font(),
                        row.isLive() ? ui::Palette::documentTeal : ui::ColorStyle::primary);
    grid_->addWidget(chip, r, 5);
    plain(QString::number(row.figures.invoices), 6, Qt::AlignTrailing);
    plain(workPeriodMoney(symbol_, row.figures.sales), 7, Qt::AlignTrailing);
    plain(workPeriodMoney(symbol_, row.figures.paid), 8, Qt::AlignTrailing);
  }
  // span.current counts from zero. With three pages, the first gives "1 / 3" with only next
  // enabled; on the last, current is 2, and 2 + 1 < 3 fails, so only previous is enabled.
  previous_->setEnabled(span.current >= 1);
  next_->setEnabled(span.current + 1 < span.pages);
  pageText_->setText(QString::number(span.current + 1) + QStringLiteral(" / ") + QString::number(span.pages));
  // The rows scroll sideways only: the frame takes the table's whole height,
  // measured with the new cells on show (a layout shows them only later).
  for (int i = 0; i < grid_->count(); ++i)
    if (QWidget* w = grid_->itemAt(i)->widget()) w->show();
  // Makes the layout take in the new cells now, so that the size hint read next is not the one of
  // the old page.
  grid_->activate();
  // The height of the horizontal scroll bar is always added, whether or not it shows, so that it
  // does not cover the last row when it does.
  tableScroll_->setFixedHeight(table_->sizeHint().height() +
                               tableScroll_->horizontalScrollBar()->sizeHint().height());
}

// Brings every data-dependent widget in line with the present state. It can be called at any time
// after build(), and every change to filters_, the page index or the loaded rows has to end here
// to become visible.
void WorkPeriodsReportPage::redraw() {
  sort_->setIcon(ui::makeIcon(filters_.oldestFirst ? ui::IconKind::expandLess : ui::IconKind::expandMore,
                              ui::ColorStyle::text100));
  if (filters_.startDays)
    range_->setText(wpTr("wp_started") + QStringLiteral(": ") + workPeriodDay(filters_.startDays->first) +
                    QStringLiteral(" – ") + workPeriodDay(filters_.startDays->second));
  // The label is hidden when no range is set; its old text is left in place and is overwritten
  // before it is next shown.
  range_->setVisible(bool(filters_.startDays));
  fillPeriodChoice();
  filling_ = true;
  // findData() gives -1 for a status that is not in the list; max() turns that into 0, the first
  // entry, which is the "all" choice.
  status_->setCurrentIndex(std::max(0, status_->findData(filters_.status)));
  filling_ = false;
  const std::vector<WorkPeriodReportRow> shown = shownPeriods();
  // Loading wins over an error, and an error over an empty list. load() does not set loading_ when
  // it starts, so a later refresh leaves the present list on view until its answer arrives.
  if (loading_) {
    states_->setCurrentIndex(kLoadingState);
  } else if (error_) {
    states_->setCurrentIndex(kErrorState);
  } else if (shown.empty()) {
    states_->setCurrentIndex(kEmptyState);
  } else {
    states_->setCurrentIndex(kListState);
    bannerCount_->setText(QString::number(shown.size()) + QLatin1Char(' ') + wpTr("wp_period_count"));
    // The count and the total cover all the filtered periods, across every page, not just the rows
    // in the table.
    bannerTotal_->setText(workPeriodMoney(symbol_, workPeriodTotals(shown).sales));
    fillTable(shown);
  }
  if (auto* button = bottomButton()) button->setEnabled(!loading_ && !error_ && !shown.empty());
}

// Every filter or sort change comes through here, because an index from the old list may point
// past the end of a shorter one or at unrelated rows.
void WorkPeriodsReportPage::toFirstPage() {
  pageIndex_ = 0;
  redraw();
}

void WorkPeriodsReportPage::setSearch(const QString& text) {
  filters_.search = text;
  toFirstPage();
}

void WorkPeriodsReportPage::setStatusChoice(const QString& choice) {
  if (filling_) return;
  filters_.status = choice;
  toFirstPage();
}

void WorkPeriodsReportPage::setSelectedPeriod(const std::optional<QString>& id) {
  if (filling_) return;
  filters_.selected = id;
  toFirstPage();
}

void WorkPeriodsReportPage::setStartDays(const std::pair<QDate, QDate>& days) {
  filters_.startDays = days;
  toFirstPage();
}

void WorkPeriodsReportPage::toggleSort() {
  filters_.oldestFirst = !filters_.oldestFirst;
  toFirstPage();
}

// Puts the default filters back and redraws at once from the rows already held, then reads the
// periods again, so the page does not wait for the load to show the reset.
void WorkPeriodsReportPage::reset() {
  filling_ = true;
  search_->clear();
  filling_ = false;
  filters_ = WorkPeriodReportFilters{};
  toFirstPage();
  platform::fireAndForget(load(), QStringLiteral("Work periods report"));
}

// Does nothing on the first page. The test is made here as well as in the button's enabled state,
// so a direct call cannot push the index below zero.
void WorkPeriodsReportPage::previousPage() {
  const WorkPeriodPageSpan span = pageSpan();
  if (span.current < 1) return;
  pageIndex_ = span.current - 1;
  redraw();
}

// Mirrors previousPage(): with three pages, current 1 moves to 2, and at 2 the test 2 + 1 >= 3
// stops it.
void WorkPeriodsReportPage::nextPage() {
  const WorkPeriodPageSpan span = pageSpan();
  if (span.current + 1 >= span.pages) return;
  pageIndex_ = span.current + 1;
  redraw();
}

// Several loads may overlap, and only the newest one's answer is applied. If load 4 is still
// running when load 5 starts, generation_ is 5; whenever 4 returns it finds 4 != 5 and drops its
// rows, whichever of the two ends first.
QCoro::Task<> WorkPeriodsReportPage::load() {
  QPointer<WorkPeriodsReportPage> self(this);
  const int generation = ++generation_;
  ++running_;
  // The work captures this shared pointer and not the page, so the cache stays alive for the
  // worker even if the page is destroyed during the load.
  std::shared_ptr<WorkPeriodFigureCache> closed = closed_;
  const std::function<void(int)> hook = loadHook;
  auto work = ui::runInBackground([closed, hook, generation] {
    if (hook) hook(generation);
    return loadWorkPeriodReport(*closed);
  });
  store::StoreResult<std::vector<WorkPeriodReportRow>> out = co_await work;
  if (!self) co_return;
  // Counted down before the generation test, so that a superseded load is counted out too.
  // Otherwise running_ would stay above zero and refreshTick() would never reload again.
  --running_;
  if (out.failed) qWarning().noquote() << QStringLiteral("Work periods report: ") + out.error;
  if (generation != generation_) co_return;  // a newer load applies its own
  loading_ = false;
  if (out.failed) {
    // The rows of the last good load stay in periods_. The error covers them on screen, but
    // refreshTick() still looks at them and keeps retrying while one of them is live.
    error_ = wpTr("wp_load_error");
  } else {
    periods_ = std::move(out.value);
    error_.reset();
  }
  redraw();
}

// Skipped while any load is running, superseded ones included, so slow loads do not stack up. The
// test for a live period covers all rows held, even those the filters hide, and the user's page
// index is left alone.
void WorkPeriodsReportPage::refreshTick() {
  if (loading_ || running_ > 0) return;
  const bool anyLive =
      std::any_of(periods_.begin(), periods_.end(), [](const auto& r) { return r.isLive(); });
  if (anyLive) platform::fireAndForget(load(), QStringLiteral("Work periods report"));
}

QCoro::Task<> WorkPeriodsReportPage::pickDates() {
  QPointer<WorkPeriodsReportPage> self(this);
  const ui::DateFilterSettings& settings = ui::dateFilterSettings(ui::DateFilterScreen::workPeriodReport);
  ui::DateFilter current;
  // Opens the picker on the range now in force, if there is one. The filter keeps plain days, so
  // both ends are given as midnight.
  if (filters_.startDays) {
    current.mode = ui::DateFilterMode::range;
    current.startDate = QDateTime(filters_.startDays->first, QTime(0, 0));
    current.endDate = QDateTime(filters_.startDays->second, QTime(0, 0));
  }
  auto picking =
      ui::pickFilterRange(this, settings, current, ui::translate(QStringLiteral("Filter by Date")));
  const std::optional<ui::DateFilter> chosen = co_await picking;
  // Cancelling, or choosing a filter that is not set, leaves the present range as it was; only
  // reset() removes it.
  if (!self || !chosen || !chosen->isSet()) co_return;
  setStartDays({chosen->firstDay(), chosen->lastDay()});
}

// The id is taken by value because the coroutine outlives the call: the button whose handler
// passed it may be deleted by a redraw during the wait.
QCoro::Task<> WorkPeriodsReportPage::openPeriod(QString id) {
  QPointer<WorkPeriodsReportPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  store::Record argument = store::Record::object();
  argument["account"] = account_;
  argument["periodId"] = id.toStdString();
  QWidget* page =
      ui::makeRouteOrPlaceholder(ui::routes::kWorkPeriodReport, QStringLiteral("wp_report"), argument);
  auto pushed = nav->push(page);
  co_await pushed;
  if (!self) co_return;
  // Reads the list again when the wait for the pushed page is over, so changes made in the
  // meantime show up without waiting for a tick.
  auto loading = load();
  co_await loading;
}

QCoro::Task<> WorkPeriodsReportPage::summary() {
  QPointer<WorkPeriodsReportPage> self(this);
  if (loading_ || error_) co_return;
  // The rows and the filters are copied before the wait. A refresh or a filter change during it
  // therefore cannot mix rows from one moment with product sales or filter texts from another.
  const std::vector<WorkPeriodReportRow> shown = shownPeriods();
  if (shown.empty()) co_return;
  const WorkPeriodReportFilters filters = filters_;
  auto work = ui::runInBackground([shown] { return workPeriodProductSales(shown); });
  store::StoreResult<std::vector<WorkPeriodProductSale>> sold = co_await work;
  if (!self) co_return;
  if (sold.failed) {
    qWarning().noquote() << QStringLiteral("Work periods report: ") + sold.error;
    ui::Toast::show(this, wpTr("wp_load_error"), true);
    co_return;
  }
  printing::SummaryReceipt receipt =
      workPeriodSummary(account_, shown, filters, sold.value, workPeriodLanguage());
  // The sheet's parent is the window, so that it can cover more than this page. The page itself is
  // passed as a QPointer, which turns null if the page goes first.
  auto* sheet = new WorkPeriodSummarySheet(std::move(receipt), QPointer<QWidget>(this), window());
  sheet_ = sheet;
  auto showing = ui::Navigator::showDialog(sheet, this);
  co_await showing;
}

// Writes the filtered rows to a temporary CSV and passes it to the share plugin. Every failure
// inside the try block ends up as text in one place, so the log line, the toast and the release of
// exporting_ are written once.
QCoro::Task<> WorkPeriodsReportPage::share() {
  QPointer<WorkPeriodsReportPage> self(this);
  const std::vector<WorkPeriodReportRow> shown = shownPeriods();
  if (shown.empty() || exporting_) co_return;
  // Set before the first wait, so a second call on the UI thread is refused until this one has
  // finished.
  exporting_ = true;
  redraw();
  QString failure;
  try {
    const QByteArray csv = workPeriodCsv(shown, core::nowMicros());
    const QString path = workPeriodCsvPath(platform::privateTempFolder(), core::nowMillis());
    // Declared in the try block so that it lives through both waits, the writing and the sharing,
    // and ends before any failure is reported.
    const platform::WorkFile workFile(path);  // shared or not
    auto writing = ui::runInBackground([path, csv] {
      writeWorkPeriodFile(path, csv);
      return true;
    });
    store::StoreResult<bool> written = co_await writing;
    if (!self) co_return;
    if (written.failed) throw std::runtime_error(written.error.toStdString());
    auto* plugin = engine::plugins().get<engine::SharePlugin>("share");
    if (!plugin) throw std::runtime_error("sharing is not available on this computer");
    const QString subject = wpTr("wp_reports_title");
    // Turns the plugin's callback into something that can be awaited; the coroutine goes on when
    // the plugin calls done with its outcome.
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [plugin, path, subject](auto done) { plugin->shareFile(path, subject, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Work period export: ") + failure;
    ui::Toast::show(this, wpTr("wp_export_error"), true);
  }
  exporting_ = false;
  redraw();
}

// ---------------------------------------------------------------- sheet

WorkPeriodSummarySheet::WorkPeriodSummarySheet(printing::SummaryReceipt receipt, QPointer<QWidget> page,
                                               QWidget* window)
    : QDialog(window), receipt_(std::move(receipt)), page_(std::move(page)), window_(window) {
  setObjectName(QStringLiteral("WorkPeriodSummarySheet"));
  // A QDialog is normally a window of its own. With this flag it becomes an ordinary child widget,
  // placed over the contents of its parent window.
  setWindowFlags(Qt::Widget);
  setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_TranslucentBackground);
  build();
  // Must come after build(), since it measures the panel made there.
  cover();
}

void WorkPeriodSummarySheet::build() {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("wpSheetPanel"));
  auto* outer = new QVBoxLayout(panel_);
  outer->setContentsMargins(0, kSheetRadius, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, 0, ui::space::l, ui::space::xxl);
  column->setSpacing(ui::space::xs);
  scroll->setWidget(content);

  column->addWidget(new ui::BottomViewGrip, 0, Qt::AlignHCenter);
  auto* titleRow = new QHBoxLayout;
  auto* title = wpCell(QStringLiteral("Summary Overview"), ui::type::title.weighted(QFont::Bold).font(),
                       ui::ColorStyle::primary);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("wpSheetClose"));
  close->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text200));
  close->setToolTip(ui::translate(QStringLiteral("Close")));
  close->setAutoRaise(true);
  ui::setVariant(close, "barButton");
  connect(close, &QToolButton::clicked, this, [this] { reject(); });
  titleRow->addWidget(title, 1);
  titleRow->addWidget(close);
  column->addLayout(titleRow);
  // The lines are laid out once. The sheet does not follow later refreshes of the page, and it
  // prints and shares the same receipt_.
  for (const printing::SummaryReceiptLine& line : receipt_.lines()) column->addWidget(new WpSheetLine(line));
  column->addSpacing(ui::space::m);

  share_ = new ui::PrimaryButton(ui::ColorStyle::information, kSheetAction);
  share_->setObjectName(QStringLiteral("wpSharePdf"));
  share_->setButtonIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::background100));
  // The task starts running as soon as it is called and continues after the handle is dropped.
  // sharePdf() turns failures into a toast itself, as nobody awaits it here.
  share_->setAction([this] { (void)sharePdf(); });
  column->addWidget(share_);
  print_ = new ui::PrimaryButton(ui::ColorStyle::primary, kSheetAction);
  print_->setObjectName(QStringLiteral("wpPrint"));
  print_->setButtonIcon(ui::makeIcon(ui::IconKind::printer, ui::ColorStyle::background100));
  print_->setAction([this] { (void)print(); });
  column->addWidget(print_);
  column->addStretch(1);
  refreshButtons();
}

// Printing and sharing exclude each other: while either runs, both buttons are off. Call this
// after every change to printing_ or sharing_.
void WorkPeriodSummarySheet::refreshButtons() {
  const bool busy = printing_ || sharing_;
  share_->setEnabled(!busy);
  share_->setLabel(workPeriodText(QStringLiteral("Share PDF")));
  print_->setEnabled(!busy);
  print_->setLabel(QStringLiteral("Print"));
}

// Sizes the sheet to the window and the panel to its content, between a third and nine tenths of
// the height. In a window 800 high, a hint of 500 gives 520, a hint of 1000 is held to 720 and
// scrolls, and a hint of 100 is raised to 266.
void WorkPeriodSummarySheet::cover() {
  // event() can bring control here before build() has made the panel.
  if (!window_ || !panel_) return;
  setGeometry(window_->rect());
  const int wanted = panel_->sizeHint().height() + kSheetRadius;
  const int h = std::min(int(height() * 0.9), std::max(wanted, height() / 3));
  panel_->setGeometry(0, height() - h, width(), h);
  raise();
}

// cover() sets the geometry and can so cause another Resize event; the second pass sets the same
// geometry, which raises no further event, so this ends.
bool WorkPeriodSummarySheet::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange || e->type() == QEvent::Resize) cover();
  return QDialog::event(e);
}

void WorkPeriodSummarySheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ui::withOpacity(ui::Palette::ink, 0.54));
  const QRectF sheet(panel_->geometry());
  QPainterPath shape;
  // The shape reaches one radius below the panel and is clipped to the panel's rectangle. A panel
  // 520 high gets a shape 540 high, whose lower corners fall in the clipped part, so only the top
  // corners look round.
  shape.addRoundedRect(sheet.adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
  p.save();
  p.setClipRect(sheet);
  p.fillPath(shape, ui::ColorStyle::background100);
  p.restore();
}

// A press on the dimmed area closes the sheet. Presses that the panel's children leave unhandled
// arrive here too and are just swallowed.
void WorkPeriodSummarySheet::mousePressEvent(QMouseEvent* e) {
  if (!panel_->geometry().contains(e->position().toPoint())) reject();
  e->accept();
}

QCoro::Task<> WorkPeriodSummarySheet::print() {
  if (printing_ || sharing_) co_return;
  QPointer<WorkPeriodSummarySheet> self(this);
  printing_ = true;
  refreshButtons();
  // A local copy lives in the coroutine's frame, so the receipt stays valid for the printing even
  // if the sheet is closed meanwhile.
  const printing::SummaryReceipt receipt = receipt_;
  bool ok = false;
  try {
    auto printing = printing::PrintInvoice::printSummaryOverview(receipt);
    const QString result = co_await printing;
    // Success is told only by this exact text. Any other result, like an exception, leads to the
    // error toast.
    ok = result == QLatin1String(printing::kPrintedSuccessfully);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!self) co_return;
  ui::Toast::show(
      this, ok ? ui::translate(QString::fromLatin1(printing::kPrintedSuccessfully)) : wpTr("wp_print_error"),
      !ok);
  printing_ = false;
  refreshButtons();
}

// Does the work for sharePdf() and reports every failure by throwing, so that its caller can log
// and show them in one place.
QCoro::Task<> WorkPeriodSummarySheet::writeAndSharePdf() {
  const std::vector<printing::SummaryReceiptLine> lines = receipt_.lines();
  const QString path = workPeriodPdfPath(platform::privateTempFolder(), core::nowMillis());
  const platform::WorkFile workFile(path);  // shared or not
  // The PDF is both composed and written on the worker, from copies of the lines and the path,
  // which keeps the sheet responsive.
  auto writing = ui::runInBackground([lines, path] {
    writeWorkPeriodFile(path, workPeriodSummaryPdf(lines, workPeriodPdfFace()));
    return true;
  });
  store::StoreResult<bool> written = co_await writing;
  if (written.failed) throw std::runtime_error(written.error.toStdString());
  if (!page_) co_return;  // nothing is shared
  auto* plugin = engine::plugins().get<engine::SharePlugin>("share");
  if (!plugin) throw std::runtime_error("sharing is not available on this computer");
  const QString subject = ui::translate(QStringLiteral("Summary Overview"));
  auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
      [plugin, path, subject](auto done) { plugin->shareFile(path, subject, std::move(done)); });
  const engine::SharePlugin::Outcome outcome = co_await sharing;
  // Only the error text is examined: an outcome without one counts as done, whatever else it says.
  if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
}

QCoro::Task<> WorkPeriodSummarySheet::sharePdf() {
  if (printing_ || sharing_) co_return;
  QPointer<WorkPeriodSummarySheet> self(this);
  // The test above and this line run without a wait between them, so two quick clicks cannot both
  // get past the test.
  sharing_ = true;
  refreshButtons();
  QString failure;
  try {
    auto sharing = writeAndSharePdf();
    co_await sharing;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Logged before the test of self, so a failure leaves a trace even when the sheet has been
  // closed and no toast can be shown.
  if (!failure.isEmpty()) qWarning().noquote() << QStringLiteral("Work period PDF share failed: ") + failure;
  if (!self) co_return;
  if (!failure.isEmpty()) {
    // Told as it stands, in no table: the error text is the system's.
    const QString message = QStringLiteral("Could not share PDF: ") + failure;
    ui::Toast::show(this, message, true);
  }
  sharing_ = false;
  refreshButtons();
}

}  // namespace reports
