#include <app/accounting/book_documents.h>

#include <app/store/database.h>
#include <app/store/models.h>

#include <cmath>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace accounting {

namespace {

using store::Filter;
using store::Record;
using store::RecordList;

const std::vector<std::string>& orderKeys() {
  static const std::vector<std::string> keys = {
      "id",         "timestamp", "finalTotal", "taxTotal",     "paymentStatus", "paymentMethod",
      "cashAmount", "upiAmount", "cardAmount", "customerName", "documentType",  "isDeleted"};
  return keys;
}
const std::vector<std::string>& purchaseKeys() {
  static const std::vector<std::string> keys = {
      "id", "timestamp", "finalTotal", "taxTotal", "paymentStatus", "paymentMethod", "supplierName"};
  return keys;
}
const std::vector<std::string>& expenseKeys() {
  static const std::vector<std::string> keys = {"id", "timestamp", "amount", "paymentMethod", "category"};
  return keys;
}

// The store's range filter is inclusive and compares numbers; a window one
// unit wider on each side keeps a fraction at the edge, and the exact test
// below decides.
Filter window(double from, double to) { return Filter::range("timestamp", from - 1, to + 1); }

template <class Model>
RecordList selectAll(const std::vector<std::string>& keys) {
  return Model::selectKeysChecked(keys).value;
}

template <class Model>
RecordList selectIn(const std::vector<std::string>& keys, double from, double to) {
  return Model::selectKeysChecked(keys, {window(from, to)}).value;
}

bool isSale(const Record& order) {
  return store::text(order, "documentType") != QLatin1String(store::kCreditNoteType) &&
         !store::isTrue(order, "isDeleted");
}

// A purchase's or expense's rows of the period: the rows stored in
// milliseconds and, where the rule reads them, in seconds.
template <class Model>
RecordList documentsIn(const std::vector<std::string>& keys, const PeriodBounds& b, StoredTime time) {
  const double lowMs = std::floor(double(b.lower) / 1000.0), highMs = std::ceil(double(b.upper) / 1000.0);
  RecordList rows;
  if (time == StoredTime::millis) {
    rows = selectIn<Model>(keys, lowMs, highMs);
  } else {
    rows = selectIn<Model>(keys, std::max(lowMs, double(kMillisecondsFrom)), highMs);
    const double lowS = std::floor(double(b.lower) / 1e6), highS = std::ceil(double(b.upper) / 1e6);
    if (lowS < double(kMillisecondsFrom)) {
      RecordList seconds = selectIn<Model>(keys, lowS, std::min(highS, double(kMillisecondsFrom) - 1));
      rows.insert(rows.end(), std::make_move_iterator(seconds.begin()),
                  std::make_move_iterator(seconds.end()));
    }
  }
  RecordList kept;
  kept.reserve(rows.size());
  for (Record& r : rows)
    if (b.contains(documentMicros(r, time))) kept.push_back(std::move(r));
  return kept;
}

// The parties' ledgers read beside the caller's own reads, each side on a
// thread of its own: after a start, the first book decodes every ledger,
// and reading the tables one after the other left the other core idle. A
// caller inside a write reads them itself, on the writer, so that they see
// the write.
class LedgersBeside {
 public:
  explicit LedgersBeside(bool wanted) : wanted_(wanted), beside_(wanted && !store::Database::holdsWriter()) {
    if (!beside_) return;
    customers_ = std::async(std::launch::async, [] { return partyLedgers(PartySide::customers); });
    suppliers_ = std::async(std::launch::async, [] { return partyLedgers(PartySide::suppliers); });
  }
  LedgersBeside(const LedgersBeside&) = delete;
  LedgersBeside& operator=(const LedgersBeside&) = delete;
  void into(BookDocuments& d) {
    if (!wanted_) return;
    d.customers = beside_ ? customers_.get() : partyLedgers(PartySide::customers);
    d.suppliers = beside_ ? suppliers_.get() : partyLedgers(PartySide::suppliers);
  }

 private:
  bool wanted_, beside_;
  std::future<std::shared_ptr<const PartyLedgers>> customers_, suppliers_;
};

}  // namespace

const Record& partyTransactions(const Record& party) {
  static const Record none = Record::array();
  const Record* t = store::find(party, "transactions");
  if (!t || t->is_null()) return none;
  if (!t->is_array())
    throw std::runtime_error("transactions of " + store::textOf(party.value("id", Record())) +
                             " is not a list: " + t->dump());
  return *t;
}

std::int64_t documentMicros(const Record& doc, StoredTime time) {
  const std::int64_t stored = wholeAt(doc, "timestamp");
  return time == StoredTime::millis ? millisMicros(stored) : secondsOrMillisMicros(stored);
}

BookDocuments readBookDocuments(const BookPeriod& period, const BookReads& reads) {
  const PeriodBounds b = boundsOf(period);
  BookDocuments d;
  LedgersBeside ledgers(reads.parties);
  if (reads.orders) {
    RecordList rows = b.all ? selectAll<store::Order>(orderKeys())
                            : selectIn<store::Order>(orderKeys(), double(b.lower), double(b.upper));
    d.orders.reserve(rows.size());
    for (Record& r : rows)
      if (isSale(r) && b.contains(orderMicros(wholeAt(r, "timestamp")))) d.orders.push_back(std::move(r));
  }
  if (reads.purchases)
    d.purchases = b.all ? selectAll<store::Purchase>(purchaseKeys())
                        : documentsIn<store::Purchase>(purchaseKeys(), b, reads.documentTime);
  if (reads.expenses)
    d.expenses = b.all ? selectAll<store::Expense>(expenseKeys())
                       : documentsIn<store::Expense>(expenseKeys(), b, reads.documentTime);
  ledgers.into(d);
  return d;
}

BookDocuments readDocumentsThrough(std::int64_t lastMicros, const BookReads& reads) {
  BookDocuments d;
  LedgersBeside ledgers(reads.parties);
  // The balance before the period needs every earlier document, so this
  // reads whole tables: a time the index cannot compare (a text that is
  // not a number) reads as the epoch and still counts.
  if (reads.orders)
    for (Record& r : selectAll<store::Order>(orderKeys()))
      if (isSale(r) && orderMicros(wholeAt(r, "timestamp")) <= lastMicros) d.orders.push_back(std::move(r));
  if (reads.purchases)
    for (Record& r : selectAll<store::Purchase>(purchaseKeys()))
      if (documentMicros(r, StoredTime::millis) <= lastMicros) d.purchases.push_back(std::move(r));
  if (reads.expenses)
    for (Record& r : selectAll<store::Expense>(expenseKeys()))
      if (documentMicros(r, StoredTime::millis) <= lastMicros) d.expenses.push_back(std::move(r));
  ledgers.into(d);
  return d;
}

}  // namespace accounting
