/*
 * Shows one financial statement on a page with period buttons, a table and totals, and sends it to
 * print, to a shared PDF or to a shared CSV. A user action changes the period, the account code or
 * the busy flag, and redraw() then derives the widgets from those members, so state goes first and
 * redraw() follows. load() asks FinanceReports for a statement, keeps it in statement_ and points
 * the table model at its rows. exportAs() works from a copy of that same statement. The six
 * classes at the end differ only in the title and legacy builder they hand to the shared page.
 */
#include <app/finance_pages/finance_report_page.h>

#include <app/finance/on_worker.h>
#include <app/finance_pages/finance_widgets.h>
#include <app/i18n/app_locale.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/ui/date_pickers.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/toast.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace finance {

// The statement's cells, drawn as they scroll into view.
class StatementModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // The titles and the rows are treated differently: titles are copied, rows are borrowed by
  // address. The statement passed in must therefore outlive its use here, which is why the page
  // passes its own statement_ member and not a local. The language flag must match the language of
  // the column titles, because amount columns are found by comparing translated titles.
  void setStatement(const Statement& s, bool arabic) {
    beginResetModel();
    columns_ = s.columns;
    rows_ = &s.rows;
    amounts_.clear();
    for (const char* amount : {"Debit", "Credit", "Amount", "Balance"})
      amounts_ << FinanceReports::tr(QLatin1String(amount), arabic);
    endResetModel();
  }
  // An out-of-range column counts as text, not as an amount. With the titles Account, Debit and
  // Credit in English, columns 1 and 2 are amounts and column 0 is not.
  bool isAmount(int column) const {
    return column >= 0 && column < columns_.size() && amounts_.contains(columns_[column]);
  }
  // The table is flat, so a valid parent has no children. Before the first setStatement() there
  // are no rows to point at and the count is 0.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
  }
  // Alignment depends on the column title alone and is answered before the rows are looked at. A
  // row with fewer cells than there are titles gives an empty string for the rest, so short rows
  // need no padding.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::TextAlignmentRole && index.column() < columns_.size())
      return amounts_.contains(columns_[index.column()]) ? int(Qt::AlignTrailing | Qt::AlignVCenter)
                                                         : int(Qt::AlignLeading | Qt::AlignVCenter);
    if (role != Qt::DisplayRole || !rows_ || index.row() >= rowCount()) return {};
    const QStringList& row = (*rows_)[static_cast<std::size_t>(index.row())];
    return index.column() < row.size() ? FinanceReports::isolatedCell(row[index.column()]) : QString();
  }
  // Titles exist for the horizontal header only; the page hides the vertical one.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= columns_.size()) return {};
    return columns_[section];
  }

 private:
  QStringList columns_;
  QStringList amounts_;  // the titles of the amount columns
  // Null until the first statement arrives. Afterwards it points into the page's statement_, so a
  // change to that member must be followed by setStatement() before control returns to the event
  // loop, or the view keeps stale counts.
  const std::vector<QStringList>* rows_ = nullptr;
};

// title_ stays in its untranslated form and doubles as the key of the report: it goes into the
// load request, decides whether the report is cumulative and switches on the account chooser.
// Translation happens only where the title is shown, so a translated title passed in here would
// break those lookups.
FinanceReportPage::FinanceReportPage(QString title, LegacyBuilder legacyBuilder, QWidget* parent)
    : PageScaffold(QString(), parent), title_(std::move(title)), legacyBuilder_(std::move(legacyBuilder)) {
  setObjectName(QStringLiteral("FinanceReportPage"));
  // The period starts on 1 January of the current year, so a page opened during 2025 begins with
  // 2025-01-01. The day is text in year-month-day order, the form that pick() parses and
  // chooseDay() compares.
  from_ = QString::number(QDate::currentDate().year()) + QStringLiteral("-01-01");
  to_ = FinanceEngine::today();
  setTitle(tr(title_));
  addBackButton();
  refresh_ = barAction(QStringLiteral("\u21BB"), tr(QStringLiteral("Refresh")));
  refresh_->setObjectName(QStringLiteral("refresh"));
  connect(refresh_, &QToolButton::clicked, this, [this] { (void)load(); });
  addTrailing(refresh_);
  auto* legacy = barAction(QStringLiteral("\u231B"), tr(QStringLiteral("Legacy report")));
  legacy->setObjectName(QStringLiteral("legacy"));
  // Without a navigator above the page or without a builder the press does nothing. The legacy
  // page is built at the press, not when this page opens.
  connect(legacy, &QToolButton::clicked, this, [this] {
    if (ui::Navigator* nav = ui::Navigator::of(this); nav && legacyBuilder_)
      (void)nav->push(legacyBuilder_());
  });
  addTrailing(legacy);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);
  auto* buttonsBox = new QWidget;
  auto* buttons = new WrapRow(buttonsBox);
  fromButton_ = outlinedButton(QString());
  fromButton_->setObjectName(QStringLiteral("fromDay"));
  connect(fromButton_, &QPushButton::clicked, this, [this] { (void)pick(true); });
  toButton_ = outlinedButton(QString());
  toButton_->setObjectName(QStringLiteral("toDay"));
  connect(toButton_, &QPushButton::clicked, this, [this] { (void)pick(false); });
  print_ = outlinedButton(QStringLiteral("\u2399 ") + tr(QStringLiteral("Print")));
  print_->setObjectName(QStringLiteral("print"));
  connect(print_, &QPushButton::clicked, this, [this] { (void)exportAs(QStringLiteral("print")); });
  pdf_ = outlinedButton(QStringLiteral("\u25A4 ") + tr(QStringLiteral("PDF")));
  pdf_->setObjectName(QStringLiteral("pdf"));
  connect(pdf_, &QPushButton::clicked, this, [this] { (void)exportAs(QStringLiteral("pdf")); });
  csv_ = outlinedButton(QStringLiteral("\u25A6 ") + tr(QStringLiteral("Export CSV")));
  csv_->setObjectName(QStringLiteral("csv"));
  connect(csv_, &QPushButton::clicked, this, [this] { (void)exportAs(QStringLiteral("csv")); });
  // A cumulative report has no start day to choose, so its From button is kept out of the row.
  // redraw() still sets its text and enabled state, so the button must exist either way.
  if (!FinanceReports::cumulative(title_))
    buttons->addWidget(fromButton_);
  else
    fromButton_->hide();
  for (QWidget* w : {static_cast<QWidget*>(toButton_), static_cast<QWidget*>(print_),
                     static_cast<QWidget*>(pdf_), static_cast<QWidget*>(csv_)})
    buttons->addWidget(w);
  column->addWidget(buttonsBox);
  account_ = new QComboBox;
  account_->setObjectName(QStringLiteral("account"));
  ui::setVariant(account_, "formDropDown");
  account_->setVisible(false);
  // The activated signal comes from a user's choice, not from code. redraw() can therefore refill
  // the list and set the current entry without starting another load.
  connect(account_, &QComboBox::activated, this,
          [this](int index) { (void)chooseAccount(account_->itemData(index).toString()); });
  column->addWidget(account_);
  note_ = plainText(QString(), ui::type::caption);
  note_->setObjectName(QStringLiteral("note"));
  QPalette warn = note_->palette();
  warn.setColor(QPalette::WindowText, ui::Palette::checkoutNoticeText);
  note_->setPalette(warn);
  column->addWidget(note_);
  accountLine_ = plainText(QString(), ui::type::bodyStrong);
  accountLine_->setObjectName(QStringLiteral("accountLine"));
  column->addWidget(accountLine_);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  // An equal minimum and maximum make Qt show a moving bar with no percentage, as the length of a
  // load is not known.
  progress_->setRange(0, 0);
  progress_->setMaximumHeight(6);
  progress_->setTextVisible(false);
  column->addWidget(progress_);
  errorText_ = plainText(QString(), ui::type::body);
  errorText_->setObjectName(QStringLiteral("loadError"));
  errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(errorText_);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("statement"));
  model_ = new StatementModel(table_);
  table_->setModel(model_);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(30);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setFont(ui::type::bodyStrong.font());
  table_->setFont(ui::type::body.font());
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setWordWrap(false);
  column->addWidget(table_, 1);
  summaryBox_ = new QWidget;
  auto* summaryColumn = new QVBoxLayout(summaryBox_);
  summaryColumn->setContentsMargins(0, 0, 0, 0);
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  ui::setVariant(rule, "divider");
  summaryColumn->addWidget(rule);
  summary_ = plainText(QString(), ui::type::bodyStrong);
  summary_->setObjectName(QStringLiteral("summary"));
  summaryColumn->addWidget(summary_);
  column->addWidget(summaryBox_);
  setBody(content);
  setBodyFillsPage(true);
  redraw();
  // The first load after the first frame: the screen shows its progress bar
  // first.
  QPointer<FinanceReportPage> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) (void)self->load();
      },
      Qt::QueuedConnection);
}

bool FinanceReportPage::arabic() const { return i18n::AppLocale::languageCode() == QLatin1String("ar"); }

QString FinanceReportPage::tr(const QString& text) const { return FinanceReports::tr(text, arabic()); }

// A message for a page that is not visible is dropped, not kept for later.
void FinanceReportPage::message(const QString& text) {
  if (isVisible()) ui::Toast::show(this, text);
}

// Two levels of blocking apply. While a load or an export runs, refresh and the period buttons are
// off; after a failed load they come back, so the user can retry or change the period, but the
// exports and the account chooser stay off until a load succeeds.
void FinanceReportPage::redraw() {
  const bool blocked = loading_ || busy_;
  const bool halted = blocked || error_;
  refresh_->setEnabled(!blocked);
  fromButton_->setText(tr(QStringLiteral("From")) + QLatin1Char(' ') + FinanceReports::isolatedCell(from_));
  toButton_->setText(tr(QStringLiteral("To")) + QLatin1Char(' ') + FinanceReports::isolatedCell(to_));
  fromButton_->setEnabled(!blocked);
  toButton_->setEnabled(!blocked);
  for (QPushButton* b : {print_, pdf_, csv_}) b->setEnabled(!halted);
  // The chooser needs both the ledger's title and at least one account in the loaded statement, so
  // it stays hidden until the first ledger statement is in.
  const bool chooser = title_ == QLatin1String("General Ledger") && !statement_.accounts.empty();
  account_->setVisible(chooser);
  account_->setEnabled(!halted);
  if (chooser && account_->count() != static_cast<int>(statement_.accounts.size())) {
    account_->clear();
    for (const LedgerAccount& a : statement_.accounts)
      account_->addItem(a.code + QLatin1Char(' ') + a.name, a.code);
  }
  // findData() gives -1 for a code that is not in the list, and the maximum turns that into 0, the
  // first account.
  if (chooser) account_->setCurrentIndex(std::max(0, account_->findData(code_)));
  note_->setText(statement_.note);
  accountLine_->setText(statement_.accountText);
  accountLine_->setVisible(!statement_.accountText.isEmpty());
  progress_->setVisible(blocked);
  errorText_->setText(error_.value_or(QString()));
  errorText_->setVisible(error_.has_value());
  // An export leaves the table on view under the progress bar; a load or an error hides it.
  const bool showTable = !loading_ && !error_;
  table_->setVisible(showTable);
  summaryBox_->setVisible(showTable);
  summary_->setText(FinanceReports::isolatedDays(statement_.totals) + QLatin1Char(' ') +
                    statement_.currencySymbol);
}

// Reads the statement for the current period and account. The request takes its values before the
// wait. On failure the previous statement_ and code_ stay as they were, with the table hidden
// behind the error text.
QCoro::Task<> FinanceReportPage::load() {
  QPointer<FinanceReportPage> self(this);
  loading_ = true;
  error_.reset();
  redraw();
  ReportRequest request{title_, from_, to_, code_, arabic()};
  std::optional<Statement> got;
  std::optional<QString> failure;
  try {
    auto loading = FinanceReports::load(request);
    got = co_await loading;
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  // The page may have been closed during the wait, so no member may be touched before this check.
  if (!self) co_return;
  if (got) {
    statement_ = std::move(*got);
    // The statement has the last word on the account: its code replaces the requested one, and
    // redraw() selects that entry in the chooser.
    code_ = statement_.code;
    model_->setStatement(statement_, arabic());
    table_->resizeColumnsToContents();
    // The amounts keep the width of their figures; the names and the
    // particulars share what is left, whichever column comes last.
    QHeaderView* header = table_->horizontalHeader();
    header->setStretchLastSection(false);
    bool anyText = false;
    // Stretching needs at least one text column. If all columns are amounts, none stretches and
    // they keep the widths measured just above, which the user can still drag.
    for (int c = 0; c < model_->columnCount(); ++c) anyText = anyText || !model_->isAmount(c);
    for (int c = 0; c < model_->columnCount(); ++c)
      header->setSectionResizeMode(
          c, model_->isAmount(c) || !anyText ? QHeaderView::Interactive : QHeaderView::Stretch);
  }
  error_ = failure;
  loading_ = false;
  redraw();
}

// The picker opens on the day now set and offers 1 January 2000 up to today. Closing it without a
// choice gives no date and leaves the period alone.
QCoro::Task<> FinanceReportPage::pick(bool first) {
  QPointer<FinanceReportPage> self(this);
  const QDate initial = QDate::fromString(first ? from_ : to_, QStringLiteral("yyyy-MM-dd"));
  auto picking = ui::pickDay(this, tr(first ? QStringLiteral("From") : QStringLiteral("To")), initial,
                             {QDate(2000, 1, 1), QDate::currentDate()});
  const std::optional<QDate> date = co_await picking;
  if (!self || !date) co_return;
  co_await self->chooseDay(first, *date);
}

// Sets one end of the period and reloads. A day that would put the start after the end is refused
// silently, without a reload; equal days are accepted. Text comparison works because
// year-month-day strings sort like dates: with an end of 2024-02-28, a start of 2024-03-10
// compares greater and is refused. A cumulative report skips the check against the start, which
// its user cannot see or change.
QCoro::Task<> FinanceReportPage::chooseDay(bool first, QDate date) {
  const QString day = FinanceEngine::day(date);
  if (first && day > to_) co_return;
  if (!first && day < from_ && !FinanceReports::cumulative(title_)) co_return;
  (first ? from_ : to_) = day;
  redraw();
  co_await load();
}

QCoro::Task<> FinanceReportPage::chooseAccount(QString code) {
  code_ = code;
  redraw();
  co_await load();
}

// Runs one export of the kind print or pdf; any other kind is written as CSV. Thrown errors and
// errors reported by a plugin both end up in failure, so one place at the end shows the message
// and lifts the busy state.
QCoro::Task<> FinanceReportPage::exportAs(QString kind) {
  QPointer<FinanceReportPage> self(this);
  busy_ = true;
  redraw();
  // The copy keeps the export on one statement across the waits, and the worker lambdas take their
  // own copies, so they do not reach into the page from another thread.
  const Statement s = statement_;
  const bool inArabic = arabic();
  const QString base = FinanceReports::baseName(s.title, s.to);
  QString failure;
  try {
    if (kind == QLatin1String("print") || kind == QLatin1String("pdf")) {
      auto building = detail::onWorker([s, inArabic] { return FinanceReports::pdf(s, inArabic); });
      const QByteArray pdf = co_await building;
      // Printing hands the page itself to the plugin, so the page must still exist here. The
      // sharing steps use only locals and can finish after the page is gone, which is why they
      // wait until the end for their check.
      if (!self) co_return;
      if (kind == QLatin1String("print")) {
        auto* printing = engine::plugins().get<engine::PrintingPlugin>("printing");
        if (!printing) throw std::runtime_error("printing is not available on this computer");
        auto printingJob = platform::awaitCallback<engine::PrintingPlugin::Outcome>(
            [printing, pdf, base, this](auto done) { printing->printPdf(pdf, base, this, std::move(done)); });
        const engine::PrintingPlugin::Outcome outcome = co_await printingJob;
        failure = outcome.error;
      } else {
        auto writing = detail::onWorker([pdf, base] {
          const QString path =
              platform::privateTempFolder() + QLatin1Char('/') + base + QStringLiteral(".pdf");
          QSaveFile file(path);
          // The order matters: QSaveFile writes to a temporary file and puts it under the final
          // name at commit(). A failed open or a short write stops the chain before that, so no
          // partial PDF appears under that name.
          if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
          return path;
        });
        const QString path = co_await writing;
        const platform::WorkFile workFile(path);  // shared or not
        auto* share = engine::plugins().get<engine::SharePlugin>("share");
        if (!share) throw std::runtime_error("sharing is not available on this computer");
        auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
            [share, path, title = s.shownTitle](auto done) {
              share->shareFile(path, title, std::move(done));
            });
        const engine::SharePlugin::Outcome outcome = co_await sharing;
        failure = outcome.error;
      }
    } else {
      auto writing =
          detail::onWorker([s] { return FinanceReports::writeCsv(s, platform::privateTempFolder()); });
      const QString path = co_await writing;
      const platform::WorkFile workFile(path);  // shared or not
      auto* share = engine::plugins().get<engine::SharePlugin>("share");
      if (!share) throw std::runtime_error("sharing is not available on this computer");
      auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
          [share, path, title = s.shownTitle](auto done) { share->shareFile(path, title, std::move(done)); });
      const engine::SharePlugin::Outcome outcome = co_await sharing;
      failure = outcome.error;
    }
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  // An empty failure means success and shows nothing. The busy flag has to be cleared before
  // redraw(), or the buttons would stay disabled.
  if (!self) co_return;
  if (!failure.isEmpty()) message(failure);
  busy_ = false;
  redraw();
}

// ---------------------------------------------------------------- entry screens

namespace {
// The lambda keeps the bare pointers, not copies of the text, so both arguments must live as long
// as the program, as string literals do.
FinanceReportPage::LegacyBuilder legacyBook(const char* route, const char* title) {
  return [route, title] { return ui::makeRouteOrPlaceholder(QLatin1String(route), QLatin1String(title)); };
}
}  // namespace

TrialBalancePage::TrialBalancePage()
    : FinanceReportPage(QStringLiteral("Trial Balance"),
                        legacyBook(ui::routes::kLegacyTrialBalance, "Trial Balance")) {}
ProfitAndLossPage::ProfitAndLossPage()
    : FinanceReportPage(QStringLiteral("Profit & Loss"),
                        legacyBook(ui::routes::kLegacyProfitAndLoss, "Profit & Loss")) {}
BalanceSheetPage::BalanceSheetPage()
    : FinanceReportPage(QStringLiteral("Balance Sheet"),
                        legacyBook(ui::routes::kLegacyBalanceSheet, "Balance Sheet")) {}
// This title must match the text redraw() compares with, letter for letter, or the account chooser
// would not appear.
GeneralLedgerPage::GeneralLedgerPage()
    : FinanceReportPage(QStringLiteral("General Ledger"),
                        legacyBook(ui::routes::kLegacyGeneralLedger, "General Ledger")) {}
DayBookPage::DayBookPage()
    : FinanceReportPage(QStringLiteral("Day Book"), legacyBook(ui::routes::kLegacyDayBook, "Day Book")) {}
CashBookPage::CashBookPage()
    : FinanceReportPage(QStringLiteral("Cash Book"), legacyBook(ui::routes::kLegacyCashBook, "Cash Book")) {}

}  // namespace finance
