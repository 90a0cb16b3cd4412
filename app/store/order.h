#pragma once
// The order model over table `orders`. The work periods and the invoice
// numbering reach their own tables of the same file through Database::read
// and Database::write. For now it is the store's plain family; the rules that protect
// issued invoices (open work period, protected numbers, credit notes) are
// added here.

#include <app/store/document_model.h>

namespace store {

class Order : public DocumentModel<Order> {
 public:
  ORBAY_DOCUMENT_TABLE(Order, "orders");
  // The records list (newest first, a day or a period), the work period's
  // orders and the unpaid ones.
  static constexpr detail::IndexedKey indexes[] = {
      {"timestamp", KeyForm::Value}, {"workPeriodId", KeyForm::Value}, {"paymentStatus", KeyForm::Value}};
};

// Fields of the order document that the core reads. `timestamp` is in
// microseconds since the epoch; the amounts are numbers or numeric texts
// (read them with num()).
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
inline constexpr const char* customerName = "customerName";
inline constexpr const char* tableName = "tableName";
inline constexpr const char* waiter = "waiter";
inline constexpr const char* orderType = "orderType";          // "dineIn", "delivery", "takeAway"
inline constexpr const char* orderTypeText = "orderTypeText";  // "Dine in", "Delivery", "Takeaway"
}  // namespace order_fields

// The order's payment status; a missing or null value reads "Unpaid".
QString paymentStatusOf(const Record& order);
// The name a sale is attributed to: the held staff name, or "Admin" when
// there is none or it is blank.
QString saleWaiterName(const QString& heldName);

}  // namespace store
