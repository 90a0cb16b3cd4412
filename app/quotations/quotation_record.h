#pragma once
// The quotation the editor builds: its items and amounts, the record it
// stores, the customer it belongs to and the products it is searched from.
// The editor holds the state; these are the rules it applies to it, free of
// widgets so they are tested alone.
//
//   QuotationDraft d;                      // the editor's inputs
//   _addProduct(d.items, product);         // one more of a product
//   const Amounts a = amountsOf(d.items, d.discountText);
//   const store::Record record = _data(d, QDateTime::currentDateTime());

#include <app/pos/quotation_intake.h>
#include <app/pos/sell_catalog.h>
#include <app/store/record.h>

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quotations {

// A value's text read as a number; missing, unreadable and non-finite read 0.
double _number(const store::Record& value);
double _number(const store::Record& record, const char* key);

// ---------------------------------------------------------------- items and amounts

// The items of a stored quotation: its objects of `items`, in order (other
// entries skipped; a missing list gives none).
store::RecordList itemsOf(const store::Record& quotation);

// One more of the product: the item of its key (its `id`, else its `name`)
// grows by 1, else a new item is appended (productId, name, barcode,
// quantity 1.0, price, tax, note). The unit price is `retailPrice` when
// above 0, else `price`.
void _addProduct(store::RecordList& items, const store::Record& product);

// A typed quantity or price for an item: stored only when the text is a
// number of at least 0.01 (quantity) or at least 0 (price). True when
// stored.
enum class ItemNumber { quantity, price };
bool setItemNumber(store::Record& item, ItemNumber which, const QString& typed);
// The editor's dialog shows a value as its shortest text with a decimal
// ("1.0", "12.5").
QString editText(const store::Record& item, ItemNumber which);

// The amounts are the checkout's for the cart the quotation loads at the
// selling screen (pos::quotationCart, each item's product found by
// `productOf`): the subtotal holds the tax of tax-exclusive products, the
// discount is the bill's write-off and the total is the bill total, in
// whole units. Without a lookup, or while a product is missing, the items
// count as they stand, without tax.
struct Amounts {
  double subtotal = 0;
  double discount = 0;  // the typed discount within 0..subtotal; 0 when subtotal is 0 or less
  double total = 0;
};
Amounts amountsOf(const store::RecordList& items, const QString& discountText,
                  const pos::QuotationProductLookup& productOf = {});

// ---------------------------------------------------------------- the record

// What the editor holds when it builds the record.
struct QuotationDraft {
  std::optional<QString> id;          // a stored quotation's id
  std::optional<QString> createdAt;   // the opened record's
  std::optional<QString> number;      // the opened record's
  std::optional<QString> customerId;  // the linked customer
  QString customerName, customerPhone, note, discountText = QStringLiteral("0");
  store::RecordList items;
  pos::QuotationProductLookup productOf;  // the items' products, for the amounts

  // The draft of an opened quotation.
  static QuotationDraft of(const store::Record& quotation);
};

// "QT-" and the local date and time as yyyyMMdd-HHmmss.
QString quotationNumberAt(const QDateTime& localTime);

// The record to store: id and createdAt only when the draft has them, the
// number (made from `now` when the draft has none), the customer, the
// trimmed texts, the amounts unrounded and a copy of the items, keys in the
// order the readers expect.
store::Record _data(const QuotationDraft& draft, const QDateTime& now);

// ---------------------------------------------------------------- customers

// A name that stands for nobody: empty after trimming, the walk-in text this
// editor stores, or the checkout's walk-in name (any case).
bool isWalkInName(const QString& name);

// The customer a completion links: none for a walk-in name; the linked one
// when there is one; else the first stored customer whose name (trimmed,
// any case) and phone (trimmed, exactly) are the inputs, read afresh; else a
// new customer (name, phone, an empty address). Raises a store failure, and
// a core::Failure when the new customer cannot be stored.
std::optional<QString> _resolveCustomerForQuotation(const QString& name, const QString& phone,
                                                    const std::optional<QString>& linkedId);

// Every customer, sorted by name in lower case by character codes. Raises.
store::RecordList loadSortedCustomers();
// The first customer of the list with the name (trimmed, any case).
std::optional<store::Record> customerNamed(const store::RecordList& customers, const QString& name);
// The dialog's search: the name, a blank and the phone, in lower case, hold
// the trimmed query in lower case.
bool customerMatches(const store::Record& customer, const QString& query);

// ---------------------------------------------------------------- products

// The products whose name or barcode in lower case holds the trimmed query
// in lower case, in catalogue order, at most `limit`; none for an empty
// query. Positions in the index's product list.
std::vector<std::size_t> searchProducts(const pos::SearchIndex& index, const QString& query, int limit = 15);
inline constexpr int kSearchLimit = 15;

// The first product whose trimmed barcode is the trimmed code exactly,
// found through the store's barcode index; none for an empty code or no
// match. Raises a store failure.
std::optional<store::Record> productWithBarcode(const QString& code);

// The page's currency: the account's `currencySymbol` as text, "SAR " when
// it has none.
QString pageCurrency(const store::Record& account);
// Two decimals, halves away from zero.
QString money(double amount);

}  // namespace quotations
