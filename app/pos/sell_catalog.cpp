#include <app/pos/sell_catalog.h>

#include <app/store/catalog_models.h>

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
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
std::shared_ptr<const SearchIndex> gIndex;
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

StoreResult<std::shared_ptr<const SearchIndex>> SellCatalog::searchIndex() {
  StoreResult<std::shared_ptr<const RecordList>> all = products(std::nullopt);
  if (all.failed) return failedAs<std::shared_ptr<const SearchIndex>>(all);
  {
    QMutexLocker lock(&gMutex);
    if (gIndex && gIndex->products == all.value) return gIndex;
  }
  auto index = std::make_shared<SearchIndex>();
  index->products = all.value;
  const RecordList& list = *all.value;
  index->keys.reserve(list.size());
  index->byName.reserve(list.size());
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    const Record& p = list[i];
    index->keys.push_back({store::text(p, "name").toLower(), store::text(p, "secondName").toLower(),
                           store::text(p, "barcode").toLower(), store::text(p, "boxBarcode").toLower()});
    index->byName.push_back(i);
  }
  const std::vector<SearchKey>& keys = index->keys;
  std::stable_sort(index->byName.begin(), index->byName.end(), [&keys](std::uint32_t a, std::uint32_t b) {
    return QString::compare(keys[a].name, keys[b].name) < 0;
  });
  std::shared_ptr<const SearchIndex> made = std::move(index);
  QMutexLocker lock(&gMutex);
  gIndex = made;
  return made;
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
  gIndex.reset();
}

std::int64_t SellCatalog::lastDecoded() { return gDecoded; }

}  // namespace pos
