#pragma once
// What the main selling screen reads of the catalogue, kept between loads:
// the products of a chosen category (through the category index), one list
// of every product for searches, and the live stock by product. Each is read
// again only when the store's write counter of its table has moved since it
// was read, so a tap, a redraw or a repeated search reads nothing.
//
// Thread-safe: the screen calls these from worker threads.

#include <app/store/document_model.h>
#include <app/store/stock_levels.h>

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pos {

// Live stock by product (its own journal rows and its variants').
using StockFiguresPtr = std::shared_ptr<const store::StockLevels>;

// The lower-cased texts a product search compares, made once per load of
// the full list so a keystroke lowers no text.
struct SearchKey {
  QString name, secondName, barcode, boxBarcode;
};
struct SearchIndex {
  std::shared_ptr<const store::RecordList> products;  // every product, store order
  std::vector<SearchKey> keys;                        // one per product, same order
  std::vector<std::uint32_t> byName;                  // positions by lower-cased name (character codes)
};

class SellCatalog {
 public:
  SellCatalog() = delete;

  // The products whose `category` is the text, or every product.
  static store::StoreResult<std::shared_ptr<const store::RecordList>> products(
      const std::optional<QString>& category);
  // Every product with its search keys and name order.
  static store::StoreResult<std::shared_ptr<const SearchIndex>> searchIndex();
  // The live stock of every product.
  static store::StoreResult<StockFiguresPtr> stock();

  // Tests and benchmarks: forgets what was kept.
  static void forget();
  // Tests and benchmarks: how many product documents the last products()
  // call decoded (0 when it answered from what it kept).
  static std::int64_t lastDecoded();
};

}  // namespace pos
