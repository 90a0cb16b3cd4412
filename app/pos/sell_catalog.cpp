#include <app/pos/sell_catalog.h>

#include <app/store/catalog_models.h>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdint>

namespace pos {

namespace {

using store::Record;
using store::RecordList;
using store::StoreResult;

template <class T, class U>
StoreResult<T> failedAs(const StoreResult<U>& from);

std::optional<std::uint64_t> productsCounter() { return store::Product::writeCount(); }
std::optional<std::uint64_t> journalCounter() { return store::Invstock::writeCount(); }

struct Kept {
  std::optional<std::uint64_t> at;
  std::shared_ptr<const RecordList> list;
};

QMutex gMutex;
Kept gAll;
QHash<QString, Kept> gByCategory;
std::optional<std::uint64_t> gStockAt;
StockFiguresPtr gStock;
std::atomic<std::int64_t> gDecoded{0};

template <class T, class U>
StoreResult<T> failedAs(const StoreResult<U>& from) {
  StoreResult<T> out;
  out.failed = true;
  out.error = from.error;
  out.problem = from.problem;
  return out;
}

bool fresh(const std::optional<std::uint64_t>& at, const std::optional<std::uint64_t>& now) {
  return at && now && *at == *now;
}

}  // namespace

StoreResult<std::shared_ptr<const RecordList>> SellCatalog::products(const std::optional<QString>& category) {
  const std::optional<std::uint64_t> now = productsCounter();
  {
    QMutexLocker lock(&gMutex);
    const Kept* kept =
        category ? (gByCategory.contains(*category) ? &gByCategory[*category] : nullptr) : &gAll;
    if (kept && kept->list && fresh(kept->at, now)) {
      gDecoded = 0;
      return kept->list;
    }
  }
  StoreResult<RecordList> read = category ? store::Product::findByChecked("category", store::toStd(*category))
                                          : store::Product::getAllChecked(std::nullopt);
  if (read.failed) return failedAs<std::shared_ptr<const RecordList>>(read);
  gDecoded = static_cast<std::int64_t>(read.value.size());
  auto list = std::make_shared<const RecordList>(std::move(read.value));
  QMutexLocker lock(&gMutex);
  if (category)
    gByCategory[*category] = {now, list};
  else
    gAll = {now, list};
  return list;
}

StoreResult<StockFiguresPtr> SellCatalog::stock() {
  const std::optional<std::uint64_t> now = journalCounter();
  {
    QMutexLocker lock(&gMutex);
    if (gStock && fresh(gStockAt, now)) return gStock;
  }
  StoreResult<store::StockLevels> read = store::StockLevels::loadChecked();
  if (read.failed) return failedAs<StockFiguresPtr>(read);
  auto levels = std::make_shared<const store::StockLevels>(std::move(read.value));
  QMutexLocker lock(&gMutex);
  gStock = levels;
  gStockAt = levels->writeCount();
  return StockFiguresPtr(levels);
}

void SellCatalog::forget() {
  QMutexLocker lock(&gMutex);
  gAll = {};
  gByCategory.clear();
  gStock.reset();
  gStockAt.reset();
}

std::int64_t SellCatalog::lastDecoded() { return gDecoded; }

}  // namespace pos
