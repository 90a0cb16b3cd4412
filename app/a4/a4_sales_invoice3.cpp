#include <app/a4/a4_invoice3_page.h>
#include <app/a4/a4_sales_invoice3.h>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice3::makeDocument(store::Record account, store::Record order) {
  return makeA4Document<Invoice3Page>(std::move(account), std::move(order), logoIssue, fallbackFileName,
                                      previewTitle);
}

QCoro::Task<> A4SalesInvoice3::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  return showMadeDocument(context, makeDocument(std::move(account), std::move(order)));
}

}  // namespace a4
