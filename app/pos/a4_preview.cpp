#include <app/pos/a4_preview.h>

#include <stdexcept>

namespace pos {

QCoro::Task<> openA4Preview(QString design, store::Record account, bool isArabic, QWidget* context,
                            store::Record order) {
  (void)design;
  (void)account;
  (void)isArabic;
  (void)context;
  (void)order;
  throw std::runtime_error(kA4NotAvailable);
  co_return;
}

}  // namespace pos
