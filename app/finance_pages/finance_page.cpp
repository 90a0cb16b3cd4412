/*
 * Shows the ledger as one page: totals, the chart of accounts, the journal and the period lock are
 * drawn in place, while the reports open as screens of their own. Data comes in through refresh(),
 * which imports sales postings, reads the ledger on a worker and stores the result in members;
 * redraw() then paints the widgets from those members. Actions such as posting or reversing a
 * voucher call the engine and then run refresh() again. The methods are coroutines that may
 * outlive the page, so they hold it by QPointer and look again after a wait before they touch it.
 * A page that is not allowed builds none of the working widgets, and redraw() and refresh() return
 * at once for it.
 */
#include <app/finance_pages/finance_page.h>

#include <app/finance/finance_labels.h>
#include <app/finance/finance_sync.h>
#include <app/finance/on_worker.h>
#include <app/finance_pages/finance_widgets.h>
#include <app/store/record.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/toast.h>

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace finance {

namespace {

// Empty by default, so a load runs straight through. When set, refresh() waits on it with the
// load's number, which lets a test hold an older load back until a newer one has ended.
OrbayFinancePage::LoadGate g_loadGate;

// What one load reads after the import.
struct LedgerRead {
  // The struct is filled on the worker and moved into the page's members on the UI thread, so the
  // worker has no need to touch the page.
  QString party;
  std::vector<LedgerAccount> accounts;
  std::vector<JournalRow> journal;
  // Asked with the end day alone, where `period` is asked with both days. The assets tile sums
  // this one; income, expenses and profit sum the other.
  std::vector<BalanceRow> end;
  std::vector<BalanceRow> period;
};

// The sections' selectors that open a screen of their own, by route.
const char* routeOfSelector(const QString& label) {
  namespace r = ui::routes;
  // The names must equal the texts in sectionLabels() letter for letter. A label without an entry
  // here is treated as a section of this page.
  static const std::pair<const char*, const char*> routes[] = {{"Trial Balance", r::kTrialBalance},
                                                               {"Profit & Loss", r::kProfitAndLoss},
                                                               {"Balance Sheet", r::kBalanceSheet},
                                                               {"General Ledger", r::kGeneralLedger},
                                                               {"Day Book", r::kDayBook},
                                                               {"Cash Book", r::kCashBook},
                                                               {"Sundry Debtors", r::kSundryDebtors},
                                                               {"Sundry Creditors", r::kSundryCreditors}};
  for (const auto& [name, route] : routes)
    if (label == QLatin1String(name)) return route;
  // Null is an answer, not a failure: showSection() takes it to mean that the section is drawn in
  // place.
  return nullptr;
}

QLabel* fieldLabel(const QString& text) { return plainText(text, ui::type::label); }

QLineEdit* lineField(const char* name, const QString& text = QString()) {
  auto* e = new QLineEdit(text);
  e->setObjectName(QLatin1String(name));
  e->setFont(ui::type::body.font());
  e->setMinimumHeight(36);
  ui::alignLineEdit(e);
  return e;
}

// A question with two answers; true for the second.
QCoro::Task<bool> askFinance(QWidget* context, QString title, QString content, QString no, QString yes) {
  // The numbers given to the two buttons are the results the dialog ends with: 0 for the first, 1
  // for the second.
  auto* box = new ui::DialogBox(title, content, {dialogButton(no, 0), dialogButton(yes, 1)}, context);
  box->setObjectName(QStringLiteral("financeConfirm"));
  box->setDismissible(true);
  auto showing = ui::Navigator::showDialog(box, context);
  const int result = co_await showing;
  // Just the result 1 counts as yes, so a box that ends with another result is read as a no.
  co_return result == 1;
}

}  // namespace

// The manual voucher dialog's fields.
struct VoucherForm {
  // Turns null when the dialog is destroyed. The widget pointers below are plain ones into that
  // dialog, so code that runs after a wait must test this before it uses them.
  QPointer<ui::DialogBox> dialog;
  QString kind;
  QString today;
  // Set once the user types in the day field. Until then `today` is posted, which the field shows
  // as its placeholder only; a field typed in and then emptied sends the empty text.
  bool dayEdited = false;
  // True from a click on Post until the posting fails or the dialog closes; it stops a second
  // click from posting the same voucher twice.
  bool busy = false;
  QLineEdit* day = nullptr;
  QLineEdit* memo = nullptr;
  struct Line {
    QComboBox* account;
    QLineEdit* debit;
    QLineEdit* credit;
  };
  // In the order of the cards on screen. The widgets belong to their cards; this list just points
  // at them.
  std::vector<Line> lines;
  QVBoxLayout* linesColumn = nullptr;
  QPushButton* addLine = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* post = nullptr;

  // The text fields stay enabled. Their texts are read when Post is clicked, so typing during the
  // wait does not change the voucher being sent.
  void setBusy(bool on) {
    busy = on;
    for (const Line& l : lines) l.account->setEnabled(!on);
    addLine->setEnabled(!on);
    cancel->setEnabled(!on);
    post->setEnabled(!on);
  }
};

// The gate is shared by the whole process, not held by one page. Setting an empty one removes it.
void OrbayFinancePage::setLoadGateForTesting(LoadGate gate) { g_loadGate = std::move(gate); }

// The order is that of the selector buttons. The texts also serve as keys: for the route table,
// for section_, for the buttons' object names and for the list of in-place sections in redraw(),
// so a changed label has to change in those places too.
const QStringList& OrbayFinancePage::sectionLabels() {
  static const QStringList labels = {
      QStringLiteral("Overview"),       QStringLiteral("Chart of Accounts"), QStringLiteral("Journal"),
      QStringLiteral("Trial Balance"),  QStringLiteral("Profit & Loss"),     QStringLiteral("Balance Sheet"),
      QStringLiteral("General Ledger"), QStringLiteral("Day Book"),          QStringLiteral("Cash Book"),
      QStringLiteral("Sundry Debtors"), QStringLiteral("Sundry Creditors"),  QStringLiteral("Period Lock")};
  return labels;
}

OrbayFinancePage::OrbayFinancePage(QString actor, bool allowed, QWidget* parent)
    : PageScaffold(QString(), parent), actor_(std::move(actor)), allowed_(allowed) {
  setObjectName(QStringLiteral("OrbayFinancePage"));
  // Days are kept as yyyy-MM-dd text, so that comparing the texts compares the dates. The first
  // period runs from 1 January of the current year to today; in 2031 it would start at
  // "2031-01-01".
  to_ = FinanceEngine::today();
  from_ = QString::number(QDate::currentDate().year()) + QStringLiteral("-01-01");
  // The early return leaves the widget pointers unset and starts no load. This is why redraw(),
  // which writes through those pointers, must test allowed_ first.
  if (!allowed_) {
    setTopBarVisible(false);
    auto* denied = plainText(financeLabel(QStringLiteral("Access denied")), ui::type::lead);
    denied->setObjectName(QStringLiteral("accessDenied"));
    denied->setAlignment(Qt::AlignCenter);
    setBody(denied);
    setBodyFillsPage(true);
    return;
  }
  setTitle(financeLabel(QStringLiteral("Accounting Management")));
  addBackButton();
  auto* year = barAction(QStringLiteral("\u2637"), QStringLiteral("Financial Year Closing"));
  year->setObjectName(QStringLiteral("yearClose"));
  connect(year, &QToolButton::clicked, this, [this] {
    (void)openAndReload(QString::fromLatin1(ui::routes::kFinanceYear),
                        QStringLiteral("Financial Year Closing"));
  });
  addTrailing(year);
  auto* tools =
      barAction(QStringLiteral("\u2302"), QStringLiteral("Fixed Assets / Bank / Budgets / Cost Centers"));
  tools->setObjectName(QStringLiteral("accountantTools"));
  connect(tools, &QToolButton::clicked, this, [this] {
    (void)openAndReload(QString::fromLatin1(ui::routes::kFinanceAdvanced),
                        QStringLiteral("Fixed Assets / Bank / Budgets / Cost Centers"));
  });
  addTrailing(tools);
  refreshAction_ = barAction(QStringLiteral("\u21BB"), QString());
  refreshAction_->setObjectName(QStringLiteral("refresh"));
  connect(refreshAction_, &QToolButton::clicked, this, [this] { (void)refresh(); });
  addTrailing(refreshAction_);
  // The body has to be built before the first redraw, which writes to its labels, buttons and
  // lists. The load started after it turns the page to its progress view before its first wait.
  buildBody();
  redraw();
  (void)refresh();
}

// Builds the three views that redraw() switches between by number: 0 progress, 1 error text, 2
// content. Adding a view in between shifts those numbers.
void OrbayFinancePage::buildBody() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  outer->addWidget(stack_);

  auto* progressBox = new QWidget;
  auto* progressColumn = new QVBoxLayout(progressBox);
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("progress"));
  // Equal limits of zero make Qt draw a busy indicator without a percentage, since the length of a
  // load is not known.
  progress->setRange(0, 0);
  progress->setMaximumWidth(240);
  progressColumn->addStretch();
  progressColumn->addWidget(progress, 0, Qt::AlignCenter);
  progressColumn->addStretch();
  stack_->addWidget(progressBox);

  errorText_ = plainText(QString(), ui::type::body);
  errorText_->setObjectName(QStringLiteral("loadError"));
  errorText_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(errorText_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);
  postingLine_ = plainText(QString(), ui::type::body);
  postingLine_->setObjectName(QStringLiteral("postingLine"));
  column->addWidget(postingLine_);
  enableButton_ = outlinedButton(QStringLiteral("Enable automatic POS posting"));
  enableButton_->setObjectName(QStringLiteral("enablePosting"));
  connect(enableButton_, &QPushButton::clicked, this, [this] { (void)enableSync(); });
  column->addWidget(enableButton_, 0, Qt::AlignLeft);

  reviewToggle_ = new QToolButton;
  reviewToggle_->setObjectName(QStringLiteral("reviewToggle"));
  const QString closedMark = QStringLiteral("\u25B8 ");
  reviewToggle_->setText(closedMark + QStringLiteral("Posting status and review"));
  reviewToggle_->setFont(ui::type::bodyStrong.font());
  reviewToggle_->setAutoRaise(true);
  reviewToggle_->setCheckable(true);
  column->addWidget(reviewToggle_, 0, Qt::AlignLeft);
  reviewBox_ = new QWidget;
  reviewBox_->setObjectName(QStringLiteral("reviewBox"));
  auto* review = new QVBoxLayout(reviewBox_);
  review->setContentsMargins(ui::space::m, 0, 0, 0);
  reportText_ = plainText(QString(), ui::type::caption);
  reportText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  review->addWidget(reportText_);
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  ui::setVariant(rule, "divider");
  review->addWidget(rule);
  partyText_ = plainText(QString(), ui::type::caption);
  partyText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  review->addWidget(partyText_);
  auto* copy = outlinedButton(QStringLiteral("Copy review report"));
  copy->setObjectName(QStringLiteral("copyReview"));
  connect(copy, &QPushButton::clicked, this, [this] { copyReview(); });
  review->addWidget(copy, 0, Qt::AlignLeft);
  // Hidden to match the toggle, which starts unchecked. From here on the toggled signal keeps the
  // box and the arrow in the button's text in step.
  reviewBox_->setVisible(false);
  connect(reviewToggle_, &QToolButton::toggled, this, [this](bool open) {
    reviewBox_->setVisible(open);
    reviewToggle_->setText((open ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) +
                           QStringLiteral("Posting status and review"));
  });
  column->addWidget(reviewBox_);

  auto* selectorBox = new QWidget;
  auto* selectors = new WrapRow(selectorBox);
  for (const QString& label : sectionLabels()) {
    auto* b = outlinedButton(label);
    // redraw() finds the chosen selector by comparing this name with "section:" followed by
    // section_, so the prefix must be the same in both places.
    b->setObjectName(QStringLiteral("section:") + label);
    // The label is captured by value because the loop's reference is gone by the time the button
    // is clicked.
    connect(b, &QPushButton::clicked, this, [this, label] { showSection(label); });
    selectors->addWidget(b);
    selectors_.push_back(b);
  }
  column->addWidget(selectorBox);

  auto* days = new QHBoxLayout;
  fromButton_ = outlinedButton(QString());
  fromButton_->setObjectName(QStringLiteral("fromDay"));
  connect(fromButton_, &QPushButton::clicked, this, [this] { (void)pickDate(true); });
  toButton_ = outlinedButton(QString());
  toButton_->setObjectName(QStringLiteral("toDay"));
  connect(toButton_, &QPushButton::clicked, this, [this] { (void)pickDate(false); });
  days->addWidget(fromButton_);
  days->addWidget(toButton_);
  days->addStretch();
  column->addLayout(days);

  // The order in which the four sections are added must match the inPlace list in redraw(), whose
  // position in that list is used as the index here.
  sections_ = new QStackedWidget;
  sections_->addWidget(overviewSection());
  sections_->addWidget(chartSection());
  sections_->addWidget(journalSection());
  sections_->addWidget(lockSection());
  column->addWidget(sections_, 1);
  stack_->addWidget(content);

  setBody(page);
  setBodyFillsPage(true);
}

QWidget* OrbayFinancePage::overviewSection() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("overviewSection"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  const QString labels[] = {QStringLiteral("Period income"), QStringLiteral("Period expenses"),
                            QStringLiteral("Period profit"), QStringLiteral("Assets as of end")};
  for (int i = 0; i < 4; ++i) {
    auto* card = new QFrame;
    ui::setVariant(card, "card");
    auto* c = new QVBoxLayout(card);
    c->addWidget(plainText(labels[i], ui::type::body));
    auto* value = plainText(QString(), ui::type::display);
    value->setObjectName(QStringLiteral("tile%1").arg(i));
    c->addWidget(value);
    // The position in tiles_ ties a label to its number: redraw() writes its values in this same
    // order, income, expenses, profit, assets.
    tiles_.push_back(value);
    // Two cards to a row: card 2 goes to row 1, column 0, and card 3 to row 1, column 1.
    grid->addWidget(card, i / 2, i % 2);
  }
  column->addLayout(grid);
  auto* buttonsBox = new QWidget;
  auto* buttons = new WrapRow(buttonsBox);
  for (const char* kind : {"Journal", "Receipt", "Payment", "Contra", "Opening balance"}) {
    auto* b = outlinedButton(QStringLiteral("+ ") + QLatin1String(kind));
    b->setObjectName(QStringLiteral("voucher:") + QLatin1String(kind));
    // `kind` points to a string literal, which lives as long as the program, so the lambda can
    // keep the pointer after the loop has ended.
    connect(b, &QPushButton::clicked, this, [this, kind] { (void)voucher(QLatin1String(kind)); });
    buttons->addWidget(b);
  }
  column->addWidget(buttonsBox);
  column->addStretch();
  return box;
}

QWidget* OrbayFinancePage::chartSection() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("chartSection"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* add = outlinedButton(QStringLiteral("+ Add account"));
  add->setObjectName(QStringLiteral("addAccount"));
  connect(add, &QPushButton::clicked, this, [this] { (void)addAccount(); });
  column->addWidget(add, 0, Qt::AlignLeft);
  auto* list = new QListView;
  list->setObjectName(QStringLiteral("chartList"));
  // The list is the model's parent, so the model is freed with it; chartModel_ is just a handle
  // through which redraw() sets the rows.
  chartModel_ = new TwoLineModel(list);
  list->setModel(chartModel_);
  list->setItemDelegate(new TwoLineDelegate(list));
  list->setUniformItemSizes(true);
  list->setFrameShape(QFrame::NoFrame);
  column->addWidget(list, 1);
  return box;
}

QWidget* OrbayFinancePage::journalSection() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("journalSection"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* add = outlinedButton(QStringLiteral("New voucher"));
  add->setObjectName(QStringLiteral("newVoucher"));
  connect(add, &QPushButton::clicked, this, [this] { (void)voucher(QStringLiteral("Journal")); });
  column->addWidget(add, 0, Qt::AlignLeft);
  journalList_ = new QListView;
  journalList_->setObjectName(QStringLiteral("journalList"));
  journalModel_ = new TwoLineModel(journalList_);
  journalList_->setModel(journalModel_);
  journalList_->setItemDelegate(new TwoLineDelegate(journalList_));
  journalList_->setUniformItemSizes(true);  // rows are measured once, however many
  journalList_->setFrameShape(QFrame::NoFrame);
  // The list shows the period's vouchers only, so a row number is not a place in journal_.
  // journalShown_ translates it: if it holds 4, 7 and 9, a click on row 1 opens journal_[7].
  connect(journalList_, &QListView::clicked, this, [this](const QModelIndex& index) {
    const auto at = static_cast<std::size_t>(index.row());
    // The bounds test covers a row that is no longer in the list. The voucher is passed as a copy,
    // so a reload that replaces journal_ while the details are open does not disturb them.
    if (at < journalShown_.size()) (void)details(journal_[journalShown_[at]]);
  });
  column->addWidget(journalList_, 1);
  return box;
}

QWidget* OrbayFinancePage::lockSection() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("lockSection"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  // The text is set in redraw(), as it names the end day, which the user can change.
  lockText_ = plainText(QString(), ui::type::body);
  column->addWidget(lockText_);
  auto* lock = outlinedButton(QStringLiteral("Lock period"));
  lock->setObjectName(QStringLiteral("lockPeriod"));
  connect(lock, &QPushButton::clicked, this, [this] { (void)lockPeriod(); });
  column->addWidget(lock, 0, Qt::AlignLeft);
  column->addStretch();
  return box;
}

// Adds debit minus credit over the rows of one kind, so kinds that grow on the credit side come
// out negative. Income rows with 900 credit and 100 debit give -800. Without rows of that kind the
// sum is 0.
std::int64_t OrbayFinancePage::total(const QString& kind, const std::vector<BalanceRow>& rows) const {
  std::int64_t sum = 0;
  for (const BalanceRow& r : rows)
    if (r.kind == kind) sum += r.debit - r.credit;
  return sum;
}

QStringList OrbayFinancePage::tileValues() const {
  QStringList out;
  for (const QLabel* t : tiles_) out << t->text();
  return out;
}

void OrbayFinancePage::redraw() {
  if (!allowed_) return;
  refreshAction_->setEnabled(!loading_);
  // A running load wins over an error, and an error over the content. refresh() clears the error
  // when it starts, so an old message does not come back while loading.
  stack_->setCurrentIndex(loading_ ? 0 : error_ ? 1 : 2);
  errorText_->setText(error_.value_or(QString()));
  postingLine_->setText(startDay_ ? QStringLiteral("POS posting from ") + *startDay_ +
                                        QStringLiteral(" \u2022 refresh to import saved transactions.")
                                  : QStringLiteral("POS posting disabled \u2014 configure start date."));
  // Offered until a start day is known; after that the button goes away and the line above it
  // names the day.
  enableButton_->setVisible(!startDay_);
  reportText_->setText(report_);
  partyText_->setText(partyReport_);
  for (QPushButton* b : selectors_) setFilled(b, b->objectName() == QStringLiteral("section:") + section_);
  // Plain English, as every text of this screen but its title and refusal.
  const QString fromLabel = QStringLiteral("From "), toLabel = QStringLiteral("To ");
  fromButton_->setText(fromLabel + from_);
  toButton_->setText(toLabel + to_);
  static const QStringList inPlace = {QStringLiteral("Overview"), QStringLiteral("Chart of Accounts"),
                                      QStringLiteral("Journal"), QStringLiteral("Period Lock")};
  // indexOf() gives -1 for a section that is not in the list, and the lower bound of 0 then shows
  // the overview.
  sections_->setCurrentIndex(std::max<qsizetype>(0, inPlace.indexOf(section_)));
  // The sign is turned because income stands on the credit side: a total of -800 shows as 800.
  // With expenses of 300 the profit tile gets 800 - 300 = 500.
  const std::int64_t income = -total(QStringLiteral("Income"), periodBalances_);
  const std::int64_t expenses = total(QStringLiteral("Expense"), periodBalances_);
  const std::int64_t values[] = {income, expenses, income - expenses,
                                 total(QStringLiteral("Asset"), endBalances_)};
  for (int i = 0; i < 4; ++i) tiles_[static_cast<std::size_t>(i)]->setText(FinanceEngine::display(values[i]));
  const QString lockLead = QStringLiteral("Lock all dates through ");
  lockText_->setText(lockLead + to_ + QStringLiteral(". This cannot be undone from the app."));
  // The lists: the chart, and the journal's vouchers of the period.
  std::vector<TwoLineModel::Row> chart;
  chart.reserve(accounts_.size());
  for (const LedgerAccount& a : accounts_) chart.push_back({a.code + QLatin1Char(' ') + a.name, a.kind});
  chartModel_->setRows(std::move(chart));
  std::vector<TwoLineModel::Row> rows;
  // Rebuilt together with the rows below, one entry for one row. If the two got out of step, a
  // click would open another voucher than the one shown.
  journalShown_.clear();
  for (std::size_t i = 0; i < journal_.size(); ++i) {
    const JournalRow& j = journal_[i];
    // The days are compared as text, and both ends belong to the period. From "2031-01-01" to
    // "2031-01-31", a voucher of "2031-01-31" is shown and one of "2031-02-01" is skipped.
    if (j.day < from_ || j.day > to_) continue;
    journalShown_.push_back(i);
    rows.push_back({QStringLiteral("#%1 ").arg(j.id) + j.memo, j.day + QStringLiteral(" \u2022 ") + j.kind});
  }
  journalModel_->setRows(std::move(rows));
}

// A page that is not visible, be it by itself or through a hidden parent, drops the text; it is
// not kept for later.
void OrbayFinancePage::message(const QString& text) {
  if (!isVisible()) return;
  ui::Toast::show(this, text);
}

// Runs in three steps: gather the results in locals, check that this load is still the newest,
// then store them and repaint. The members stay untouched until the check, apart from the loading
// state and the cleared error.
QCoro::Task<> OrbayFinancePage::refresh() {
  if (!allowed_) co_return;
  QPointer<OrbayFinancePage> self(this);
  // Numbers the loads. If load 5 starts while load 4 still waits, loadsStarted_ is 5, load 4 no
  // longer matches and its result is dropped.
  const int mine = ++loadsStarted_;
  loading_ = true;
  error_.reset();
  redraw();
  // Copies for the worker, because the members can change on the UI thread while it reads.
  const QString to = to_, from = from_;
  // Two levels of optional keep two cases apart: the outer one empty means the start day was not
  // read, the inner one empty means it was read and none is set.
  std::optional<std::optional<QString>> start;
  std::optional<QString> report;
  std::optional<LedgerRead> read;
  std::optional<QString> failure;
  try {
    auto starting = FinanceSync::start();
    start = co_await starting;
    auto importing = FinanceSync::sync();
    // The import has to end before the ledger is read, or the vouchers it posts would be missing
    // from the lists and balances of this load.
    report = co_await importing;
    // The lambda captures just the two days by value and returns its result, so the page may be
    // destroyed while the worker runs.
    auto reading = detail::onWorker([to, from] {
      LedgerRead r;
      r.party = FinanceSync::partyBalancesNow();
      r.accounts = FinanceEngine::accountsNow();
      r.journal = FinanceEngine::journalNow();
      r.end = FinanceEngine::balancesNow(to);
      r.period = FinanceEngine::balancesNow(to, from);
      return r;
    });
    read = co_await reading;
  } catch (const std::exception& e) {
    // The text is kept and the method goes on, so what was read before the failure still counts.
    // If the import throws, `start` is filled and gets stored, while `report` and `read` are
    // empty.
    failure = failureText(e);
  }
  // Sits before the check below, so that a load held here is judged by what has happened in the
  // meantime.
  if (g_loadGate) {
    auto gate = g_loadGate(mine);
    co_await gate;
  }
  // Only the load started last shows what it read: an older one that ends
  // later would put back lists from before a change.
  if (!self || mine != loadsStarted_) co_return;
  // Results that are missing leave the former values in place. A dropped load does not get here
  // and so leaves loading_ set; the newest load clears it.
  if (start) startDay_ = *start;
  if (report) report_ = *report;
  if (read) {
    partyReport_ = read->party;
    accounts_ = std::move(read->accounts);
    journal_ = std::move(read->journal);
    endBalances_ = std::move(read->end);
    periodBalances_ = std::move(read->period);
  }
  // Stored without a test: an empty `failure` clears the error and brings the content back, a
  // filled one turns the page to its error view.
  error_ = failure;
  loading_ = false;
  redraw();
}

// A section with a screen of its own leaves section_ as it was, so the page still shows its former
// section when the user comes back.
void OrbayFinancePage::showSection(const QString& label) {
  if (routeOfSelector(label)) {
    openScreen(label);
    return;
  }
  section_ = label;
  redraw();
}

// The label must have an entry in the route table, which showSection() has tested before it calls
// this. The push is not waited for, so coming back from one of these screens does not reload the
// page.
void OrbayFinancePage::openScreen(const QString& label) {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) return;
  QWidget* page = ui::makeRouteOrPlaceholder(QString::fromLatin1(routeOfSelector(label)), label);
  (void)nav->push(page);
}

// For screens that may change the ledger. The arguments are taken by value, so they live in the
// coroutine's frame for as long as the pushed screen is waited for.
QCoro::Task<> OrbayFinancePage::openAndReload(QString route, QString title) {
  QPointer<OrbayFinancePage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  // Hands the user and the permission on to the opened screen.
  store::Record argument{{"userId", actor_.toStdString()}, {"allowed", allowed_}};
  auto pushed = nav->push(ui::makeRouteOrPlaceholder(route, title, argument));
  co_await pushed;
  // The page may have been destroyed while the other screen was open, hence the test before the
  // reload.
  if (self) co_await self->refresh();
}

QCoro::Task<> OrbayFinancePage::pickDate(bool start) {
  QPointer<OrbayFinancePage> self(this);
  // The picker opens on the day now in use. The format has to be the one in which from_ and to_
  // are kept.
  const QDate initial = QDate::fromString(start ? from_ : to_, QStringLiteral("yyyy-MM-dd"));
  auto picking = ui::pickDay(this, start ? QStringLiteral("From") : QStringLiteral("To"), initial,
                             {QDate(2000, 1, 1), QDate::currentDate()});
  const std::optional<QDate> date = co_await picking;
  // No date means the picker ended without a choice, and the period stays as it is.
  if (!self || !date) co_return;
  co_await self->chooseDay(start, *date);
}

QCoro::Task<> OrbayFinancePage::chooseDay(bool start, QDate date) {
  const QString day = FinanceEngine::day(date);
  // Keeps from_ <= to_. With a start of "2031-03-10", the end "2031-03-09" is refused and
  // "2031-03-10" is taken, so a period of one day is possible.
  if ((start && day > to_) || (!start && day < from_)) {
    message(QStringLiteral("Start must precede end."));
    co_return;
  }
  (start ? from_ : to_) = day;
  redraw();
  co_await refresh();
}

// Opens the dialog with two lines to start with and stays suspended until it ends. The posting
// itself runs in the Post button's handler, which closes the dialog just when the engine has
// accepted the voucher.
QCoro::Task<> OrbayFinancePage::voucher(QString kind) {
  QPointer<OrbayFinancePage> self(this);
  // Shared by this frame, the Post handler and the posting coroutine, since the last of these can
  // still be waiting when the dialog is gone.
  auto form = std::make_shared<VoucherForm>();
  form->kind = kind;
  form->today = FinanceEngine::today();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(fieldLabel(QStringLiteral("Date (YYYY-MM-DD)")));
  form->day = lineField("voucherDay");
  form->day->setPlaceholderText(form->today);
  column->addWidget(form->day);
  column->addWidget(fieldLabel(QStringLiteral("Description / reference")));
  form->memo = lineField("voucherMemo");
  column->addWidget(form->memo);
  form->linesColumn = new QVBoxLayout;
  column->addLayout(form->linesColumn);
  // A copy, so that a reload of the page does not change the choices offered while the dialog is
  // open.
  const std::vector<LedgerAccount> accounts = accounts_;
  // The lambdas that add lines and note typing use the plain pointer; this frame and the Post
  // handler hold the shared one that keeps the form alive while the dialog shows.
  VoucherForm* f = form.get();
  auto addLine = [f, accounts](const QString& code) {
    auto* card = new QFrame;
    ui::setVariant(card, "card");
    auto* c = new QGridLayout(card);
    auto* account = new QComboBox;
    account->setObjectName(QStringLiteral("lineAccount"));
    ui::setVariant(account, "formDropDown");
    // The item shows code and name but carries the bare code as its data, which is what Post sends
    // to the engine.
    for (const LedgerAccount& a : accounts) account->addItem(a.code + QLatin1Char(' ') + a.name, a.code);
    // findData() gives -1 for an unknown code, and the lower bound of 0 then selects the first
    // account.
    account->setCurrentIndex(std::max(0, account->findData(code)));
    account->setEnabled(!f->busy);
    c->addWidget(account, 0, 0, 1, 2);
    auto* debit = lineField("lineDebit");
    debit->setPlaceholderText(QStringLiteral("Debit"));
    debit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* credit = lineField("lineCredit");
    credit->setPlaceholderText(QStringLiteral("Credit"));
    credit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    c->addWidget(debit, 1, 0);
    c->addWidget(credit, 1, 1);
    f->lines.push_back({account, debit, credit});
    f->linesColumn->addWidget(card);
  };
  addLine(accounts.size() > 0 ? accounts[0].code : QString());
  // With a single account loaded this passes an empty code, so the second line falls back to that
  // account as well.
  addLine(accounts.size() > 1 ? accounts[1].code : QString());
  form->addLine = outlinedButton(QStringLiteral("+ Add line"));
  form->addLine->setObjectName(QStringLiteral("addLine"));
  connect(form->addLine, &QPushButton::clicked, body,
          [addLine, accounts] { addLine(accounts.empty() ? QString() : accounts.front().code); });
  column->addWidget(form->addLine, 0, Qt::AlignLeft);
  // textEdited is sent for typing and not for setText(), so a text set by code does not count as
  // an edit.
  connect(form->day, &QLineEdit::textEdited, body, [f] { f->dayEdited = true; });

  form->cancel = dialogButton(QStringLiteral("Cancel"), 0);
  form->cancel->setObjectName(QStringLiteral("cancel"));
  // Made without a result number, unlike Cancel, because the dialog must stay open until the
  // posting has succeeded.
  form->post = dialogButton(QStringLiteral("Post"));
  form->post->setObjectName(QStringLiteral("post"));
  auto* dialog =
      new ui::DialogBox(kind + QStringLiteral(" voucher"), QString(), {form->cancel, form->post}, this);
  dialog->setObjectName(QStringLiteral("voucherDialog"));
  dialog->setCardWidth(540);
  dialog->addBody(body);
  form->dialog = dialog;
  connect(form->post, &QPushButton::clicked, dialog, [this, form] {
    if (form->busy) return;
    form->setBusy(true);
    // The lines as typed: an empty side is zero, anything else must read
    // as an amount.
    std::vector<VoucherLine> lines;
    // The amounts of the whole voucher are read before anything is sent. One bad amount shows its
    // message, enables the buttons again and posts nothing.
    try {
      for (const VoucherForm::Line& l : form->lines) {
        const QString d = l.debit->text(), c = l.credit->text();
        lines.push_back({l.account->currentData().toString(),
                         FinanceEngine::money(d.isEmpty() ? QStringLiteral("0") : d),
                         FinanceEngine::money(c.isEmpty() ? QStringLiteral("0") : c)});
      }
    } catch (const std::exception& e) {
      message(failureText(e));
      form->setBusy(false);
      return;
    }
    // The day was taken when the dialog opened, so a voucher left open past midnight still gets
    // the day shown in the placeholder.
    const QString day = form->dayEdited ? form->day->text() : form->today;
    (void)[](QPointer<OrbayFinancePage> page, std::shared_ptr<VoucherForm> v, QString actor, QString dayText,
             std::vector<VoucherLine> voucherLines)
        ->QCoro::Task<> {
      // The lambda takes what it needs as parameters, which are copied into the coroutine's frame.
      // Captures would be lost with the temporary lambda once it is suspended.
      std::optional<QString> failure;
      try {
        auto posting = FinanceEngine::post(actor, dayText, v->kind, voucherLines, v->memo->text());
        co_await posting;
      } catch (const std::exception& e) {
        failure = failureText(e);
      }
      if (!page) co_return;
      if (failure) {
        page->message(*failure);
        // After a failure the buttons are enabled again with the typed lines still there, so the
        // user can correct them and post once more.
        if (v->dialog) v->setBusy(false);
        co_return;
      }
      // Closed before the reload, so the user does not look at a finished voucher during the
      // import.
      if (v->dialog) v->dialog->done(1);
      co_await page->refresh();
    }
    (QPointer<OrbayFinancePage>(this), form, actor_, day, std::move(lines));
  });
  auto showing = ui::Navigator::showDialog(dialog, this);
  co_await showing;
  (void)self;
}

// Takes the row by value because it is used after waits, when a reload may have replaced the
// journal it came from. The lines are loaded first, so a failure shows a message and no dialog.
QCoro::Task<> OrbayFinancePage::details(JournalRow row) {
  QPointer<OrbayFinancePage> self(this);
  std::vector<LineRow> lines;
  try {
    auto loading = FinanceEngine::lines(row.id);
    lines = co_await loading;
  } catch (const std::exception& e) {
    if (self) self->message(failureText(e));
    co_return;
  }
  if (!self) co_return;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(plainText(QStringLiteral("Posted by ") + row.actor, ui::type::caption));
  for (const LineRow& l : lines) {
    column->addWidget(plainText(l.code + QLatin1Char(' ') + l.name, ui::type::bodyStrong));
    column->addWidget(plainText(QStringLiteral("Dr ") + FinanceEngine::display(l.debit) +
                                    QStringLiteral(" / Cr ") + FinanceEngine::display(l.credit),
                                ui::type::caption));
  }
  QList<QWidget*> actions;
  auto* close = dialogButton(QStringLiteral("Close"), 0);
  close->setObjectName(QStringLiteral("close"));
  actions << close;
  // Two sorts of voucher get no Reverse button: one that itself reverses another, and one whose
  // kind starts with "Auto " including the space. A "Journal" voucher without reversalOf gets it.
  const bool reversible = !row.reversalOf && !row.kind.startsWith(QLatin1String("Auto "));
  QPushButton* reverse = nullptr;
  if (reversible) {
    reverse = dialogButton(QStringLiteral("Reverse"));
    reverse->setObjectName(QStringLiteral("reverse"));
    actions << reverse;
  }
  auto* dialog = new ui::DialogBox(
      QStringLiteral("Voucher %1").arg(row.id),
      row.day + QStringLiteral(" \u2022 ") + row.kind + QStringLiteral(" \u2022 ") + row.memo, actions, this);
  dialog->setObjectName(QStringLiteral("voucherDetails"));
  dialog->setCardWidth(420);
  dialog->setDismissible(true);
  dialog->addBody(body);
  if (reverse) {
    // The details box can be closed while the question or the engine is waited for, so the handler
    // holds it by a pointer that turns null.
    QPointer<ui::DialogBox> box(dialog);
    connect(reverse, &QPushButton::clicked, dialog, [this, box, id = row.id] {
      (void)[](QPointer<OrbayFinancePage> page, QPointer<ui::DialogBox> details, std::int64_t voucherId,
               QString actor)
          ->QCoro::Task<> {
        auto asking = askFinance(details, QStringLiteral("Post reversing voucher?"), QString(),
                                 QStringLiteral("No"), QStringLiteral("Reverse"));
        const bool yes = co_await asking;
        // The page is tested together with the answer, since the question may have stayed open for
        // long.
        if (!yes || !page) co_return;
        std::optional<QString> failure;
        try {
          auto reversing = FinanceEngine::reverse(voucherId, actor);
          co_await reversing;
        } catch (const std::exception& e) {
          failure = failureText(e);
        }
        if (!page) co_return;
        if (failure) {
          // The details stay open after a failure, so the user still sees which voucher it
          // concerns.
          page->message(*failure);
          co_return;
        }
        // The box is closed first; the reload then brings the reversing voucher into the journal
        // and the balances.
        if (details) details->done(0);
        co_await page->refresh();
      }
      (QPointer<OrbayFinancePage>(this), box, id, actor_);
    });
  }
  auto showing = ui::Navigator::showDialog(dialog, this);
  co_await showing;
}

QCoro::Task<> OrbayFinancePage::addAccount() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(fieldLabel(QStringLiteral("Account code")));
  auto* code = lineField("accountCode");
  column->addWidget(code);
  column->addWidget(fieldLabel(QStringLiteral("Name")));
  auto* name = lineField("accountName");
  column->addWidget(name);
  auto* kind = new QComboBox;
  kind->setObjectName(QStringLiteral("accountKind"));
  ui::setVariant(kind, "formDropDown");
  // total() compares kinds by these very texts: "Asset", "Income" and "Expense" feed the tiles.
  // Changing one here would leave new accounts of that kind out of the sums.
  kind->addItems({QStringLiteral("Asset"), QStringLiteral("Liability"), QStringLiteral("Equity"),
                  QStringLiteral("Income"), QStringLiteral("Expense")});
  column->addWidget(kind);
  // Has no result number, so a click does not close the dialog by itself. It closes after the
  // engine has taken the account, and a refused one leaves the typed fields for another try.
  auto* save = dialogButton(QStringLiteral("Save"));
  save->setObjectName(QStringLiteral("save"));
  const QString title = QStringLiteral("New account");
  auto* dialog = new ui::DialogBox(title, QString(), {dialogButton(QStringLiteral("Cancel"), 0), save}, this);
  dialog->setObjectName(QStringLiteral("accountDialog"));
  dialog->setCardWidth(420);
  dialog->setDismissible(true);
  dialog->addBody(body);
  QPointer<ui::DialogBox> box(dialog);
  // The three texts are read at the click and passed as copies, so the coroutine does not need the
  // fields after its wait.
  connect(save, &QPushButton::clicked, dialog, [this, box, code, name, kind] {
    (void)[](QPointer<OrbayFinancePage> page, QPointer<ui::DialogBox> d, QString c, QString n, QString k)
        ->QCoro::Task<> {
      std::optional<QString> failure;
      try {
        auto adding = FinanceEngine::addAccount(c, n, k);
        co_await adding;
      } catch (const std::exception& e) {
        failure = failureText(e);
      }
      if (!page) co_return;
      if (failure) {
        page->message(*failure);
        co_return;
      }
      if (d) d->done(1);
      co_await page->refresh();
    }
    (QPointer<OrbayFinancePage>(this), box, code->text(), name->text(), kind->currentText());
  });
  auto showing = ui::Navigator::showDialog(dialog, this);
  co_await showing;
}

QCoro::Task<> OrbayFinancePage::lockPeriod() {
  QPointer<OrbayFinancePage> self(this);
  // Copied before the question, so the day that gets locked is the one the user confirmed, even if
  // to_ changes in between.
  const QString through = to_;
  auto asking = askFinance(this, QStringLiteral("Permanently lock through ") + through + QLatin1Char('?'),
                           QString(), QStringLiteral("Cancel"), QStringLiteral("Lock"));
  const bool yes = co_await asking;
  // Nothing has been locked up to this point, so a no or a destroyed page ends here without a
  // trace.
  if (!yes || !self) co_return;
  try {
    auto locking = FinanceEngine::lock(through);
    co_await locking;
  } catch (const std::exception& e) {
    if (self) self->message(failureText(e));
    co_return;
  }
  if (self) self->message(QStringLiteral("Period locked."));
}

QCoro::Task<> OrbayFinancePage::enableSync() {
  QPointer<OrbayFinancePage> self(this);
  // Offers days from 2000 up to today, so posting cannot be set from here to start in the future.
  auto picking = ui::pickDay(this, QStringLiteral("Enable automatic POS posting"), QDate::currentDate(),
                             {QDate(2000, 1, 1), QDate::currentDate()});
  const std::optional<QDate> date = co_await picking;
  if (!self || !date) co_return;
  co_await self->enableFrom(*date);
}

// Asks for a confirmation before the start day is stored, as the question tells the user that this
// screen cannot change it later.
QCoro::Task<> OrbayFinancePage::enableFrom(QDate date) {
  QPointer<OrbayFinancePage> self(this);
  const QString day = FinanceEngine::day(date);
  auto asking =
      askFinance(this, QStringLiteral("Enable POS posting from ") + day + QLatin1Char('?'),
                 QStringLiteral("Confirm that these transactions have not already been entered manually or "
                                "included in opening balances. The start date cannot be changed from this "
                                "screen."),
                 QStringLiteral("Cancel"), QStringLiteral("Enable"));
  const bool yes = co_await asking;
  if (!yes || !self) co_return;
  try {
    auto enabling = FinanceSync::enable(day);
    co_await enabling;
  } catch (const std::exception& e) {
    if (self) self->message(failureText(e));
    co_return;
  }
  // The reload reads the new start day, which hides the enable button, and runs the import. After
  // a failure it is skipped and the page stays as it was.
  if (self) co_await self->refresh();
}

// Copies the texts from the members and not from the labels, so it does not depend on what is
// painted. The two reports are joined by a line break, the posting report first.
void OrbayFinancePage::copyReview() {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(report_ + QLatin1Char('\n') + partyReport_);
  message(QStringLiteral("Review report copied"));
}

}  // namespace finance
