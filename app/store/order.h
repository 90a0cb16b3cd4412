#pragma once
// The order model over table `orders`: the store's plain family and the
// queries the sales rules need. The rules that protect issued invoices (open
// work period, protected numbers, credit notes) live with the sales rules
// (app/sales), which write through Database::write and read through these
// queries. The work periods and the invoice numbering reach their own
// tables of the same file through Database::read and Database::write.

#include <app/store/document_model.h>
#include <app/store/order_indexes.h>

#include <string>
#include <string_view>
#include <vector>

namespace store {

namespace detail {
// The staff name of the staff-and-time index (order_indexes.h) and the
// e-invoicing queue's candidate mark, as their key columns hold them.
KeyValue orderWaiterNameKey(const Record& doc);
std::string orderWaiterNameSql(const std::string& data);
KeyValue orderQueueCandidateKey(const Record& doc);
std::string orderQueueCandidateSql(const std::string& data);
// The records list's columns (order_list), by their place in that list.
template <int Column>
KeyValue orderListKey(const Record& doc);
template <int Column>
std::string orderListSql(const std::string& data);
}  // namespace detail

class Order : public DocumentModel<Order> {
 public:
  ORBAY_DOCUMENT_TABLE(Order, "orders");
  // The records list (newest first, a day or a period), the work period's
  // orders and the unpaid ones; the orders a staff user's name is on (a
  // rename, the delete guard); the checkout's check that a cloud order has no
  // invoice yet, which only the cloud's orders carry.
  static constexpr detail::IndexedKey indexes[] = {{"timestamp", KeyForm::Value},
                                                   {"workPeriodId", KeyForm::Value},
                                                   {"paymentStatus", KeyForm::Value},
                                                   {"waiter", KeyForm::Folded},
                                                   {"cloudOrderId", KeyForm::Value, true}};
  static constexpr detail::DerivedKey derivedKeys[] = {
      {"key_waiter_name", &detail::orderWaiterNameKey, &detail::orderWaiterNameSql},
      {"key_einvoice_queue", &detail::orderQueueCandidateKey, &detail::orderQueueCandidateSql},
      {order_list::mode, &detail::orderListKey<0>, &detail::orderListSql<0>},
      {order_list::id, &detail::orderListKey<1>, &detail::orderListSql<1>},
      {order_list::name, &detail::orderListKey<2>, &detail::orderListSql<2>},
      {order_list::phone, &detail::orderListKey<3>, &detail::orderListSql<3>},
      {order_list::status, &detail::orderListKey<4>, &detail::orderListSql<4>},
      {order_list::method, &detail::orderListKey<5>, &detail::orderListSql<5>},
      {order_list::cash, &detail::orderListKey<6>, &detail::orderListSql<6>, "cashAmount"},
      {order_list::upi, &detail::orderListKey<7>, &detail::orderListSql<7>, "upiAmount"},
      {order_list::card, &detail::orderListKey<8>, &detail::orderListSql<8>, "cardAmount"},
      {order_list::total, &detail::orderListKey<9>, &detail::orderListSql<9>, "finalTotal"},
      {order_list::waiter, &detail::orderListKey<10>, &detail::orderListSql<10>},
      {order_list::series, &detail::orderListKey<11>, &detail::orderListSql<11>},
      {order_list::tax, &detail::orderListKey<12>, &detail::orderListSql<12>, "taxTotal", true}};

  // Writes the e-invoicing state of one order: each key of `keys` (all of
  // them beginning with "zatca") is set over the stored document, a null
  // value removes the key; every other key keeps its stored value. The read
  // and the write are one transaction. Refuses (nothing written) a key that
  // is not e-invoicing state; a missing row is not created (no value).
  // Answers the document as now stored.
  static StoreResult<std::optional<Record>> saveEInvoiceStateChecked(const QString& id, const Record& keys);
  static std::optional<Record> saveEInvoiceState(const QString& id, const Record& keys) {
    return saveEInvoiceStateChecked(id, keys).value;
  }

  // Candidates of a rule about one key, found by its index, in table order
  // (the order getAll() gives): the rows whose `key` equals `value`, and the
  // rows whose `key` holds nothing it can be compared by (absent, null,
  // true/false, a list or a map). Failures are raised.
  static RecordList findByOrMissing(std::string_view key, const Record& value);
  // Candidates of a rule about membership, in table order: the rows whose
  // `key` equals `value`, and the rows whose `key` holds nothing comparable
  // and whose `rangeKey` is a number from `from` to `to` (both included).
  // With `keys`, only those keys of each row are read (as selectKeys does);
  // otherwise the whole documents. Failures are raised.
  static RecordList findByOrMissingInRange(std::string_view key, const Record& value,
                                           std::string_view rangeKey, double from, double to,
                                           const std::vector<std::string>& keys = {});
  // The orders the e-invoicing queue may have to send, in table order: a
  // zatcaQueueStatus of "pending" or "sending", or none at all with a
  // zatcaStatus ending "_failed". Found through their expression index, so
  // a table of settled orders costs no decoding; the queue applies its own
  // rule to these candidates. Failures are raised.
  static RecordList eInvoiceQueueCandidates();
  static std::string eInvoiceQueueSql();
  // The index behind it, for a schema step.
  static void createEInvoiceQueueIndex(SQLite::Database& db);

  // The SQL of both queries, to check that their plans use the indexes.
  static std::string findByOrMissingSql(std::string_view key);
  static std::string findByOrMissingInRangeSql(std::string_view key, std::string_view rangeKey);
};

// Fields of the order document that the store and the sales rules read.
// `timestamp` is in microseconds since the epoch; the amounts are numbers or
// numeric texts (read them with num()).
namespace order_fields {
inline constexpr const char* id = "id";
inline constexpr const char* timestamp = "timestamp";
inline constexpr const char* paymentStatus = "paymentStatus";  // "Paid", "Unpaid", "Credit"
inline constexpr const char* workPeriodId = "workPeriodId";    // the work period it was first stored in
inline constexpr const char* finalTotal = "finalTotal";
inline constexpr const char* taxTotal = "taxTotal";
inline constexpr const char* cashAmount = "cashAmount";
inline constexpr const char* cardAmount = "cardAmount";
inline constexpr const char* upiAmount = "upiAmount";
inline constexpr const char* creditAmount = "creditAmount";
inline constexpr const char* customerName = "customerName";
inline constexpr const char* tableName = "tableName";
inline constexpr const char* waiter = "waiter";
inline constexpr const char* orderType = "orderType";          // "dineIn", "delivery", "takeAway"
inline constexpr const char* orderTypeText = "orderTypeText";  // "Dine in", "Delivery", "Takeaway"
// Cancellation: an invoice is cancelled into a credit note, never deleted.
inline constexpr const char* documentType =
    "documentType";                                    // "creditNote" on a credit note; none on an invoice
inline constexpr const char* isDeleted = "isDeleted";  // true on a cancelled invoice
inline constexpr const char* creditNoteId = "creditNoteId";  // on a cancelled invoice: its credit note
inline constexpr const char* deletedAt = "deletedAt";        // on a cancelled invoice: the note's timestamp
inline constexpr const char* originalInvoiceId = "originalInvoiceId";  // on a credit note
inline constexpr const char* originalInvoiceTimestamp = "originalInvoiceTimestamp";
inline constexpr const char* creditNoteReason = "creditNoteReason";
// Keys beginning with this are the e-invoicing queue's state.
inline constexpr std::string_view eInvoicePrefix = "zatca";
}  // namespace order_fields

inline constexpr const char* kCreditNoteType = "creditNote";

// The order's payment status; a missing or null value reads "Unpaid".
QString paymentStatusOf(const Record& order);
// The name a sale is attributed to: the held staff name, or "Admin" when
// there is none or it is blank.
QString saleWaiterName(const QString& heldName);
// Whether `key` is e-invoicing state (begins with "zatca").
bool isEInvoiceKey(std::string_view key);

}  // namespace store
