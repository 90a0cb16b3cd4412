/*
 * Shows the raw material ledger as a table with totals, narrowed by dates, item and particular,
 * and writes it to a PDF for sharing. New dates start a background load that replaces data_; a new
 * item or particular only recomputes view_ from the data already held. view_ holds positions in
 * data_->rows, so the two must match, and _applyFilters() brings them together after a load.
 * redraw() copies the page's state into the widgets and the model, so code that changes the state
 * calls it afterwards. The coroutines can outlive the page and check a QPointer to it before they
 * touch a member after a wait.
 */
#include <app/reports_pages/raw_material_record_page.h>
#include <app/reports_pages/report_page_parts.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/reports/stock_ledger.h>
#include <app/reports_pages/tax_report_glyphs.h>
#include <app/store/record.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/date_filter.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <app/users/account_record.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QAbstractTableModel>
#include <QCoroFuture>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

namespace {

// The columns' shares of the table's 1050 pixels.
constexpr int kRawShares[] = {11, 10, 12, 18, 18, 9, 9, 8, 11};
constexpr int kRawTableWidth = 1050;

// 106 is the sum of kRawShares, so a changed share means changing it too. The division drops
// fractions: a share of 11 gives 1050 * 11 / 106 = 108, and the nine columns together come to 1046
// pixels, not 1050. The table and its total row both take their widths from here, which keeps them
// in line.
int rawColumnWidth(int c) { return kRawTableWidth * kRawShares[c] / 106; }

// Paints the column titles itself, in bold on a slate band, with the label asked from whatever
// model the table has set.
class RawMaterialHeader : public QHeaderView {
 public:
  explicit RawMaterialHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Fixed sections cannot be dragged, which matters because the total row below the table has
    // fixed widths and would not follow.
    setSectionResizeMode(QHeaderView::Fixed);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int section) const override {
    p->save();
    p->fillRect(rect, ui::Palette::documentSlate);
    p->setPen(ui::ColorStyle::background100);
    QFont f = font();
    f.setBold(true);
    p->setFont(f);
    const QString label = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
    // Sections from 5 on are the quantities, the rate and the amount, set to the right. The
    // model's TextAlignmentRole makes the same split for the cells, so change both together.
    const Qt::Alignment h = section >= 5 ? Qt::AlignRight : Qt::AlignLeft;
    p->drawText(rect.adjusted(ui::space::s, 0, -ui::space::s, 0), int(h | Qt::AlignVCenter), label);
    p->restore();
  }
};

}  // namespace

// A flat, read-only table over a shared load. It owns no rows: view_ says which rows of data_ are
// shown and in what order, and the shared pointer keeps them alive while the page moves on to
// another load.
class RawMaterialTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // Takes data and view in one reset because the view's positions are valid only for the data they
  // were computed from. Each redraw() of the page ends here, even when only the export state
  // changed.
  void show(std::shared_ptr<const RawMaterialData> data, RawMaterialView view, QString currency) {
    beginResetModel();
    data_ = std::move(data);
    view_ = std::move(view);
    currency_ = std::move(currency);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override {
    // Without data there are no rows, whatever the view holds, so data() is not asked for a row
    // before the first load.
    return parent.isValid() || !data_ ? 0 : int(view_.rows.size());
  }
  // The nine columns are also counted in kRawShares, the header titles, the cases of cell() and
  // the page's width loop; a new column has to be added in each.
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 9; }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const headers[] = {"Date", "Type", "Ref No", "Particulars", "Item Name",
                                          "In",   "Out",  "Rate",   "Amount"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 8) return {};
    return ui::translate(QString::fromLatin1(headers[section]));
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !data_) return {};
    // Goes through the view: with view_.rows holding 4 and 7, table row 1 shows data_->rows[7].
    const RawMaterialRow& r = data_->rows[std::size_t(view_.rows[std::size_t(index.row())])];
    const int c = index.column();
    switch (role) {
      case Qt::DisplayRole: {
        // The type in column 1 is a translated word, so it is left out of the left-to-right
        // wrapping and follows the direction of its language.
        const QString text = cell(r, c);
        // Numbers, dates and codes keep the order they were written in.
        if (QGuiApplication::layoutDirection() == Qt::RightToLeft && c != 1) return core::leftToRight(text);
        return text;
      }
      case Qt::TextAlignmentRole:
        return int((c >= 5 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      case Qt::ForegroundRole:
        if (c == 1) return r.inward ? ui::Palette::ledgerCredit : ui::Palette::ledgerDue;
        if (c == 2) return ui::Palette::textMuted;
        if (c == 4) return ui::Palette::chipText;
        if (c == 5) return ui::Palette::ledgerCredit;
        if (c == 6) return ui::Palette::ledgerDue;
        return ui::ColorStyle::text100;
      case Qt::FontRole: {
        // An empty value leaves the date, reference and rate in the table's own font; the other
        // columns are bold.
        if (c == 0 || c == 2 || c == 7) return {};
        QFont f = ui::type::body.font();
        f.setBold(true);
        return f;
      }
      case Qt::BackgroundRole:
        return index.row() % 2 ? ui::ColorStyle::background200 : ui::ColorStyle::background100;
      default:
        return {};
    }
  }

  // The cell's text before data() adjusts it for right-to-left layouts. The default branch is the
  // Amount column, so a further column without its own case would show the amount.
  QString cell(const RawMaterialRow& r, int c) const {
    switch (c) {
      case 0:
        return core::formatDate(QDateTime::fromMSecsSinceEpoch(r.momentMs), QStringLiteral("dd MMM yy"));
      case 1:
        return ui::translate(r.type());
      case 2:
        return r.refNo;
      case 3:
        return r.particulars;
      case 4:
        return r.itemName;
      case 5:
        return rawMaterialQtyCell(r.inQty, r.unit);
      case 6:
        return rawMaterialQtyCell(r.outQty, r.unit);
      case 7:
        return rawMaterialRateCell(r.rate);
      default:
        return core::leftToRight(currency_ + core::fixed2(r.amount));
    }
  }

 private:
  std::shared_ptr<const RawMaterialData> data_;
  RawMaterialView view_;
  QString currency_;
};

// Builds all the widgets first, then draws the empty state and starts the two loads. The order
// matters because redraw() writes to the period, summary, total, stack and model members without
// checking them.
RawMaterialRecordPage::RawMaterialRecordPage(QWidget* parent)
    : ui::PageScaffold(ui::translate(QStringLiteral("Raw Material Ledger")), parent) {
  setObjectName(QStringLiteral("RawMaterialRecordPage"));
  // A start without an end stands for a single day, so the page opens on today.
  window_.startDate = QDateTime::currentDateTime();
  addBackButton();
  export_ = reportBarButton(ReportGlyph::pdf, QStringLiteral("Export to PDF"), "exportPdf");
  exportBusy_ = ui::makeLedgerBusyRing();
  calendar_ = reportBarButton(ReportGlyph::calendar, QStringLiteral("Filter by Date"), "dateFilter");
  reset_ = reportBarButton(ReportGlyph::reset, QStringLiteral("Reset Filters"), "resetFilters");
  addTrailing(export_);
  addTrailing(exportBusy_);
  addTrailing(calendar_);
  addTrailing(reset_);
  connect(export_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_exportPdf(), QStringLiteral("Raw material PDF")); });
  connect(calendar_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Raw material dates")); });
  connect(reset_, &QToolButton::clicked, this, [this] { _resetFilters(); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  column->setSpacing(ui::space::s);

  auto* periodRow = new QHBoxLayout;
  auto* periodBox = new QVBoxLayout;
  auto* periodLabel = new ui::Text(QStringLiteral("Selected Period"));
  periodLabel->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  period_ = new ui::Text;
  period_->setObjectName(QStringLiteral("periodText"));
  period_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  periodBox->addWidget(periodLabel);
  periodBox->addWidget(period_);
  periodRow->addLayout(periodBox, 1);
  auto* chip = new ReportTapBand(ui::Palette::chipFill, ui::ColorStyle::primary);
  chip->setObjectName(QStringLiteral("dateFilterChip"));
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(ui::space::m, ui::space::xs, ui::space::m, ui::space::xs);
  auto* chipIcon = new QLabel;
  chipIcon->setPixmap(reportGlyph(ReportGlyph::filter, ui::Palette::chipText, 18).pixmap(18, 18));
  auto* chipText = new ui::Text(QStringLiteral("Date Filter"));
  chipText->setTextStyle(ui::type::label.font(), ui::Palette::chipText);
  chipRow->addWidget(chipIcon);
  chipRow->addWidget(chipText);
  chip->setAction(
      [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Raw material dates")); });
  periodRow->addWidget(chip);
  column->addLayout(periodRow);

  // Both drop-downs sit in one widget so that redraw() can hide them together with their captions.
  choices_ = new QWidget;
  auto* choiceRow = new QHBoxLayout(choices_);
  choiceRow->setContentsMargins(0, 0, 0, 0);
  items_ = new ui::FormDropDown;
  items_->setObjectName(QStringLiteral("itemChoice"));
  items_->setToolTip(ui::translate(QStringLiteral("Filter by Item")));
  particulars_ = new ui::FormDropDown;
  particulars_->setObjectName(QStringLiteral("particularChoice"));
  particulars_->setToolTip(ui::translate(QStringLiteral("Filter by Particular")));
  for (const auto& [box, label] :
       {std::pair{items_, "Filter by Item"}, std::pair{particulars_, "Filter by Particular"}}) {
    auto* holder = new QVBoxLayout;
    auto* t = new ui::Text(QString::fromLatin1(label));
    t->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
    holder->addWidget(t);
    holder->addWidget(box);
    choiceRow->addLayout(holder, 1);
  }
  // activated comes only from the user's choice, not from setCurrentIndex, so refilling the box
  // does not filter again. The choice is read from the item data because the shown text may be
  // translated.
  connect(items_, &QComboBox::activated, this, [this](int i) {
    item_ = items_->itemData(i).toString();
    _applyFilters();
  });
  connect(particulars_, &QComboBox::activated, this, [this](int i) {
    particular_ = particulars_->itemData(i).toString();
    _applyFilters();
  });
  column->addWidget(choices_);

  auto* summary = new QHBoxLayout;
  const char* names[] = {"inwardQty", "outwardQty", "netFlow", "purchaseValue"};
  for (int i = 0; i < 4; ++i) {
    summary_[i] = new ui::Text;
    summary_[i]->setObjectName(QString::fromLatin1(names[i]));
    summary_[i]->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    summary->addWidget(summary_[i], 1);
  }
  column->addLayout(summary);

  // The page order is fixed by the addWidget calls below: 0 loading, 1 table with totals, 2 empty
  // picture. redraw() picks pages by these numbers.
  stack_ = new QStackedWidget;
  QWidget* holder = makeLoadingPage();
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("rawTable"));
  model_ = new RawMaterialTableModel(table_);
  table_->setHorizontalHeader(new RawMaterialHeader(table_));
  table_->setModel(model_);
  setUpReadOnlyTable(table_);
  table_->setWordWrap(true);
  // Runs after setModel because the header has no sections to size until it knows the model's
  // columns.
  for (int c = 0; c < 9; ++c) table_->setColumnWidth(c, rawColumnWidth(c));
  // The total row below the list, its cells under the columns they total.
  auto* tableBox = new QWidget;
  auto* tableColumn = new QVBoxLayout(tableBox);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  tableColumn->setSpacing(0);
  tableColumn->addWidget(table_, 1);
  auto* totalRow = new QHBoxLayout;
  totalRow->setContentsMargins(0, ui::space::xs, 0, ui::space::xs);
  totalRow->setSpacing(0);
  // The first total cell spans the five text columns, 108 + 99 + 118 + 178 + 178 = 681 pixels, so
  // the In total starts exactly where the In column does. It adds the rounded widths; rounding the
  // summed shares instead could be a few pixels off.
  const int firstFive =
      rawColumnWidth(0) + rawColumnWidth(1) + rawColumnWidth(2) + rawColumnWidth(3) + rawColumnWidth(4);
  const std::pair<int, QColor> totalCells[] = {{firstFive, ui::ColorStyle::text100},
                                               {rawColumnWidth(5), ui::Palette::ledgerCredit},
                                               {rawColumnWidth(6), ui::Palette::ledgerDue},
                                               {rawColumnWidth(7), ui::ColorStyle::text100},
                                               {rawColumnWidth(8), ui::ColorStyle::text100}};
  for (int i = 0; i < 5; ++i) {
    totals_[i] = new ui::Text(i == 0 ? QStringLiteral("TOTAL") : QString());
    totals_[i]->setTextStyle(ui::type::bodyStrong.font(), totalCells[i].second);
    totals_[i]->setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    totals_[i]->setFixedWidth(totalCells[i].first);
    totals_[i]->setContentsMargins(ui::space::xs, 0, ui::space::xs, 0);
    totalRow->addWidget(totals_[i]);
  }
  // Takes the spare width on a wide page, so the cells stay under their columns instead of
  // spreading out.
  totalRow->addStretch();
  tableColumn->addLayout(totalRow);
  stack_->addWidget(holder);
  stack_->addWidget(tableBox);
  stack_->addWidget(ui::makeEmptyPicture(QStringLiteral("assets/images/2748558.png"), QSize(240, 240)));
  column->addWidget(stack_, 1);
  setBody(body);
  setBodyFillsPage(true);
  redraw();
  // The two loads run independently and may end in either order; each finishes through
  // _applyFilters(), which copes with the ledger data not being there yet.
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Raw material account"));
  platform::fireAndForget(_fetchRawMaterialData(), QStringLiteral("Raw material load"));
}

RawMaterialRecordPage::~RawMaterialRecordPage() = default;

QStringList RawMaterialRecordPage::summaryTexts() const { return plainShownTexts(summary_); }

// Does what a choice in the calendar does, without the sheet; the item and particular choices are
// kept.
void RawMaterialRecordPage::setWindowForTesting(const RawMaterialWindow& window) {
  window_ = window;
  redraw();
  platform::fireAndForget(_fetchRawMaterialData(), QStringLiteral("Raw material load"));
}

QCoro::Task<> RawMaterialRecordPage::_fetchAccountDetails() {
  QPointer<RawMaterialRecordPage> self(this);
  auto work = ui::runInBackground([] { return users::companyProfile(); });
  auto read = co_await work;
  // A failed or absent profile leaves currency_ and company_ as they were, and the ledger is still
  // shown.
  if (!self || read.failed || read.value.failed || !read.value.value) co_return;
  const store::Record& a = *read.value.value;
  // Only a missing or null symbol falls back to the rupee sign. A stored blank stays blank, so
  // amounts then show no symbol.
  currency_ = store::isNullOrMissing(a, "currencySymbol") ? QStringLiteral("₹")
                                                          : store::text(a, "currencySymbol").trimmed();
  company_ = {store::text(a, "name"), store::text(a, "address"), store::text(a, "phone")};
  _applyFilters();
}

QCoro::Task<> RawMaterialRecordPage::_fetchRawMaterialData() {
  QPointer<RawMaterialRecordPage> self(this);
  // Numbers this load so that a later one can overrule it. With loads 1 and 2 under way,
  // generation_ is 2, and load 1 is dropped whether it ends before or after load 2.
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  redraw();
  // The worker gets its own copy, since window_ can change while it runs.
  const RawMaterialWindow window = window_;
  auto work = ui::runInBackground([window] {
    return std::make_shared<const RawMaterialData>(loadRawMaterial(window, core::nowMillis()));
  });
  auto loaded = co_await work;
  // The last window chosen wins: an earlier load that ends later is dropped.
  if (!self || generation != generation_) co_return;
  // Reached only by the newest load, so the loading page stays up when an overruled one ends
  // first.
  loading_ = false;
  if (loaded.failed) {
    qWarning().noquote() << "Raw Material Data Error: " + loaded.error;
    redraw();
    Q_EMIT redrawn();
    co_return;
  }
  data_ = loaded.value;
  // A choice survives a change of dates only if the new data still offers it. Otherwise the box
  // would have no entry for it while the filter still applied.
  if (!data_->itemOptions.contains(item_)) item_ = QStringLiteral("All");
  if (!data_->particularOptions.contains(particular_)) particular_ = QStringLiteral("All");
  fillChoices();
  _applyFilters();
}

// Needs data_ to be set. Each entry shows its text and keeps the untranslated option as item data,
// which is what the filter and the comparison with "All" work on.
void RawMaterialRecordPage::fillChoices() {
  for (auto [box, options, choice] : {std::tuple{items_, data_->itemOptions, item_},
                                      std::tuple{particulars_, data_->particularOptions, particular_}}) {
    const QSignalBlocker quiet(box);
    box->clear();
    for (const QString& o : options) box->addItem(o == QLatin1String("All") ? ui::translate(o) : o, o);
    // indexOf gives -1 for an option that is not listed; max turns that into the first entry.
    box->setCurrentIndex(std::max(0, int(options.indexOf(choice))));
  }
}

void RawMaterialRecordPage::_applyFilters() {
  // Before the first successful load there is nothing to filter and view_ stays empty.
  if (data_) view_ = filterRawMaterial(*data_, item_, particular_);
  redraw();
  // Also sent when only the account details arrived, and by a failed load, so it does not prove
  // that rows were loaded.
  Q_EMIT redrawn();
}

// Goes back to today as a single day. The dates change, so a new load is needed, and its end
// applies the cleared choices.
void RawMaterialRecordPage::_resetFilters() {
  window_ = RawMaterialWindow{QDateTime::currentDateTime(), std::nullopt};
  item_ = particular_ = QStringLiteral("All");
  redraw();
  platform::fireAndForget(_fetchRawMaterialData(), QStringLiteral("Raw material load"));
}

void RawMaterialRecordPage::redraw() {
  period_->setText(rawMaterialPeriodText(window_) == QLatin1String("All Time")
                       ? ui::translate(QStringLiteral("All Time"))
                       : core::leftToRight(rawMaterialPeriodText(window_)));
  export_->setVisible(!exporting_);
  exportBusy_->setVisible(exporting_);
  // A list with one option leaves nothing to choose, so the row is shown only when either list has
  // more.
  choices_->setVisible(data_ && (data_->itemOptions.size() > 1 || data_->particularOptions.size() > 1));
  auto line = [](const char* key, const QString& v) {
    return ui::translate(QString::fromLatin1(key)) + QLatin1Char(' ') + core::leftToRight(v);
  };
  summary_[0]->setText(line("Inward Qty:", ledgerQtyText(view_.totalIn)));
  summary_[1]->setText(line("Outward Qty:", ledgerQtyText(view_.totalOut)));
  // Falls below zero when more went out than came in: 5 in and 8 out give -3.
  summary_[2]->setText(line("Net Flow / Bal:", ledgerQtyText(view_.totalIn - view_.totalOut)));
  summary_[3]->setText(line("Purchase Value:", currency_ + core::fixed2(view_.purchaseValue)));
  totals_[1]->setText(core::leftToRight(ledgerQtyText(view_.totalIn)));
  totals_[2]->setText(core::leftToRight(ledgerQtyText(view_.totalOut)));
  totals_[3]->setText(QStringLiteral("-"));
  totals_[4]->setText(core::leftToRight(currency_ + core::fixed2(view_.purchaseValue)));
  // Loading goes before the row count, so rows left from an earlier load are not shown while a new
  // one runs.
  stack_->setCurrentIndex(loading_ ? 0 : view_.rows.empty() ? 2 : 1);
  model_->show(data_, view_, currency_);
}

QCoro::Task<> RawMaterialRecordPage::_showCalendarMenu() {
  QPointer<RawMaterialRecordPage> self(this);
  ui::DateFilter current;
  // Turns the window into the sheet's filter: a start alone is a single day, a start and an end
  // are a range, and no start leaves the filter at its defaults.
  if (window_.startDate) {
    current.startDate = *window_.startDate;
    current.mode = ui::DateFilterMode::singleDay;
    if (window_.endDate) {
      current.endDate = *window_.endDate;
      current.mode = ui::DateFilterMode::range;
    }
  }
  auto choosing =
      ui::showDateFilterSheet(this, ui::dateFilterSettings(ui::DateFilterScreen::rawMaterialLedger), current);
  const std::optional<ui::DateFilter> chosen = co_await choosing;
  if (!self || !chosen) co_return;
  // Clears both dates first, so an end left from an earlier range cannot linger when a single day
  // is chosen. A filter that is not set leaves the window without dates.
  window_ = {};
  if (chosen->isSet()) window_.startDate = chosen->startDate;
  if (chosen->mode == ui::DateFilterMode::range) window_.endDate = chosen->endDate;
  redraw();
  auto loading = _fetchRawMaterialData();
  // Nothing after this wait touches the page, so self is not checked again.
  co_await loading;
}

QCoro::Task<> RawMaterialRecordPage::_exportPdf() {
  // Set before the first wait below, exporting_ keeps a second export from starting until this one
  // has ended.
  if (exporting_) co_return;
  QPointer<RawMaterialRecordPage> self(this);
  exporting_ = true;
  redraw();
  // The worker reads the data through a reference, so an export before the first load gets an
  // empty set in place of a null pointer. The view, company and filter text are copied too, so
  // later choices on the page do not alter this PDF.
  const auto data = data_ ? data_ : std::make_shared<const RawMaterialData>();
  const RawMaterialView view = view_;
  const RawMaterialCompany company = company_;
  const QString filterText = rawMaterialFilterText(window_, item_, particular_);
  RawMaterialPdfTexts texts;
  texts.contact = ui::translate(QStringLiteral("Contact: @arg0"), {{QStringLiteral("arg0"), company.phone}});
  texts.reportDate =
      ui::translate(QStringLiteral("Report Date: @arg0"),
                    {{QStringLiteral("arg0"),
                      core::formatDate(QDateTime::currentDateTime(), QStringLiteral("dd MMM yyyy"))}});
  texts.filters = ui::translate(QStringLiteral("FILTERS: @arg0"), {{QStringLiteral("arg0"), filterText}});
  auto work = ui::runInBackground([data, view, company, texts] {
    return writeRawMaterialPdf(rawMaterialPdf(*data, view, company, texts), platform::privateTempFolder(),
                               core::nowMillis());
  });
  auto written = co_await work;
  // Created before the page check so that it takes on the path even when the page is gone. As a
  // local of the coroutine it lasts until the coroutine ends, past the outcome of the sharing.
  const platform::WorkFile workFile(written.value);  // shared or not
  if (!self) co_return;
  // Uses the page, so it may be called only after self has been checked following the latest wait.
  auto failed = [this](const QString& why) {
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to generate PDF: @arg0"), {{QStringLiteral("arg0"), why}}),
        true);
  };
  if (written.failed) {
    qWarning().noquote() << "Raw material PDF failed: " + written.error;
    failed(ui::failureText(written.error));
  } else if (auto* share = engine::plugins().get<engine::SharePlugin>("share")) {
    const QString path = written.value;
    const QString text =
        ui::translate(QStringLiteral("Raw Material Ledger (@arg0)"), {{QStringLiteral("arg0"), filterText}});
    // Wraps the plugin's callback so that the coroutine can wait for the outcome; the page may
    // close meanwhile, hence the second check.
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    if (!self) co_return;
    if (!outcome.error.isEmpty()) failed(ui::failureText(outcome.error));
  } else {
    failed(ui::translate(QStringLiteral("sharing is not available on this computer")));
  }
  // Failures reach this point too, so the export button comes back and exportEnded is sent whether
  // or not a PDF was shared; only a closed page skips it.
  exporting_ = false;
  redraw();
  Q_EMIT exportEnded();
}

}  // namespace reports
