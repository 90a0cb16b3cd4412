#include <app/catalog/stock_adjustment.h>

#include <app/catalog/product_record.h>
#include <app/store/catalog_models.h>

#include <algorithm>
#include <cmath>

namespace catalog {

std::optional<double> adjustmentQuantity(const QString& text) {
  const std::optional<double> q = parseDecimal(text.trimmed());
  if (!q || !std::isfinite(*q) || *q <= 0) return std::nullopt;
  return q;
}

QString stockFigure(double stock) {
  if (std::abs(stock - std::round(stock)) < kStockTolerance)
    return QString::number(static_cast<qint64>(std::llround(stock)));
  return QString::number(stock, 'f', 2);
}

store::RecordList listedProducts(const store::RecordList& products, const QString& search,
                                 const std::optional<QString>& category) {
  const QString query = search.trimmed().toLower();
  store::RecordList out;
  for (const store::Record& p : products) {
    if (category && store::text(p, "category") != *category) continue;
    if (!query.isEmpty() && !store::text(p, "name").toLower().contains(query) &&
        !store::text(p, "barcode").toLower().contains(query))
      continue;
    out.push_back(p);
  }
  std::stable_sort(out.begin(), out.end(), [](const store::Record& a, const store::Record& b) {
    return store::text(a, "name").toLower() < store::text(b, "name").toLower();
  });
  return out;
}

namespace {

[[noreturn]] void raise(const QString& error, store::StorageProblem problem) {
  throw store::DatabaseError(error.toStdString(), problem);
}

}  // namespace

AdjustmentOutcome adjustStock(const QString& productId, const QString& listedName, double quantity,
                              bool increase, const QString& reason, const QString& date) {
  AdjustmentOutcome out;
  if (!(quantity > 0) || !std::isfinite(quantity)) {
    out.error = QStringLiteral("the quantity is not above 0");
    return out;
  }
  try {
    // Nothing in here waits: the transaction holds every other writer.
    store::Transaction tx;
    const auto product = store::Product::getChecked(productId);
    if (product.failed) raise(product.error, product.problem);
    if (!product.value) {
      out.error = QString::fromUtf8(stock_text::productGone);
      return out;
    }
    out.stock = store::StockLevels::sumFor(productId);
    if (!increase && quantity > out.stock + kStockTolerance) {
      out.result = AdjustmentOutcome::Result::Insufficient;
      return out;
    }
    QString name = store::text(*product.value, "name");
    if (name.isEmpty()) name = listedName;
    store::Record row =
        store::Invstock::makeRow(productId, name, increase ? quantity : 0, increase ? 0 : quantity,
                                 store::Invstock::manualNarration(increase, reason.trimmed()), date);
    const auto added = store::Invstock::addChecked(row);
    if (added.failed) raise(added.error, added.problem);
    if (!added.value) raise(QStringLiteral("the journal row was not stored"), store::StorageProblem::Other);
    double total = out.stock + (increase ? quantity : -quantity);
    if (std::abs(total) < kStockTolerance) total = 0;
    const auto written = store::Product::patchChecked(productId, {{"quantity", total}});
    if (written.failed) raise(written.error, written.problem);
    if (!written.value) raise(QString::fromUtf8(stock_text::productGone), store::StorageProblem::None);
    tx.commit();
    out.result = AdjustmentOutcome::Result::Written;
    out.newQuantity = total;
    return out;
  } catch (const std::exception& e) {
    out.result = AdjustmentOutcome::Result::Failed;
    out.error = QString::fromUtf8(e.what());
    out.problem = store::problemOf(e);
    return out;
  }
}

}  // namespace catalog
