/*
 * Builds accounting reports from the posted journal and exports them as PDF or CSV. A
 * ReportRequest goes through load, which runs loadNow on a worker; loadNow reads the chart of
 * accounts and the vouchers inside one savepoint, picks a builder by title and fills a Statement
 * with finished text cells. The exporters work from that Statement and run no queries of their
 * own, so they show the figures that were loaded. Amounts stay integers until
 * FinanceEngine::display formats them, and balances are debit minus credit, with the sign turned
 * for credit-side sections.
 */
#include <app/finance/finance_reports.h>

#include <app/finance/finance_sync.h>
#include <app/finance/on_worker.h>
#include <app/i18n/screen_texts.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/record.h>
#include <app/ui_base/theme.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextOption>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace finance {

namespace {

// The titles double as keys: loadNow compares the request's title with them to choose a builder,
// so a request must carry the English title even for an Arabic report. Only shownTitle is
// translated.
const QString kTrialBalance = QStringLiteral("Trial Balance");
const QString kProfitAndLoss = QStringLiteral("Profit & Loss");
const QString kBalanceSheet = QStringLiteral("Balance Sheet");
const QString kDayBook = QStringLiteral("Day Book");
const QString kGeneralLedger = QStringLiteral("General Ledger");
const QString kCashBook = QStringLiteral("Cash Book");

QString reportColumnText(const SQLite::Column& c) { return QString::fromStdString(c.getString()); }

// Per account, in code order: the account and its two sums.
struct Tally {
  LedgerAccount account;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  // Positive for a debit balance, negative for a credit one: debit 200 and credit 500 give -300.
  std::int64_t net() const { return debit - credit; }
};

// The sums of the vouchers dated up to `to`; with `from`, only those from
// `from` on and without the year-end closing vouchers.
std::vector<Tally> tallyOf(SQLite::Database& db, const std::vector<LedgerAccount>& chart, const QString& to,
                           const std::optional<QString>& from) {
  std::map<QString, std::pair<std::int64_t, std::int64_t>> sums;
  // Days are compared as text, which follows date order for the yyyy-MM-dd form. With ?2 NULL the
  // second condition holds for every voucher, closing ones included. With a start day the closing
  // vouchers drop out, because they would empty the income and expense accounts of the very period
  // being reported.
  store::CachedStatement q(
      db,
      "SELECT l.code, SUM(l.debit), SUM(l.credit) FROM op_fin_journal j "
      "JOIN op_fin_lines l ON l.journal_id = j.id "
      "WHERE j.day <= ?1 AND (?2 IS NULL OR (j.day >= ?2 AND j.kind <> 'Auto fiscal close')) "
      "GROUP BY l.code");
  q->bind(1, to.toStdString());
  // The one-argument bind sets NULL, which is what switches the lower limit off in the query.
  if (from)
    q->bind(2, from->toStdString());
  else
    q->bind(2);
  while (q->executeStep())
    sums[reportColumnText(q->getColumn(0))] = {q->getColumn(1).getInt64(), q->getColumn(2).getInt64()};
  std::vector<Tally> out;
  out.reserve(chart.size());
  // Goes by the chart and not by the sums, so an account without vouchers still gets a Tally of
  // zeros and the order stays that of the chart. A code found only in the sums is not carried
  // over.
  for (const LedgerAccount& a : chart) {
    Tally t{a};
    if (auto at = sums.find(a.code); at != sums.end()) {
      t.debit = at->second.first;
      t.credit = at->second.second;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Adds up the net of the accounts of one kind. With creditSide the sign is turned, so accounts
// that grow by credits come out positive: an Income account with debit 0 and credit 500 adds 500.
std::int64_t sumOf(const std::vector<Tally>& tally, const QString& kind, bool creditSide) {
  std::int64_t s = 0;
  for (const Tally& t : tally)
    if (t.account.kind == kind) s += creditSide ? -t.net() : t.net();
  return s;
}

QString summary(const std::vector<std::pair<QString, std::int64_t>>& parts, bool arabic) {
  QStringList out;
  for (const auto& [label, amount] : parts)
    out << FinanceReports::tr(label, arabic) + QStringLiteral(": ") + FinanceEngine::display(amount);
  return out.join(QStringLiteral(" | "));
}

// Each account's net goes into one of the two columns: debit 700 and credit 200 show as debit 500,
// credit 0. The totals add these nets, not the gross sums, and their difference is zero when
// debits and credits agree over the listed accounts.
void trialBalance(Statement& s, const std::vector<Tally>& cumulative, bool arabic) {
  s.columns = {QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Debit"),
               QStringLiteral("Credit")};
  std::int64_t debit = 0, credit = 0;
  for (const Tally& t : cumulative) {
    const std::int64_t n = t.net();
    if (n == 0) continue;
    const std::int64_t d = n > 0 ? n : 0, c = n < 0 ? -n : 0;
    debit += d;
    credit += c;
    s.rows.push_back({t.account.code, t.account.name, FinanceEngine::display(d), FinanceEngine::display(c)});
  }
  s.totals = summary({{QStringLiteral("Total debit"), debit},
                      {QStringLiteral("Total credit"), credit},
                      {QStringLiteral("Difference"), debit - credit}},
                     arabic);
}

// Lists income first, then expenses, both as positive amounts in the normal case: income is turned
// to its credit side, expenses keep debit minus credit. Accounts with equal sums are left out of
// the rows; their net is zero, so the totals do not change. The tally must be the period one,
// without closing vouchers.
void profitAndLoss(Statement& s, const std::vector<Tally>& period, bool arabic) {
  s.columns = {QStringLiteral("Section"), QStringLiteral("Code"), QStringLiteral("Account"),
               QStringLiteral("Amount")};
  for (const QString& kind : {QStringLiteral("Income"), QStringLiteral("Expense")}) {
    const bool income = kind == QLatin1String("Income");
    for (const Tally& t : period) {
      if (t.account.kind != kind || t.debit == t.credit) continue;
      s.rows.push_back({FinanceReports::tr(kind, arabic), t.account.code, t.account.name,
                        FinanceEngine::display(income ? -t.net() : t.net())});
    }
  }
  const std::int64_t income = sumOf(period, QStringLiteral("Income"), true);
  const std::int64_t expense = sumOf(period, QStringLiteral("Expense"), false);
  s.totals = summary({{QStringLiteral("Income"), income},
                      {QStringLiteral("Expense"), expense},
                      {QStringLiteral("Net profit"), income - expense}},
                     arabic);
}

void balanceSheet(Statement& s, const std::vector<Tally>& cumulative, bool arabic) {
  s.columns = {QStringLiteral("Section"), QStringLiteral("Code"), QStringLiteral("Account"),
               QStringLiteral("Amount")};
  const std::pair<const char*, const char*> groups[] = {
      {"Asset", "Assets"}, {"Liability", "Liabilities"}, {"Equity", "Equity"}};
  for (const auto& [kind, section] : groups) {
    const bool asset = qstrcmp(kind, "Asset") == 0;
    for (const Tally& t : cumulative) {
      if (t.account.kind != QLatin1String(kind) || t.debit == t.credit) continue;
      s.rows.push_back({FinanceReports::tr(QLatin1String(section), arabic), t.account.code, t.account.name,
                        FinanceEngine::display(asset ? t.net() : -t.net())});
    }
  }
  // Both kinds are taken on the credit side, so expenses enter as negatives: income 500 and
  // expenses 300 give 500 + (-300) = 200. The tally includes closing vouchers, so profit already
  // moved to an equity account has left this sum and is not counted twice.
  const std::int64_t earnings =
      sumOf(cumulative, QStringLiteral("Income"), true) + sumOf(cumulative, QStringLiteral("Expense"), true);
  // This row has no account behind it, hence the empty code. It is added even when earnings are
  // zero, and the same amount goes into the equity total below, so that rows and total agree.
  s.rows.push_back({FinanceReports::tr(QStringLiteral("Equity"), arabic), QString(),
                    FinanceReports::tr(QStringLiteral("Cumulative earnings"), arabic),
                    FinanceEngine::display(earnings)});
  const std::int64_t assets = sumOf(cumulative, QStringLiteral("Asset"), false);
  const std::int64_t liabilities = sumOf(cumulative, QStringLiteral("Liability"), true);
  const std::int64_t equity = sumOf(cumulative, QStringLiteral("Equity"), true) + earnings;
  // The difference checks assets = liabilities + equity: assets 900, liabilities 400 and equity
  // 500 give 0.
  s.totals = summary({{QStringLiteral("Assets"), assets},
                      {QStringLiteral("Liabilities"), liabilities},
                      {QStringLiteral("Equity"), equity},
                      {QStringLiteral("Difference"), assets - liabilities - equity}},
                     arabic);
}

void dayBook(Statement& s, SQLite::Database& db, bool arabic) {
  s.columns = {QStringLiteral("Date"),        QStringLiteral("Voucher"), QStringLiteral("Account"),
               QStringLiteral("Description"), QStringLiteral("Debit"),   QStringLiteral("Credit")};
  // Gives one row per voucher line, so a voucher with three lines repeats its day, number and memo
  // three times. Both limits are inclusive, and closing vouchers are listed too, unlike in the
  // profit and loss figures.
  store::CachedStatement q(
      db,
      "SELECT j.day, j.id, l.code, a.name, j.memo, l.debit, l.credit FROM op_fin_journal j "
      "JOIN op_fin_lines l ON l.journal_id = j.id JOIN op_fin_accounts a ON a.code = l.code "
      "WHERE j.day >= ?1 AND j.day <= ?2 ORDER BY j.day, j.id, l.code");
  q->bind(1, s.from.toStdString());
  q->bind(2, s.to.toStdString());
  std::int64_t debit = 0, credit = 0;
  while (q->executeStep()) {
    const std::int64_t d = q->getColumn(5).getInt64(), c = q->getColumn(6).getInt64();
    debit += d;
    credit += c;
    s.rows.push_back(
        {reportColumnText(q->getColumn(0)), QString::number(q->getColumn(1).getInt64()),
         reportColumnText(q->getColumn(2)) + QLatin1Char(' ') + reportColumnText(q->getColumn(3)),
         reportColumnText(q->getColumn(4)), FinanceEngine::display(d), FinanceEngine::display(c)});
  }
  s.totals = summary({{QStringLiteral("Total debit"), debit},
                      {QStringLiteral("Total credit"), credit},
                      {QStringLiteral("Difference"), debit - credit}},
                     arabic);
}

void accountLedgerOf(Statement& s, SQLite::Database& db, bool arabic) {
  bool known = false;
  // A code that is not in the chart is replaced by the chart's first account. The choice is
  // written back to s.code, which the queries below and loadNow's account line then use. With an
  // empty chart the code stays as requested.
  for (const LedgerAccount& a : s.accounts) known = known || a.code == s.code;
  if (!known && !s.accounts.empty()) s.code = s.accounts.front().code;
  s.columns = {QStringLiteral("Date"),  QStringLiteral("Voucher"), QStringLiteral("Description"),
               QStringLiteral("Debit"), QStringLiteral("Credit"),  QStringLiteral("Balance")};
  std::int64_t opening = 0;
  {
    // Everything before the start day is folded into one figure; the strict "<" here and the ">="
    // in the next query keep a voucher of the start day from being counted twice or lost. COALESCE
    // turns the NULL sum of an account without earlier lines into 0.
    store::CachedStatement q(
        db,
        "SELECT COALESCE(SUM(l.debit), 0) - COALESCE(SUM(l.credit), 0) FROM op_fin_lines l "
        "JOIN op_fin_journal j ON j.id = l.journal_id WHERE l.code = ?1 AND j.day < ?2");
    q->bind(1, s.code.toStdString());
    q->bind(2, s.from.toStdString());
    if (q->executeStep()) opening = q->getColumn(0).getInt64();
  }
  s.rows.push_back({s.from, QString(), FinanceReports::tr(QStringLiteral("Opening balance"), arabic),
                    QString(), QString(), FinanceEngine::display(opening)});
  // Runs on from the opening figure line by line: opening 100, then a debit of 50 and a credit of
  // 30, shows balances 150 and 120. The result depends on the query's order by day and voucher,
  // and the last value becomes the closing balance. Without any lines it equals the opening.
  std::int64_t balance = opening;
  store::CachedStatement q(db,
                           "SELECT j.day, j.id, j.memo, l.debit, l.credit FROM op_fin_lines l "
                           "JOIN op_fin_journal j ON j.id = l.journal_id "
                           "WHERE l.code = ?1 AND j.day >= ?2 AND j.day <= ?3 ORDER BY j.day, j.id");
  q->bind(1, s.code.toStdString());
  q->bind(2, s.from.toStdString());
  q->bind(3, s.to.toStdString());
  while (q->executeStep()) {
    const std::int64_t d = q->getColumn(3).getInt64(), c = q->getColumn(4).getInt64();
    balance += d - c;
    s.rows.push_back({reportColumnText(q->getColumn(0)), QString::number(q->getColumn(1).getInt64()),
                      reportColumnText(q->getColumn(2)), FinanceEngine::display(d), FinanceEngine::display(c),
                      FinanceEngine::display(balance)});
  }
  s.totals = summary(
      {{QStringLiteral("Opening balance"), opening}, {QStringLiteral("Closing balance"), balance}}, arabic);
}

// Runs `f` in one read transaction of the connection, so every statement
// in it sees the same snapshot of the file.
template <class F>
void inOneRead(SQLite::Database& db, F&& f) {
  // Outside a transaction a savepoint opens one; inside one it nests, where a plain BEGIN would
  // fail.
  db.exec("SAVEPOINT finance_report");
  try {
    f();
  } catch (...) {
    // ROLLBACK TO leaves the savepoint itself open, so RELEASE must follow it. Errors of this
    // cleanup are swallowed so that the caller gets the exception that f threw.
    try {
      db.exec("ROLLBACK TO finance_report");
      db.exec("RELEASE finance_report");
    } catch (...) {
    }
    throw;
  }
  db.exec("RELEASE finance_report");
}

}  // namespace

// These two reports sum from the first voucher on and ignore the start day; loadNow words the
// period line accordingly.
bool FinanceReports::cumulative(const QString& title) {
  return title == kBalanceSheet || title == kTrialBalance;
}

// Defined by exclusion, like the last branch in loadNow: any title other than these four, unknown
// ones included, is handled as the ledger of one account.
bool FinanceReports::accountLedger(const QString& title) {
  return title != kTrialBalance && title != kProfitAndLoss && title != kBalanceSheet && title != kDayBook;
}

// The English text is the lookup key, so rewording a heading or label in the code also needs its
// entry in the table changed; otherwise it appears in English in an Arabic report.
QString FinanceReports::tr(const QString& text, bool arabic) {
  if (!arabic) return text;
  const i18n::ScreenTexts& table = i18n::ScreenTexts::builtin(QStringLiteral("finance_report_texts.json"));
  return table.contains(text) ? table.text(text, QStringLiteral("ar")) : text;
}

Statement FinanceReports::loadNow(const ReportRequest& r) {
  Statement s;
  s.title = r.title;
  s.shownTitle = tr(r.title, r.arabic);
  s.from = r.from;
  s.to = r.to;
  s.code = r.code;
  FinanceEngine::readyNow();
  const auto company = store::Account::getAllChecked();
  // When the read fails or there is no company row, name and symbol stay empty and the report is
  // still built.
  if (!company.failed && !company.value.empty()) {
    s.companyName = store::text(company.value.front(), "name");
    s.currencySymbol = store::text(company.value.front(), "currencySymbol");
  }
  const std::optional<QString> start = FinanceSync::startNow();
  s.note =
      tr(QStringLiteral("Accounting posting is incomplete; review exceptions before relying on this report."),
         r.arabic) +
      (start ? QStringLiteral(" POS import start: ") + *start + QLatin1Char('.')
             : QStringLiteral(" POS import disabled."));
  // The chart is read under the same savepoint as the vouchers, so an account added meanwhile
  // cannot appear in one and be missing from the other.
  store::Database::read([&](SQLite::Database& db) {
    inOneRead(db, [&] {
      {
        store::CachedStatement q(db, "SELECT code, name, kind FROM op_fin_accounts ORDER BY code");
        while (q->executeStep())
          s.accounts.push_back({reportColumnText(q->getColumn(0)), reportColumnText(q->getColumn(1)),
                                reportColumnText(q->getColumn(2))});
      }
      if (r.title == kTrialBalance)
        trialBalance(s, tallyOf(db, s.accounts, s.to, std::nullopt), r.arabic);
      else if (r.title == kBalanceSheet)
        balanceSheet(s, tallyOf(db, s.accounts, s.to, std::nullopt), r.arabic);
      else if (r.title == kProfitAndLoss)
        profitAndLoss(s, tallyOf(db, s.accounts, s.to, s.from), r.arabic);
      else if (r.title == kDayBook)
        dayBook(s, db, r.arabic);
      else
        accountLedgerOf(s, db, r.arabic);
    });
  });
  // Must follow the builders, which set the headings in English. pdf later recognises columns by
  // these translated words.
  for (QString& c : s.columns) c = tr(c, r.arabic);
  s.periodText = cumulative(r.title) ? tr(QStringLiteral("Through"), r.arabic) + QLatin1Char(' ') + s.to
                                     : tr(QStringLiteral("Period"), r.arabic) + QStringLiteral(": ") +
                                           s.from + QStringLiteral(" \u2013 ") + s.to;
  // Uses s.code and not r.code, since accountLedgerOf may have put another account in its place.
  if (r.title == kGeneralLedger || r.title == kCashBook)
    s.accountText = tr(QStringLiteral("Account code"), r.arabic) + QStringLiteral(": ") + s.code;
  return s;
}

QCoro::Task<Statement> FinanceReports::load(ReportRequest request) {
  // The lambda holds its own copy of the request, so the worker does not reach into the
  // coroutine's parameter.
  auto work = detail::onWorker([request] { return loadNow(request); });
  co_return co_await work;
}

// ---------------------------------------------------------------- export

QString FinanceReports::isolatedDays(const QString& text) {
  static const QRegularExpression day(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})"));
  QString out = text;
  out.replace(day, QStringLiteral("\u2066\\1\u2069"));
  return out;
}

// Characters other than ASCII letters each become an underscore, without merging: "Profit & Loss"
// gives "Profit___Loss". The end day is appended as it stands, so it must already be fit for a
// file name.
QString FinanceReports::baseName(const QString& title, const QString& to) {
  QString name = title;
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) c = QLatin1Char('_');
  }
  return QStringLiteral("OrbayPOS_") + name + QLatin1Char('_') + to;
}

namespace {
// Accepts an optional minus, digits, and optionally a point with at least one digit after it:
// "-12.50" passes, while "-", "5.", ".5", "+5" and "1,000" do not.
bool isPlainNumber(const QString& t) {
  qsizetype i = 0;
  if (i < t.size() && t[i] == QLatin1Char('-')) ++i;
  const qsizetype intStart = i;
  while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) ++i;
  if (i == intStart) return false;
  if (i == t.size()) return true;
  if (t[i] != QLatin1Char('.')) return false;
  const qsizetype fracStart = ++i;
  while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) ++i;
  return i > fracStart && i == t.size();
}
}  // namespace

// A spreadsheet may run a cell that starts with one of these openers as a formula, so such text
// gets a leading apostrophe: =A1 becomes '=A1. Negative amounts such as -12.50 are exempt and stay
// numbers. Inner quotes are doubled, and each cell is quoted, so commas and line breaks in a memo
// do not split it.
QString FinanceReports::csvCell(const QString& text) {
  QString t = text;
  static const QString kOpeners = QStringLiteral("=+@-\t\r");
  if (!t.isEmpty() && kOpeners.contains(t.front()) && !isPlainNumber(t)) t.prepend(QLatin1Char('\''));
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

QByteArray FinanceReports::csv(const Statement& s) {
  std::vector<QStringList> lines;
  // The four extra lines are heading, note, column names and totals.
  lines.reserve(s.rows.size() + 4);
  lines.push_back({s.companyName, s.shownTitle, s.periodText, s.currencySymbol, s.accountText});
  lines.push_back({s.note});
  lines.push_back(s.columns);
  for (const QStringList& row : s.rows) lines.push_back(row);
  lines.push_back({s.totals});
  QString text;
  text.reserve(static_cast<qsizetype>(s.rows.size()) * 64 + 256);
  // The byte order mark lets spreadsheet programs recognise UTF-8; without it Arabic text may be
  // read in a local code page.
  text += QChar(0xFEFF);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += QStringLiteral("\r\n");
    for (qsizetype c = 0; c < lines[i].size(); ++c) {
      if (c) text += QLatin1Char(',');
      text += csvCell(lines[i][c]);
    }
  }
  return text.toUtf8();
}

QString FinanceReports::writeCsv(const Statement& s, const QString& folder) {
  const QString path = folder + QLatin1Char('/') + baseName(s.title, s.to) + QStringLiteral(".csv");
  // QSaveFile writes to a temporary file and puts it in place only on commit. If a write or the
  // commit fails, the exception leaves an earlier export of the same name untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  const QByteArray bytes = csv(s);
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(file.errorString().toStdString());
  return path;
}

// The arabic flag must be the one the Statement was loaded with: it sets font and direction, and
// the headings are matched against words translated with it.
QByteArray FinanceReports::pdf(const Statement& s, bool arabic) {
  const printing::PdfFontPair fonts =
      printing::PrintFonts::pdf(arabic ? QStringLiteral("ar") : QStringLiteral("en"));
  const Qt::LayoutDirection direction = arabic ? Qt::RightToLeft : Qt::LeftToRight;
  printing::PdfPageFormat landscape{QSizeF(841.89, 595.28), QMarginsF(28, 28, 28, 28)};
  printing::PdfLayout doc(landscape, fonts, direction);
  // The header's lines: text, size, bold, height.
  struct HeadLine {
    QString text;
    double points;
    bool bold;
    double height;
  };
  const QString periodLine =
      s.periodText + QStringLiteral("   ") + s.currencySymbol + QStringLiteral("   ") + s.accountText;
  const std::vector<HeadLine> head = {{s.companyName, 15, true, 20},
                                      {s.shownTitle, 19, true, 25},
                                      {periodLine, 10, false, 15},
                                      {s.note, 9, false, 26}};
  // The 8 on top of the line heights leaves room for the rule: the lines take 20 + 25 + 15 + 26 =
  // 86, the rule runs from 89 to 89.8, and the header is 94 high. A change to one needs the others
  // checked.
  double headHeight = 8;
  for (const HeadLine& h : head) headHeight += h.height;
  doc.pageHeader(headHeight, [head, fonts, direction](QPainter& p, const QRectF& box) {
    double y = box.top();
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignTop);  // the start side in either direction
    option.setWrapMode(QTextOption::WordWrap);
    for (const HeadLine& h : head) {
      p.setFont(fonts.font(h.points, h.bold));
      p.drawText(QRectF(box.left(), y, box.width(), h.height), FinanceReports::isolatedDays(h.text), option);
      y += h.height;
    }
    p.fillRect(QRectF(box.left(), y + 3, box.width(), 0.8), ui::Palette::documentRule);
  });
  doc.pageNumbers([](int page, int pages) { return QStringLiteral("%1 / %2").arg(page).arg(pages); });
  std::vector<printing::PdfColumn> columns;
  for (const QString& c : s.columns) {
    // s.columns is already translated, so the comparison translates the English names as well.
    // Amounts are aligned to the end side, which keeps their digits in line, and the text columns
    // get 2.4 times the width value of the rest.
    const bool amount =
        c == tr(QStringLiteral("Debit"), arabic) || c == tr(QStringLiteral("Credit"), arabic) ||
        c == tr(QStringLiteral("Amount"), arabic) || c == tr(QStringLiteral("Balance"), arabic);
    const bool wide =
        c == tr(QStringLiteral("Account"), arabic) || c == tr(QStringLiteral("Description"), arabic);
    columns.push_back({c, wide ? 2.4 : 1.0, amount ? printing::PdfAlign::end : printing::PdfAlign::start});
  }
  if (arabic) {
    // The Statement is const and may be exported again, so the direction marks go into a copy of
    // the rows. Left-to-right reports need no marks and skip the copy.
    std::vector<QStringList> rows = s.rows;
    for (QStringList& row : rows)
      for (QString& cell : row) cell = isolatedCell(cell);
    doc.table(columns, rows, 9);
  } else {
    doc.table(columns, s.rows, 9);
  }
  doc.gap(12);
  doc.text(isolatedDays(s.totals), 10, true);
  return doc.toPdf(baseName(s.title, s.to));
}

}  // namespace finance
