#include <app/a4/a4_preview.h>
#include <app/a4/a4_sales_invoice.h>

#include <stdexcept>

namespace a4 {

QString A4SalesInvoice::dateText(const store::Record&) { return {}; }

QCoro::Task<A4Document> A4SalesInvoice::makeDocument(store::Record, bool, store::Record) {
  throw std::runtime_error(kA4NotAvailable);
  co_return A4Document{};
}

QCoro::Task<> A4SalesInvoice::openPrintPreview(store::Record account, bool isArabic, QWidget* context,
                                               store::Record order) {
  return showMadeDocument(context, makeDocument(std::move(account), isArabic, std::move(order)));
}

}  // namespace a4
