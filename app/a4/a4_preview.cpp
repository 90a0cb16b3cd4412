/*
 * Chooses an invoice design by its key and waits for that design's preview. The plain design is
 * matched apart from the rest because its entry also takes the language; the others share one
 * signature and sit in a table.
 */
#include <app/a4/a4_preview.h>

#include <app/a4/a4_sales_invoice.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/a4/a4_sales_invoice3.h>

#include <stdexcept>
#include <utility>

namespace a4 {

namespace {
A4PreviewObserver& observer() {
  static A4PreviewObserver o;
  return o;
}
}  // namespace

void setA4PreviewObserverForTesting(A4PreviewObserver o) { observer() = std::move(o); }

QCoro::Task<> openA4Preview(QString design, store::Record account, bool isArabic, QWidget* context,
                            store::Record order) {
  // Must run before the records are moved into a preview; it sees the design as given, before
  // trimming and lowercasing.
  if (observer()) observer()(design, account, order);
  const QString key = design.trimmed().toLower();
  if (key == QLatin1String("a4")) {
    auto opening = A4SalesInvoice::openPrintPreview(std::move(account), isArabic, context, std::move(order));
    co_await opening;
    co_return;
  }
  using Entry = QCoro::Task<> (*)(store::Record, QWidget*, store::Record);
  const std::pair<const char*, Entry> bilingual[] = {{"a4_2", &A4SalesInvoice2::openPrintPreview},
                                                     {"a4_3", &A4SalesInvoice3::openPrintPreview},
                                                     {"a4_4", &A4SalesInvoice4::openPrintPreview},
                                                     {"a4_5", &A4SalesInvoice5::openPrintPreview}};
  for (const auto& [name, entry] : bilingual) {
    if (key != QLatin1String(name)) continue;
    auto opening = entry(std::move(account), context, std::move(order));
    co_await opening;
    co_return;
  }
  // Reached by an empty or unlisted key, such as "a4_6"; the caller gets the error on awaiting the
  // task.
  throw std::runtime_error(kA4NotAvailable);
}

}  // namespace a4
