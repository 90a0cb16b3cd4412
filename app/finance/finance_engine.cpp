/*
 * Checks and stores balanced vouchers, the lock day and new accounts, and reads them back as plain
 * rows. Posting, locking and adding an account follow one order: test the typed input, open a
 * write transaction, complete the tables with readyOn, write, and commit last, so a refusal leaves
 * by exception before the commit. Queries call readyNow before they read. A reversal is built from
 * linesNow and goes through postNow, which puts it under the same balance and lock rules. The
 * helpers in detail work on the caller's connection, and the import uses them too. Days are
 * compared as plain text, which needs their zero-padded form.
 */
#include <app/finance/finance_engine.h>

#include <app/finance/ledger_writes.h>
#include <app/finance/on_worker.h>
#include <app/store/database.h>
#include <app/store/ledger_tables.h>

#include <QDateTime>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace finance {

// Leaves by exception, so the code after a failed test never runs and a commit further down is not
// reached.
void refuse(const QString& sentence) { throw LedgerFailure(sentence); }

// Only a LedgerFailure gets the prefixed form; the cast looks at the object's real type, so it
// works through a plain std::exception reference.
QString failureText(const std::exception& e) {
  if (const auto* ledger = dynamic_cast<const LedgerFailure*>(&e)) return ledger->textForm();
  return QString::fromUtf8(e.what());
}

namespace {

// Narrower than QChar::isDigit, which also accepts the digits of other scripts; money() subtracts
// '0' from the code unit and would compute nonsense from those.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The index must be 0 to 4, as it is not checked. The texts are the exact spellings stored in an
// account's kind.
const QString& kindsText(int i) {
  static const std::array<QString, 5> kinds = {QStringLiteral("Asset"), QStringLiteral("Liability"),
                                               QStringLiteral("Equity"), QStringLiteral("Income"),
                                               QStringLiteral("Expense")};
  return kinds[static_cast<std::size_t>(i)];
}

// An exact, case-sensitive match: "Asset" passes, "asset" does not.
bool isAccountKind(const QString& kind) {
  for (int i = 0; i < 5; ++i)
    if (kind == kindsText(i)) return true;
  return false;
}

// The accountant tools add these four with exactly these names and kinds and
// refuse to run on a chart where one means something else; since accounts
// are never renamed, one added otherwise by hand would stop the tools for
// good.
struct ReservedAccount {
  const char* code;
  const char* name;
  const char* kind;
};
// Each kind here must be one that kindsText lists: addAccountNow tests the kind first, so an
// account reserved under another spelling could not be added at all.
constexpr std::array<ReservedAccount, 4> kToolAccounts = {{
    {"1590", "Accumulated depreciation", "Asset"},
    {"5500", "Depreciation expense", "Expense"},
    {"4200", "Asset disposal gain", "Income"},
    {"5600", "Asset disposal loss", "Expense"},
}};

// A NULL column comes back as empty text, so a column where NULL has a meaning is tested with
// isNull before it is read.
QString columnText(const SQLite::Column& c) { return QString::fromStdString(c.getString()); }

}  // namespace

// ---------------------------------------------------------------- units

std::int64_t FinanceEngine::money(const QString& typed) {
  const QString t = typed.trimmed();
  const auto bad = [] { refuse(QStringLiteral("Use a positive amount with up to two decimals.")); };
  const qsizetype point = t.indexOf(QLatin1Char('.'));
  // Without a point the whole text is the integer part. "12.5" has its point at 2, which gives an
  // integer length of 2 and a fraction length of 1.
  const qsizetype intLength = point < 0 ? t.size() : point;
  const qsizetype fracLength = point < 0 ? 0 : t.size() - point - 1;
  // The length tests come before any character is read. Ten digits at most keep the result below
  // 10^12 hundredths, far inside 64 bits.
  if (intLength < 1 || intLength > 10) bad();
  if (point >= 0 && (fracLength < 1 || fracLength > 2)) bad();
  std::int64_t units = 0;
  for (qsizetype i = 0; i < intLength; ++i) {
    // A sign, an inner blank or a grouping comma is refused here, as it is no digit.
    if (!isAsciiDigit(t[i])) bad();
    units = units * 10 + (t[i].unicode() - '0');
  }
  std::int64_t cents = 0;
  // Runs twice whatever the fraction's length, so a single decimal counts as tenths: for "12.5"
  // cents goes 5, then 50, and the result is 1250.
  for (qsizetype i = 0; i < 2; ++i) {
    cents *= 10;
    if (i < fracLength) {
      const QChar c = t[point + 1 + i];
      if (!isAsciiDigit(c)) bad();
      cents += c.unicode() - '0';
    }
  }
  return units * 100 + cents;
}

QString FinanceEngine::display(std::int64_t amount) {
  const bool negative = amount < 0;
  // Negated as unsigned, since the smallest 64-bit value has no positive counterpart and negating
  // it as signed would overflow.
  const std::uint64_t magnitude =
      negative ? std::uint64_t(0) - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
  // The sign is written apart from the digits: -5 has 0 whole units, and the minus would be lost
  // with them. It reads "-0.05".
  QString out = negative ? QStringLiteral("-") : QString();
  out += QString::number(magnitude / 100);
  out += QLatin1Char('.');
  out += QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return out;
}

QString FinanceEngine::day(const QDate& date) {
  // The padding is what lets days be compared as text: "2024-03-05" sorts before "2024-10-01",
  // while an unpadded "2024-3-5" would sort after it.
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

bool FinanceEngine::isCanonicalDay(const QString& text) {
  if (text.size() != 10) return false;
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  // The validity test refuses a day such as 2023-02-30; formatting back and comparing leaves one
  // spelling per date.
  return d.isValid() && day(d) == text;
}

QString FinanceEngine::today() { return day(QDate::currentDate()); }

QString FinanceEngine::moment() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// ---------------------------------------------------------------- the store

void FinanceEngine::readyOn(SQLite::Database& db) {
  if (!store::ledger::ledgerComplete(db)) store::ledger::createLedgerTables(db);
}

// Looks on a read connection first, so the usual call on a complete file never waits for the
// writer. An SQLite error while looking counts as incomplete; any other exception goes on to the
// caller.
void FinanceEngine::readyNow() {
  bool complete = false;
  try {
    complete = store::Database::read([](SQLite::Database& db) { return store::ledger::ledgerComplete(db); });
  } catch (const SQLite::Exception&) {
    complete = false;  // a table the check reads is missing
  }
  if (complete) return;
  store::Transaction t;
  store::ledger::createLedgerTables(t.db());
  t.commit();
}

QCoro::Task<> FinanceEngine::ready() {
  auto work = detail::onWorker([] { readyNow(); });
  co_await work;
}

std::optional<QString> FinanceEngine::lockedThrough(SQLite::Database& db) {
  // The lock is a single row with id 1; no row means nothing has been locked yet.
  store::CachedStatement q(db, "SELECT through_day FROM op_fin_locks WHERE id = 1");
  if (!q->executeStep()) return std::nullopt;
  return columnText(q->getColumn(0));
}

namespace detail {

bool tableExists(SQLite::Database& db, const char* table) {
  store::CachedStatement q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  q->bind(1, table);
  return q->executeStep();
}

bool accountExists(SQLite::Database& db, const std::string& code) {
  store::CachedStatement q(db, "SELECT 1 FROM op_fin_accounts WHERE code = ?");
  q->bind(1, code);
  return q->executeStep();
}

// Writes the head and its lines without testing anything. The caller must hold the write
// transaction and have checked the balance, the lock and the accounts, or a half-written or
// unbalanced voucher could be stored.
std::int64_t insertVoucher(SQLite::Database& db, const VoucherHead& head, const Entry& entry) {
  {
    store::CachedStatement q(db,
                             "INSERT INTO op_fin_journal (day, kind, memo, actor, created, reversal_of) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
    q->bind(1, head.day);
    q->bind(2, head.kind);
    q->bind(3, head.memo);
    q->bind(4, head.actor);
    q->bind(5, head.created);
    // The one-argument bind stores NULL, which marks a voucher that reverses nothing.
    if (head.reversalOf)
      q->bind(6, static_cast<std::int64_t>(*head.reversalOf));
    else
      q->bind(6);
    q->exec();
  }
  // Read before the lines go in, because a later insert on this connection can change the last
  // rowid.
  const std::int64_t id = db.getLastInsertRowid();
  store::CachedStatement line(
      db, "INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES (?, ?, ?, ?)");
  for (const auto& [code, amount] : entry) {
    line->bind(1, static_cast<std::int64_t>(id));
    line->bind(2, code);
    // The sign picks the side: 1250 is stored as debit 1250 and credit 0, -1250 as debit 0 and
    // credit 1250.
    line->bind(3, static_cast<std::int64_t>(amount > 0 ? amount : 0));
    line->bind(4, static_cast<std::int64_t>(amount < 0 ? -amount : 0));
    line->exec();
    // A statement that has run must be reset before it takes new values for the next line.
    line->reset();
  }
  return id;
}

}  // namespace detail

// ---------------------------------------------------------------- changes

std::int64_t FinanceEngine::postNow(const QString& actor, const QString& voucherDay, const QString& kind,
                                    const std::vector<VoucherLine>& lines, const QString& memo,
                                    std::optional<std::int64_t> reversal) {
  // The canonical test must stand first, as the text comparison with today means nothing for
  // another form. Today itself is allowed.
  if (!isCanonicalDay(voucherDay) || voucherDay > today() || memo.trimmed().isEmpty())
    refuse(QStringLiteral("Enter a valid date (not future) and description."));
  // Nets the lines by account: debits of 500 and 250 on one code and a credit of 750 on another
  // become 750 and -750. A code is stored at most once per voucher, however often it was typed.
  Entry entry;
  for (const VoucherLine& l : lines) {
    if (l.debit < 0 || l.credit < 0 || (l.debit > 0 && l.credit > 0))
      refuse(QStringLiteral("Invalid debit or credit."));
    const std::string code = l.code.toStdString();
    auto at = std::find_if(entry.begin(), entry.end(), [&](const auto& e) { return e.first == code; });
    if (at == entry.end()) {
      // A blank line adds no code, so an unknown account on it is not refused.
      if (l.debit == 0 && l.credit == 0) continue;
      entry.emplace_back(code, l.debit - l.credit);
    } else {
      at->second += l.debit - l.credit;
    }
  }
  // A code whose debits and credits cancel out leaves the entry, and its account is not looked up
  // below.
  std::erase_if(entry, [](const auto& e) { return e.second == 0; });
  std::int64_t sum = 0;
  for (const auto& e : entry) sum += e.second;
  // With the zeros gone a single code cannot sum to 0, so the size test matters for the empty
  // entry, whose sum is 0.
  if (entry.size() < 2 || sum != 0) refuse(QStringLiteral("Debits and credits must balance."));

  store::Transaction t;
  SQLite::Database& db = t.db();
  readyOn(db);
  // Read inside the write transaction, so no other writer can move the lock between this test and
  // the insert.
  const std::optional<QString> locked = lockedThrough(db);
  // The locked day itself is closed: with a lock through 2024-03-31, a voucher of that day is
  // refused and one of 2024-04-01 passes.
  if (locked && voucherDay <= *locked) refuse(QStringLiteral("Accounting period is locked."));
  // Must follow readyOn, which creates the standard chart in a new file; before it, each code
  // would be unknown.
  for (const auto& e : entry)
    if (!detail::accountExists(db, e.first))
      refuse(QStringLiteral("Unknown account: ") + QString::fromStdString(e.first));
  const std::int64_t id = detail::insertVoucher(db,
                                                {.day = voucherDay.toStdString(),
                                                 .kind = kind.toStdString(),
                                                 .memo = memo.trimmed().toStdString(),
                                                 .actor = actor.toStdString(),
                                                 .created = moment().toStdString(),
                                                 .reversalOf = reversal},
                                                entry);
  t.commit();
  return id;
}

// Takes its arguments by value and copies them into the lambda, since the worker may run after the
// caller's own variables are gone. The other tasks with arguments do the same.
QCoro::Task<std::int64_t> FinanceEngine::post(QString actor, QString voucherDay, QString kind,
                                              std::vector<VoucherLine> lines, QString memo,
                                              std::optional<std::int64_t> reversal) {
  auto work = detail::onWorker([=] { return postNow(actor, voucherDay, kind, lines, memo, reversal); });
  co_return co_await work;
}

void FinanceEngine::reverseNow(std::int64_t id, const QString& actor) {
  readyNow();
  // Fills only the id, the kind and reversalOf, which the test below needs; the other fields stay
  // empty.
  const std::optional<JournalRow> row = store::Database::read([id](SQLite::Database& db) {
    std::optional<JournalRow> out;
    store::CachedStatement q(db, "SELECT kind, reversal_of FROM op_fin_journal WHERE id = ?");
    q->bind(1, static_cast<std::int64_t>(id));
    if (q->executeStep()) {
      out.emplace();
      out->id = id;
      out->kind = columnText(q->getColumn(0));
      if (!q->getColumn(1).isNull()) out->reversalOf = q->getColumn(1).getInt64();
    }
    return out;
  });
  // An unknown id, a reversal, a depreciation voucher and anything of an "Auto " kind are refused.
  // The import posts under such kinds ("Auto orders") and keeps a source row for each voucher,
  // which a reversal here would not touch.
  if (!row || row->reversalOf || row->kind.startsWith(QLatin1String("Auto ")) ||
      row->kind == QLatin1String("Depreciation"))
    refuse(QStringLiteral("Cannot reverse this voucher."));
  std::vector<VoucherLine> swapped;
  // Debit and credit change places, so each account's two vouchers sum to zero.
  for (const LineRow& l : linesNow(id)) swapped.push_back({l.code, l.credit, l.debit});
  // The new voucher is dated today, so one from a locked period can still be reversed, but not
  // while today itself is locked.
  postNow(actor, today(), QStringLiteral("Reversal"), swapped,
          QStringLiteral("Reversal of voucher %1").arg(id), id);
}

QCoro::Task<> FinanceEngine::reverse(std::int64_t id, QString actor) {
  auto work = detail::onWorker([=] { reverseNow(id, actor); });
  co_await work;
}

void FinanceEngine::lockNow(const QString& throughDay) {
  if (!isCanonicalDay(throughDay) || throughDay > today()) refuse(QStringLiteral("Invalid lock date."));
  store::Transaction t;
  SQLite::Database& db = t.db();
  readyOn(db);
  const std::optional<QString> locked = lockedThrough(db);
  // The lock only moves forward. The same day again passes and writes nothing.
  if (locked && throughDay < *locked) refuse(QStringLiteral("Cannot reopen locked periods."));
  if (!locked || throughDay != *locked) {
    // The fixed id 1 makes this replace the earlier lock instead of adding a second row.
    store::CachedStatement q(db, "INSERT OR REPLACE INTO op_fin_locks (id, through_day) VALUES (1, ?)");
    q->bind(1, throughDay.toStdString());
    q->exec();
  }
  t.commit();
}

QCoro::Task<> FinanceEngine::lock(QString throughDay) {
  auto work = detail::onWorker([=] { lockNow(throughDay); });
  co_await work;
}

void FinanceEngine::addAccountNow(const QString& code, const QString& name, const QString& kind) {
  bool codeOk = code.size() >= 3 && code.size() <= 12;
  // The code is not trimmed, so a blank around it is refused like any other character that is no
  // digit.
  for (QChar c : code) codeOk = codeOk && isAsciiDigit(c);
  if (!codeOk || name.trimmed().isEmpty() || !isAccountKind(kind))
    refuse(QStringLiteral("Enter a valid unique account code, name and type."));
  const QString trimmed = name.trimmed();
  // A reserved code may be added by hand only under its exact name and kind; the name is compared
  // after trimming, in the form it is stored.
  for (const ReservedAccount& r : kToolAccounts)
    if (code == QLatin1String(r.code) && (trimmed != QLatin1String(r.name) || kind != QLatin1String(r.kind)))
      refuse(QStringLiteral("Account %1 is reserved for the accountant tools.").arg(code));
  store::Transaction t;
  SQLite::Database& db = t.db();
  readyOn(db);
  store::CachedStatement q(db, "INSERT INTO op_fin_accounts (code, name, kind) VALUES (?, ?, ?)");
  q->bind(1, code.toStdString());
  q->bind(2, trimmed.toStdString());
  q->bind(3, kind.toStdString());
  q->exec();
  t.commit();
}

QCoro::Task<> FinanceEngine::addAccount(QString code, QString name, QString kind) {
  auto work = detail::onWorker([=] { addAccountNow(code, name, kind); });
  co_await work;
}

// ---------------------------------------------------------------- queries

std::vector<LedgerAccount> FinanceEngine::accountsNow() {
  // Reads cannot create tables, so a new file is completed first; the list then holds the standard
  // chart instead of failing.
  readyNow();
  return store::Database::read([](SQLite::Database& db) {
    std::vector<LedgerAccount> out;
    store::CachedStatement q(db, "SELECT code, name, kind FROM op_fin_accounts ORDER BY code");
    while (q->executeStep())
      out.push_back({columnText(q->getColumn(0)), columnText(q->getColumn(1)), columnText(q->getColumn(2))});
    return out;
  });
}

QCoro::Task<std::vector<LedgerAccount>> FinanceEngine::accounts() {
  auto work = detail::onWorker([] { return accountsNow(); });
  co_return co_await work;
}

std::vector<JournalRow> FinanceEngine::journalNow() {
  readyNow();
  return store::Database::read([](SQLite::Database& db) {
    std::vector<JournalRow> out;
    store::CachedStatement q(db,
                             "SELECT id, day, kind, memo, actor, created, reversal_of FROM op_fin_journal "
                             "ORDER BY day DESC, id DESC");
    while (q->executeStep()) {
      JournalRow r;
      r.id = q->getColumn(0).getInt64();
      r.day = columnText(q->getColumn(1));
      r.kind = columnText(q->getColumn(2));
      r.memo = columnText(q->getColumn(3));
      r.actor = columnText(q->getColumn(4));
      r.created = columnText(q->getColumn(5));
      // NULL would read as 0 through getInt64, so it is tested first and leaves reversalOf empty.
      if (!q->getColumn(6).isNull()) r.reversalOf = q->getColumn(6).getInt64();
      out.push_back(std::move(r));
    }
    return out;
  });
}

QCoro::Task<std::vector<JournalRow>> FinanceEngine::journal() {
  auto work = detail::onWorker([] { return journalNow(); });
  co_return co_await work;
}

// An unknown voucher id gives an empty list, not a failure.
std::vector<LineRow> FinanceEngine::linesNow(std::int64_t journalId) {
  readyNow();
  return store::Database::read([journalId](SQLite::Database& db) {
    std::vector<LineRow> out;
    store::CachedStatement q(
        db,
        "SELECT l.journal_id, l.code, a.name, l.debit, l.credit FROM op_fin_lines l "
        "JOIN op_fin_accounts a ON a.code = l.code WHERE l.journal_id = ? ORDER BY l.code");
    q->bind(1, static_cast<std::int64_t>(journalId));
    while (q->executeStep())
      out.push_back({q->getColumn(0).getInt64(), columnText(q->getColumn(1)), columnText(q->getColumn(2)),
                     q->getColumn(3).getInt64(), q->getColumn(4).getInt64()});
    return out;
  });
}

QCoro::Task<std::vector<LineRow>> FinanceEngine::lines(std::int64_t journalId) {
  auto work = detail::onWorker([journalId] { return linesNow(journalId); });
  co_return co_await work;
}

// Both ends of the period are inclusive. Debits and credits are summed apart and not netted: an
// account debited 750 and credited 200 shows both figures.
std::vector<BalanceRow> FinanceEngine::balancesNow(const QString& end, const std::optional<QString>& start) {
  readyNow();
  return store::Database::read([&](SQLite::Database& db) {
    std::vector<BalanceRow> out;
    // The sums per account first, then the chart around them, so an unused
    // account still shows 0 and 0.
    store::CachedStatement q(
        db,
        "SELECT a.code, a.name, a.kind, COALESCE(t.debit, 0), COALESCE(t.credit, 0) FROM op_fin_accounts a "
        "LEFT JOIN (SELECT l.code AS code, SUM(l.debit) AS debit, SUM(l.credit) AS credit "
        "FROM op_fin_journal j JOIN op_fin_lines l ON l.journal_id = j.id "
        "WHERE j.day <= ?1 AND (?2 IS NULL OR (j.day >= ?2 AND j.kind <> 'Auto fiscal close')) "
        "GROUP BY l.code) t ON t.code = a.code "
        "GROUP BY a.code, a.name, a.kind ORDER BY a.code");
    q->bind(1, end.toStdString());
    // A NULL start switches off the whole second condition, so closing vouchers count in a balance
    // up to a day and are left out only of a period.
    if (start)
      q->bind(2, start->toStdString());
    else
      q->bind(2);
    while (q->executeStep())
      out.push_back({columnText(q->getColumn(0)), columnText(q->getColumn(1)), columnText(q->getColumn(2)),
                     q->getColumn(3).getInt64(), q->getColumn(4).getInt64()});
    return out;
  });
}

QCoro::Task<std::vector<BalanceRow>> FinanceEngine::balances(QString end, std::optional<QString> start) {
  auto work = detail::onWorker([=] { return balancesNow(end, start); });
  co_return co_await work;
}

}  // namespace finance
