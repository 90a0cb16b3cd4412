#include <app/a4/a4_preview.h>
#include <app/a4/a4_sales_invoice2.h>

#include <stdexcept>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice5::makeDocument(store::Record, store::Record) {
  throw std::runtime_error(kA4NotAvailable);
  co_return A4Document{};
}

QCoro::Task<> A4SalesInvoice5::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  return showMadeDocument(context, makeDocument(std::move(account), std::move(order)));
}

}  // namespace a4
