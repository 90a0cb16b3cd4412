#include <app/a4/a4_preview.h>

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
  (void)context;
  throw std::runtime_error(kA4NotAvailable);
  co_return;
}

}  // namespace a4
