/*
 * Turns what the editor holds into the record a quotation is stored as, and finds its customer and
 * products. A draft is filled by the editor or by QuotationDraft::of, its items are changed in
 * place, and _data writes it out. The draft keeps no computed amounts: amountsOf works them out
 * through the selling screen's cart and totals code, so a quotation and its later sale are
 * reckoned alike. Nothing is cached here; the functions that read customers or barcodes make sure
 * of the table first and go to the store on each such read.
 */
#include <app/quotations/quotation_record.h>

#include <app/core/failure.h>
#include <app/core/number_text.h>
#include <app/customers/customer_record.h>
#include <app/customers/customer_writes.h>
#include <app/pos/cart_lines.h>
#include <app/pos/checkout_totals.h>
#include <app/quotations/quotation_texts.h>
#include <app/store/catalog_models.h>
#include <app/store/order_view.h>
#include <app/store/party_models.h>

#include <stdexcept>

namespace quotations {

using store::Record;
using store::RecordList;

// Zero stands for both a stored 0 and no number at all, so a caller that must tell them apart has
// to parse for itself, as setItemNumber does.
double _number(const Record& value) { return store::numberOf(value).value_or(0.0); }

double _number(const Record& record, const char* key) {
  const Record* v = store::find(record, key);
  return v ? _number(*v) : 0.0;
}

// ---------------------------------------------------------------- items and amounts

RecordList itemsOf(const Record& quotation) {
  // The items are copied out; changing them leaves the quotation as it was.
  RecordList out;
  const Record* items = store::find(quotation, "items");
  if (!items || !items->is_array()) return out;
  for (const Record& item : *items)
    if (item.is_object()) out.push_back(item);
  return out;
}

namespace {
// Products without an id are told apart by name alone, so two of the same name share one item.
QString productKeyOf(const Record& product) {
  return store::isNullOrMissing(product, "id") ? store::text(product, "name") : store::text(product, "id");
}
}  // namespace

void _addProduct(RecordList& items, const Record& product) {
  const QString key = productKeyOf(product);
  for (Record& item : items) {
    if (store::text(item, "productId") != key) continue;
    // Only the quantity grows, so a price or note already edited on the item stays: 0.5 becomes
    // 1.5 at the same price.
    item["quantity"] = _number(item, "quantity") + 1.0;
    return;
  }
  // Name, price and tax are copied into the item, so a later change to the product does not
  // rewrite them there.
  const double retail = _number(product, "retailPrice");
  Record item = Record::object();
  item["productId"] = store::toStd(key);
  item["name"] = store::toStd(store::isNullOrMissing(product, "name") ? _qt(QStringLiteral("Product"))
                                                                      : store::text(product, "name"));
  item["barcode"] = store::toStd(store::text(product, "barcode"));
  item["quantity"] = 1.0;
  item["price"] = retail > 0 ? retail : _number(product, "price");
  item["tax"] = _number(product, "tax");
  item["note"] = "";
  items.push_back(std::move(item));
}

bool setItemNumber(Record& item, ItemNumber which, const QString& typed) {
  const std::optional<double> value = store::parseNumber(store::toStd(typed));
  if (!value) return false;
  // A quantity of "0" is refused while a price of "0" is taken. A refused text leaves the item
  // untouched.
  if (which == ItemNumber::quantity ? *value < 0.01 : *value < 0) return false;
  item[which == ItemNumber::quantity ? "quantity" : "price"] = *value;
  return true;
}

// Going through _number makes the value a double first, so an integer 2 shows as 2.0 and a missing
// number as 0.0.
QString editText(const Record& item, ItemNumber which) {
  // As the number prints as a JSON value: 1.0, 12.5.
  return store::toQString(
      store::textOf(Record(_number(item, which == ItemNumber::quantity ? "quantity" : "price"))));
}

// The totals are computed twice: the first pass gives the subtotal that limits the discount, and
// the second applies that discount.
Amounts amountsOf(const RecordList& items, const QString& discountText,
                  const pos::QuotationProductLookup& productOf) {
  // Only the items go in, so amounts stored earlier cannot influence the new ones.
  Record quotation = {{"items", Record::array()}};
  for (const Record& item : items) quotation["items"].push_back(item);
  pos::QuotationCart loaded = pos::quotationCart(quotation, productOf, true);
  // One item that cannot be loaded replaces the whole cart, not just its own line, so the two ways
  // of counting are not mixed.
  if (loaded.outcome != pos::QuotationCart::Outcome::ready) {
    // No product to load: every item as its own line at its own price.
    loaded.cart = Record::object();
    // The position serves as the key, so two items of the same product stay separate lines.
    for (std::size_t i = 0; i < items.size(); ++i)
      loaded.cart[std::to_string(i)] = pos::quotationLine(std::nullopt, items[i], true);
  }
  pos::TotalsInput in;
  pos::CheckoutTotals t = pos::computeTotals(loaded.cart, in);
  Amounts a;
  a.subtotal = t.gross;
  // No valid range when the subtotal is 0 or below (a catalogue price below
  // 0): the discount is then 0.
  const double typed = store::parseNumber(store::toStd(discountText)).value_or(0.0);
  // On a subtotal of 100, a typed 150 becomes 100, and -5 or unreadable text becomes 0.
  a.discount = a.subtotal > 0 ? std::clamp(typed, 0.0, a.subtotal) : 0.0;
  // The selling screen hands the discount to the checkout as its write-off.
  in.writeOffAmount = QString::number(a.discount, 'g', 17);
  // The 17 digits above carry the double through text without loss, so this pass uses exactly the
  // discount reported in a.discount.
  t = pos::computeTotals(loaded.cart, in);
  a.total = static_cast<double>(t.finalTotal);
  return a;
}

// ---------------------------------------------------------------- the record

QuotationDraft QuotationDraft::of(const Record& quotation) {
  QuotationDraft d;
  // Missing or null gives no value instead of an empty text; _data relies on this to leave out a
  // key or make a new number.
  auto given = [&quotation](const char* key) -> std::optional<QString> {
    if (store::isNullOrMissing(quotation, key)) return std::nullopt;
    return store::text(quotation, key);
  };
  d.id = given("id");
  d.createdAt = given("createdAt");
  d.number = given("number");
  d.customerId = given("customerId");
  d.customerName = store::text(quotation, "customerName");
  d.customerPhone = store::text(quotation, "customerPhone");
  d.note = store::text(quotation, "note");
  d.discountText = store::isNullOrMissing(quotation, "discount") ? QStringLiteral("0")
                                                                 : store::text(quotation, "discount");
  // Entries that are not objects are dropped here, so they are gone once the draft is stored
  // again.
  d.items = itemsOf(quotation);
  // productOf is not set here. Until the caller sets it, the amounts are counted without the
  // products.
  return d;
}

QString quotationNumberAt(const QDateTime& localTime) {
  // MM is the month and mm the minute. The fixed widths make these numbers sort by time as plain
  // text.
  return QStringLiteral("QT-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

Record _data(const QuotationDraft& d, const QDateTime& now) {
  Record r = Record::object();
  if (d.id) r["id"] = store::toStd(*d.id);
  if (d.createdAt) r["createdAt"] = store::toStd(*d.createdAt);
  // An opened quotation keeps its number however often it is saved; `now` counts only for a draft
  // without one.
  r["number"] = store::toStd(d.number ? *d.number : quotationNumberAt(now));
  // Unlike id and createdAt, this key is written even without a customer, as null.
  r["customerId"] = d.customerId ? Record(store::toStd(*d.customerId)) : Record(nullptr);
  const QString name = d.customerName.trimmed();
  // isWalkInName recognises this text when the quotation is opened again, so it does not become a
  // customer's name.
  r["customerName"] = store::toStd(name.isEmpty() ? QString::fromLatin1(kWalkInCustomer) : name);
  r["customerPhone"] = store::toStd(d.customerPhone.trimmed());
  r["note"] = store::toStd(d.note.trimmed());
  const Amounts a = amountsOf(d.items, d.discountText, d.productOf);
  // Stored as doubles, so they carry a fraction part (0.0, 12.0).
  r["discount"] = a.discount;
  r["subtotal"] = a.subtotal;
  r["total"] = a.total;
  // Made as an array before filling, so a draft without items stores an empty list and not null.
  Record items = Record::array();
  for (const Record& item : d.items) items.push_back(item);
  r["items"] = std::move(items);
  return r;
}

// ---------------------------------------------------------------- customers

bool isWalkInName(const QString& name) {
  return store::isWalkInCustomer(name) ||
         name.trimmed().compare(QLatin1String(kWalkInCustomer), Qt::CaseInsensitive) == 0;
}

std::optional<QString> _resolveCustomerForQuotation(const QString& name, const QString& phone,
                                                    const std::optional<QString>& linkedId) {
  const QString n = name.trimmed();
  const QString p = phone.trimmed();
  // A quotation for nobody links nobody: a customer made for the walk-in
  // text would collect the credit sales loaded from such quotations.
  if (isWalkInName(n)) return std::nullopt;
  // The linked id is taken without comparing it with the name and phone, so the caller must drop
  // it when they come to mean someone else.
  if (linkedId) return linkedId;
  store::Customer::ensureTable();
  // Looking before adding lets a second quotation for the same name and phone reuse the customer
  // instead of making a twin.
  if (const std::optional<Record> found = customers::findSaleCustomer(n, p)) return store::text(*found, "id");
  Record fresh = Record::object();
  fresh["name"] = store::toStd(n);
  fresh["phone"] = store::toStd(p);
  fresh["address"] = "";
  const customers::WriteOutcome added = customers::addCustomer(std::move(fresh));
  if (!added.done())
    throw core::Failure(core::FailureKind::Failed,
                        QStringLiteral("Customer could not be saved in the POS customer list."), added.error);
  // The id comes from the outcome's record, since `fresh` was moved away.
  return store::text(added.customer, "id");
}

RecordList loadSortedCustomers() {
  store::Customer::ensureTable();
  store::StoreResult<RecordList> all = store::Customer::getAllChecked();
  // A failed read raises, so it cannot pass for a shop without customers.
  if (all.failed) throw store::DatabaseError(all.error.toStdString(), all.problem);
  customers::sortByName(all.value);
  // A member of a local is not moved on return by itself; without std::move the whole list would
  // be copied.
  return std::move(all.value);
}

std::optional<Record> customerNamed(const RecordList& list, const QString& name) {
  const QString wanted = name.trimmed().toLower();
  for (const Record& c : list)
    if (store::text(c, "name").trimmed().toLower() == wanted) return c;
  return std::nullopt;
}

// The blank between the two lets a query run from name into phone: "ali 05" finds Ali with 0501.
// An empty query matches every customer.
bool customerMatches(const Record& customer, const QString& query) {
  const QString q = query.trimmed().toLower();
  const QString hay =
      (store::text(customer, "name") + QLatin1Char(' ') + store::text(customer, "phone")).toLower();
  return hay.contains(q);
}

// ---------------------------------------------------------------- products

std::vector<std::size_t> searchProducts(const pos::SearchIndex& index, const QString& query, int limit) {
  std::vector<std::size_t> out;
  const QString q = query.trimmed().toLower();
  // Every text contains the empty one, so without this the first products up to the limit would be
  // listed.
  if (q.isEmpty()) return out;
  for (std::size_t i = 0; i < index.keys.size() && static_cast<int>(out.size()) < limit; ++i) {
    // Only the query is lowered here; the index must already hold its keys in lower case.
    const pos::SearchKey& k = index.keys[i];
    if (k.name.contains(q) || k.barcode.contains(q)) out.push_back(i);
  }
  return out;
}

std::optional<Record> productWithBarcode(const QString& code) {
  const QString wanted = code.trimmed();
  // An empty code would equal the barcode of a product that has none.
  if (wanted.isEmpty()) return std::nullopt;
  store::Product::ensureTable();
  // The index folds case and blanks; the editor's own compare is exact.
  store::StoreResult<RecordList> found = store::Product::findByChecked("barcode", store::toStd(wanted));
  if (found.failed) throw store::DatabaseError(found.error.toStdString(), found.problem);
  // The lookup may return AB1 for a typed "ab1"; this compare drops it and goes on to the next.
  for (const Record& p : found.value)
    if (store::text(p, "barcode").trimmed() == wanted) return p;
  return std::nullopt;
}

QString pageCurrency(const Record& account) {
  // A symbol stored as empty is returned empty, not replaced; quotationPdf puts in its own default
  // for that case.
  if (store::isNullOrMissing(account, "currencySymbol")) return QStringLiteral("SAR ");
  return store::text(account, "currencySymbol");
}

QString money(double amount) { return core::fixed2(amount); }

}  // namespace quotations
