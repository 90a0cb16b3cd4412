#pragma once
// One reading of a stored sale. Every reader of table `orders` (printing,
// the A4 designs, the records, the customer displays, the e-invoice, the
// cloud publisher, the cancellation) reads the document through these views
// instead of key by key, so that a number, a line's tax and the payment
// parts read the same on every screen and paper. The views hold a reference
// to the stored document and copy nothing: the document must outlive them.
// The stored format is the checkout's; nothing here writes it.
//
// Numbers: store::num is the one rule (a number as it is, a numeric text
// parsed, anything else, a missing key and a value that is not finite read
// 0), so a damaged amount never prints as "nan".
//
// Tax: the rule the checkout charged. A line is tax-exclusive only when its
// `taxType` is exactly "exclusive"; a missing, null, differently written
// ("Exclusive") or unknown value is tax-inclusive.

#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace store {

// --- The tax rule -----------------------------------------------------------

// Whether a line (cart line or stored line) is priced without its tax.
bool isTaxExclusive(const Record& line);

// A unit price split into its taxable value and its tax, in the line's own
// tax treatment: inclusive takes the tax out of `price`, exclusive adds it.
struct UnitTax {
  double net = 0;  // taxable value per unit
  double tax = 0;  // tax per unit
};
UnitTax splitUnitPrice(double price, double ratePercent, bool exclusive);

// --- One stored line --------------------------------------------------------

class OrderLineView {
 public:
  OrderLineView(const std::string& key, const Record& line) : key_(&key), line_(&line) {}
  // A line read on its own, without its cart key (key() is empty).
  explicit OrderLineView(const Record& line);

  const std::string& key() const { return *key_; }
  const Record& record() const { return *line_; }

  QString name() const;
  QString note() const;
  QString description() const;
  QString unit() const;
  QString taxType() const;  // as stored, empty when none
  // The quantity sold; missing or not a number counts 0, as the checkout
  // counted it.
  double quantity() const;
  // Whether a quantity is stored at all (some papers leave the cell empty).
  bool hasQuantity() const;
  // The stored unit price: after the discount, in the line's own tax
  // treatment (the checkout's effective price).
  double price() const;
  double originalPrice() const;
  double taxRate() const;  // percent
  bool isTaxExclusive() const;

  // Per unit: the taxable value, the tax, and the price the customer pays.
  double unitNet() const;
  double unitTax() const;
  double unitGross() const { return unitNet() + unitTax(); }
  // The line's amounts as the checkout and the e-invoice count them, on
  // decimal values (core::lineNetHalalas, core::vatHalalas): the taxable
  // amount, its VAT, the total their sum. The bill's VAT is taken per rate
  // over the lines' taxable amounts (core::saleTax), not summed from these.
  double netAmount() const;
  double taxAmount() const;
  double totalAmount() const { return netAmount() + taxAmount(); }

  // Any other key of the line, by the one number rule.
  double number(std::string_view key) const { return num(*line_, key); }
  QString textAt(std::string_view key) const { return text(*line_, key); }

 private:
  const std::string* key_;
  const Record* line_;
};

// The stored lines in the order the cart had them. A value of `cart` that
// is not a map is passed over.
class OrderLines {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OrderLineView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = OrderLineView;

    iterator() = default;
    iterator(Record::const_iterator at, Record::const_iterator end) : at_(at), end_(end), live_(true) {
      skip();
    }
    OrderLineView operator*() const { return {at_.key(), at_.value()}; }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    // Iterators of no cart (default made) compare equal among themselves
    // only; the JSON iterators cannot be compared when they have no map.
    bool operator==(const iterator& o) const { return live_ == o.live_ && (!live_ || at_ == o.at_); }

   private:
    void skip() {
      while (at_ != end_ && !at_.value().is_object()) ++at_;
    }
    Record::const_iterator at_, end_;
    bool live_ = false;
  };

  explicit OrderLines(const Record* cart) : cart_(cart && cart->is_object() ? cart : nullptr) {}
  iterator begin() const;
  iterator end() const;
  bool empty() const { return begin() == end(); }
  std::size_t size() const;

 private:
  const Record* cart_;
};

// --- The payment ------------------------------------------------------------

struct OrderPayment {
  QString status;  // "Paid", "Credit" or "Unpaid" (missing reads "Unpaid")
  QString method;  // "Cash", "Card", "UPI", "Split", "Credit", as stored
  double cash = 0, upi = 0, card = 0, credit = 0;
};

// --- The order document -----------------------------------------------------

class OrderView {
 public:
  explicit OrderView(const Record& order) : doc_(&order) {}

  const Record& record() const { return *doc_; }

  QString id() const;
  std::optional<QString> deviceId() const;  // none when null or missing
  QString orderType() const;                // "dineIn", "delivery", "takeAway"
  QString orderTypeText() const;            // "Dine in", "Delivery", "Takeaway"

  QString customerName() const;
  QString customerPhone() const;
  QString customerAddress() const;
  QString customerArabicName() const;
  QString customerBuildingNo() const;
  QString customerPlotNo() const;
  QString customerStreetName() const;
  QString customerDistrict() const;
  QString customerCity() const;
  QString customerCountry() const;
  QString customerPostalCode() const;
  QString customerVatNo() const;
  QString customerCrNo() const;
  // The walk-in rule applied to the customer of this sale.
  bool isWalkInSale() const;

  QString cloudOrderId() const;
  QString paymentProvider() const;
  QString moyasarInvoiceId() const;
  std::int64_t verifiedAmountHalalas() const;
  bool cloudMoyasarVerified() const;

  QString billNote() const;
  QString sourceQuotationId() const;
  // Microseconds since 1970-01-01 UTC; 0 when missing or not a number.
  std::int64_t timestamp() const;
  std::optional<QString> tableName() const;  // none when null or missing
  OrderLines lines() const;
  QString waiter() const;

  double taxableTotal() const;
  double taxTotal() const;
  QString taxSeries() const;
  double serviceCharge() const;
  double writeOffAmount() const;
  double roundOff() const;
  // The whole-unit amount payable, as stored.
  double finalTotal() const;

  OrderPayment payment() const;
  QString paymentStatus() const;  // missing or null reads "Unpaid"
  QString paymentMethod() const;

  // Keys the saving services and the cancellation add.
  QString workPeriodId() const;
  bool isCreditNote() const;  // documentType "creditNote"
  bool isCancelled() const;   // isDeleted true on the invoice
  QString creditNoteId() const;
  QString originalInvoiceId() const;

  // Any other key, by the one number rule.
  double number(std::string_view key) const { return num(*doc_, key); }
  QString textAt(std::string_view key) const { return text(*doc_, key); }

 private:
  const Record* doc_;
};

// --- The customer of a sale -------------------------------------------------

// The walk-in customer: a name that is empty after trimming, or "walk in
// customer" in any case. A walk-in sale posts nothing to a ledger, so its
// cancellation reverses nothing; every other name (also "Cash") is a
// customer whose credit the ledger carries.
bool isWalkInCustomer(const QString& name);

// Whether a ledger entry's `ref` belongs to the bill `billNo`: the number
// itself, or the number followed by " |" and more. The sale writer replaces
// these entries when a bill is saved again, and the cancellation removes
// them.
bool isEntryOfBill(const QString& ref, const QString& billNo);

// A customer's ledger without the entries of one bill, and what those
// entries added up to.
struct LedgerWithoutBill {
  Record kept = Record::array();  // the other entries, in their order
  double removedDebit = 0;
  double removedCredit = 0;
};
// `transactions` may be null or not a list (no entries).
LedgerWithoutBill withoutEntriesOfBill(const Record* transactions, const QString& billNo);

}  // namespace store
