#include <app/accounting/book_documents.h>
#include <app/accounting/cash_book.h>
#include <app/accounting/sale_rows.h>

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <utility>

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

// The movements of one book: those of the period listed, those before it
// only summed into the opening balance (their order does not change an
// exact sum), those after it left out.
class Moves {
 public:
  explicit Moves(const CashBookBounds& bounds) : bounds_(bounds) {}
  // `describe()` gives the reference and particulars, made only for a
  // listed row.
  template <class Describe>
  void add(std::int64_t t, Money in, Money out, const QString& mode, const Describe& describe) {
    if (t < bounds_.from) {
      opening_ += in - out;
      return;
    }
    if (t > bounds_.to) return;
    auto [ref, particulars] = describe();
    rows_.push_back({t, std::move(ref), std::move(particulars), in, out, mode});
  }
  // Movements before the period summed elsewhere.
  void carry(Money amount) { opening_ += amount; }
  // The period's rows in time order with their running balance, and the
  // book's four figures.
  CashBook balanced();

 private:
  CashBookBounds bounds_;
  Money opening_;
  std::vector<Movement> rows_;
};

using Described = std::pair<QString, QString>;

// A long book's particulars name a few thousand parties or categories over
// its many rows: each text is made once and shared by its rows, so the book
// holds, and at its end frees, one text less per row.
class SharedTexts {
 public:
  template <class Make>
  QString of(const QString& key, const Make& make) {
    auto it = made_.constFind(key);
    if (it == made_.constEnd()) it = made_.insert(key, make());
    return *it;
  }

 private:
  QHash<QString, QString> made_;
};

QString expenseParticulars(const Record& e, SharedTexts& shared) {
  const QString category =
      store::isNullOrMissing(e, "category") ? QStringLiteral("Other") : textAt(e, "category");
  return shared.of(category, [&] { return QStringLiteral("Expense - ") + category; });
}

QString saleParticulars(const SaleRow& o, SharedTexts& shared) {
  return shared.of(o.customerName, [&] {
    QString name = o.customerName.trimmed();
    if (name.isEmpty()) name = QStringLiteral("Cash Customer");
    return QStringLiteral("Sale - ") + name;
  });
}

QString purchaseParticulars(const QString& supplier, SharedTexts& shared) {
  return shared.of(supplier, [&] { return QStringLiteral("Purchase - ") + supplier; });
}

// The parties' ledger entries whose reference starts with `prefix`: money
// in (their credit) or out (their debit), in the book `modeOf(entry, ref)`
// names, when `wanted(mode)`.
template <class ModeOf, class Wanted>
void addPartyEntries(Moves& moves, const PartyLedgers& ledgers, const char* prefix, const char* label,
                     bool in, const ModeOf& modeOf, const Wanted& wanted) {
  SharedTexts particulars;
  for (const LedgerEntry& e : ledgers.all()) {
    if (!e.ref.startsWith(QLatin1String(prefix))) continue;
    const QString mode = modeOf(e);
    if (!wanted(mode)) continue;
    const Money amount = in ? e.credit : e.debit;
    moves.add(millisMicros(e.date), in ? amount : Money(), in ? Money() : amount, mode, [&] {
      const QString& name = ledgers.nameOf(e);
      return Described(e.ref, particulars.of(name, [&] { return QLatin1String(label) + name; }));
    });
  }
}

// The sales before the book's first day summed by `carried` (what each
// brings to the opening balance), those of the period in the order the
// table holds them, and the other documents, read at once on two threads.
struct ThroughInputs {
  Money salesBefore;
  std::vector<SaleRow> sales;
  BookDocuments docs;
};
ThroughInputs readThrough(const CashBookBounds& bounds, BookReads reads,
                          std::function<Money(const SaleRow&)> carried) {
  const bool orders = reads.orders;
  reads.orders = false;
  QFuture<std::pair<Money, std::vector<SaleRow>>> sales;
  // The sales before the period only carry their amounts forward: summed
  // as they are read, none kept.
  if (orders)
    sales = QtConcurrent::run([bounds, carried = std::move(carried)] {
      Money before;
      eachSaleThrough(bounds.from - 1, {.texts = false}, [&](const SaleRow& o) { before += carried(o); });
      return std::pair{before, readSalesBetween(bounds.from, bounds.to, {.names = true})};
    });
  ThroughInputs inputs;
  inputs.docs = readDocumentsThrough(bounds.to, reads);
  if (orders) std::tie(inputs.salesBefore, inputs.sales) = sales.result();
  return inputs;
}

// What a sale moves into the cash book: its paid parts (a credit sale's
// too), or a paid sale's total in the book its method names; `add(in,
// mode)` for each.
template <class Add>
void cashSaleMoves(const SaleRow& o, const Add& add) {
  static const QString cash = QStringLiteral("Cash"), bank = QStringLiteral("Bank");
  const bool paid = o.status == SaleRow::paid;
  if (!paid && !o.isCreditSplit()) return;
  if (o.anyPart()) {
    if (o.cash.positive()) add(o.cash, cash);
    if ((o.upi + o.card).positive()) add(o.upi + o.card, bank);
  } else if (paid) {
    add(o.total, methodMode(o.method));
  }
}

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
  const QString cash = QStringLiteral("Cash"), bank = QStringLiteral("Bank");
  // The book chosen.
  auto wanted = [book, cash, bank](const QString& mode) {
    if (book == QLatin1String(kCashBook)) return mode == cash;
    if (book == QLatin1String(kBankBook)) return mode == bank;
    return true;
  };
  const ThroughInputs inputs = readThrough(bounds, {}, [wanted](const SaleRow& o) {
    Money in;
    cashSaleMoves(o, [&](Money amount, const QString& mode) {
      if (wanted(mode)) in += amount;
    });
    return in;
  });
  const BookDocuments& docs = inputs.docs;
  Moves moves(bounds);
  moves.carry(inputs.salesBefore);
  auto add = [&](std::int64_t t, Money in, Money out, const QString& mode, const auto& describe) {
    if (wanted(mode)) moves.add(t, in, out, mode, describe);
  };
  SharedTexts saleTexts, purchaseTexts, expenseTexts;
  for (const SaleRow& o : inputs.sales) {
    // A credit sale paid in part by split: its paid parts moved money.
    cashSaleMoves(o, [&](Money amount, const QString& mode) {
      add(o.micros, amount, {}, mode, [&] { return Described(o.id, saleParticulars(o, saleTexts)); });
    });
  }
  for (const Record& p : docs.purchases) {
    if (textAt(p, "paymentStatus") != QLatin1String("Paid")) continue;
    add(documentMicros(p, StoredTime::millis), {}, moneyAt(p, "finalTotal"),
        methodMode(textAt(p, "paymentMethod")), [&] {
          const QString supplier = store::find(p, "supplierName") ? textAt(p, "supplierName").trimmed()
                                                                  : QStringLiteral("Supplier");
          return Described(textAt(p, "id"), purchaseParticulars(supplier, purchaseTexts));
        });
  }
  for (const Record& e : docs.expenses)
    add(documentMicros(e, StoredTime::millis), {}, moneyAt(e, "amount"),
        methodMode(textAt(e, "paymentMethod")),
        [&] { return Described(textAt(e, "id"), expenseParticulars(e, expenseTexts)); });
  auto partyBook = [](const LedgerEntry& e) { return partyMode(e.mode, e.ref); };
  addPartyEntries(moves, *docs.customers, "RCPT-", "Receipt - ", true, partyBook, wanted);
  addPartyEntries(moves, *docs.suppliers, "PAY-", "Payment - ", false, partyBook, wanted);
  return moves.balanced();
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
  const ThroughInputs inputs = readThrough(bounds, reads, [](const SaleRow& o) { return o.total; });
  const BookDocuments& docs = inputs.docs;
  Moves moves(bounds);
  moves.carry(inputs.salesBefore);
  const QString sales = QStringLiteral("Sales"), purchases = QStringLiteral("Purchases"),
                expenses = QStringLiteral("Expenses");
  SharedTexts saleTexts, purchaseTexts, expenseTexts;
  for (const SaleRow& o : inputs.sales)
    moves.add(o.micros, o.total, {}, sales, [&] { return Described(o.id, saleParticulars(o, saleTexts)); });
  for (const Record& p : docs.purchases)
    moves.add(documentMicros(p, StoredTime::millis), {}, moneyAt(p, "finalTotal"), purchases, [&] {
      const QString supplier =
          store::find(p, "supplierName") ? textAt(p, "supplierName") : QStringLiteral("Supplier");
      return Described(textAt(p, "id"), purchaseParticulars(supplier, purchaseTexts));
    });
  for (const Record& e : docs.expenses)
    moves.add(documentMicros(e, StoredTime::millis), {}, moneyAt(e, "amount"), expenses,
              [&] { return Described(textAt(e, "id"), expenseParticulars(e, expenseTexts)); });
  auto kind = [](const char* name) {
    return [name](const LedgerEntry&) { return QString::fromLatin1(name); };
  };
  auto any = [](const QString&) { return true; };
  if (wanted("Receipts"))
    addPartyEntries(moves, *docs.customers, "RCPT-", "Receipt - ", true, kind("Receipts"), any);
  if (wanted("Payments"))
    addPartyEntries(moves, *docs.suppliers, "PAY-", "Payment - ", false, kind("Payments"), any);
  return moves.balanced();
}

QString ledgerPeriodText(const BookPeriod& period) {
  if (!period.start) return QStringLiteral("All Time");
  const QString first = QLocale::c().toString(*period.start, QStringLiteral("dd/MM/yyyy"));
  if (!period.end) return first;
  return first + QStringLiteral("  To  ") + QLocale::c().toString(*period.end, QStringLiteral("dd/MM/yyyy"));
}

namespace {

CashBook Moves::balanced() {
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Movement& a, const Movement& b) { return a.timestamp < b.timestamp; });
  Money in, out;
  CashBook result;
  result.rows.reserve(rows_.size());
  Money running = opening_;
  for (const Movement& m : rows_) {
    in += m.in;
    out += m.out;
    running += m.in - m.out;
    result.rows.push_back(
        {m.timestamp, m.ref, m.particulars, m.in.toDouble(), m.out.toDouble(), m.mode, running.toDouble()});
  }
  result.opening = opening_.toDouble();
  result.totalIn = in.toDouble();
  result.totalOut = out.toDouble();
  result.closing = running.toDouble();
  return result;
}

}  // namespace

}  // namespace accounting
