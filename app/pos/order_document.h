#pragma once
// The order document of one sale, built from the checkout: the stored lines,
// the stock ratio of a line, the payment parts, and the document's keys in
// the order every reader of table `orders` knows them. Nothing here reads or
// writes the store.

#include <app/core/order_type.h>
#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace pos {

// A rule of the sale that stops it; the message is a translation key, the
// argument (a line's name) fills its @arg0.
class SaleError : public std::runtime_error {
 public:
  explicit SaleError(const QString& key, QString arg0 = {})
      : std::runtime_error(key.toStdString()), key_(key), arg0_(std::move(arg0)) {}
  explicit SaleError(const char* key, QString arg0 = {})
      : SaleError(QString::fromUtf8(key), std::move(arg0)) {}
  const QString& key() const { return key_; }
  const QString& arg0() const { return arg0_; }

 private:
  QString key_;
  QString arg0_;
};

inline constexpr const char* kStockProductNotFound = "Stock product not found: @arg0";
inline constexpr const char* kMissingPiecesPerBox = "Missing pieces per box: @arg0";

// The line's name without a leading number and point ("12. Tea" -> "Tea").
QString storedLineName(const QString& name);
// The description of a stored line: the discount line, the tax line (under
// `taxLabel`, "Tax" when blank), then the old description's other lines.
QString rebuildDescription(const store::Record& line, const store::Record& pricing, const QString& taxLabel);
// A copy of the cart line as the order document stores it.
store::Record storedLine(const store::Record& line, const store::Record& pricing, const QString& taxLabel);

// The product that holds the line's stock: its baseProductId, else the cart
// key without "_retail_box".
QString stockProductId(const std::string& key, const store::Record& line);
bool isBoxLine(const std::string& key, const store::Record& line);
// Stock units one sold unit takes. Throws SaleError for a box line with no
// pieces per box.
double stockRatio(const std::string& key, const store::Record& line,
                  const std::optional<store::Record>& product);

struct PaymentParts {
  QString status;  // "Paid", "Credit" (any credit part) or "Unpaid"
  QString method;  // stored paymentMethod
  double cash = 0, upi = 0, card = 0, credit = 0;
};
// The payment table: status and method as chosen, the split fields as typed.
PaymentParts paymentParts(const QString& status, const QString& method, std::int64_t finalTotal,
                          const QString& cash, const QString& upi, const QString& card,
                          const QString& credit);

// What the document is built from, beyond the stored lines and totals.
struct DocumentHead {
  QString id;
  std::optional<QString> deviceId;  // the stored bill's, when one is updated
  core::OrderType orderType = core::OrderType::dineIn;
  QString customerName, customerPhone, customerAddress;
  std::optional<store::Record> customer;  // the matching customer record
  QString cloudOrderId;
  bool verifiedCloudPayment = false;
  QString moyasarInvoiceId;
  std::int64_t verifiedAmountHalalas = 0;
  QString billNote;
  double retention = 0;
  QString sourceQuotationId;
  std::int64_t timestamp = 0;  // microseconds
  std::optional<QString> tableName;
  QString waiter;  // held name; blank stores "Admin"
};

struct CheckoutTotals;
// The bill note as stored: the note trimmed and the retention line, the
// non-empty ones joined with " | ".
QString storedBillNote(const QString& note, double retention);
store::Record buildOrderDocument(const DocumentHead& head, const store::Record& storedCart,
                                 const CheckoutTotals& totals, const PaymentParts& payment);

}  // namespace pos
