#include <app/accounting/book_documents.h>
#include <app/accounting/cash_book.h>

#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <stdexcept>

namespace accounting {

namespace {

using store::Record;

std::int64_t localMicros(const QDate& day, const QTime& time) {
  return QDateTime(day, time).toMSecsSinceEpoch() * 1000;
}

// A row before its balance: the amounts kept exact.
struct Movement {
  std::int64_t timestamp;
  QString ref, particulars;
  Money in, out;
  QString mode;
};

// An expense, paid out of the book named `mode`.
Movement expenseMovement(const Record& e, const QString& mode) {
  const QString category =
      store::isNullOrMissing(e, "category") ? QStringLiteral("Other") : textAt(e, "category");
  return {documentMicros(e, StoredTime::millis),
          textAt(e, "id"),
          QStringLiteral("Expense - ") + category,
          {},
          moneyAt(e, "amount"),
          mode};
}

// The parties' ledger entries whose reference starts with `prefix`: money
// in (their credit) or out (their debit), in the book `modeOf(entry, ref)`
// names.
template <class ModeOf>
void addPartyEntries(std::vector<Movement>& moves, const store::RecordList& parties, const char* prefix,
                     const char* label, bool in, const ModeOf& modeOf) {
  for (const Record& party : parties) {
    const QString name = textAt(party, "name");
    for (const Record& e : partyTransactions(party)) {
      if (!e.is_object()) throw std::runtime_error("a ledger entry is not a map: " + e.dump());
      const QString ref = textAt(e, "ref");
      if (!ref.startsWith(QLatin1String(prefix))) continue;
      const Money amount = moneyAt(e, in ? "credit" : "debit");
      moves.push_back({millisMicros(wholeAt(e, "date")), ref, QLatin1String(label) + name,
                       in ? amount : Money(), in ? Money() : amount, modeOf(e, ref)});
    }
  }
}

// The period's rows in time order with their running balance, and the
// book's four figures.
CashBook balanced(std::vector<Movement> moves, const CashBookBounds& bounds);

}  // namespace

QString methodMode(const QString& method) {
  return method.toLower() == QLatin1String("cash") ? QStringLiteral("Cash") : QStringLiteral("Bank");
}

QString partyMode(const QString& mode, const QString& ref) {
  return mode.toLower() == QLatin1String("cash") || ref.toLower().contains(QLatin1String("cash"))
             ? QStringLiteral("Cash")
             : QStringLiteral("Bank");
}

CashBookBounds cashBookBounds(const BookPeriod& period) {
  if (!period.start)
    return {localMicros(QDate(2000, 1, 1), QTime(0, 0)), localMicros(QDate(2100, 1, 1), QTime(0, 0))};
  const QDate last = period.end ? *period.end : *period.start;
  return {localMicros(*period.start, QTime(0, 0)), localMicros(last, QTime(23, 59, 59))};
}

CashBook computeCashBook(const QString& book, const BookPeriod& period) {
  const CashBookBounds bounds = cashBookBounds(period);
  const BookDocuments docs = readDocumentsThrough(bounds.to);
  std::vector<Movement> moves;
  const QString cash = QStringLiteral("Cash"), bank = QStringLiteral("Bank");
  for (const Record& o : docs.orders) {
    const QString status = textAt(o, "paymentStatus");
    const bool paid = status == QLatin1String("Paid");
    // A credit sale paid in part by split: its paid parts moved money.
    const bool paidParts =
        status == QLatin1String("Credit") && textAt(o, "paymentMethod") == QLatin1String("Split");
    if (!paid && !paidParts) continue;
    QString name = textAt(o, "customerName").trimmed();
    if (name.isEmpty()) name = QStringLiteral("Cash Customer");
    const QString particulars = QStringLiteral("Sale - ") + name;
    const QString ref = textAt(o, "id");
    const std::int64_t t = orderMicros(wholeAt(o, "timestamp"));
    const Money c = moneyAt(o, "cashAmount"), u = moneyAt(o, "upiAmount"), k = moneyAt(o, "cardAmount");
    if (!c.isZero() || !u.isZero() || !k.isZero()) {
      if (c.positive()) moves.push_back({t, ref, particulars, c, {}, cash});
      if ((u + k).positive()) moves.push_back({t, ref, particulars, u + k, {}, bank});
    } else if (paid) {
      moves.push_back(
          {t, ref, particulars, moneyAt(o, "finalTotal"), {}, methodMode(textAt(o, "paymentMethod"))});
    }
  }
  for (const Record& p : docs.purchases) {
    if (textAt(p, "paymentStatus") != QLatin1String("Paid")) continue;
    const QString supplier =
        store::find(p, "supplierName") ? textAt(p, "supplierName").trimmed() : QStringLiteral("Supplier");
    moves.push_back({documentMicros(p, StoredTime::millis),
                     textAt(p, "id"),
                     QStringLiteral("Purchase - ") + supplier,
                     {},
                     moneyAt(p, "finalTotal"),
                     methodMode(textAt(p, "paymentMethod"))});
  }
  for (const Record& e : docs.expenses)
    moves.push_back(expenseMovement(e, methodMode(textAt(e, "paymentMethod"))));
  auto partyBook = [](const Record& e, const QString& ref) { return partyMode(textAt(e, "mode"), ref); };
  addPartyEntries(moves, docs.customers, "RCPT-", "Receipt - ", true, partyBook);
  addPartyEntries(moves, docs.suppliers, "PAY-", "Payment - ", false, partyBook);

  // The book chosen.
  std::erase_if(moves, [&](const Movement& m) {
    if (book == QLatin1String(kCashBook)) return m.mode != cash;
    if (book == QLatin1String(kBankBook)) return m.mode != bank;
    return false;
  });
  return balanced(std::move(moves), bounds);
}

CashBook computeGeneralLedger(const QString& type, const BookPeriod& period) {
  const CashBookBounds bounds = cashBookBounds(period);
  const bool all = type == QLatin1String("All");
  auto wanted = [&](const char* t) { return all || type == QLatin1String(t); };
  BookReads reads;
  reads.orders = wanted("Sales");
  reads.purchases = wanted("Purchases");
  reads.expenses = wanted("Expenses");
  reads.parties = wanted("Receipts") || wanted("Payments");
  const BookDocuments docs = readDocumentsThrough(bounds.to, reads);
  std::vector<Movement> moves;
  const QString sales = QStringLiteral("Sales"), purchases = QStringLiteral("Purchases");
  for (const Record& o : docs.orders) {
    QString name = textAt(o, "customerName").trimmed();
    if (name.isEmpty()) name = QStringLiteral("Cash Customer");
    moves.push_back({orderMicros(wholeAt(o, "timestamp")),
                     textAt(o, "id"),
                     QStringLiteral("Sale - ") + name,
                     moneyAt(o, "finalTotal"),
                     {},
                     sales});
  }
  for (const Record& p : docs.purchases) {
    const QString supplier =
        store::find(p, "supplierName") ? textAt(p, "supplierName") : QStringLiteral("Supplier");
    moves.push_back({documentMicros(p, StoredTime::millis),
                     textAt(p, "id"),
                     QStringLiteral("Purchase - ") + supplier,
                     {},
                     moneyAt(p, "finalTotal"),
                     purchases});
  }
  for (const Record& e : docs.expenses) moves.push_back(expenseMovement(e, QStringLiteral("Expenses")));
  auto kind = [](const char* name) {
    return [name](const Record&, const QString&) { return QString::fromLatin1(name); };
  };
  if (wanted("Receipts"))
    addPartyEntries(moves, docs.customers, "RCPT-", "Receipt - ", true, kind("Receipts"));
  if (wanted("Payments"))
    addPartyEntries(moves, docs.suppliers, "PAY-", "Payment - ", false, kind("Payments"));
  return balanced(std::move(moves), bounds);
}

QString ledgerPeriodText(const BookPeriod& period) {
  if (!period.start) return QStringLiteral("All Time");
  const QString first = QLocale::c().toString(*period.start, QStringLiteral("dd/MM/yyyy"));
  if (!period.end) return first;
  return first + QStringLiteral("  To  ") + QLocale::c().toString(*period.end, QStringLiteral("dd/MM/yyyy"));
}

namespace {

CashBook balanced(std::vector<Movement> moves, const CashBookBounds& bounds) {
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Movement& a, const Movement& b) { return a.timestamp < b.timestamp; });
  Money opening, in, out;
  for (const Movement& m : moves)
    if (m.timestamp < bounds.from) opening += m.in - m.out;
  CashBook result;
  Money running = opening;
  for (const Movement& m : moves) {
    if (m.timestamp < bounds.from || m.timestamp > bounds.to) continue;
    in += m.in;
    out += m.out;
    running += m.in - m.out;
    result.rows.push_back(
        {m.timestamp, m.ref, m.particulars, m.in.toDouble(), m.out.toDouble(), m.mode, running.toDouble()});
  }
  result.opening = opening.toDouble();
  result.totalIn = in.toDouble();
  result.totalOut = out.toDouble();
  result.closing = running.toDouble();
  return result;
}

}  // namespace

}  // namespace accounting
