#pragma once
// Live stock of every product, from the stock journal (the invstocks table):
// per item id the sum of `addQty` less the sum of `minusQty`, computed in SQL
// without decoding a journal row, and kept as one map sorted by item id.
//
// A product's stock is its own rows plus those of its variants, whose item
// ids are the product's id followed by "_" and the variant ("P1_red"): both
// are found in the sorted map by one lookup and one range, so "P10" never
// counts for "P1".

#include <app/store/document_model.h>

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

class StockLevels {
 public:
  StockLevels() = default;

  // Reads the sums of the whole journal. The journal's write count is read
  // first, so isCurrent() turns false with any journal write made since.
  static StoreResult<StockLevels> loadChecked();
  static StockLevels load() { return loadChecked().value; }

  // Builds the map from (item id, net quantity) totals in any order; one id
  // given twice adds up.
  static StockLevels fromTotals(std::vector<std::pair<std::string, double>> totals,
                                std::uint64_t writeCount = 0);

  // The stock of product `id`: the net of item id `id` and of every item id
  // that starts with `id` + "_". 0 for a product without journal rows.
  double of(std::string_view id) const;
  double of(const QString& id) const { return of(std::string_view(id.toStdString())); }
  double of(const char* id) const { return of(std::string_view(id)); }

  // Product `id` (or one of its variants) has journal rows: its stock was
  // ever recorded. A new item has none.
  bool has(std::string_view id) const;
  bool has(const QString& id) const { return has(std::string_view(id.toStdString())); }

  // The net of one item id exactly, without its variants.
  double exactly(std::string_view itemId) const;

  // The distinct item ids with journal rows, and their totals sorted by id.
  std::size_t size() const { return totals_.size(); }
  bool empty() const { return totals_.empty(); }
  const std::vector<std::pair<std::string, double>>& totals() const { return totals_; }

  // Invstock::writeCount() as read before the sums.
  std::uint64_t writeCount() const { return writeCount_; }
  // Whether no journal write was made since the sums were read.
  bool isCurrent() const;

  // The stock of one product (its rows and its variants' rows) summed in SQL
  // now, through the journal's item id index. Inside a write or transaction
  // of this thread it reads on the writer and sees its uncommitted rows.
  // Throws on failure.
  static double sumFor(const QString& id);

  // The index the sums and sumFor() read through: for a schema step.
  static void createIndex(SQLite::Database& db);
  // The SQL of sumFor(), to check its plan names the index.
  static std::string sumForSql();

 private:
  std::vector<std::pair<std::string, double>> totals_;  // sorted by item id, ids distinct
  std::uint64_t writeCount_ = 0;
};

}  // namespace store
