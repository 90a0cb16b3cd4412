#include <app/pos/quotation_intake.h>

#include <app/pos/cart_lines.h>
#include <app/store/catalog_models.h>

#include <QHash>

#include <stdexcept>

namespace pos {

namespace {

using store::Record;

std::optional<double> itemNumber(const Record& item, const char* key) {
  const Record* v = store::find(item, key);
  return v ? store::parseNumber(store::textOf(*v)) : std::nullopt;
}

}  // namespace

std::optional<Record> quotationProduct(const QString& productId, const QString& barcode) {
  // The exact id first: a product that only shares the barcode never wins
  // over the product the quotation was written for.
  if (!productId.isEmpty()) {
    store::StoreResult<std::optional<Record>> byId = store::Product::getChecked(productId);
    if (byId.failed) throw std::runtime_error(byId.error.toStdString());
    if (byId.value) return byId.value;
  }
  if (barcode.isEmpty()) return std::nullopt;
  store::StoreResult<store::RecordList> byCode =
      store::Product::findByChecked("barcode", store::toStd(barcode));
  if (byCode.failed) throw std::runtime_error(byCode.error.toStdString());
  for (const Record& p : byCode.value)
    if (store::text(p, "barcode") == barcode) return p;
  return std::nullopt;
}

QuotationCart quotationCart(const Record& quotation, const QuotationProductLookup& productOf, bool taxOn) {
  QuotationCart out;
  const Record* items = store::find(quotation, "items");
  if (!items || !items->is_array()) return out;
  Record kept = Record::object();
  kept["items"] = Record::array();
  QHash<QString, Record> products;
  for (const Record& item : *items) {
    if (!item.is_object()) continue;
    const QString productId = store::text(item, "productId");
    const QString barcode = store::text(item, "barcode");
    std::optional<Record> product = productOf ? productOf(productId, barcode) : std::nullopt;
    if (!product) {
      out.outcome = QuotationCart::Outcome::missingProduct;
      const QString name = store::text(item, "name");
      out.missingName = name.isEmpty() ? productId : name;
      return out;
    }
    const QString id = store::isNullOrMissing(*product, "id") ? productId : store::text(*product, "id");
    if (id.isEmpty()) continue;
    const double quantity = itemNumber(item, "quantity").value_or(0);
    const double price = itemNumber(item, "price").value_or(0);
    if (!(quantity > 0) || price < 0) continue;
    Record line = item;
    line["productId"] = store::toStd(id);
    line["quantity"] = quantity;
    line["price"] = price;
    kept["items"].push_back(std::move(line));
    (*product)["id"] = store::toStd(id);
    products.insert(id, std::move(*product));
  }
  if (kept["items"].empty()) return out;
  loadQuotation(
      out.cart, kept,
      [&products](const QString& id) -> std::optional<Record> {
        auto it = products.constFind(id);
        return it == products.constEnd() ? std::nullopt : std::optional<Record>(*it);
      },
      taxOn);
  out.outcome = QuotationCart::Outcome::ready;
  return out;
}

}  // namespace pos
