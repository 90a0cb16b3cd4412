/*
 * Reads a stored sale into typed values on demand: each getter looks its key up in the document
 * again, so no value is cached between calls. Lines come from the cart through OrderLines, whose
 * iterator passes over entries that are not objects and hands out a view of each remaining one.
 * Line amounts take two paths, an unrounded split per unit and a count in halalas per line. The
 * walk-in test and the ledger helpers at the end work on plain names and records, without a view.
 */
#include <app/store/order_view.h>

#include <app/core/sale_vat.h>

#include <app/core/number_text.h>
#include <app/store/order.h>

#include <cmath>

namespace store {

namespace {

// Keeps a null or missing key apart from a stored empty text, which text() alone would read alike.
std::optional<QString> textOrNone(const Record& r, std::string_view key) {
  if (isNullOrMissing(r, key)) return std::nullopt;
  return text(r, key);
}

// A whole number stored as an integer, a float or a numeric text.
std::int64_t wholeNumber(const Record& r, std::string_view key) {
  const Record* v = find(r, key);
  if (!v) return 0;
  // Returned without passing through double, which cannot hold every integer above 2^53.
  if (v->is_number_integer()) return v->get<std::int64_t>();
  const double d = num(r, key);
  constexpr double limit = 9.2e18;  // inside the range of int64
  // Checked before rounding, because llround has no defined result for a value outside its range;
  // such a number reads 0.
  if (d >= limit || d <= -limit) return 0;
  // Rounds to the nearest, halves away from zero: 12.5 gives 13 and -12.5 gives -13.
  return static_cast<std::int64_t>(std::llround(d));
}

}  // namespace

bool isTaxExclusive(const Record& line) {
  const Record* type = find(line, "taxType");
  // The type is tested first because get_ref throws on a value that is not a string.
  return type && type->is_string() && type->get_ref<const std::string&>() == "exclusive";
}

// Nothing is rounded here. At 15 percent an inclusive 115 is divided by 1.15 into net 100 and tax
// 15, while an exclusive 115 stays the net and gets 17.25 on top. The inclusive tax is the
// remainder of the price, so both parts add up to it again.
UnitTax splitUnitPrice(double price, double ratePercent, bool exclusive) {
  if (exclusive) return {price, ratePercent / 100 * price};
  const double h = ratePercent / 100 + 1;
  return {price / h, price - price / h};
}

// --- OrderLineView ------------------------------------------------------------

namespace {
// Gives key_ something lasting to point at when a line has no cart key, since key() dereferences
// it without a check.
const std::string kNoKey;
}  // namespace

OrderLineView::OrderLineView(const Record& line) : key_(&kNoKey), line_(&line) {}

QString OrderLineView::name() const { return text(*line_, "name"); }
QString OrderLineView::note() const { return text(*line_, "note"); }
QString OrderLineView::description() const { return text(*line_, "description"); }
QString OrderLineView::unit() const { return text(*line_, "unit"); }
QString OrderLineView::taxType() const { return text(*line_, "taxType"); }
double OrderLineView::quantity() const { return num(*line_, "quantity"); }
bool OrderLineView::hasQuantity() const { return !isNullOrMissing(*line_, "quantity"); }
double OrderLineView::price() const { return num(*line_, "price"); }
double OrderLineView::originalPrice() const { return num(*line_, "originalPrice"); }
double OrderLineView::taxRate() const { return num(*line_, "tax"); }
// The store:: prefix is needed: inside the class the plain name finds this member, which takes no
// argument.
bool OrderLineView::isTaxExclusive() const { return store::isTaxExclusive(*line_); }

double OrderLineView::unitNet() const { return splitUnitPrice(price(), taxRate(), isTaxExclusive()).net; }
double OrderLineView::unitTax() const { return splitUnitPrice(price(), taxRate(), isTaxExclusive()).tax; }
// Counted for the whole line in halalas, so it can differ from unitNet() times the quantity.
double OrderLineView::netAmount() const {
  return core::unitsOfHalalas(core::lineNetHalalas(price(), quantity(), taxRate(), isTaxExclusive()));
}
// Starts from the same line net as netAmount(), not from unitTax(), so the two amounts belong
// together.
double OrderLineView::taxAmount() const {
  return core::unitsOfHalalas(
      core::vatHalalas(core::lineNetHalalas(price(), quantity(), taxRate(), isTaxExclusive()), taxRate()));
}

// --- OrderLines ---------------------------------------------------------------

OrderLines::iterator OrderLines::begin() const {
  // Without a cart both begin() and end() give default iterators, which compare equal, so a loop
  // runs zero times.
  if (!cart_) return {};
  // The end goes along because the constructor already skips forward to the first object and must
  // know where to stop.
  return {cart_->begin(), cart_->end()};
}

OrderLines::iterator OrderLines::end() const {
  if (!cart_) return {};
  return {cart_->end(), cart_->end()};
}

// Walks the cart on each call, as the map's own size would also count the skipped entries: three
// keys, one of them null, give 2.
std::size_t OrderLines::size() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

// --- OrderView ----------------------------------------------------------------

namespace f = order_fields;

QString OrderView::id() const { return text(*doc_, f::id); }
std::optional<QString> OrderView::deviceId() const { return textOrNone(*doc_, "deviceId"); }
QString OrderView::orderType() const { return text(*doc_, f::orderType); }
QString OrderView::orderTypeText() const { return text(*doc_, f::orderTypeText); }

QString OrderView::customerName() const { return text(*doc_, f::customerName); }
QString OrderView::customerPhone() const { return text(*doc_, "customerPhone"); }
QString OrderView::customerAddress() const { return text(*doc_, "customerAddress"); }
QString OrderView::customerArabicName() const { return text(*doc_, "customerArabicName"); }
QString OrderView::customerBuildingNo() const { return text(*doc_, "customerBuildingNo"); }
QString OrderView::customerPlotNo() const { return text(*doc_, "customerPlotNo"); }
QString OrderView::customerStreetName() const { return text(*doc_, "customerStreetName"); }
QString OrderView::customerDistrict() const { return text(*doc_, "customerDistrict"); }
QString OrderView::customerCity() const { return text(*doc_, "customerCity"); }
QString OrderView::customerCountry() const { return text(*doc_, "customerCountry"); }
QString OrderView::customerPostalCode() const { return text(*doc_, "customerPostalCode"); }
QString OrderView::customerVatNo() const { return text(*doc_, "customerVatNo"); }
QString OrderView::customerCrNo() const { return text(*doc_, "customerCrNo"); }
bool OrderView::isWalkInSale() const { return isWalkInCustomer(customerName()); }

QString OrderView::cloudOrderId() const { return text(*doc_, "cloudOrderId"); }
QString OrderView::paymentProvider() const { return text(*doc_, "paymentProvider"); }
QString OrderView::moyasarInvoiceId() const { return text(*doc_, "moyasarInvoiceId"); }
std::int64_t OrderView::verifiedAmountHalalas() const { return wholeNumber(*doc_, "verifiedAmountHalalas"); }
bool OrderView::cloudMoyasarVerified() const { return isTrue(*doc_, "cloudMoyasarVerified"); }

QString OrderView::billNote() const { return text(*doc_, "billNote"); }
QString OrderView::sourceQuotationId() const { return text(*doc_, "sourceQuotationId"); }
std::int64_t OrderView::timestamp() const { return wholeNumber(*doc_, f::timestamp); }
std::optional<QString> OrderView::tableName() const { return textOrNone(*doc_, f::tableName); }
OrderLines OrderView::lines() const { return OrderLines(find(*doc_, "cart")); }
QString OrderView::waiter() const { return text(*doc_, f::waiter); }

double OrderView::taxableTotal() const { return num(*doc_, "taxableTotal"); }
double OrderView::taxTotal() const { return num(*doc_, f::taxTotal); }
QString OrderView::taxSeries() const { return text(*doc_, "taxSeries"); }
double OrderView::serviceCharge() const { return num(*doc_, "serviceCharge"); }
double OrderView::writeOffAmount() const { return num(*doc_, "writeOffAmount"); }
double OrderView::roundOff() const { return num(*doc_, "roundOff"); }
double OrderView::finalTotal() const { return num(*doc_, f::finalTotal); }

// A missing part reads 0, and the parts are not checked against finalTotal().
OrderPayment OrderView::payment() const {
  OrderPayment p;
  p.status = paymentStatus();
  p.method = paymentMethod();
  p.cash = num(*doc_, f::cashAmount);
  p.upi = num(*doc_, f::upiAmount);
  p.card = num(*doc_, f::cardAmount);
  p.credit = num(*doc_, f::creditAmount);
  return p;
}
QString OrderView::paymentStatus() const { return paymentStatusOf(*doc_); }
QString OrderView::paymentMethod() const { return text(*doc_, "paymentMethod"); }

QString OrderView::workPeriodId() const { return text(*doc_, f::workPeriodId); }
bool OrderView::isCreditNote() const {
  return text(*doc_, f::documentType) == QLatin1String(kCreditNoteType);
}
bool OrderView::isCancelled() const { return isTrue(*doc_, f::isDeleted); }
QString OrderView::creditNoteId() const { return text(*doc_, f::creditNoteId); }
QString OrderView::originalInvoiceId() const { return text(*doc_, f::originalInvoiceId); }

// --- The customer of a sale -----------------------------------------------------

bool isWalkInCustomer(const QString& name) {
  const QString n = name.trimmed();
  // Only the ends are trimmed: " Walk In Customer " matches, a name with two spaces between the
  // words does not.
  return n.isEmpty() || n.compare(QLatin1String("walk in customer"), Qt::CaseInsensitive) == 0;
}

bool isEntryOfBill(const QString& ref, const QString& billNo) {
  // The " |" keeps a longer number apart: "INV-12 | x" does not belong to bill "INV-1".
  return ref == billNo || ref.startsWith(billNo + QStringLiteral(" |"));
}

LedgerWithoutBill withoutEntriesOfBill(const Record* transactions, const QString& billNo) {
  LedgerWithoutBill out;
  if (!transactions || !transactions->is_array()) return out;
  for (const Record& e : *transactions) {
    if (isEntryOfBill(text(e, "ref"), billNo)) {
      out.removedDebit += num(e, "debit");
      out.removedCredit += num(e, "credit");
    } else {
      // Copied, so the ledger passed in stays as it was.
      out.kept.push_back(e);
    }
  }
  return out;
}

}  // namespace store
