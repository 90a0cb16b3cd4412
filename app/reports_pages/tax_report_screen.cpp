/*
 * Shows a tax report for sales or purchases as a paged table with search fields, a date filter,
 * totals and a CSV share. Data flows one way: _fetchDataAndProcess() loads data_ off the UI
 * thread, _applyFilters() derives view_ from it and filter_, and redraw() hands one page of the
 * result to the table model. Controls change filter_ first and then ask for a new view, or for a
 * new load when the loaded period does not cover the chosen dates. Coroutines hold a QPointer to
 * the screen and test it after waiting, since the screen may close meanwhile. The two subclasses
 * at the end fix only the kind and the object name.
 */
#include <app/reports_pages/report_page_parts.h>
#include <app/reports_pages/tax_report_screen.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/reports_pages/tax_report_glyphs.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QAbstractTableModel>
#include <QCoroFuture>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

// ---------------------------------------------------------------- the table

// The rows of the page on show, their cells made when first drawn.
class TaxReportTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Swaps the whole content inside a model reset, so attached views drop their old indexes. The
  // view and offset must be set before the cell cache is sized, because rowCount() reads both.
  // Pages count from 1: page 1 starts at offset 0, page 2 at kTaxReportPageSize.
  void show(std::shared_ptr<const TaxReportData> data, std::shared_ptr<const TaxReportView> view, int page) {
    beginResetModel();
    data_ = std::move(data);
    view_ = std::move(view);
    offset_ = (page - 1) * kTaxReportPageSize;
    headers_ = data_ ? taxReportHeaders(data_->kind, data_->taxName) : QStringList();
    for (QString& h : headers_) h = ui::translate(h);
    cells_.assign(std::size_t(rowCount({})), {});
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override {
    if (parent.isValid() || !view_) return 0;
    // The last page holds only what is left, and an offset past the end gives 0 rather than a
    // negative count.
    return std::max(0, std::min(kTaxReportPageSize, int(view_->rows.size()) - offset_));
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(headers_.size());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
      return {};
    return headers_[section];
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !view_) return {};
    const int column = index.column();
    const bool purchase = data_->kind == TaxReportKind::purchase;
    // The purchase table has two more columns ahead of the series column than the sale table, so
    // the fixed positions shift from 5 and 7 to 7 and 9. The tax columns are counted from the
    // right: the last three in GST mode, otherwise only the last. With ten columns that makes
    // taxAmount 7 or 9.
    const int seriesColumn = purchase ? 7 : 5;
    const int firstAmount = purchase ? 9 : 7;
    const int taxAmount = columnCount({}) - (gstMode(data_->taxName) ? 3 : 1);
    switch (role) {
      case Qt::DisplayRole: {
        const QString& text = row(index.row()).value(column);
        // Only the displayed text is translated; the cached cell keeps the source word, which the
        // colour choice below compares with "Tax".
        if (column == seriesColumn) return ui::translate(text);
        // Numbers, dates and codes keep the order they were written in.
        if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
          return QChar(0x2066) + text + QChar(0x2069);
        return text;
      }
      case Qt::TextAlignmentRole:
        if (column == 0 || column == seriesColumn) return int(Qt::AlignCenter);
        // Starts one column before firstAmount, directly after the series column: column 6 for
        // sales, 8 for purchases.
        if (column >= firstAmount - 1) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
      case Qt::ForegroundRole:
        if (column == seriesColumn)
          return row(index.row()).value(column) == QLatin1String("Tax") ? ui::Palette::ledgerFilter
                                                                        : ui::Palette::ledgerDebit;
        if (column >= taxAmount) return ui::Palette::ledgerCredit;
        return ui::ColorStyle::text200;
      case Qt::BackgroundRole:
        return index.row() % 2 ? ui::ColorStyle::background200 : ui::ColorStyle::background100;
      default:
        return {};
    }
  }
  // Makes the cells of a row on first use and keeps them until the next show(). Here r is the row
  // within the page and must be below rowCount(). The returned reference dies when show() refills
  // the cache.
  const QStringList& row(int r) const {
    std::optional<QStringList>& c = cells_[std::size_t(r)];
    if (!c) {
      const int position = offset_ + r;
      // The view's rows are indexes into the data's lines, so filtering and sorting never copy a
      // line. The last argument is the position in the whole filtered list counted from 1, so it
      // runs on across pages: the first row of page 2 gets kTaxReportPageSize + 1.
      c = taxReportCells(*data_, data_->lines[std::size_t(view_->rows[std::size_t(position)])], position + 1);
    }
    return *c;
  }

 private:
  std::shared_ptr<const TaxReportData> data_;
  std::shared_ptr<const TaxReportView> view_;
  int offset_ = 0;
  QStringList headers_;
  // One slot per row of the page, empty until row() fills it. Mutable because data() is const and
  // fills it while painting.
  mutable std::vector<std::optional<QStringList>> cells_;
};

namespace {

// The dark header band with bold white headings.
class TaxReportHeader : public QHeaderView {
 public:
  explicit TaxReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The user cannot drag the columns; their widths are set by redraw().
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int section) const override {
    // The painter is shared between the sections, so the pen and font set here have to be put
    // back.
    p->save();
    p->fillRect(rect, ui::Palette::documentSlate);
    p->setPen(ui::ColorStyle::background100);
    QFont f = font();
    f.setBold(true);
    p->setFont(f);
    const QString label = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
    p->drawText(rect.adjusted(ui::space::s, 0, -ui::space::s, 0), int(Qt::AlignVCenter | Qt::AlignLeft),
                p->fontMetrics().elidedText(label, Qt::ElideRight, rect.width() - 2 * ui::space::s));
    p->restore();
  }
};

// The formatter takes a date with a time, so the day is passed as its midnight.
QString taxReportDay(const QDate& d, const char* pattern) {
  return core::formatDate(QDateTime(d, QTime(0, 0)), QString::fromLatin1(pattern));
}

}  // namespace

// ---------------------------------------------------------------- the screen

TaxReportScreen::TaxReportScreen(TaxReportKind kind, QWidget* parent)
    : ui::PageScaffold(ui::translate(kind == TaxReportKind::sale ? QStringLiteral("Sale Tax Report")
                                                                 : QStringLiteral("Purchase Tax Report")),
                       parent),
      kind_(kind) {
  addBackButton();
  // The tips here are source texts; reportBarButton() translates them. The sort button's icon and
  // tip are only a start, as redraw() sets them from the filter.
  share_ = reportBarButton(ReportGlyph::share, QStringLiteral("Share CSV (Excel)"), "shareCsv");
  sort_ = reportBarButton(ReportGlyph::sortDown, QStringLiteral("Sort ASC (Oldest First)"), "sortOrder");
  calendar_ = reportBarButton(ReportGlyph::calendar, QStringLiteral("Filter by Date"), "dateFilter");
  reset_ = reportBarButton(ReportGlyph::reset, QStringLiteral("Reset Filters & Search"), "resetFilters");
  for (QToolButton* b : {share_, sort_, calendar_, reset_}) addTrailing(b);
  connect(share_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_shareCsv(), QStringLiteral("Tax report CSV")); });
  connect(sort_, &QToolButton::clicked, this, [this] {
    filter_.oldestFirst = !filter_.oldestFirst;
    _applyFilters();
  });
  connect(calendar_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Tax report dates")); });
  connect(reset_, &QToolButton::clicked, this, [this] { _resetFilters(); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  column->setSpacing(ui::space::s);

  dateLine_ = new ui::Text;
  dateLine_->setObjectName(QStringLiteral("dateLine"));
  dateLine_->setTextStyle(ui::type::bodyStrong.font(), ui::Palette::ledgerFilter);
  column->addWidget(dateLine_);

  auto* filters = new QHBoxLayout;
  code_ = new QLineEdit;
  code_->setObjectName(QStringLiteral("codeSearch"));
  code_->setPlaceholderText(ui::translate(QStringLiteral("Search by HSNC/PCode")));
  code_->setClearButtonEnabled(true);
  rate_ = new QLineEdit;
  rate_->setObjectName(QStringLiteral("rateSearch"));
  rate_->setPlaceholderText(ui::translate(QStringLiteral("Tax%")));
  rate_->setClearButtonEnabled(true);
  rate_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  for (QLineEdit* e : {code_, rate_}) ui::alignLineEdit(e);
  // Comes after alignLineEdit() so that the centring has the last word for this field.
  rate_->setAlignment(Qt::AlignCenter);
  series_ = new ui::FormDropDown;
  series_->setObjectName(QStringLiteral("seriesChoice"));
  // The translated word is shown while the untranslated one is kept as item data, which is what
  // the filter receives. The items go in before the signal is connected, so filling the list
  // starts no filter run.
  for (const char* s : {"All", "Tax", "No Tax"}) series_->addItem(ui::translate(QString::fromLatin1(s)), s);
  filters->addWidget(code_, 3);
  filters->addWidget(rate_, 2);
  filters->addWidget(series_, 2);
  column->addLayout(filters);
  connect(code_, &QLineEdit::textChanged, this, [this](const QString& t) {
    filter_.code = t;
    _applyFilters();
  });
  connect(rate_, &QLineEdit::textChanged, this, [this](const QString& t) {
    filter_.rate = t;
    _applyFilters();
  });
  connect(series_, &QComboBox::currentIndexChanged, this, [this](int i) {
    filter_.series = series_->itemData(i).toString();
    _applyFilters();
  });

  stack_ = new QStackedWidget;
  QWidget* progressHolder = makeLoadingPage();
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("taxTable"));
  // Owned by the table, so it goes when the table does.
  model_ = new TaxReportTableModel(table_);
  table_->setHorizontalHeader(new TaxReportHeader(table_));
  table_->setModel(model_);
  setUpReadOnlyTable(table_);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  // The order of these three pages matters: redraw() selects them by number, 0 for loading, 1 for
  // the table and 2 for the empty picture.
  stack_->addWidget(progressHolder);
  stack_->addWidget(table_);
  stack_->addWidget(ui::makeEmptyPicture(QStringLiteral("assets/images/2748558.png"), QSize(240, 240)));
  column->addWidget(stack_, 1);

  pager_ = new QWidget;
  auto* pager = new QHBoxLayout(pager_);
  pager->setContentsMargins(0, 0, 0, 0);
  prev_ = ui::DialogBox::textAction(ui::translate(QStringLiteral("Prev")));
  prev_->setObjectName(QStringLiteral("prevPage"));
  next_ = ui::DialogBox::textAction(ui::translate(QStringLiteral("Next")));
  next_->setObjectName(QStringLiteral("nextPage"));
  pagerText_ = new ui::Text;
  pagerText_->setObjectName(QStringLiteral("pagerText"));
  pagerText_->setTextAlign(Qt::AlignCenter);
  pager->addWidget(prev_);
  pager->addWidget(pagerText_, 1);
  pager->addWidget(next_);
  // No range check is needed here, as showPage() clamps the number.
  connect(prev_, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
  column->addWidget(pager_);

  auto* bar = new ReportTapBand(ui::Palette::chipFill, ui::ColorStyle::primary);
  bar->setObjectName(QStringLiteral("summaryBar"));
  bar->setAction([this] { _showSummaryBottomSheet(); });
  summaryBar_ = bar;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  summary_ = new ui::Text;
  summary_->setObjectName(QStringLiteral("summaryText"));
  summary_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  auto* tap = new ui::Text(QStringLiteral("Tap for Breakdown"));
  tap->setTextStyle(ui::type::caption.font(), ui::ColorStyle::primary);
  barRow->addWidget(summary_, 1);
  barRow->addWidget(tap);
  column->addWidget(bar);

  setBody(body);
  setBodyFillsPage(true);
  // Must follow the building of the widgets, since redraw() uses the buttons, labels, stack and
  // table made above. The load calls redraw() again before it first waits.
  redraw();
  platform::fireAndForget(_fetchDataAndProcess(), QStringLiteral("Tax report load"));
}

TaxReportScreen::~TaxReportScreen() = default;

// Loads the data for the current kind and period, then passes on to the filter. loading_ stays set
// afterwards until a filter run delivers a view, so the progress page covers both steps, while
// fetching_ covers the load alone.
QCoro::Task<> TaxReportScreen::_fetchDataAndProcess() {
  QPointer<TaxReportScreen> self(this);
  loading_ = true;
  fetching_ = true;
  redraw();
  // Kind and period are copied out so that the background job never reads the screen, which lives
  // on the UI thread and may be gone before the job ends.
  const TaxReportKind kind = kind_;
  // The sales of the chosen period only; another period is loaded when
  // chosen (needsLoad).
  const std::optional<TaxPeriod> period = taxReportPeriod(filter_);
  auto work = ui::runInBackground([kind, period] {
    return std::make_shared<const TaxReportData>(kind == TaxReportKind::sale ? loadSaleTaxReport(period)
                                                                             : loadPurchaseTaxReport());
  });
  auto loaded = co_await work;
  if (!self) co_return;
  fetching_ = false;
  if (loaded.failed) {
    qWarning().noquote() << (kind_ == TaxReportKind::sale ? "SQLite Order GetAll Error: "
                                                          : "SQLite Purchase GetAll Error: ") +
                                loaded.error;
    // A failed load is replaced by an empty report with the company details applied, so the filter
    // still runs and the screen leaves its loading state for the empty picture.
    auto empty = std::make_shared<TaxReportData>();
    empty->kind = kind_;
    applyCompany(*empty);
    data_ = empty;
  } else {
    data_ = loaded.value;
  }
  // A period chosen while this one loaded is loaded in its turn.
  if (needsLoad()) {
    platform::fireAndForget(_fetchDataAndProcess(), QStringLiteral("Tax report load"));
    // The rows just loaded do not cover the chosen dates, so they are not filtered.
    co_return;
  }
  _applyFilters();
}

// Purchases are loaded whole and never need a second load for their dates. Before the first load
// has ended there is no data to compare, and the answer is false.
bool TaxReportScreen::needsLoad() const {
  return data_ && kind_ == TaxReportKind::sale && !taxPeriodCovers(data_->period, taxReportPeriod(filter_));
}

// The way in for changes that touch the dates, from adoptDateFilter() and _resetFilters(). Search,
// rate, series and sort go straight to _applyFilters().
void TaxReportScreen::_applyFiltersOrLoad() {
  if (fetching_) return;  // the load in flight looks at the filter when it ends
  if (!needsLoad()) {
    _applyFilters();
    return;
  }
  platform::fireAndForget(_fetchDataAndProcess(), QStringLiteral("Tax report load"));
}

// Starts a filter run over the current data and returns at once; without data it does nothing, as
// the load calls it when it ends. Each run takes the next generation number. If typing two letters
// starts runs 4 and 5 and run 4 ends last, its number no longer equals generation_ and its result
// is dropped.
void TaxReportScreen::_applyFilters() {
  if (!data_) return;
  const std::uint64_t generation = ++generation_;
  QPointer<TaxReportScreen> self(this);
  // The lambda captures nothing and takes its input as parameters by value, because those are
  // copied into the coroutine and survive the wait. Captures would belong to the lambda object,
  // which is gone once _applyFilters() returns.
  auto run = [](QPointer<TaxReportScreen> page, std::uint64_t gen, std::shared_ptr<const TaxReportData> data,
                TaxReportFilter filter) -> QCoro::Task<> {
    auto work = ui::runInBackground(
        [data, filter] { return std::make_shared<const TaxReportView>(filterTaxReport(*data, filter)); });
    auto done = co_await work;
    // Only the newest filter is shown; an older one that ends later is dropped.
    if (!page || gen != page->generation_ || done.failed) co_return;
    page->view_ = done.value;
    page->loading_ = false;
    // A new view can have fewer pages than the one before, so the old page number means nothing in
    // it.
    page->page_ = 1;
    page->redraw();
    // Sent only when a new view is on show, not for a page turn or a progress redraw.
    Q_EMIT page->redrawn();
  };
  platform::fireAndForget(run(self, generation, data_, filter_), QStringLiteral("Tax report filter"));
}

void TaxReportScreen::_resetFilters() {
  // The blockers last to the end of the function and keep the three changes below from starting a
  // filter run each. As the handlers stay silent, filter_ is reset by hand.
  const QSignalBlocker a(code_), b(rate_), c(series_);
  code_->clear();
  rate_->clear();
  series_->setCurrentIndex(0);
  // Also drops the dates and the sort order, so for sales this may lead to a new load.
  filter_ = TaxReportFilter{};
  page_ = 1;
  _applyFiltersOrLoad();
}

// Translates the stored dates for the date sheet: no start date means no filter, a start alone is
// a single day, and both make a range. An end date without a start is ignored.
ui::DateFilter TaxReportScreen::dateFilter() const {
  ui::DateFilter f;
  if (!filter_.startDate) return f;
  f.startDate = QDateTime(*filter_.startDate, QTime(0, 0));
  f.mode = ui::DateFilterMode::singleDay;
  if (filter_.endDate) {
    f.mode = ui::DateFilterMode::range;
    f.endDate = QDateTime(*filter_.endDate, QTime(0, 0));
  }
  return f;
}

// The reverse of dateFilter(). Both dates are cleared first, so going from a range to a single day
// leaves no old end date: 3 to 9 May followed by 5 May alone stores 5 May and an empty end.
void TaxReportScreen::adoptDateFilter(const ui::DateFilter& f) {
  filter_.startDate.reset();
  filter_.endDate.reset();
  if (f.isSet()) filter_.startDate = f.firstDay();
  if (f.mode == ui::DateFilterMode::range) filter_.endDate = f.lastDay();
  // Updates the date line at once; the rows follow when the filter or load has ended.
  redraw();
  _applyFiltersOrLoad();
}

QCoro::Task<> TaxReportScreen::_showCalendarMenu() {
  QPointer<TaxReportScreen> self(this);
  const ui::DateFilterSettings& settings =
      ui::dateFilterSettings(kind_ == TaxReportKind::sale ? ui::DateFilterScreen::saleTaxReport
                                                          : ui::DateFilterScreen::purchaseTaxReport);
  auto choosing = ui::showDateFilterSheet(this, settings, dateFilter());
  const std::optional<ui::DateFilter> chosen = co_await choosing;
  // An empty answer from the sheet leaves the present filter untouched.
  if (!self || !chosen) co_return;
  adoptDateFilter(*chosen);
}

// Turns to a page of the present view without filtering again. Out-of-range numbers are pulled in:
// 0 becomes 1, and one past the end becomes the last page. std::clamp needs the page count to be
// at least 1.
void TaxReportScreen::showPage(int page) {
  if (!view_) return;
  page_ = std::clamp(page, 1, taxReportPageCount(view_->rows.size()));
  redraw();
}

// Brings the widgets in line with the filter, flags, view and page. It may be called at any time
// after construction, also before there is data.
void TaxReportScreen::redraw() {
  sort_->setIcon(reportGlyph(filter_.oldestFirst ? ReportGlyph::sortUp : ReportGlyph::sortDown,
                             ui::ColorStyle::text100));
  // The icon shows the order in force, while the tip names the order a tap would switch to.
  sort_->setToolTip(ui::translate(filter_.oldestFirst ? QStringLiteral("Sort DESC (Newest First)")
                                                      : QStringLiteral("Sort ASC (Oldest First)")));
  // Each date isolated: in a right-to-left line its day number would
  // otherwise part from its month.
  const auto day = [](const QDate& d, const char* pattern) {
    return core::leftToRight(taxReportDay(d, pattern));
  };
  if (filter_.startDate && filter_.endDate)
    dateLine_->setText(QStringLiteral("Range: @arg0 - @arg1"),
                       {{QStringLiteral("arg0"), day(*filter_.startDate, "dd MMM")},
                        {QStringLiteral("arg1"), day(*filter_.endDate, "dd MMM")}});
  else if (filter_.startDate)
    dateLine_->setText(QStringLiteral("Date: @arg0"),
                       {{QStringLiteral("arg0"), day(*filter_.startDate, "dd MMM yyyy")}});
  // Without a start date the line is hidden and keeps its old text unseen.
  dateLine_->setVisible(filter_.startDate.has_value());

  const bool rows = view_ && !view_->rows.empty();
  // Sharing borrows the progress page too, and wins over the rows until it ends.
  stack_->setCurrentIndex(loading_ || sharing_ ? 0 : rows ? 1 : 2);
  pager_->setVisible(!loading_ && rows);
  summaryBar_->setVisible(!loading_ && rows);
  // What follows reads the totals, the currency and the rows, so it waits for the first view.
  if (!view_ || !data_) return;
  const int pages = taxReportPageCount(view_->rows.size());
  prev_->setEnabled(page_ > 1);
  next_->setEnabled(page_ < pages);
  pagerText_->setText(QStringLiteral("Page @arg0/@arg1 (@arg2 items)"),
                      {{QStringLiteral("arg0"), QString::number(page_)},
                       {QStringLiteral("arg1"), QString::number(pages)},
                       {QStringLiteral("arg2"), QString::number(view_->rows.size())}});
  // The left-to-right isolate is opened in the first argument and closed in the second, so
  // currency and amount read as one run in a right-to-left line. The two placeholders must
  // therefore keep this order and stay together.
  summary_->setText(QStringLiteral("Total Taxable: @arg0@arg1"),
                    {{QStringLiteral("arg0"), QChar(0x2066) + data_->currency},
                     {QStringLiteral("arg1"), core::fixed2(view_->totalTaxable) + QChar(0x2069)}});
  model_->show(data_, view_, page_);
  // Widths come after show(), because the header has no sections to size until the model has its
  // columns.
  const std::vector<int> widths = taxReportWidths(kind_, gstMode(data_->taxName));
  for (std::size_t c = 0; c < widths.size(); ++c) table_->setColumnWidth(int(c), widths[c]);
}

QList<QPair<QString, QString>> TaxReportScreen::summaryLines() const {
  QList<QPair<QString, QString>> lines;
  if (!data_ || !view_) return lines;
  const QString& c = data_->currency;
  lines.append(
      {ui::translate(QStringLiteral("Total Taxable Amount:")), c + core::fixed2(view_->totalTaxable)});
  lines.append(
      {ui::translate(QStringLiteral("Total @arg0 Amount:"), {{QStringLiteral("arg0"), data_->taxName}}),
       c + core::fixed2(view_->totalTax)});
  if (gstMode(data_->taxName)) {
    lines.append(
        {ui::translate(QStringLiteral("Total CGST Amount:")), c + core::fixed2(view_->totalTax / 2)});
    lines.append(
        {ui::translate(QStringLiteral("Total SGST Amount:")), c + core::fixed2(view_->totalTax / 2)});
  }
  return lines;
}

void TaxReportScreen::_showSummaryBottomSheet() {
  auto* close = ui::DialogBox::textAction(ui::translate(QStringLiteral("Close")), 0);
  auto* sheet =
      new ui::DialogBox(ui::translate(kind_ == TaxReportKind::sale ? QStringLiteral("Tax Summary Overview")
                                                                   : QStringLiteral("Purchase Tax Summary")),
                        QString(), {close}, this);
  sheet->setObjectName(QStringLiteral("taxSummarySheet"));
  // Each tap builds a new sheet, so it has to delete itself on closing; otherwise closed sheets
  // would pile up as children of the screen.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  for (const auto& [label, value] : summaryLines()) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = new ui::Text(label);
    l->setSoftWrap(true);
    // The amount is isolated as left-to-right text, so currency and digits keep their order in a
    // right-to-left layout.
    auto* v = new ui::Text(core::leftToRight(value));
    v->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    v->setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(l, 1);
    h->addWidget(v);
    sheet->addBody(row);
  }
  sheet->open();
}

// Writes the filtered rows, all pages of them, to a CSV file in the private temp folder and hands
// it to the share plugin. A second tap while sharing_ is set, or a tap before there is a view, is
// ignored without a signal. An empty view gives a toast and shareEnded().
QCoro::Task<> TaxReportScreen::_shareCsv() {
  if (sharing_ || !data_ || !view_) co_return;
  QPointer<TaxReportScreen> self(this);
  if (view_->rows.empty()) {
    ui::Toast::show(this, ui::translate(QStringLiteral("No records to process")));
    Q_EMIT shareEnded();
    co_return;
  }
  sharing_ = true;
  redraw();
  // Holding the shared pointers keeps this data and view alive for the writer, so a filter change
  // or a closed screen during the write does not disturb it.
  const std::shared_ptr<const TaxReportData> data = data_;
  const std::shared_ptr<const TaxReportView> view = view_;
  auto work = ui::runInBackground(
      [data, view] { return writeTaxReportCsv(*data, *view, platform::privateTempFolder()); });
  auto written = co_await work;
  // Created before the screen is tested, so the file has its holder even if the screen has closed.
  // It lives until the coroutine ends and so spans the wait for the share below.
  const platform::WorkFile workFile(written.value);  // shared or not
  if (!self) co_return;
  // Uses the screen directly, so it may be called only after a check of self.
  auto failed = [this](const QString& why) {
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to share: @arg0"), {{QStringLiteral("arg0"), why}}), true);
  };
  if (written.failed) {
    qWarning().noquote() << "Tax report CSV failed: " + written.error;
    failed(ui::failureText(written.error));
  } else if (auto* share = engine::plugins().get<engine::SharePlugin>("share")) {
    const QString path = written.value;
    const QString text =
        ui::translate(kind_ == TaxReportKind::sale ? QStringLiteral("Tax Report - @arg0")
                                                   : QStringLiteral("Purchase Tax Report - @arg0"),
                      {{QStringLiteral("arg0"),
                        core::formatDate(QDateTime::currentDateTime(), QStringLiteral("dd MMM yyyy"))}});
    // Turns the plugin's callback into something to wait for. The path and text are captured by
    // value.
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    // The share may take as long as the user likes, so the screen has to be tested again.
    if (!self) co_return;
    if (!outcome.error.isEmpty()) failed(ui::failureText(outcome.error));
  } else {
    failed(ui::translate(QStringLiteral("sharing is not available on this computer")));
  }
  // Success and the reported failures meet here, so the progress page goes away in each case while
  // the screen exists.
  sharing_ = false;
  redraw();
  Q_EMIT shareEnded();
}

// The sale kind of the report. The base constructor has already started the load when the object
// name is set.
BillItemsReportScreen::BillItemsReportScreen(QWidget* parent) : TaxReportScreen(TaxReportKind::sale, parent) {
  setObjectName(QStringLiteral("BillItemsReportScreen"));
}

PurchaseTaxReportScreen::PurchaseTaxReportScreen(QWidget* parent)
    : TaxReportScreen(TaxReportKind::purchase, parent) {
  // Set in the subclass, as the base gives the screen no object name of its own.
  setObjectName(QStringLiteral("PurchaseTaxReportScreen"));
}

}  // namespace reports
