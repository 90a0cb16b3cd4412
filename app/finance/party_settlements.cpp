// Customer receipts and supplier payments read as documents, the
// confirmation of a full refund, the posting start and the parties'
// balance summary.

#include <app/finance/finance_sync.h>

#include <app/core/json_parse.h>
#include <app/finance/ledger_writes.h>
#include <app/finance/on_worker.h>
#include <app/store/database.h>

#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace finance {

namespace {

// Turns the payments stored inside customer and supplier records into pseudo documents, and each
// of those into a balanced entry. partyRows pages through a table, partyRowsOf picks the payments
// out of one record, and partyEntry maps such a row to accounts by the fields partyRowsOf added. A
// refund takes two steps: confirmRefundNow stores the credit note's entry as JSON, and
// confirmedRefund later accepts that text only if the note still gives the same entry, then
// negates it. The blocking calls ending in Now have coroutine twins that run them through
// onWorker. Amounts are hundredths, debit positive and credit negative.
QString textAt(const store::Record& r, std::string_view key) {
  const store::Record* v = store::find(r, key);
  return v && !v->is_null() ? store::toQString(store::textOf(*v)) : QString();
}

// Missing, null and the empty string count as no value. A 0 counts as one, so an appliedToDebt of
// 0 still marks a payment as allocated.
bool hasValue(const store::Record& r, std::string_view key) {
  const store::Record* v = store::find(r, key);
  return v && !v->is_null() && !(v->is_string() && v->get_ref<const std::string&>().empty());
}

// The two party tables, the only names these reads put into SQL text.
const char* partyTableName(std::string_view table) {
  // Answers a literal of its own, since a table name can't be bound as a parameter and has to be
  // joined into the SQL.
  if (table == "customers") return "customers";
  if (table == "suppliers") return "suppliers";
  throw std::invalid_argument("not a party table");
}

// A sale as the sale rule reads it: the credit note's copy marked as an
// invoice, never deleted.
store::Record asInvoice(const store::Record& creditNote) {
  store::Record copy = creditNote;
  copy["documentType"] = "invoice";
  copy["isDeleted"] = false;
  return copy;
}

// Both refund steps drop zero lines the same way, so their JSON can match. A sale without tax, for
// one, carries a 2100 line of 0 that goes here.
Entry withoutZeros(Entry e) {
  std::erase_if(e, [](const auto& p) { return p.second == 0; });
  return e;
}

}  // namespace

// ---------------------------------------------------------------- parties

std::vector<PartyRow> FinanceSync::partyRowsOf(std::string_view table, const std::string& partyId,
                                               const store::Record& party) {
  std::vector<PartyRow> out;
  const store::Record* list = store::find(party, "transactions");
  if (!list || list->is_null()) return out;
  // An absent list means no payments, but one of the wrong type throws, so damaged data isn't
  // taken for an empty history.
  if (!list->is_array()) throw std::runtime_error("transactions of party " + partyId + " is not a list");
  const bool customers = table == "customers";
  std::unordered_map<std::string, int> seen;
  for (const store::Record& e : *list) {
    if (!e.is_object()) throw std::runtime_error("a transaction of party " + partyId + " is not an object");
    const QString voucher = textAt(e, "voucher").trimmed().toLower();
    const bool wanted =
        customers ? (voucher == QLatin1String("receipt") || voucher == QLatin1String("customer receipt"))
                  : voucher == QLatin1String("payment");
    if (!wanted) continue;
    // The ref is read as serial, bar, method: "RCPT-7|by cash" gives RCPT-7 here, and partyEntry
    // may take the method from the second part.
    const QString ref = textAt(e, "ref");
    const std::string serial = ref.section(QLatin1Char('|'), 0, 0).trimmed().toStdString();
    PartyRow row;
    // A JSON array keeps the two parts apart whatever they contain; plainly joined texts of
    // different pairs could come out equal.
    row.id = nlohmann::json::array({partyId, serial}).dump();
    row.data = e;
    // The date is copied to the key that FinanceSync::date reads for every table but purchases.
    const store::Record* when = store::find(e, "date");
    row.data["timestamp"] = when ? *when : store::Record();
    row.data["partyTable"] = std::string(table);
    row.data["partyId"] = partyId;
    row.data["serial"] = serial;
    ++seen[row.id];
    out.push_back(std::move(row));
  }
  // This needs a second pass, because the first of two equal serials shows as a duplicate only
  // once the later one is seen. Both get the mark, so partyEntry refuses both rather than posting
  // one.
  for (PartyRow& row : out)
    if (seen[row.id] > 1) row.data["duplicateSerial"] = true;
  return out;
}

std::vector<PartyRow> FinanceSync::partyRows(std::string_view table) {
  const char* name = partyTableName(table);
  std::vector<PartyRow> out;
  // The last rowid read carries over from page to page, so each read starts just after it. Parsing
  // happens outside the read callback, and an empty page, which a missing table also gives, ends
  // the loop.
  std::int64_t after = 0;
  const std::string sql =
      std::string("SELECT rowid, id, data FROM ") + name + " WHERE rowid > ? ORDER BY rowid LIMIT 500";
  for (;;) {
    std::vector<std::pair<std::string, std::string>> page;
    store::Database::read([&](SQLite::Database& db) {
      if (!detail::tableExists(db, name)) return;
      store::CachedStatement q(db, sql);
      q->bind(1, static_cast<std::int64_t>(after));
      while (q->executeStep()) {
        after = q->getColumn(0).getInt64();
        page.emplace_back(q->getColumn(1).getString(), q->getColumn(2).getString());
      }
    });
    if (page.empty()) break;
    for (const auto& [id, data] : page) {
      const auto party = core::parseJson<store::Record>(data);
      if (!party.is_object()) throw std::runtime_error("party " + id + " is not a record");
      for (PartyRow& r : partyRowsOf(table, id, party)) out.push_back(std::move(r));
    }
  }
  return out;
}

Entry FinanceSync::partyEntry(std::string_view table, const store::Record& pseudo) {
  const bool customers = table == "customers";
  const std::string serial = store::toStd(textAt(pseudo, "serial"));
  if (flag(store::find(pseudo, "duplicateSerial")) || serial.empty())
    refuse(QStringLiteral("Missing or duplicate payment reference"));
  const bool known =
      customers ? (serial.starts_with("RCPT-") || serial.starts_with("CP-")) : serial.starts_with("PAY-");
  if (!known) refuse(QStringLiteral("Unknown payment reference"));
  // A receipt stands in the customer's credit, a supplier payment in the supplier's debit. That
  // side must be present and above 0; the opposite one may be absent, which reads as 0.
  const std::int64_t amount = cents(store::find(pseudo, customers ? "credit" : "debit"));
  const std::int64_t opposite = optional(store::find(pseudo, customers ? "debit" : "credit"));
  if (amount == 0 || opposite != 0) refuse(QStringLiteral("Invalid receipt/payment amount"));

  // The row's own paymentMethod wins. The ref serves only without one, and only with exactly two
  // parts; otherwise method stays empty and ends in the refusal below.
  QString method;
  if (hasValue(pseudo, "paymentMethod")) {
    method = textAt(pseudo, "paymentMethod");
  } else {
    const QStringList parts = textAt(pseudo, "ref").split(QLatin1Char('|'));
    if (parts.size() == 2) method = parts[1];
  }
  static const QRegularExpression leadingBy(QStringLiteral("^by\\s+"));
  method = method.trimmed().toLower().remove(leadingBy);
  // A customer's card receipt goes to 1020, while a card payment to a supplier leaves 1010 like a
  // transfer; allocations makes the same distinction.
  std::string account;
  if (method == QLatin1String("cash"))
    account = "1000";
  else if (method == QLatin1String("card"))
    account = customers ? "1020" : "1010";
  else if (method == QLatin1String("bank") || method == QLatin1String("transfer") ||
           method == QLatin1String("bank transfer") || method == QLatin1String("upi"))
    account = "1010";
  else
    refuse(QStringLiteral("Cheque/wallet or unknown settlement method requires review"));

  // The writers record how a payment settled the balance as it stood then;
  // one written before they did (or by hand) may already have been posted
  // by the accountant, so it stays for a person to decide.
  const bool allocated = hasValue(pseudo, "appliedToDebt") && hasValue(pseudo, "depositAmount");
  if (!allocated)
    refuse(customers ? QStringLiteral("Legacy receipt: confirm debt/advance allocation manually")
                     : QStringLiteral("Supplier payment: confirm payable/advance allocation manually"));
  // Either part may be 0, but together they must match the amount to the hundredth, or the
  // customer entry below would not balance.
  const std::int64_t debt = cents(store::find(pseudo, "appliedToDebt"));
  const std::int64_t deposit = cents(store::find(pseudo, "depositAmount"));
  if (amount != debt + deposit) refuse(QStringLiteral("Receipt allocation differs from total"));
  if (customers) return Entry{{account, amount}, {"1100", -debt}, {"2300", -deposit}};
  // An advance to a supplier is a debit on payables, as the purchasing
  // ledger nets it against the next bill.
  return Entry{{"2000", amount}, {account, -amount}};
}

// ---------------------------------------------------------------- refunds

Entry FinanceSync::confirmedRefund(const store::Record& creditNote,
                                   const std::optional<std::string>& confirmation) {
  if (!confirmation)
    refuse(
        QStringLiteral("Confirm actual full refund through original payment methods in Accounting first."));
  const std::optional<Entry> sale = entry("orders", asInvoice(creditNote));
  if (!sale) refuse(QStringLiteral("Unsupported refund."));
  Entry e = withoutZeros(*sale);
  // The comparison is of texts, and entryJson keeps the order of the lines, so this step and
  // confirmRefundNow must build the entry by the same calls.
  if (entryJson(e) != *confirmation) refuse(QStringLiteral("Credit note changed after confirmation."));
  // A cash sale of 1000 +11800, 4000 -10000 and 2100 -1800 turns into 1000 -11800, 4000 +10000 and
  // 2100 +1800, which still sums to zero.
  for (auto& p : e) p.second = -p.second;
  return e;
}

// Tests the credit note against the voucher of the original sale and stores the expected entry; it
// posts nothing itself. The tests and the insert share one transaction, so the insert rests on the
// state that was tested.
void FinanceSync::confirmRefundNow(const QString& creditNoteId, const QString& actor) {
  if (actor.trimmed().isEmpty()) refuse(QStringLiteral("Accountant identity required."));
  FinanceEngine::readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  FinanceEngine::readyOn(db);
  const std::string noteId = creditNoteId.toStdString();
  std::vector<std::string> rows;
  if (detail::tableExists(db, "orders")) {
    store::CachedStatement q(db, "SELECT data FROM orders WHERE id = ?");
    q->bind(1, noteId);
    while (q->executeStep()) rows.push_back(q->getColumn(0).getString());
  }
  if (rows.size() != 1) refuse(QStringLiteral("Credit note not found."));
  const auto note = core::parseJson<store::Record>(rows.front());
  if (!note.is_object()) throw std::runtime_error("credit note " + noteId + " is not a record");
  // The note's id must be CN- followed by the id of the invoice it cancels, so INV-5 needs
  // CN-INV-5.
  const std::string original = store::toStd(textAt(note, "originalInvoiceId"));
  if (textAt(note, "documentType") != QLatin1String("creditNote") || noteId != "CN-" + original)
    refuse(QStringLiteral("Only full linked cancellations are supported."));

  std::vector<std::int64_t> vouchers;
  {
    // Sources are keyed by table and id, as in orders:INV-5. With no voucher there is nothing to
    // undo, and with several it would be unclear which one to compare.
    store::CachedStatement q(db, "SELECT journal_id FROM op_fin_sources WHERE source = ?");
    q->bind(1, "orders:" + original);
    while (q->executeStep()) vouchers.push_back(q->getColumn(0).getInt64());
  }
  if (vouchers.size() != 1) refuse(QStringLiteral("Original sale must already be posted."));
  const std::int64_t voucher = vouchers.front();
  // Debit minus credit, summed per account in case a voucher has several lines of one code. The
  // sign is that of an Entry, so both compare directly.
  std::map<std::string, std::int64_t> posted;
  {
    store::CachedStatement q(db, "SELECT code, debit, credit FROM op_fin_lines WHERE journal_id = ?");
    q->bind(1, static_cast<std::int64_t>(voucher));
    while (q->executeStep())
      posted[q->getColumn(0).getString()] += q->getColumn(1).getInt64() - q->getColumn(2).getInt64();
  }
  const std::optional<Entry> sale = entry("orders", asInvoice(note));
  if (!sale) refuse(QStringLiteral("Unsupported original sale."));
  const Entry e = withoutZeros(*sale);
  // The sizes must agree as well, because the loop walks the entry alone and would miss an account
  // that stands only in the voucher.
  bool same = e.size() == posted.size();
  for (const auto& [code, amount] : e) {
    const auto at = posted.find(code);
    same = same && at != posted.end() && at->second == amount;
  }
  if (!same) refuse(QStringLiteral("Original posting differs from credit note."));
  // allocations puts the part of a sale left on credit on 1100, so a voucher with this account was
  // not paid in full at the sale.
  if (posted.contains("1100"))
    refuse(QStringLiteral("Credit sale cancellation needs invoice allocation review."));
  {
    store::CachedStatement q(db, "SELECT 1 FROM op_fin_journal WHERE reversal_of = ?");
    q->bind(1, static_cast<std::int64_t>(voucher));
    if (q->executeStep()) refuse(QStringLiteral("Original voucher already reversed."));
  }
  const std::string json = entryJson(e);
  {
    // A repeated confirmation with the same text ends without a new row. Another text is refused,
    // so a stored signature is not replaced here.
    store::CachedStatement q(db, "SELECT signature FROM op_fin_refund_confirm WHERE note = ?");
    q->bind(1, noteId);
    if (q->executeStep()) {
      if (q->getColumn(0).getString() != json)
        refuse(QStringLiteral("Confirmation changed; review required."));
      return;  // confirmed before: the first actor stays
    }
  }
  store::CachedStatement insert(
      db, "INSERT INTO op_fin_refund_confirm (note, signature, actor) VALUES (?, ?, ?)");
  insert->bind(1, noteId);
  insert->bind(2, json);
  insert->bind(3, actor.toStdString());
  insert->exec();
  t.commit();
}

// The strings are taken by value and copied into the lambda, because the work runs on another
// thread than the caller's.
QCoro::Task<> FinanceSync::confirmRefund(QString creditNoteId, QString actor) {
  auto work = detail::onWorker([=] { confirmRefundNow(creditNoteId, actor); });
  co_await work;
}

// ---------------------------------------------------------------- the posting start

std::optional<QString> FinanceSync::startNow() {
  FinanceEngine::readyNow();
  return store::Database::read([](SQLite::Database& db) -> std::optional<QString> {
    // enableNow inserts the settings row with id 1; no row means no start day is set, answered as
    // nullopt.
    store::CachedStatement q(db, "SELECT start_day FROM op_fin_sync_settings ORDER BY id LIMIT 1");
    if (!q->executeStep()) return std::nullopt;
    return QString::fromStdString(q->getColumn(0).getString());
  });
}

QCoro::Task<std::optional<QString>> FinanceSync::start() {
  auto work = detail::onWorker([] { return startNow(); });
  co_return co_await work;
}

void FinanceSync::enableNow(const QString& startDay) {
  // Days are compared as text, which follows the calendar only for canonical days, so that test
  // has to come first.
  if (!FinanceEngine::isCanonicalDay(startDay) || startDay > FinanceEngine::today())
    refuse(QStringLiteral("Invalid start date"));
  store::Transaction t;
  SQLite::Database& db = t.db();
  FinanceEngine::readyOn(db);
  {
    // Tested in the transaction that inserts, so a later call finds the row and can't move a start
    // day already set.
    store::CachedStatement q(db, "SELECT 1 FROM op_fin_sync_settings");
    if (q->executeStep()) refuse(QStringLiteral("Start date already configured"));
  }
  const std::optional<QString> locked = FinanceEngine::lockedThrough(db);
  // The locked day itself is refused too: with a lock through 2024-03-31 the earliest start is
  // 2024-04-01.
  if (locked && startDay <= *locked) refuse(QStringLiteral("Choose a date after the locked period"));
  store::CachedStatement q(db, "INSERT INTO op_fin_sync_settings (id, start_day) VALUES (1, ?)");
  q->bind(1, startDay.toStdString());
  q->exec();
  t.commit();
}

QCoro::Task<> FinanceSync::enable(QString startDay) {
  auto work = detail::onWorker([=] { enableNow(startDay); });
  co_await work;
}

// ---------------------------------------------------------------- balances

QString FinanceSync::partyBalancesNow() {
  // The sums come from the debit and credit kept on each party record, not from ledger lines,
  // which is why the closing text can ask for a comparison of the two.
  QStringList lines{QStringLiteral("Current operational balances (all dates; not aged invoices):")};
  for (const char* table : {"customers", "suppliers"}) {
    std::int64_t due = 0, advances = 0, invalid = 0;
    bool exists = false;
    std::vector<std::string> rows;
    store::Database::read([&](SQLite::Database& db) {
      exists = detail::tableExists(db, table);
      if (!exists) return;
      SQLite::Statement q(db, std::string("SELECT data FROM ") + table + " ORDER BY rowid");
      while (q.executeStep()) rows.push_back(q.getColumn(0).getString());
    });
    if (!exists) continue;
    for (const std::string& data : rows) {
      // A row that fails with a standard exception is counted and the loop goes on. Both amounts
      // are read before either sum changes, so a failed row adds nothing.
      try {
        const auto r = core::parseJson<store::Record>(data);
        if (!r.is_object()) throw std::runtime_error("not a record");
        const std::int64_t debit = optional(store::find(r, "debit"));
        const std::int64_t credit = optional(store::find(r, "credit"));
        const std::int64_t balance = std::string_view(table) == "customers" ? debit - credit : credit - debit;
        // A customer with debit 50.00 and credit 80.00 has a balance of -30.00; subtracting it
        // raises advances by 30.00.
        if (balance > 0)
          due += balance;
        else
          advances -= balance;
      } catch (const std::exception&) {
        ++invalid;
      }
    }
    lines << QStringLiteral("%1: due %2 | advances %3 | invalid records %4")
                 .arg(QLatin1String(table), FinanceEngine::display(due), FinanceEngine::display(advances))
                 .arg(invalid);
  }
  lines << QStringLiteral(
      "Compare to the existing customer/supplier statements and general ledger. Differences can include "
      "opening "
      "balances, unposted receipts and unapplied deposits.");
  return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> FinanceSync::partyBalances() {
  auto work = detail::onWorker([] { return partyBalancesNow(); });
  co_return co_await work;
}

}  // namespace finance
