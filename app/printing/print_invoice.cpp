#include <app/printing/print_invoice.h>

#include <utility>

namespace printing {

QCoro::Task<QString> PrintInvoice::printSummaryOverview(SummaryReceipt receipt) {
  (void)receipt;
  co_return QString::fromLatin1(kPrinterNotConfigured);
}

QCoro::Task<QString> PrintInvoice::printReceipt(store::Record account, store::Record order) {
  (void)account;
  (void)order;
  co_return QString::fromLatin1(kPrinterNotConfigured);
}

}  // namespace printing
