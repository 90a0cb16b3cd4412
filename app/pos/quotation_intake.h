#pragma once
// A saved quotation turned into cart lines: the product each item stands
// for and the lines its items make. Every selling screen that loads a
// quotation goes through these, so an item finds its product the same way
// everywhere: by its product id first, then by its barcode.

#include <app/store/record.h>

#include <QString>

#include <functional>
#include <optional>

namespace pos {

// The product of a quotation item: the product of its id when there is one,
// else the first product whose barcode is the item's barcode. Raises when
// the store cannot be read.
std::optional<store::Record> quotationProduct(const QString& productId, const QString& barcode);

// The cart a quotation's items make, or why it makes none.
struct QuotationCart {
  enum class Outcome { ready, missingProduct, nothingToLoad };
  Outcome outcome = Outcome::nothingToLoad;
  QString missingName;  // missingProduct: the item's name, else its product id
  store::Record cart = store::Record::object();
};
using QuotationProductLookup =
    std::function<std::optional<store::Record>(const QString& productId, const QString& barcode)>;
QuotationCart quotationCart(const store::Record& quotation, const QuotationProductLookup& productOf,
                            bool taxOn);

}  // namespace pos
