#pragma once
// Cart lines: how each way of adding a product makes a line of the
// process-wide cart (store::Cart::cart(), or any cart map of the same shape)
// or adds to the line already there, and how quantities and prices change
// afterwards. Every selling screen builds its lines here, so the checkout
// reads one shape of line whoever filled the cart.
//
// Line keys: the product id; id + "_" + variant name; id + "_retail_box";
// id + "_scale_" + the price in hundredths. A line removed and added again
// goes to the end of the cart.
//
// Everything runs on the UI thread; nothing here reads the store.

#include <app/store/record.h>

#include <QString>

#include <functional>
#include <optional>

namespace pos {

namespace cart_keys {
inline constexpr const char* boxSuffix = "_retail_box";
inline constexpr const char* scaleInfix = "_scale_";
}  // namespace cart_keys

// Prices and ratio of a product record P, as the lines read them.
double activePrice(const store::Record& product);  // dineInPrice when above 0, else price (0 unparsable)
double scanPrice(const store::Record& product);    // first present of retailPrice, dineInPrice, price
double productStockRatio(const store::Record& product);  // stockRatio, else ratio, else 1
// A variant's own price, however it was stored: its `dineInPrice` above 0
// (the editor's form), else its `price` above 0 (the spreadsheet import's
// short form), else the product's active price. The order type plays no part.
double variantActivePrice(const store::Record& variant, const store::Record& product);

// New lines, fields in the order a line is written. `taxOn` is the order's
// tax switch.
store::Record tapLine(const store::Record& product, bool taxOn);
store::Record scanLine(const store::Record& product, bool taxOn);
store::Record scaleLine(const store::Record& product, qint64 cents, const QString& productCode, bool taxOn);
store::Record boxLine(const store::Record& product, bool taxOn);
store::Record variantLine(const store::Record& product, const store::Record& variant, double price,
                          bool taxOn);
// A quotation item (productId, barcode, name, quantity, price, note) with
// its product when the catalogue still has it.
store::Record quotationLine(const std::optional<store::Record>& product, const store::Record& item,
                            bool taxOn);

// The variant's name as its line key and name use it ("Variant" without one).
QString variantName(const store::Record& variant);

// Adding: a new line, or the merge of the existing line of the same key.
// The paths that need a product id add nothing without one.
void addByTap(store::Record& cart, const store::Record& product, bool taxOn);
void addScanned(store::Record& cart, const store::Record& product, bool taxOn);
void addScalePiece(store::Record& cart, const store::Record& product, qint64 cents,
                   const QString& productCode, bool taxOn);
void addBox(store::Record& cart, const store::Record& product, bool taxOn);
void addVariant(store::Record& cart, const store::Record& product, const store::Record& variant, double price,
                bool taxOn);
// Replaces the whole cart with the quotation's items (`items`); of two items
// of one product the later wins. `productOf` finds an item's product.
using ProductLookup = std::function<std::optional<store::Record>(const QString& productId)>;
void loadQuotation(store::Record& cart, const store::Record& quotation, const ProductLookup& productOf,
                   bool taxOn);

// A line's amount as the selling screens show it: the dine-in discount off
// the price, tax on top only for a tax-exclusive line, as the checkout
// charges it (no tax while the switch is off); nothing rounded. Every number
// is read from its text, an unreadable or non-finite one as 0.
double calculateItemNetPriceTotal(const store::Record& line, bool taxOn);
// The cart's own rule for its shown figures: a line's price holds its tax
// only when its `taxType` is exactly "inclusive".

// The line dialogs' readings: the text trimmed, every "," made ".", read
// as a number; a price from 0 to 999999999, a quantity above 0 and at most
// 99999. None when the text is refused.
std::optional<double> acceptedPrice(const QString& text);
std::optional<double> acceptedQuantity(const QString& text);

// Quantity above 1: one less; else the line goes.
void decrease(store::Record& cart, const std::string& key);
// Prices every line again from its original prices and the tax switch.
void updateCartPrices(store::Record& cart, bool taxOn);
// How many of the product the cart holds: for a product with variants the
// sum of quantity x stock ratio over its lines; else the quantity of its own
// line (box and scale lines not counted).
double productCartQuantity(const store::Record& cart, const QString& productId, bool hasVariants);

}  // namespace pos
