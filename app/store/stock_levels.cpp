#include <app/store/stock_levels.h>

#include <app/store/catalog_models.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace store {

namespace {

// The item id as text: a text as it is, an integer in decimal; any other
// value names no product. The index is made over this same expression.
const std::string& itemIdExpression() {
  static const std::string e =
      "(CASE json_type(data,'$.itemId') WHEN 'text' THEN json_extract(data,'$.itemId') "
      "WHEN 'integer' THEN CAST(json_extract(data,'$.itemId') AS TEXT) END)";
  return e;
}

const std::string& netExpression() {
  static const std::string e =
      detail::numberExpression("addQty") + " - " + detail::numberExpression("minusQty");
  return e;
}

// The first id after every id that starts with `prefix`: '`' follows '_'.
std::string afterVariants(std::string_view id) { return std::string(id) + "`"; }
std::string firstVariant(std::string_view id) { return std::string(id) + "_"; }

}  // namespace

void StockLevels::createIndex(SQLite::Database& db) {
  Invstock::createIndexes(db);
  db.exec("CREATE INDEX IF NOT EXISTS idx_invstocks_itemId_text ON invstocks (" + itemIdExpression() + ")");
}

std::string StockLevels::sumForSql() {
  const std::string g = itemIdExpression();
  return "SELECT TOTAL(" + netExpression() + ") FROM invstocks WHERE " + g + " = ? OR (" + g + " >= ? AND " +
         g + " < ?)";
}

StoreResult<StockLevels> StockLevels::loadChecked() {
  try {
    StockLevels out;
    out.writeCount_ = Invstock::writeCount();
    Invstock::ensureTable();
    const std::string g = itemIdExpression();
    const std::string sql = "SELECT g, TOTAL(n) FROM (SELECT " + g + " AS g, " + netExpression() +
                            " AS n FROM invstocks LIMIT -1) WHERE g IS NOT NULL GROUP BY g ORDER BY g";
    out.totals_ = Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      std::vector<std::pair<std::string, double>> rows;
      while (q.executeStep()) rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getDouble());
      return rows;
    });
    // SQLite orders texts by their bytes, as std::string does; sorted here
    // only if a collation ever differs.
    if (!std::is_sorted(out.totals_.begin(), out.totals_.end()))
      std::sort(out.totals_.begin(), out.totals_.end());
    return {std::move(out)};
  } catch (const std::exception& e) {
    StoreResult<StockLevels> r;
    r.failed = true;
    r.error = QString::fromUtf8(e.what());
    r.problem = problemOf(e);
    detail::logFailure("StockLevels", "Load", r.error);
    return r;
  }
}

StockLevels StockLevels::fromTotals(std::vector<std::pair<std::string, double>> totals,
                                    std::uint64_t writeCount) {
  std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  StockLevels out;
  out.writeCount_ = writeCount;
  for (auto& t : totals) {
    if (!out.totals_.empty() && out.totals_.back().first == t.first)
      out.totals_.back().second += t.second;
    else
      out.totals_.push_back(std::move(t));
  }
  return out;
}

double StockLevels::exactly(std::string_view itemId) const {
  auto it = std::lower_bound(totals_.begin(), totals_.end(), itemId,
                             [](const auto& t, std::string_view id) { return t.first < id; });
  return it != totals_.end() && it->first == itemId ? it->second : 0;
}

double StockLevels::of(std::string_view id) const {
  if (id.empty()) return 0;
  auto less = [](const auto& t, std::string_view key) { return t.first < key; };
  double total = exactly(id);
  const std::string from = firstVariant(id), to = afterVariants(id);
  for (auto it = std::lower_bound(totals_.begin(), totals_.end(), std::string_view(from), less);
       it != totals_.end() && it->first < to; ++it)
    total += it->second;
  return total;
}

bool StockLevels::has(std::string_view id) const {
  if (id.empty()) return false;
  auto less = [](const auto& t, std::string_view key) { return t.first < key; };
  const auto exact = std::lower_bound(totals_.begin(), totals_.end(), id, less);
  if (exact != totals_.end() && exact->first == id) return true;
  const std::string from = firstVariant(id), to = afterVariants(id);
  const auto variant = std::lower_bound(totals_.begin(), totals_.end(), std::string_view(from), less);
  return variant != totals_.end() && variant->first < to;
}

bool StockLevels::isCurrent() const { return writeCount_ == Invstock::writeCount(); }

double StockLevels::sumFor(const QString& id) {
  if (id.isEmpty()) return 0;
  Invstock::ensureTable();
  const std::string key = id.toStdString();
  return Database::read([&](SQLite::Database& db) {
    CachedStatement q(db, sumForSql());
    q->bind(1, key);
    q->bind(2, firstVariant(key));
    q->bind(3, afterVariants(key));
    q->executeStep();
    return q->getColumn(0).getDouble();
  });
}

}  // namespace store
