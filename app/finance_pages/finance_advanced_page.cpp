/*
 * Shows one accounting report at a time for one month and offers the postings and reviews that
 * belong to it. Picking a chip sets view_, rebuilds the button block and calls refresh, which
 * awaits the rows for view_ and month_, stores them in rows_ and hands a display copy to the table
 * model. Action buttons mostly look up a Form by label, run its work on a worker thread and reload
 * when the dialog closes. redraw turns busy_, message_ and rows_ into what is visible, so a change
 * to those needs a redraw after it. Views and actions are keyed by their English labels, which
 * must agree between the tables here.
 */
#include <app/finance_pages/finance_advanced_page.h>

#include <app/core/number_text.h>
#include <app/finance/finance_engine.h>
#include <app/finance/finance_labels.h>
#include <app/finance/finance_sync.h>
#include <app/finance/on_worker.h>
#include <app/finance_pages/finance_widgets.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>

#include <QAbstractTableModel>
#include <QClipboard>
#include <QDate>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace finance {

// The rows as shown, drawn as they scroll into view.
class AdvancedRowsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // Replaces the whole content at once. The column list comes from the first row alone, so a
  // column that appears just in later rows is not shown, and an empty result leaves the table with
  // no columns.
  void setRows(std::vector<ViewRow> rows) {
    // Rows and columns change together between the begin and end calls; a view that asked for
    // cells in between could index the new rows with the old columns.
    beginResetModel();
    rows_ = std::move(rows);
    columns_.clear();
    if (!rows_.empty())
      for (const auto& [name, value] : rows_.front()) columns_ << name;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // The table is flat, so a valid parent, which means a cell, has no child rows; columnCount
    // follows the same rule.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : columns_.size();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Cells are found by column name and not by position, so a row may hold its values in another
    // order than the first row. A row without the column falls through to an invalid value, which
    // cell draws as a dash.
    const QString& name = columns_[index.column()];
    for (const auto& [c, value] : rows_[static_cast<std::size_t>(index.row())])
      if (c == name) return FinanceAdvancedPage::cell(name, value);
    return FinanceAdvancedPage::cell(name, QVariant());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // Changes the heading text alone, for example net_book_value to "net book value"; columns_
    // keeps the stored name, which data and isCurrencyColumn compare against.
    return QString(columns_[section]).replace(QLatin1Char('_'), QLatin1Char(' '));
  }

 private:
  std::vector<ViewRow> rows_;
  QStringList columns_;
};

namespace {

// The pointer refers into the row itself, so it is good until the row is changed or destroyed;
// null means the row has no such column, which is different from a column holding an invalid
// value.
const QVariant* valueIn(const ViewRow& row, const char* column) {
  for (const auto& [name, value] : row)
    if (name == QLatin1String(column)) return &value;
  return nullptr;
}

bool isWhole(const QVariant* v) {
  // Accepts just the two integer types. A number held as text or as a double does not count, and
  // neither does a missing column.
  return v && v->isValid() && (v->typeId() == QMetaType::LongLong || v->typeId() == QMetaType::Int);
}

// Lets sums run over incomplete rows: a missing, invalid or non-integer value counts as 0 instead
// of stopping the calculation.
std::int64_t wholeOf(const QVariant* v) { return isWhole(v) ? v->toLongLong() : 0; }

// Names the columns whose whole numbers are written through FinanceEngine::display. A money column
// left out of this list appears as its bare stored integer, both in the table and in the copied
// text.
bool isCurrencyColumn(const QString& column) {
  static const QStringList columns = {
      QStringLiteral("cost"),     QStringLiteral("residual"),        QStringLiteral("depreciated"),
      QStringLiteral("amount"),   QStringLiteral("actual"),          QStringLiteral("net_book_value"),
      QStringLiteral("variance"), QStringLiteral("original_amount"), QStringLiteral("outstanding")};
  return columns.contains(column);
}

// Looks the text up by view label. The result points at a string literal, so it stays valid for
// the life of the program, and an unknown view gives an empty text instead of null.
const char* explanationOf(const QString& view) {
  static const std::pair<const char*, const char*> texts[] = {
      {"Statement Check",
       "Enter actual opening and closing statement balances. Review both differences and unmatched count. "
       "Saved "
       "results are dated review snapshots, not live certification. Outstanding ledger movements adjust the "
       "statement balance."},
      {"VAT Ledger",
       "Draft VAT ledger movements: input VAT 1300, output VAT 2100. Credit minus debit is signed net VAT "
       "movement. Includes adjustments and reversals. Not a VAT return; reconcile tax records and "
       "settlements "
       "before filing."},
      {"Center Allocation",
       "Review unassigned journal types. Apply a center only if every unassigned voucher of the selected "
       "exact type "
       "in this month belongs to that center. Existing assignments are preserved."},
      {"Weighted Cost",
       "Verified costing register, not physical stock. Enter all opening inventory and purchases before "
       "sales in "
       "date/voucher order. Use stable SKU and base units; exclude recoverable VAT. Do not use for stock "
       "returns, "
       "wastage or reversed vouchers. Month filter does not apply to this current valuation."},
      {"Customer Aging",
       "Reviewed month-end balances of posted credit invoices only. Missing allocations and opening balances "
       "are "
       "not estimated. Confirm outstanding amount after receipts, credits and adjustments against existing "
       "party "
       "statements; no journal entries are generated. Unreviewed rows are excluded from totals."},
      {"Refund Review",
       "Only full refunds for already posted cash/card/bank sales. Confirm actual settlement matches the "
       "original "
       "payment allocation, no separate manual refund voucher exists, and the credit note is valid. Credit "
       "sales "
       "and stock-cost reversals require separate review."},
      {"Reviewed COGS",
       "Enter independently verified sale cost, excluding recoverable VAT. Check existing manual COGS first. "
       "This "
       "does not calculate inventory unit costs or alter stock quantities."},
      {"Fixed Assets",
       "Register an existing acquisition voucher debiting account 1500. One asset per voucher. Monthly "
       "straight-line depreciation begins the following month; post completed months in order. Reversed "
       "acquisitions and depreciation require review."},
      {"Bank Reconciliation",
       "Enter statement lines and match exact signed amounts to existing vouchers. Positive = deposit, "
       "negative = "
       "withdrawal. No new journal entries are created. This is line matching, not a certified bank "
       "reconciliation."},
      {"Unmatched Bank Ledger",
       "Unmatched bank and card clearing ledger movements through the selected month. Includes reversal "
       "movements; "
       "review before closing."},
      {"Cash Flow",
       "Draft direct cash movements for cash 1000 and bank 1010. Internal transfers net to zero. Classify "
       "each net "
       "movement; split-category vouchers require manual review. Card clearing is excluded until "
       "settlement."},
      {"Budgets",
       "Monthly income and expense targets. Blank center means company-wide; do not add company and center "
       "totals "
       "together. Positive variance is favorable."},
      {"Cost Centers",
       "Use one center per voucher for branch, kitchen or department. Existing vouchers are retained; no "
       "duplicate "
       "transaction is generated."},
      {"Center Results",
       "Income and expense totals by center, including unassigned transactions. Reversals inherit the "
       "original "
       "voucher center."},
  };
  // Both aging views share one explanation, so the supplier view is looked up under the customer
  // key.
  const QString key = view == QLatin1String("Supplier Aging") ? QStringLiteral("Customer Aging") : view;
  for (const auto& [name, text] : texts)
    if (key == QLatin1String(name)) return text;
  return "";
}

// The buttons of a view's block; an empty label marks where the
// explanation stands.
QStringList blockOf(const QString& view) {
  // Every label other than the three handled by name in rebuildBlock must match a key in formOf
  // exactly, or its button does nothing when clicked. The position of the empty entry matters too:
  // labels before it go above the explanation and labels after it go below.
  static const std::pair<const char*, QStringList> blocks[] = {
      {"Statement Check", {QString(), QStringLiteral("Verify statement balances")}},
      {"VAT Ledger", {QString()}},
      {"Center Allocation", {QString(), QStringLiteral("Apply reviewed rule")}},
      {"Weighted Cost",
       {QStringLiteral("Restore full return cost"), QStringLiteral("Import posted stock transactions"),
        QString(), QStringLiteral("Record costed receipt"), QStringLiteral("Calculate and post sale cost")}},
      {"Customer Aging", {QString(), QStringLiteral("Review invoice balance")}},
      {"Supplier Aging", {QString(), QStringLiteral("Review invoice balance")}},
      {"Refund Review",
       {QString(), QStringLiteral("Confirm refund"), QStringLiteral("Post confirmed refunds")}},
      {"Reviewed COGS", {QString(), QStringLiteral("Post verified cost")}},
      {"Fixed Assets",
       {QString(), QStringLiteral("Register asset"), QStringLiteral("Dispose asset (non-VAT)"),
        QStringLiteral("Post depreciation")}},
      {"Bank Reconciliation",
       {QStringLiteral("Import bank CSV"), QString(), QStringLiteral("Statement line"),
        QStringLiteral("Match voucher"), QStringLiteral("Undo match")}},
      {"Unmatched Bank Ledger", {QString()}},
      {"Cash Flow", {QString(), QStringLiteral("Classify voucher")}},
      {"Budgets", {QString(), QStringLiteral("Set budget")}},
      {"Cost Centers", {QString(), QStringLiteral("Add center"), QStringLiteral("Assign voucher")}},
      {"Center Results", {QString()}},
  };
  for (const auto& [name, items] : blocks)
    if (view == QLatin1String(name)) return items;
  // A view without an entry still gets a block holding just the explanation.
  return {QString()};
}

// A phrase the accountant types to confirm what cannot be undone.
void requirePhrase(const QString& typed, const char* phrase, const char* refusal) {
  // The comparison is exact and case-sensitive. Spaces around the phrase do no harm because form
  // trims each field before the work sees it.
  if (typed != QLatin1String(phrase)) refuse(QString::fromUtf8(refusal));
}

// Asks a yes or no question and gives true when the answer button was pressed.
QCoro::Task<bool> askAdvanced(QWidget* context, QString title, QString content, QString yes) {
  auto* box = new ui::DialogBox(title, content,
                                {dialogButton(QStringLiteral("Cancel"), 0), dialogButton(yes, 1)}, context);
  box->setObjectName(QStringLiteral("advancedConfirm"));
  box->setCardWidth(540);
  // The box can be closed without pressing a button, so the result is compared with 1 below:
  // Cancel gives 0, and whatever else a dismissal gives is also taken as no.
  box->setDismissible(true);
  auto showing = ui::Navigator::showDialog(box, context);
  const int result = co_await showing;
  co_return result == 1;
}

}  // namespace

// These strings are the view keys as well as the chip captions: they are stored in view_, passed
// to the report and compared in the lookup tables. The order counts too, since redraw pairs
// chips_[i] with entry i.
const QStringList& FinanceAdvancedPage::chipLabels() {
  static const QStringList labels = {QStringLiteral("Statement Check"),
                                     QStringLiteral("VAT Ledger"),
                                     QStringLiteral("Center Allocation"),
                                     QStringLiteral("Weighted Cost"),
                                     QStringLiteral("Customer Aging"),
                                     QStringLiteral("Supplier Aging"),
                                     QStringLiteral("Refund Review"),
                                     QStringLiteral("Reviewed COGS"),
                                     QStringLiteral("Fixed Assets"),
                                     QStringLiteral("Bank Reconciliation"),
                                     QStringLiteral("Unmatched Bank Ledger"),
                                     QStringLiteral("Cash Flow"),
                                     QStringLiteral("Budgets"),
                                     QStringLiteral("Cost Centers"),
                                     QStringLiteral("Center Results")};
  return labels;
}

FinanceAdvancedPage::FinanceAdvancedPage(QString actor, bool allowed, QWidget* parent)
    : PageScaffold(QString(), parent), actor_(std::move(actor)), allowed_(allowed) {
  setObjectName(QStringLiteral("FinanceAdvancedPage"));
  // Keeps the year and month part of the date, the first seven characters: 2024-03-15 becomes
  // 2024-03.
  month_ = FinanceEngine::today().left(7);
  // Without permission the page holds just the notice. The buttons, table and model are not
  // created, which is why redraw and refresh return early when allowed_ is false.
  if (!allowed_) {
    setTopBarVisible(false);
    auto* denied = plainText(financeLabel(QStringLiteral("Access denied")), ui::type::lead);
    denied->setObjectName(QStringLiteral("accessDenied"));
    denied->setAlignment(Qt::AlignCenter);
    setBody(denied);
    setBodyFillsPage(true);
    return;
  }
  const QString heading = QStringLiteral("Accounting \u2014 Assets, Bank & Budgets");
  setTitle(heading);
  addBackButton();
  refreshAction_ = barAction(QStringLiteral("\u21BB"), QString());
  refreshAction_->setObjectName(QStringLiteral("refresh"));
  connect(refreshAction_, &QToolButton::clicked, this, [this] { (void)refresh(); });
  addTrailing(refreshAction_);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);
  auto* chipRow = new WrapRow;
  for (const QString& key : chipLabels()) {
    QPushButton* chip = outlinedButton(key, key == view_);
    chip->setObjectName(QStringLiteral("view:") + key);
    connect(chip, &QPushButton::clicked, this, [this, key] { chooseView(key); });
    chipRow->addWidget(chip);
    // Chips are stored in the order of chipLabels, which redraw relies on when it marks the chosen
    // one.
    chips_.push_back(chip);
  }
  column->addLayout(chipRow);
  auto* tools = new QHBoxLayout;
  monthButton_ = outlinedButton(QString());
  monthButton_->setObjectName(QStringLiteral("month"));
  // This form asks for the UI thread with its last field, because its work writes month_, a member
  // that the page also reads there. The text goes through FinanceAdvanced::month before the
  // assignment, so if that throws, the old month stays and the dialog shows the message. The
  // reload that form does at its end then fetches the new month.
  connect(monthButton_, &QPushButton::clicked, this, [this] {
    (void)form({QStringLiteral("Report month"),
                {QStringLiteral("YYYY-MM")},
                {month_},
                [this](const QStringList& v) { month_ = FinanceAdvanced::month(v[0]); },
                true});
  });
  tools->addWidget(monthButton_);
  copyButton_ = outlinedButton(QStringLiteral("Copy for Excel"));
  copyButton_->setObjectName(QStringLiteral("copy"));
  connect(copyButton_, &QPushButton::clicked, this, [this] { exportRows(); });
  tools->addWidget(copyButton_);
  tools->addStretch(1);
  column->addLayout(tools);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  ui::setVariant(divider, "divider");
  column->addWidget(divider);
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("block"));
  // rebuildBlock empties and refills this column for each view, while the chips, the month and
  // copy buttons and the divider stay in place.
  blockColumn_ = new QVBoxLayout(block);
  blockColumn_->setContentsMargins(0, 0, 0, 0);
  blockColumn_->setSpacing(ui::space::s);
  column->addWidget(block);

  // The order in which pages are added is their index in redraw: 0 progress, 1 message, 2 no
  // records, 3 table. Inserting a page anywhere but at the end means changing the numbers there.
  bodyStack_ = new QStackedWidget;
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("progress"));
  // An equal minimum and maximum of 0 makes Qt draw a moving busy bar, as the loading time is not
  // known.
  progress->setRange(0, 0);
  progress->setMaximumHeight(6);
  progress->setTextVisible(false);
  auto* progressBox = new QWidget;
  auto* progressColumn = new QVBoxLayout(progressBox);
  progressColumn->addWidget(progress);
  progressColumn->addStretch(1);
  bodyStack_->addWidget(progressBox);
  messageText_ = plainText(QString(), ui::type::body);
  messageText_->setObjectName(QStringLiteral("message"));
  messageText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  messageText_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  bodyStack_->addWidget(messageText_);
  auto* empty = plainText(QStringLiteral("No records"), ui::type::lead);
  empty->setObjectName(QStringLiteral("noRecords"));
  empty->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  bodyStack_->addWidget(empty);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("rows"));
  model_ = new AdvancedRowsModel(table_);
  table_->setModel(model_);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(30);
  table_->horizontalHeader()->setFont(ui::type::bodyStrong.font());
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setDefaultSectionSize(140);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->setFont(ui::type::body.font());
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setWordWrap(false);
  // The rows are English, numbers and codes: left to right in every
  // language, so a signed amount or a range such as 31-60 reads as stored.
  table_->setLayoutDirection(Qt::LeftToRight);
  bodyStack_->addWidget(table_);
  column->addWidget(bodyStack_, 1);
  setBody(page);
  setBodyFillsPage(true);
  // The block comes first because redraw enables the buttons in actions_ and fills summary_, both
  // of which rebuildBlock sets up.
  rebuildBlock();
  redraw();
  (void)refresh();
}

// Makes a button and enters it in actions_, which is how redraw finds it to disable it while a
// report loads. A block button created another way would stay clickable during loading.
QPushButton* FinanceAdvancedPage::actionButton(const QString& label, std::function<void()> run) {
  QPushButton* b = outlinedButton(label);
  b->setObjectName(QStringLiteral("action:") + label);
  connect(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
  actions_.push_back(b);
  return b;
}

void FinanceAdvancedPage::rebuildBlock() {
  // Taking an item out of a layout passes its ownership to the caller, so items and widgets are
  // both deleted by hand. Widgets go at once and not at the next event loop turn, which works
  // because the chip whose click leads here stands outside the block.
  while (QLayoutItem* item = blockColumn_->takeAt(0)) {
    if (item->layout()) {
      // A button row is a nested layout, and deleting a layout does not delete the widgets it
      // arranges; those belong to the parent widget and would stay on screen. They are therefore
      // removed one by one first.
      while (QLayoutItem* inner = item->layout()->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    // For a nested row widget() is null and this does nothing; the row itself goes with the next
    // line, because a layout is its own item.
    delete item->widget();
    delete item;
  }
  // The old buttons and the summary label are gone by now, so the pointers to them must be dropped
  // before redraw runs again.
  actions_.clear();
  summary_ = nullptr;
  QHBoxLayout* buttons = nullptr;
  // Consecutive labels share one row, and the empty entry closes it. For Weighted Cost this gives
  // a row of two buttons, the explanation, then a second row of two buttons.
  for (const QString& entry : blockOf(view_)) {
    if (entry.isEmpty()) {
      if (buttons) buttons->addStretch(1);
      buttons = nullptr;
      QLabel* text = plainText(QString::fromUtf8(explanationOf(view_)), ui::type::caption);
      text->setObjectName(QStringLiteral("explanation"));
      blockColumn_->addWidget(text);
      continue;
    }
    if (!buttons) {
      buttons = new QHBoxLayout;
      buttons->setSpacing(ui::space::s);
      blockColumn_->addLayout(buttons);
    }
    // Three actions have their own coroutine instead of a fill-in form; the rest go through
    // formOf.
    std::function<void()> run;
    if (entry == QLatin1String("Import bank CSV"))
      run = [this] { (void)pasteBankCsv(); };
    else if (entry == QLatin1String("Post confirmed refunds"))
      run = [this] { (void)postConfirmedRefunds(); };
    else if (entry == QLatin1String("Import posted stock transactions"))
      run = [this] { (void)importCosts(); };
    else
      run = [this, entry] {
        // The form is looked up at the click and not when the button is made, so it carries the
        // month chosen by then although a month change does not rebuild the block.
        if (std::optional<Form> f = formOf(entry)) (void)form(std::move(*f));
      };
    buttons->addWidget(actionButton(entry, std::move(run)));
  }
  if (buttons) buttons->addStretch(1);
  // Just the two aging views and Cash Flow have a summary line; elsewhere summary_ stays null and
  // redraw skips it.
  const bool aging = view_ == QLatin1String("Customer Aging") || view_ == QLatin1String("Supplier Aging");
  if (aging || view_ == QLatin1String("Cash Flow")) {
    summary_ = plainText(QString(), ui::type::bodyStrong);
    summary_->setObjectName(QStringLiteral("summary"));
    blockColumn_->addWidget(summary_);
  }
}

// Brings the widgets in line with the state and changes no state itself, so it may be called as
// often as needed.
void FinanceAdvancedPage::redraw() {
  if (!allowed_) return;
  refreshAction_->setEnabled(!busy_);
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    chips_[i]->setEnabled(!busy_);
    setFilled(chips_[i], chipLabels()[static_cast<qsizetype>(i)] == view_);
  }
  const QString monthLabel = QStringLiteral("Month: ");
  monthButton_->setText(monthLabel + month_);
  monthButton_->setEnabled(!busy_);
  copyButton_->setEnabled(!busy_);
  for (QPushButton* b : actions_) b->setEnabled(!busy_);
  if (summary_) {
    if (view_ == QLatin1String("Cash Flow"))
      summary_->setText(cashSummary().join(QLatin1Char('\n')));
    else
      summary_->setText(agingSummary());
  }
  // The order sets what wins: loading hides an earlier message, and a message hides the rows,
  // which can still be those of the last successful load. "No records" therefore appears just when
  // nothing is loading and there is no message.
  if (busy_) {
    bodyStack_->setCurrentIndex(0);
  } else if (message_) {
    messageText_->setText(*message_);
    bodyStack_->setCurrentIndex(1);
  } else if (rows_.empty()) {
    bodyStack_->setCurrentIndex(2);
  } else {
    bodyStack_->setCurrentIndex(3);
  }
}

void FinanceAdvancedPage::note(const QString& text) {
  // A message bar is shown only while the page is visible, since the work that ends in a note may
  // finish after the user has moved elsewhere.
  if (isVisible()) ui::MessageBar::show(this, text);
}

// Returns a copy of rows_ with one calculated column added for Fixed Assets or Budgets. The table
// and the copied text both use it, so they agree, while rows_ keeps the report as it was loaded.
std::vector<ViewRow> FinanceAdvancedPage::displayRows() const {
  std::vector<ViewRow> out = rows_;
  const bool assets = view_ == QLatin1String("Fixed Assets");
  const bool budgets = view_ == QLatin1String("Budgets");
  if (!assets && !budgets) return out;
  for (ViewRow& row : out) {
    if (assets) {
      const QVariant* disposed = valueIn(row, "disposed_day");
      // A disposed asset has no book value left, whatever its cost. Otherwise it is cost less
      // depreciation: 500000 and 125000 give 375000.
      const std::int64_t net = disposed && disposed->isValid()
                                   ? 0
                                   : wholeOf(valueIn(row, "cost")) - wholeOf(valueIn(row, "depreciated"));
      // The qint64 type matters: Qt stores it as LongLong, which isWhole accepts, whereas a plain
      // std::int64_t is a different type on some platforms and would miss the money format.
      // Appending may also move the row's storage, so pointers from valueIn must not be used after
      // this.
      row.emplace_back(QStringLiteral("net_book_value"), QVariant::fromValue<qint64>(net));
    } else {
      const QVariant* kind = valueIn(row, "kind");
      const std::int64_t actual = wholeOf(valueIn(row, "actual"));
      const std::int64_t amount = wholeOf(valueIn(row, "amount"));
      // The sign is chosen so that positive is favorable. With a budget of 1000 and an actual of
      // 800, income gives -200 because it fell short, and any other kind gives 200 because less
      // was spent.
      const bool income = kind && kind->toString() == QLatin1String("Income");
      row.emplace_back(QStringLiteral("variance"),
                       QVariant::fromValue<qint64>(income ? actual - amount : amount - actual));
    }
  }
  return out;
}

// Turns a stored value into the text used in the table and in the copy. Missing values come first
// and become a dash, so that they are not mistaken for a zero; then whole numbers, as money or
// plain depending on the column, then doubles, then everything else as its own text.
QString FinanceAdvancedPage::cell(const QString& column, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("\u2014");
  if (isWhole(&value)) {
    if (isCurrencyColumn(column)) return FinanceEngine::display(value.toLongLong());
    return QString::number(value.toLongLong());
  }
  if (value.typeId() == QMetaType::Double) return core::shortestText(value.toDouble());
  return value.toString();
}

// Prepares one cell for pasting into a spreadsheet as tab-separated text.
QString FinanceAdvancedPage::safe(const QString& text) {
  QString out = text;
  // Tabs and line breaks separate cells and rows in the copied text, so one inside a value would
  // shift everything after it.
  for (QChar c : {QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')}) out.replace(c, QLatin1Char(' '));
  static const QRegularExpression number(
      QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  // A spreadsheet may read text with one of these first characters as a formula. A leading
  // apostrophe makes it plain text, but real signed numbers are let through so they can still be
  // added up: -125.50 stays as it is, while -cash becomes '-cash.
  const bool risky = out.startsWith(QLatin1Char('=')) || out.startsWith(QLatin1Char('+')) ||
                     out.startsWith(QLatin1Char('@')) || out.startsWith(QLatin1Char('-'));
  if (risky && !number.match(out).hasMatch()) out.prepend(QLatin1Char('\''));
  return out;
}

// Builds a heading line and one line per row, with the columns of the first row as the model does.
// The headings keep their stored names with underscores, unlike the table header. No rows gives an
// empty text without a heading line.
QString FinanceAdvancedPage::exportText() const {
  const std::vector<ViewRow> shown = displayRows();
  if (shown.empty()) return {};
  QStringList columns;
  for (const auto& [name, value] : shown.front()) columns << name;
  QStringList lines;
  lines << columns.join(QLatin1Char('\t'));
  for (const ViewRow& row : shown) {
    QStringList cells;
    for (const QString& c : columns) {
      // Stays invalid when the row lacks the column, so the cell is written as a dash and the
      // following cells keep their places.
      QVariant v;
      for (const auto& [name, value] : row)
        if (name == c) v = value;
      cells << safe(cell(c, v));
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

void FinanceAdvancedPage::exportRows() {
  const QString text = exportText();
  // With nothing to copy, the clipboard keeps what it held and no note is shown.
  if (text.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  note(QStringLiteral("Copied for Excel"));
}

// Adds up the reviewed balances and counts the rows that have none. Outstanding values of 30000,
// none and 12000 give a total of 42000 and one row that needs review.
QString FinanceAdvancedPage::agingSummary() const {
  std::int64_t total = 0;
  int open = 0;
  for (const ViewRow& row : rows_) {
    const QVariant* outstanding = valueIn(row, "outstanding");
    total += wholeOf(outstanding);
    // A reviewed balance of 0 is a valid value and is not counted here; just a missing or invalid
    // one is.
    if (!outstanding || !outstanding->isValid()) ++open;
  }
  return QStringLiteral("Reviewed total: ") + FinanceEngine::display(total) +
         QStringLiteral(" | Needs review: ") + QString::number(open);
}

// Gives one line per category in a fixed order, including those that sum to 0, and then the net.
QStringList FinanceAdvancedPage::cashSummary() const {
  QStringList out;
  std::int64_t net = 0;
  for (const char* category : {"Operating", "Investing", "Financing", "Unclassified"}) {
    std::int64_t sum = 0;
    for (const ViewRow& row : rows_) {
      const QVariant* c = valueIn(row, "category");
      if (c && c->toString() == QLatin1String(category)) sum += wholeOf(valueIn(row, "amount"));
    }
    out << QString::fromLatin1(category) + QStringLiteral(": ") + FinanceEngine::display(sum);
  }
  // The net is added up from all rows and not from the four sums, so a row whose category is none
  // of the four still counts in it.
  for (const ViewRow& row : rows_) net += wholeOf(valueIn(row, "amount"));
  out << QStringLiteral("Net cash movement: ") + FinanceEngine::display(net);
  return out;
}

void FinanceAdvancedPage::chooseView(const QString& key) {
  // A click during loading is ignored, and so is a key that is not a chip label, which keeps view_
  // within the known views.
  if (busy_ || !chipLabels().contains(key)) return;
  if (key != view_) {
    view_ = key;
    // The old rows must go before the redraw in refresh, because the summary of the new view would
    // otherwise be worked out from rows of the previous one. Choosing the current view again skips
    // this and just reloads.
    rows_.clear();
    rebuildBlock();
  }
  (void)refresh();
}

// Loads the report for the current view and month. It first redraws as busy, which disables the
// controls, and redraws again once the result or the failure is stored.
QCoro::Task<> FinanceAdvancedPage::refresh() {
  if (!allowed_) co_return;
  // The page can be destroyed while the report loads. The guarded pointer turns null in that case,
  // and members may be touched after the await only once it has been checked.
  QPointer<FinanceAdvancedPage> self(this);
  busy_ = true;
  message_.reset();
  redraw();
  std::optional<std::vector<ViewRow>> rows;
  std::optional<QString> failure;
  try {
    auto loading = FinanceAdvanced::report(view_, month_);
    rows = co_await loading;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (rows) {
    // rows_ is replaced first because displayRows reads it. On failure neither the rows nor the
    // model change, and the message takes the place of the table.
    rows_ = std::move(*rows);
    model_->setRows(displayRows());
  } else {
    message_ = failure;
  }
  busy_ = false;
  redraw();
}

// Shows a dialog with one line edit per label, runs the form's work on Save and reloads the page
// after the dialog has closed. The work receives the texts in the order of the labels.
QCoro::Task<> FinanceAdvancedPage::form(Form asked) {
  QPointer<FinanceAdvancedPage> self(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  std::vector<QLineEdit*> fields;
  for (qsizetype i = 0; i < asked.labels.size(); ++i) {
    column->addWidget(plainText(asked.labels[i], ui::type::label));
    // The defaults may be shorter than the labels or empty; fields beyond them start blank.
    auto* e = new QLineEdit(i < asked.defaults.size() ? asked.defaults[i] : QString());
    e->setObjectName(QStringLiteral("field%1").arg(i));
    e->setFont(ui::type::body.font());
    e->setMinimumHeight(36);
    ui::alignLineEdit(e);
    column->addWidget(e);
    fields.push_back(e);
  }
  QLabel* error = plainText(QString(), ui::type::body);
  error->setObjectName(QStringLiteral("formError"));
  QPalette red = error->palette();
  red.setColor(QPalette::WindowText, ui::ColorStyle::error);
  error->setPalette(red);
  error->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error->hide();
  column->addWidget(error);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  // Leaves 64 pixels per field and 40 for the rest, up to 420: two fields give 168, five give 360,
  // and from six on the limit applies and the area scrolls.
  scroll->setMinimumHeight(std::min<int>(420, 64 * static_cast<int>(asked.labels.size()) + 40));
  QPushButton* cancel = dialogButton(QStringLiteral("Cancel"), 0);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* save = dialogButton(QStringLiteral("Save"));
  save->setObjectName(QStringLiteral("save"));
  auto* dialog = new ui::DialogBox(asked.title, QString(), {cancel, save}, this);
  dialog->setObjectName(QStringLiteral("advancedForm"));
  dialog->setCardWidth(540);
  // The form cannot be dismissed by accident, so it closes through Cancel or after work that
  // succeeded.
  dialog->setDismissible(false);
  dialog->addBody(scroll);
  QPointer<ui::DialogBox> box(dialog);
  // The form is shared so that it outlives the dialog: work still running on the worker keeps its
  // own reference. The move must come after the title, labels and defaults have been read.
  auto work = std::make_shared<Form>(std::move(asked));
  // The inner lambda captures nothing and takes everything as parameters. Parameters are copied
  // into the coroutine's frame, while captures live in the lambda object, which is gone when the
  // coroutine resumes after its first wait.
  connect(save, &QPushButton::clicked, dialog, [box, fields, error, cancel, save, work] {
    (void)[](QPointer<ui::DialogBox> d, std::vector<QLineEdit*> edits, QLabel * line, QPushButton * no,
             QPushButton * yes, std::shared_ptr<Form> f)
        ->QCoro::Task<> {
      // The fields are read here on the UI thread, before any work starts, because widgets must
      // not be touched from the worker.
      QStringList values;
      for (QLineEdit* e : edits) values << e->text().trimmed();
      const auto saving = [&](bool on) {
        for (QLineEdit* e : edits) e->setEnabled(!on);
        no->setEnabled(!on);
        yes->setEnabled(!on);
      };
      // Locks the fields and both buttons while the work runs, so that a second click cannot post
      // the same entry twice.
      saving(true);
      line->clear();
      line->hide();
      std::optional<QString> failure;
      try {
        // Work that changes the page's own members runs directly on the UI thread; the rest goes
        // to the worker so that the window keeps responding.
        if (f->onUiThread) {
          f->work(values);
        } else {
          auto running = detail::onWorker([f, values] { f->work(values); });
          co_await running;
        }
      } catch (const std::exception& e) {
        failure = failureText(e);
      }
      // Checked before the raw pointers are used again, because the fields, the error line and the
      // buttons go away with the dialog.
      if (!d) co_return;
      if (!failure) {
        // Closes the dialog only after the work has succeeded, which lets the waiting form
        // coroutine go on to its reload.
        d->done(1);
        co_return;
      }
      // After a failure the dialog stays open with the typed values in place, so the user can
      // correct them and save again.
      saving(false);
      line->setText(*failure);
      line->show();
    }
    (box, fields, error, cancel, save, work);
  });
  auto showing = ui::Navigator::showDialog(dialog, this);
  co_await showing;
  // The result of the dialog is not looked at, so Cancel reloads the page as well.
  if (self) co_await self->refresh();
}

// Builds the form for a button label, or nothing when the label has none. The table is made anew
// on each call, so the defaults and the copied month are those of the moment of the click.
std::optional<FinanceAdvancedPage::Form> FinanceAdvancedPage::formOf(const QString& button) {
  using L = QStringList;
  // Local copies let the lambdas below capture plain values instead of the page, which matters
  // because they run on the worker thread and the page may be gone by then.
  const QString actor = actor_;
  const QString month = month_;
  // The texts are converted inside the work and not beforehand, so an exception from a conversion
  // reaches the form's error line like any other failure.
  const auto integer = [](const QString& t) { return FinanceAdvanced::integer(t); };
  const auto money = [](const QString& t) { return FinanceEngine::money(t); };
  const auto signedAmount = [](const QString& t) { return FinanceAdvanced::signedAmount(t); };
  // Each entry holds the button label, then the dialog title, field labels, defaults and work. The
  // index in v is the position of the field label, so adding or moving a label means renumbering
  // the uses of v beside it.
  const std::vector<std::pair<const char*, Form>> forms = {
      {"Verify statement balances",
       {QStringLiteral("Statement balances"),
        L{"Account 1010 / 1020", "Opening signed balance", "Closing signed balance"},
        {},
        [=](const L& v) {
          FinanceAdvanced::statementCheckNow(month, v[0], signedAmount(v[1]), signedAmount(v[2]), actor);
        }}},
      {"Apply reviewed rule",
       {QStringLiteral("Allocate unassigned vouchers"),
        L{"Exact journal type", "Center code"},
        {},
        [=](const L& v) { FinanceAdvanced::applyCenterRuleNow(month, v[0], v[1]); }}},
      {"Confirm refund",
       {QStringLiteral("Confirm completed refund"),
        L{"Credit note ID", "Type CONFIRM FULL REFUND"},
        {},
        [=](const L& v) {
          // The phrase is checked before the call that records anything; the other typed
          // confirmations below keep the same order.
          requirePhrase(v[1], "CONFIRM FULL REFUND", "Confirmation required");
          FinanceSync::confirmRefundNow(v[0], actor);
        }}},
      {"Review invoice balance",
       {QStringLiteral("Review month-end balance"),
        L{"Source ID (copy from table)", "Due date YYYY-MM-DD", "Verified outstanding amount"},
        {},
        [=](const L& v) { FinanceAdvanced::agingReviewNow(month, v[0], v[1], money(v[2]), actor); }}},
      {"Restore full return cost",
       {QStringLiteral("Verified full physical return"),
        L{"Credit note ID", "Type FULL STOCK RETURN"},
        {},
        [=](const L& v) {
          requirePhrase(
              v[1], "FULL STOCK RETURN",
              "Confirm all original items were physically returned to saleable stock and no separate "
              "cost reversal exists.");
          FinanceAdvanced::restoreReturnCostNow(v[0], actor);
        }}},
      {"Record costed receipt",
       {QStringLiteral("Existing inventory debit voucher"),
        L{"Voucher ID", "SKU,base quantity,total cost; repeat for each item"},
        {},
        [=](const L& v) { FinanceAdvanced::costMovementNow(integer(v[0]), v[1], false, actor); }}},
      {"Calculate and post sale cost",
       {QStringLiteral("Existing sale voucher"),
        L{"Sale voucher ID", "SKU,base quantity; repeat for each item"},
        {},
        [=](const L& v) { FinanceAdvanced::costMovementNow(integer(v[0]), v[1], true, actor); }}},
      {"Post verified cost",
       {QStringLiteral("Reviewed sale cost"),
        L{"Sale voucher ID", "Verified cost"},
        {},
        [=](const L& v) { FinanceAdvanced::reviewedCostNow(integer(v[0]), money(v[1]), actor); }}},
      {"Register asset",
       {QStringLiteral("Register existing acquisition"),
        L{"Asset name", "Category", "Acquisition voucher ID", "Residual value", "Useful life in months"},
        {},
        [=](const L& v) {
          FinanceAdvanced::assetNow(v[0], v[1], integer(v[2]), money(v[3]), integer(v[4]));
        }}},
      {"Dispose asset (non-VAT)",
       {QStringLiteral("Dispose asset \u2014 only non-VAT cash sale or write-off"),
        L{"Asset ID", "Date YYYY-MM-DD", "Cash/bank account 1000 or 1010", "Proceeds (0 for write-off)",
          "Type CONFIRM NON-VAT"},
        {},
        [=](const L& v) {
          requirePhrase(v[4], "CONFIRM NON-VAT",
                        "Confirm no VAT is due and no disposal voucher already exists.");
          FinanceAdvanced::disposeAssetNow(integer(v[0]), v[1], v[2], money(v[3]), actor);
        }}},
      {"Post depreciation",
       {QStringLiteral("Post one month"), L{"Asset ID", "YYYY-MM"}, L{QString(), month},
        [=](const L& v) { FinanceAdvanced::depreciateNow(integer(v[0]), v[1], actor); }}},
      {"Statement line",
       {QStringLiteral("Bank statement line"),
        L{"Account: 1010 / 1020", "Unique statement reference", "Date YYYY-MM-DD", "Signed amount"},
        L{QStringLiteral("1010"), QString(), FinanceEngine::today(), QString()},
        [=](const L& v) { FinanceAdvanced::bankItemNow(v[0], v[1], v[2], signedAmount(v[3])); }}},
      {"Match voucher",
       {QStringLiteral("Match statement line"),
        L{"Statement item ID", "Voucher ID"},
        {},
        [=](const L& v) { FinanceAdvanced::matchNow(integer(v[0]), integer(v[1])); }}},
      {"Undo match",
       {QStringLiteral("Undo match"),
        L{"Statement item ID"},
        {},
        [=](const L& v) { FinanceAdvanced::unmatchNow(integer(v[0])); }}},
      {"Classify voucher",
       {QStringLiteral("Cash flow category"),
        L{"Voucher ID", "Operating / Investing / Financing"},
        {},
        [=](const L& v) { FinanceAdvanced::classifyNow(integer(v[0]), v[1]); }}},
      {"Set budget",
       {QStringLiteral("Monthly budget"),
        L{"YYYY-MM", "Account code", "Center code (blank = company)", "Amount"},
        L{month, QString(), QString(), QString()},
        [=](const L& v) { FinanceAdvanced::budgetNow(v[0], v[1], v[2], money(v[3])); }}},
      {"Add center",
       {QStringLiteral("New center"),
        L{"Code", "Name"},
        {},
        [=](const L& v) { FinanceAdvanced::centerNow(v[0], v[1]); }}},
      {"Assign voucher",
       {QStringLiteral("Assign existing voucher"),
        L{"Voucher ID", "Center code"},
        {},
        [=](const L& v) { FinanceAdvanced::tagNow(integer(v[0]), v[1]); }}},
  };
  // The match is exact, and a caller must be ready for no result; the button handler in
  // rebuildBlock then opens nothing.
  for (const auto& [label, f] : forms)
    if (button == QLatin1String(label)) return f;
  return std::nullopt;
}

// Imports bank lines from the clipboard after showing a preview, then reloads the view.
QCoro::Task<> FinanceAdvancedPage::pasteBankCsv() {
  QPointer<FinanceAdvancedPage> self(this);
  QString text;
  // The clipboard is read once, before the question. The same text is previewed and imported, even
  // if something else is copied while the dialog is open.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) text = clipboard->text();
  auto asking =
      askAdvanced(this, QStringLiteral("Import bank CSV from clipboard"),
                  QStringLiteral("Required header: account,reference,date,amount\nSigned amounts; no quoted "
                                 "fields or embedded commas.\n\nPreview:\n") +
                      text.left(800),
                  QStringLiteral("Import"));
  const bool yes = co_await asking;
  if (!yes || !self) co_return;
  std::optional<int> count;
  std::optional<QString> failure;
  try {
    // The text is captured by value because the task runs on another thread.
    auto importing = detail::onWorker([text] { return FinanceAdvanced::importBankCsvNow(text); });
    count = co_await importing;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (failure) {
    // The failure takes the place of the table and stays until the next refresh clears it, whereas
    // a message bar would not keep it on the page.
    message_ = failure;
    redraw();
    co_return;
  }
  // One of count and failure is set at this point, so the count can be read without a further
  // check.
  note(QStringLiteral("Imported %1 statement lines").arg(*count));
  co_await refresh();
}

// Asks the user to confirm the conditions for costing, runs the import and shows its result text
// in a dialog of its own.
QCoro::Task<> FinanceAdvancedPage::importCosts() {
  QPointer<FinanceAdvancedPage> self(this);
  auto asking = askAdvanced(
      this, QStringLiteral("Verify stock costing prerequisites"),
      QStringLiteral(
          "Use only after verifying opening costs, all stock movements, purchase tax amounts and base-unit "
          "mappings. No unrecorded returns, adjustments, recipes or wastage may exist in the selected "
          "history. Import stops at the first unsupported voucher. Continue?"),
      QStringLiteral("Import"));
  const bool yes = co_await asking;
  if (!yes || !self) co_return;
  std::optional<QString> result;
  std::optional<QString> failure;
  try {
    auto importing = FinanceAdvanced::importCosts(actor_);
    result = co_await importing;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (failure) {
    // A failure is shown in the message bar here, so the table stays on view.
    note(*failure);
    co_return;
  }
  QLabel* text = plainText(*result, ui::type::body);
  text->setObjectName(QStringLiteral("costResult"));
  // The result can be marked with the mouse and copied, and it stands in a scroll area because its
  // length is not known beforehand.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(text);
  scroll->setMinimumHeight(120);
  const QString heading = QStringLiteral("Cost import result");
  auto* box = new ui::DialogBox(heading, QString(), {dialogButton(QStringLiteral("OK"), 0)}, this);
  box->setObjectName(QStringLiteral("costImportResult"));
  box->setCardWidth(540);
  box->addBody(scroll);
  auto showing = ui::Navigator::showDialog(box, this);
  co_await showing;
}

// Runs the sync without a further question; the typed confirmation belongs to the separate
// "Confirm refund" form. A failure replaces the table, while a success shows the returned text and
// reloads the rows.
QCoro::Task<> FinanceAdvancedPage::postConfirmedRefunds() {
  QPointer<FinanceAdvancedPage> self(this);
  std::optional<QString> text;
  std::optional<QString> failure;
  try {
    auto syncing = FinanceSync::sync();
    text = co_await syncing;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (failure) {
    message_ = failure;
    redraw();
    co_return;
  }
  note(*text);
  co_await refresh();
}

}  // namespace finance
