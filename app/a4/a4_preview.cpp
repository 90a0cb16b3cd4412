#include <app/a4/a4_preview.h>

#include <app/a4/a4_sales_invoice2.h>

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
  if (observer()) observer()(design, account, order);
  (void)isArabic;
  const QString key = design.trimmed().toLower();
  if (key == QLatin1String("a4_2")) {
    auto opening = A4SalesInvoice2::openPrintPreview(std::move(account), context, std::move(order));
    co_await opening;
    co_return;
  }
  if (key == QLatin1String("a4_4")) {
    auto opening = A4SalesInvoice4::openPrintPreview(std::move(account), context, std::move(order));
    co_await opening;
    co_return;
  }
  throw std::runtime_error(kA4NotAvailable);
}

}  // namespace a4
