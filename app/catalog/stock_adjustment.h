#pragma once
// The inventory page's rules: which products it lists, how their live stock
// reads, and the manual adjustment of one product's stock.
//
// An adjustment re-reads the product, re-counts its stock from the journal
// in SQL, appends one journal row and writes the new total into the
// product's `quantity`, all in one transaction on the calling thread (run it
// off the UI thread): a failed append or product write leaves neither. A
// sale saved meanwhile by another screen is counted, as the re-count is made
// under the writer's lock.

#include <app/store/document_model.h>
#include <app/store/record.h>
#include <app/store/stock_levels.h>

#include <QString>

#include <optional>

namespace catalog {

namespace stock_text {
inline constexpr const char* productGone = "Product no longer exists";
inline constexpr const char* adjustFailed = "Stock adjustment failed: @reason";
inline constexpr const char* insufficient = "Insufficient stock: @available available";
}  // namespace stock_text

// Stock sums are sums of decimals: a comparison allows this much, so rows of
// +0.3 and -0.1 allow a decrease of 0.2.
inline constexpr double kStockTolerance = 1e-9;

// The adjustment dialog's quantity: the trimmed text as a finite number
// above 0, else none (the dialog stays open).
std::optional<double> adjustmentQuantity(const QString& text);

// A stock figure as the page shows it: whole numbers without decimals
// ("3", "-1"), others with two ("2.50").
QString stockFigure(double stock);

// The products the page lists: those whose lower-cased name or barcode holds
// the trimmed, lower-cased `search` (all for an empty one) and whose
// `category` equals `category` when one is given; sorted by lower-cased name.
store::RecordList listedProducts(const store::RecordList& products, const QString& search,
                                 const std::optional<QString>& category);

struct AdjustmentOutcome {
  enum class Result { Written, Insufficient, Failed };
  Result result = Result::Failed;
  double stock = 0;        // the live stock found before the change
  double newQuantity = 0;  // Written: the product's `quantity` now
  // Failed: the reason, our own key (stock_text::productGone) or the store's
  // text, with its kind.
  QString error;
  store::StorageProblem problem = store::StorageProblem::None;
  bool ok() const { return result == Result::Written; }
};

// The adjustment of `productId` by `quantity` (above 0) up or down, with the
// reason typed (empty: "Inventory Management") and the row's `date`.
// `listedName` names the row when the stored product has no name.
AdjustmentOutcome adjustStock(const QString& productId, const QString& listedName, double quantity,
                              bool increase, const QString& reason, const QString& date);

}  // namespace catalog
