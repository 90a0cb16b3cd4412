/*
 * Keeps the rows on show as positions into the full record list, so records are not copied when
 * the search changes. New records and a changed query both end in refilter(), which rebuilds the
 * positions inside a model reset. Entry i of folded_ must belong to entry i of all_.
 */
#include <app/ui/searched_records.h>

namespace ui {

void SearchedRecordsModel::setRecords(std::vector<store::Record> sorted, std::vector<QString> texts) {
  beginResetModel();
  all_ = std::move(sorted);
  folded_ = std::move(texts);
  // Old positions could lie past the end of the new records.
  shown_.clear();
  endResetModel();
  refilter();
}

void SearchedRecordsModel::setQuery(const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q == query_ && !shown_.empty()) return;
  query_ = q;
  refilter();
}

void SearchedRecordsModel::setCurrencySymbol(const QString& symbol) {
  symbol_ = symbol;
  if (!shown_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void SearchedRecordsModel::refilter() {
  beginResetModel();
  shown_.clear();
  for (std::size_t i = 0; i < all_.size(); ++i) {
    if (query_.isEmpty()) {
      shown_.push_back(i);
      continue;
    }
    // The texts are searched apart: a query never spans two of them.
    const QString& f = folded_[i];
    qsizetype from = 0;
    bool hit = false;
    while (!hit) {
      const qsizetype at = f.indexOf(query_, from);
      if (at < 0) break;
      const qsizetype stop = f.indexOf(QLatin1Char('\n'), at);
      const qsizetype end = at + query_.size();
      // In "ab\ncd" the query "b\nc" is found at 1 with stop 2 and end 4: no hit.
      hit = stop < 0 || end <= stop;
      from = at + 1;
    }
    if (hit) shown_.push_back(i);
  }
  endResetModel();
}

int SearchedRecordsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

}  // namespace ui
