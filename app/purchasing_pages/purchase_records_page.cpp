/*
 * Loads the purchase bills in the background and shows them as a filtered, sorted table, one page
 * at a time, with export, voucher and delete actions. _fetchPurchases fills rows_, _applyFilters
 * turns rows_ and filters_ into view_, and showPage hands one page of view_'s positions to the
 * model, which reads the bills through a pointer to rows_. A change of filter or sort order
 * therefore goes through _applyFilters, while turning a page needs showPage only. The slow work
 * runs as coroutines on copied values; those that use the page after a wait hold a QPointer to it
 * and stop if it has been closed.
 */
#include <app/purchasing_pages/purchase_records_page.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/purchasing_pages/purchase_voucher_screen.h>
#include <app/store/party_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <app/users/pin.h>
#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing {

using store::Record;

// ---------------------------------------------------------------- the model

void PurchaseTableModel::setPage(const std::vector<PurchaseRow>* rows, std::vector<int> positions,
                                 int firstNumber, QString currency, QStringList headings) {
  // The list pointer, positions, numbering and headings change inside one reset, so the view can't
  // draw a mix of old and new. The model doesn't own the rows: the list must outlive it, and new
  // positions must be set whenever the list is replaced.
  beginResetModel();
  rows_ = rows;
  positions_ = std::move(positions);
  first_ = firstNumber;
  currency_ = std::move(currency);
  headings_ = std::move(headings);
  endResetModel();
}

// Goes from table row to list position to bill: with positions_ {7, 3}, row 1 is (*rows_)[3].
// Nothing is checked here, so callers must pass a row below rowCount() after a list has been set.
const PurchaseRow& PurchaseTableModel::rowAt(int row) const {
  return (*rows_)[static_cast<std::size_t>(positions_[static_cast<std::size_t>(row)])];
}

int PurchaseTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell is being asked for children, and a flat table has none.
  return parent.isValid() ? 0 : static_cast<int>(positions_.size());
}

int PurchaseTableModel::columnCount(const QModelIndex& parent) const {
  // The width list also decides how many columns there are, so showPage's widths and the columns
  // can't disagree in number.
  return parent.isValid() ? 0 : static_cast<int>(columnWidths().size());
}

QVariant PurchaseTableModel::data(const QModelIndex& index, int role) const {
  // This is the bounds check that rowAt leaves out; it also covers a model without a list.
  if (!index.isValid() || !rows_ || index.row() >= rowCount()) return {};
  const PurchaseRow& r = rowAt(index.row());
  const int c = index.column();
  if (role == Qt::DisplayRole) {
    // The buttons' cell has no text: ActionsDelegate paints its icons.
    if (c == kActionsColumn) return {};
    // Each value keeps its typed order in a right-to-left table.
    const QString v = rowCells(r, first_ + index.row(), currency_).value(c);
    // An empty cell stays really empty instead of holding the two invisible direction marks.
    return v.isEmpty() ? v : QChar(0x2068) + v + QChar(0x2069);
  }
  if (role == Qt::ForegroundRole) {
    // These column numbers index the same cells that rowCells returns, so a column added or moved
    // there has to be followed here. A cell that matches no case falls through to the default text
    // colour.
    if (c == 13 && r.writeOff > 0) return QBrush(ui::ColorStyle::error);
    // Only the exact stored word "Paid" gets the credit colour; every other status is drawn as
    // due.
    if (c == 16)
      return QBrush(r.status == QStringLiteral("Paid") ? ui::Palette::ledgerCredit : ui::Palette::ledgerDue);
    // The three payment columns turn grey at zero, so the methods really used for a bill stand
    // out.
    if (c == 18) return QBrush(r.cash > 0 ? ui::Palette::ledgerCredit : ui::Palette::textDisabled);
    if (c == 19) return QBrush(r.upi > 0 ? ui::Palette::ledgerFilter : ui::Palette::textDisabled);
    if (c == 20) return QBrush(r.card > 0 ? ui::Palette::ledgerDue : ui::Palette::textDisabled);
  }
  // Stripes follow the row within the page, so each page starts with the same shade. The delegate
  // asks for this role too when it fills the buttons' cell.
  if (role == Qt::BackgroundRole)
    return QBrush(index.row() % 2 == 0 ? ui::ColorStyle::background100 : ui::ColorStyle::background200);
  if (role == Qt::ToolTipRole && c == kActionsColumn)
    return ui::translate(QStringLiteral("Print Preview")) + QStringLiteral(" / ") +
           ui::translate(QStringLiteral("Delete"));
  return {};
}

QVariant PurchaseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headings_.value(section);
  return {};
}

// ---------------------------------------------------------------- the page

namespace {

// The two buttons of a row's last cell: the printer at the start, the bin
// at the end.
class ActionsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() != kActionsColumn) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    // The base class paints nothing for this column, so the row's stripe has to be filled in
    // first.
    p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
    const int side = 20;
    const QRect r = option.rect;
    // The icons are centred at one and three quarters of the width: in a cell 120 wide starting at
    // 0 they are centred at 30 and 90, with left edges at 20 and 80. That puts one in each half,
    // which is how eventFilter tells the clicks apart.
    const QRectF left(r.left() + r.width() / 4.0 - side / 2.0, r.center().y() - side / 2.0, side, side);
    const QRectF right(r.left() + 3 * r.width() / 4.0 - side / 2.0, r.center().y() - side / 2.0, side, side);
    ui::paintIcon(*p, ui::IconKind::printer, left, ui::ColorStyle::primary);
    ui::paintIcon(*p, ui::IconKind::close, right, ui::ColorStyle::error);
  }
};

ui::FormDropDown* filterChoices(const QStringList& values) {
  auto* d = new ui::FormDropDown;
  // The entry shows the translated word and carries the untranslated one as its data. The filters
  // are fed from the data, so they work the same in every language.
  for (const QString& v : values) d->addItem(ui::translate(v), v);
  return d;
}

QToolButton* barButton(ui::IconKind icon, const QString& tip, const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(ui::makeIcon(icon, ui::ColorStyle::text100));
  b->setAutoRaise(true);
  // The sort and calendar buttons pass an empty tip and get no tooltip.
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

RecordDates datesOf(const ui::DateFilter& f) {
  RecordDates d;
  // Any mode other than none and singleDay is treated as a range.
  d.mode = f.mode == ui::DateFilterMode::none        ? RecordDates::Mode::none
           : f.mode == ui::DateFilterMode::singleDay ? RecordDates::Mode::singleDay
                                                     : RecordDates::Mode::range;
  d.start = f.startDate;
  // A missing end date becomes the start date, so a filter starting on 3 May without an end covers
  // 3 May to 3 May.
  d.end = f.endDate.isValid() ? f.endDate : f.startDate;
  return d;
}

}  // namespace

PurchaseRecordsPage::PurchaseRecordsPage(Record account, QWidget* parent)
    : ui::PageScaffold(ui::translate(QStringLiteral("Purchase Records")), parent),
      account_(std::move(account)) {
  setObjectName(QStringLiteral("purchaseRecordsPage"));
  addBackButton();
  // Read from account_, since the parameter has already been moved into it.
  currency_ = store::text(account_, "currencySymbol");
  // A name made of spaces alone counts as missing after trimming and becomes "Tax".
  taxName_ = store::text(account_, "taxName").trimmed();
  if (taxName_.isEmpty()) taxName_ = QStringLiteral("Tax");

  sort_ = barButton(ui::IconKind::expandMore, QString(), "sort");
  connect(sort_, &QToolButton::clicked, this, [this] { toggleSort(); });
  addTrailing(sort_);
  auto* share = barButton(ui::IconKind::document, ui::translate(QStringLiteral("Export Excel")), "shareCsv");
  connect(share, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_shareExcel(), QStringLiteral("Purchase records CSV")); });
  addTrailing(share);
  auto* calendar = barButton(ui::IconKind::calendar, QString(), "calendar");
  connect(calendar, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Purchase records dates")); });
  addTrailing(calendar);
  auto* reset =
      barButton(ui::IconKind::broom, ui::translate(QStringLiteral("Reset Filters")), "resetFilters");
  connect(reset, &QToolButton::clicked, this, [this] { _resetFilters(); });
  addTrailing(reset);

  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  col->setSpacing(ui::space::s);
  search_ = ui::makeSearchField(ui::translate(QStringLiteral("Search Bill, Supplier, or @arg0 No."),
                                              {{QStringLiteral("arg0"), taxName_}}));
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) { setSearch(t); });
  col->addWidget(search_);
  auto* choicesRow = new QHBoxLayout;
  // The "all" entry has to stay first in both boxes, because _resetFilters selects index 0.
  status_ = filterChoices({QString::fromLatin1(kAll), QStringLiteral("Paid"), QStringLiteral("Credit")});
  status_->setObjectName(QStringLiteral("statusFilter"));
  method_ = filterChoices({QString::fromLatin1(kAll), QStringLiteral("Cash"), QStringLiteral("UPI"),
                           QStringLiteral("Card"), QStringLiteral("Split")});
  method_->setObjectName(QStringLiteral("methodFilter"));
  // Connected only now that the entries are in. Adding the first entry moves the index from -1 to
  // 0, and that signal would run the filters before the table exists.
  connect(status_, &QComboBox::currentIndexChanged, this,
          [this] { setStatusFilter(status_->currentData().toString()); });
  connect(method_, &QComboBox::currentIndexChanged, this,
          [this] { setMethodFilter(method_->currentData().toString()); });
  choicesRow->addWidget(status_, 1);
  choicesRow->addWidget(method_, 1);
  col->addLayout(choicesRow);

  auto* progress = new QProgressBar;
  // A range of 0 to 0 makes the bar a moving busy indicator with no percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedHeight(6);
  auto* loadingBox = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loadingBox);
  loadingColumn->addWidget(progress, 0, Qt::AlignTop);
  auto* empty = new QLabel;
  empty->setObjectName(QStringLiteral("noPurchases"));
  empty->setAlignment(Qt::AlignCenter);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The picture takes two fifths of the screen's shorter side, so 1920 by 1080 gives 1080 * 2 / 5
  // = 432. Without a screen it is 240.
  const int side = screen ? std::min(screen->size().width(), screen->size().height()) * 2 / 5 : 240;
  empty->setPixmap(platform::assetPixmap(QStringLiteral("assets/images/2748558.png"), QSize(side, side)));
  model_ = new PurchaseTableModel(this);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("purchaseTable"));
  table_->setModel(model_);
  table_->setItemDelegate(new ActionsDelegate(table_));
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->verticalHeader()->setVisible(false);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Mouse events over the cells arrive at the viewport, not at the table itself, so the filter has
  // to sit there.
  table_->viewport()->installEventFilter(this);
  states_ = new QStackedWidget;
  // The order of these three is their index: 0 loading, 1 table, 2 empty picture. showPage and
  // showsEmpty rely on it.
  states_->addWidget(loadingBox);
  states_->addWidget(table_);
  states_->addWidget(empty);
  col->addWidget(states_, 1);

  pager_ = new QWidget;
  auto* pagerRow = new QHBoxLayout(pager_);
  pagerRow->setContentsMargins(0, 0, 0, 0);
  prev_ = ui::DialogBox::textAction(ui::translate(QStringLiteral("Prev")), -1);
  prev_->setObjectName(QStringLiteral("prev"));
  next_ = ui::DialogBox::textAction(ui::translate(QStringLiteral("Next")), -1);
  next_->setObjectName(QStringLiteral("next"));
  pageText_ = new ui::Text;
  pageText_->setAlignment(Qt::AlignCenter);
  connect(prev_, &QPushButton::clicked, this, [this] { prevPage(); });
  connect(next_, &QPushButton::clicked, this, [this] { nextPage(); });
  pagerRow->addWidget(prev_);
  pagerRow->addWidget(pageText_, 1);
  pagerRow->addWidget(next_);
  col->addWidget(pager_);
  totals_ = new QWidget;
  auto* totalsRow = new QHBoxLayout(totals_);
  totalsRow->setContentsMargins(0, 0, 0, 0);
  totalText_ = new ui::Text;
  totalText_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  auto* breakdown = ui::DialogBox::textAction(ui::translate(QStringLiteral("View Breakdown")), -1);
  breakdown->setObjectName(QStringLiteral("viewBreakdown"));
  connect(breakdown, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(_showSummaryBottomSheet(), QStringLiteral("Purchase summary")); });
  totalsRow->addWidget(totalText_, 1);
  totalsRow->addWidget(breakdown);
  col->addWidget(totals_);
  setBody(content);
  setBodyFillsPage(true);
  // showPage touches the stack, pager, totals and model, so it can't be called earlier than this.
  // The fetch below then runs up to its first wait at once, which already puts up the busy bar.
  showPage();
  platform::fireAndForget(_fetchPurchases(), QStringLiteral("Purchase records"));
}

QCoro::Task<> PurchaseRecordsPage::_fetchPurchases() {
  QPointer<PurchaseRecordsPage> self(this);
  // Each read takes a number and only the newest may deliver. If read 1 is still running when a
  // deletion starts read 2, then read 1 finds loads_ at 2 and leaves without touching the rows or
  // the loading state.
  const int load = ++loads_;
  loading_ = true;
  showPage();
  auto work = ui::runInBackground([] { return loadPurchaseRecords(); });
  auto out = co_await work;
  if (!self || load != loads_) co_return;
  loading_ = false;
  // A failed read keeps what was listed before, and says nothing.
  if (!out.failed)
    rows_ = std::move(out.value);
  else
    qWarning().noquote() << "Purchase records: " + out.error;
  // Needed after a failure too, since it takes the busy bar away. After a success it must follow
  // at once: view_ and the model still hold positions into the old list.
  _applyFilters();
}

void PurchaseRecordsPage::_applyFilters() {
  // dates_ keeps the form the date sheet works with, and is converted afresh on each run.
  filters_.dates = datesOf(dates_);
  view_ = applyFilters(rows_, filters_);
  // The old page may no longer exist: on page 5 of 6, a search that leaves two pages would
  // otherwise show nothing.
  page_ = 1;
  showPage();
}

void PurchaseRecordsPage::_resetFilters() {
  {
    // Without the blockers each cleared control would call its own handler and filter the list
    // again. They end with this block, before the single run below.
    const QSignalBlocker a(search_), b(status_), c(method_);
    search_->clear();
    status_->setCurrentIndex(0);
    method_->setCurrentIndex(0);
  }
  // The controls were cleared silently, so their handlers haven't touched the filters, and these
  // have to be set back here.
  filters_ = RecordFilters();
  dates_ = ui::DateFilter();
  _applyFilters();
}

void PurchaseRecordsPage::setSearch(const QString& text) {
  // When the user types, the field already holds this text and is left alone. When code calls
  // this, the field is filled without its signal, which would otherwise lead back here.
  if (search_->text() != text) {
    const QSignalBlocker block(search_);
    search_->setText(text);
  }
  filters_.search = text;
  _applyFilters();
}

void PurchaseRecordsPage::setStatusFilter(const QString& status) {
  // Expects the untranslated word, such as "Paid", as carried in the box's item data.
  filters_.status = status;
  _applyFilters();
}

void PurchaseRecordsPage::setMethodFilter(const QString& method) {
  filters_.method = method;
  _applyFilters();
}

void PurchaseRecordsPage::setDates(const ui::DateFilter& dates) {
  dates_ = dates;
  _applyFilters();
}

void PurchaseRecordsPage::toggleSort() {
  filters_.ascending = !filters_.ascending;
  sort_->setIcon(ui::makeIcon(filters_.ascending ? ui::IconKind::expandLess : ui::IconKind::expandMore,
                              ui::ColorStyle::text100));
  _applyFilters();
}

void PurchaseRecordsPage::nextPage() {
  // The limit is checked here as well as on the button, because the method can be called directly.
  // It keeps page_ from passing the last page.
  if (!nextEnabled()) return;
  ++page_;
  showPage();
}

void PurchaseRecordsPage::prevPage() {
  if (!prevEnabled()) return;
  --page_;
  showPage();
}

// Pages count from 1. Of three pages, page 1 allows only Next, page 2 both, and page 3 only Prev.
bool PurchaseRecordsPage::prevEnabled() const { return page_ > 1; }
bool PurchaseRecordsPage::nextEnabled() const { return page_ < view_.pages(); }
bool PurchaseRecordsPage::showsEmpty() const { return states_->currentIndex() == 2; }

QString PurchaseRecordsPage::pageText() const {
  return ui::translate(QStringLiteral("Page @arg0/@arg1"),
                       {{QStringLiteral("arg0"), QString::number(page_)},
                        {QStringLiteral("arg1"), QString::number(view_.pages())}});
}

QString PurchaseRecordsPage::totalText() const {
  // The sum comes from the view's summary, which changes when the filters run and not when a page
  // is turned.
  return ui::translate(
      QStringLiteral("Total Purchases: @arg0@arg1"),
      {{QStringLiteral("arg0"), currency_}, {QStringLiteral("arg1"), core::fixed2(view_.summary.grand)}});
}

void PurchaseRecordsPage::showPage() {
  const bool any = !view_.shown.empty();
  // Loading wins over the other two states, so the empty picture can't appear while a read or an
  // export is running.
  states_->setCurrentIndex(loading_ ? 0 : any ? 1 : 2);
  pager_->setVisible(!loading_ && any);
  totals_->setVisible(!loading_ && any);
  // If a page held 20 rows and 45 bills were shown, page 3 would run from 40 up to, but not
  // including, 45, and its first row would be numbered 41.
  const std::size_t from = static_cast<std::size_t>((page_ - 1) * kRowsPerPage);
  const std::size_t to = std::min(view_.shown.size(), from + kRowsPerPage);
  // Both ends are held to the list's size, because an iterator past the end is undefined even if
  // never read. A start beyond the end gives an empty page.
  std::vector<int> positions(
      view_.shown.begin() + static_cast<std::ptrdiff_t>(std::min(from, view_.shown.size())),
      view_.shown.begin() + static_cast<std::ptrdiff_t>(to));
  model_->setPage(&rows_, std::move(positions), static_cast<int>(from) + 1, currency_,
                  tableHeadings(taxName_));
  const std::vector<int>& widths = columnWidths();
  // Widths are set again each time a page is shown, so a column dragged wider keeps that width
  // only until then.
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    table_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  prev_->setEnabled(prevEnabled());
  next_->setEnabled(nextEnabled());
  pageText_->setText(pageText());
  totalText_->setText(totalText());
}

bool PurchaseRecordsPage::eventFilter(QObject* watched, QEvent* event) {
  if (table_ && watched == table_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* e = static_cast<QMouseEvent*>(event);
    // The event's position is in viewport coordinates, the same that indexAt and visualRect use,
    // so scrolling needs no correction.
    const QModelIndex index = table_->indexAt(e->position().toPoint());
    if (index.isValid() && index.column() == kActionsColumn) {
      const QRect cell = table_->visualRect(index);
      // The left half prints and the rest deletes, in right-to-left layouts too, since paint
      // places the icons from the left edge as well. In a cell covering 0 to 119 the centre is 59:
      // a release at 58 prints, one at 59 starts the deletion.
      const bool print = e->position().x() < cell.center().x();
      if (print)
        openVoucher(index.row());
      else
        platform::fireAndForget(_deletePurchase(model_->rowAt(index.row()).doc),
                                QStringLiteral("Purchase delete"));
      // The release is used up here and doesn't reach the table.
      return true;
    }
  }
  return PageScaffold::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the date filter and the summary

QCoro::Task<> PurchaseRecordsPage::_showCalendarMenu() {
  QPointer<PurchaseRecordsPage> self(this);
  auto choosing =
      ui::showDateFilterSheet(this, ui::dateFilterSettings(ui::DateFilterScreen::purchaseRecords), dates_);
  const std::optional<ui::DateFilter> chosen = co_await choosing;
  // Leaving the sheet without a choice keeps the current dates.
  if (!self || !chosen) co_return;
  setDates(*chosen);
}

QCoro::Task<> PurchaseRecordsPage::_showSummaryBottomSheet() {
  // Used only before the wait at the end. Filtering again overwrites this summary, while the open
  // sheet keeps the texts it was built with.
  const PurchaseSummary& s = view_.summary;
  const auto money = [&](double v) { return currency_ + core::fixed2(v); };
  const std::pair<QString, QString> upper[] = {
      {ui::translate(QStringLiteral("Total Invoices:")), QString::number(s.invoices)},
      {ui::translate(QStringLiteral("Total Taxable Base:")), money(s.taxable)},
      {ui::translate(QStringLiteral("Total @arg0 Amount:"), {{QStringLiteral("arg0"), taxName_}}),
       money(s.tax)},
      {ui::translate(QStringLiteral("Total Labour Charges:")), money(s.labour)},
      {ui::translate(QStringLiteral("Total Transport Charges:")), money(s.transport)},
      {ui::translate(QStringLiteral("Total Freight Charges:")), money(s.freight)},
      {ui::translate(QStringLiteral("Total Service Charges:")), money(s.service)},
      {ui::translate(QStringLiteral("Total Write-Offs:")), money(s.writeOff)},
      {ui::translate(QStringLiteral("Total Round Offs:")), money(s.roundOff)},
      {ui::translate(QStringLiteral("Grand Total Purchases:")), money(s.grand)}};
  const std::pair<QString, QString> lower[] = {
      {ui::translate(QStringLiteral("Total Paid:")), money(s.paid)},
      {ui::translate(QStringLiteral("Total Credit (Debt):")), money(s.credit)},
      {ui::translate(QStringLiteral("Paid via Cash:")), money(s.cash)},
      {ui::translate(QStringLiteral("Paid via Transfer:")), money(s.upi)},
      {ui::translate(QStringLiteral("Paid via Card:")), money(s.card)}};
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  const auto addRow = [&](const QString& label, const QString& value, bool bold,
                          std::optional<QColor> color) {
    auto* row = new QHBoxLayout;
    auto* l = new ui::Text(label);
    auto* v = new ui::Text(value);
    v->setObjectName(QStringLiteral("summaryValue"));
    // Set before the final text, so that characters in the currency symbol aren't read as markup.
    v->setTextFormat(Qt::PlainText);
    v->setText(QChar(0x2068) + value + QChar(0x2069));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QFont font = bold ? ui::type::bodyStrong.font() : ui::type::body.font();
    l->setTextStyle(font, ui::ColorStyle::text100);
    v->setTextStyle(font, color.value_or(ui::ColorStyle::text100));
    row->addWidget(l, 1);
    row->addWidget(v);
    col->addLayout(row);
  };
  // Rows are styled by position: 0 (invoices) and 9 (grand total) are bold, and 7 (write-offs) is
  // red. Inserting a row above them means changing these numbers.
  for (std::size_t i = 0; i < std::size(upper); ++i)
    addRow(upper[i].first, upper[i].second, i == 0 || i == 9,
           i == 7 ? std::optional<QColor>(ui::ColorStyle::error) : std::nullopt);
  auto* heading = new ui::Text(ui::translate(QStringLiteral("Payment Outflow")));
  heading->setTextStyle(ui::type::bodyLarge.font(), ui::Palette::ledgerCredit);
  col->addSpacing(ui::space::m);
  col->addWidget(heading);
  for (std::size_t i = 0; i < std::size(lower); ++i)
    addRow(lower[i].first, lower[i].second, false,
           i == 0   ? std::optional<QColor>(ui::Palette::ledgerCredit)
           : i == 1 ? std::optional<QColor>(ui::ColorStyle::error)
                    : std::nullopt);
  QPushButton* close = ui::DialogBox::textAction(ui::translate(QStringLiteral("Close")), 0);
  auto* sheet =
      new ui::DialogBox(ui::translate(QStringLiteral("Purchase Summary")), QString(), {close}, this);
  sheet->setObjectName(QString::fromLatin1(kSummarySheetName));
  sheet->addBody(body);
  // Nothing of the page is touched after this wait, so it needs no check that the page still
  // exists.
  auto shown = ui::Navigator::showDialog(sheet, this);
  co_await shown;
}

// ---------------------------------------------------------------- CSV

QCoro::Task<> PurchaseRecordsPage::_shareExcel() {
  QPointer<PurchaseRecordsPage> self(this);
  // Leaves before the loading state is set, so there is nothing to undo on this path.
  if (view_.shown.empty()) {
    ui::Toast::show(this, ui::translate(QStringLiteral("No records to process")));
    co_return;
  }
  loading_ = true;
  showPage();
  const std::vector<PurchaseRow> rows = rows_;
  const std::vector<int> shown = view_.shown;
  const QString taxName = taxName_;
  // One reading of the clock serves the CSV, its file name and the message, so they can't fall on
  // different days around midnight.
  const std::int64_t now = core::nowMillis();
  // The header's translated words are looked up here, on the UI thread.
  const QString csv = purchaseRecordsCsv(rows, shown, taxName, now);
  // The task gets the finished text and the time by value and touches no member of the page from
  // the other thread.
  auto work = ui::runInBackground(
      [csv, now] { return writeCsv(csv, csvFileName(now), platform::privateTempFolder()); });
  auto written = co_await work;
  // Created before the page is checked, so it covers every way out below, including a page closed
  // meanwhile, and it lasts until the share has answered.
  const platform::WorkFile workFile(written.value);  // shared or not
  if (!self) co_return;
  QString error = written.failed ? written.error : QString();
  if (error.isEmpty()) {
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) {
      error = ui::translate(QStringLiteral("Sharing is not available on this computer"));
    } else {
      const QString path = written.value;
      // The clock gives milliseconds and the formatter takes microseconds, hence the factor of
      // 1000.
      const QString text = ui::translate(
          QStringLiteral("Purchase Records - @arg0"),
          {{QStringLiteral("arg0"), core::formatMicros(now * 1000, QStringLiteral("dd MMM yyyy"))}});
      // The plugin reports through a callback; awaitCallback turns that into something to wait on,
      // and the coroutine goes on with the outcome.
      auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
          [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
      const engine::SharePlugin::Outcome outcome = co_await sharing;
      if (!self) co_return;
      error = outcome.error;
    }
  }
  if (!error.isEmpty())
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to share: @arg0"), {{QStringLiteral("arg0"), error}}),
        true);
  // Success and failure both arrive here; the earlier exits after loading began are for a page
  // that is gone. page_ hasn't changed, so the user returns to the same page.
  loading_ = false;
  showPage();
}

// ---------------------------------------------------------------- the voucher and the deletion

void PurchaseRecordsPage::openVoucher(int row) {
  // Rows count within the current page. The check is needed because rowAt makes none.
  if (row < 0 || row >= model_->rowCount()) return;
  platform::fireAndForget(openVoucherTask(model_->rowAt(row).id), QStringLiteral("Purchase voucher"));
}

QCoro::Task<> PurchaseRecordsPage::openVoucherTask(QString id) {
  QPointer<PurchaseRecordsPage> self(this);
  // The list holds no lines: the voucher reads the whole bill.
  auto work = ui::runInBackground([id] { return store::Purchase::getChecked(id); });
  auto out = co_await work;
  if (!self) co_return;
  // Three things can go wrong, tested in this order: the background task failed, the read inside
  // it failed, or the read worked but found no such bill. The value may be used only after all
  // three.
  if (out.failed || out.value.failed || !out.value.value) {
    const QString reason = out.failed         ? ui::failureText(out.error, out.problem)
                           : out.value.failed ? ui::failureText(out.value.error, out.value.problem)
                                              : ui::translate(QString::fromLatin1(kBillGone));
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to share PDF: @arg0"), {{QStringLiteral("arg0"), reason}}),
        true);
    co_return;
  }
  // Without a navigator around the page, nothing is opened.
  if (ui::Navigator* nav = ui::Navigator::of(this))
    nav->push(new PurchasePrintPreviewScreen(*out.value.value, account_));
}

QCoro::Task<> PurchaseRecordsPage::_deletePurchase(Record purchase) {
  QPointer<PurchaseRecordsPage> self(this);
  // The record came in by value, so a reload that replaces rows_ while the dialog is open can't
  // pull it away.
  const QString id = store::text(purchase, "id");
  // A second confirmation for a bill whose deletion runs does nothing.
  if (deleting_.contains(id)) co_return;
  auto* pin = new ui::CustomTextFromField(ui::translate(QStringLiteral("Enter PIN")), true);
  pin->setObjectName(QStringLiteral("pin"));
  pin->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  QPushButton* cancel =
      ui::DialogBox::textAction(ui::translate(QStringLiteral("Cancel")), 0, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* confirm =
      ui::DialogBox::textAction(ui::translate(QStringLiteral("Confirm Delete")), 1, ui::ColorStyle::error);
  confirm->setObjectName(QStringLiteral("confirmDelete"));
  const QString content = ui::translate(QStringLiteral("Deleting Purchase Bill: @arg0"),
                                        {{QStringLiteral("arg0"), QChar(0x2068) + id + QChar(0x2069)}}) +
                          QLatin1Char('\n') +
                          ui::translate(QStringLiteral("Stock will be reduced & Supplier ledger reverted.")) +
                          QLatin1Char('\n') + ui::translate(QStringLiteral("Enter PIN to confirm:"));
  auto* dialog =
      new ui::DialogBox(ui::translate(QStringLiteral("Enter Login PIN")), content, {cancel, confirm}, this);
  dialog->setObjectName(QString::fromLatin1(kDeletePinDialogName));
  // The bill's id is part of this text and must not be read as markup; plain text also keeps the
  // line breaks.
  dialog->contentText()->setTextFormat(Qt::PlainText);
  dialog->addBody(pin);
  QPointer<ui::CustomTextFromField> field(pin);
  // The typed text is read once the dialog answers, never logged.
  QString typed;
  // A button emits pressed before clicked, so the PIN is copied while the field still exists,
  // ahead of the dialog's answer. The variable belongs to this coroutine, whose frame stays in
  // place while it waits.
  connect(confirm, &QPushButton::pressed, dialog, [field, &typed] {
    if (field) typed = field->text();
  });
  auto shown = ui::Navigator::showDialog(dialog, this);
  const int result = co_await shown;
  // 1 is the confirm button's result; cancelling or any other answer leaves the bill alone.
  if (!self || result != 1) co_return;
  if (!users::pinConfirms(account_, typed)) {
    ui::Toast::show(this, ui::translate(QStringLiteral("Incorrect PIN. Deletion cancelled.")), true);
    co_return;
  }
  // Checked again because two dialogs for one bill can both be opened before either is confirmed.
  // There is no wait between this test and the insert, so the second confirmation always finds the
  // id.
  if (deleting_.contains(id)) co_return;
  deleting_.insert(id);
  const QString now = core::isoLocalNow();
  auto work = ui::runInBackground([id, now] { return deletePurchase(id, now); });
  auto out = co_await work;
  if (!self) co_return;
  // Taken out before the result is looked at, so a deletion that failed can be tried again.
  deleting_.remove(id);
  if (out.failed || !out.value.done()) {
    // The most specific reason available is shown: the task's own failure, then the reason the
    // deletion gave, which is translated, and last its stored error.
    const QString reason = out.failed ? ui::failureText(out.error, out.problem)
                           : !out.value.reason.isEmpty()
                               ? ui::translate(out.value.reason)
                               : ui::failureText(out.value.error, out.value.problem);
    ui::Toast::show(
        this,
        ui::translate(QStringLiteral("Failed to delete purchase: @arg0"), {{QStringLiteral("arg0"), reason}}),
        true);
    co_return;
  }
  ui::Toast::show(this, ui::translate(QStringLiteral("Purchase deleted, stock reverted & ledger updated")));
  // The list is read again rather than edited in place, so rows and totals come from the store.
  // The table then starts at page 1 with the filters kept.
  platform::fireAndForget(_fetchPurchases(), QStringLiteral("Purchase records"));
}

}  // namespace purchasing
