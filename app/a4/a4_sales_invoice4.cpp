#include <app/a4/a4_invoice4_page.h>
#include <app/a4/a4_sales_invoice2.h>
#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice4::makeDocument(store::Record account, store::Record order) {
  // The same log text as the plain design: the frame is shared.
  return makeA4Document<Invoice4Page>(std::move(account), std::move(order), A4SalesInvoice2::logoIssue,
                                      fallbackFileName, previewTitle);
}

QCoro::Task<> A4SalesInvoice4::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  return showMadeDocument(context, makeDocument(std::move(account), std::move(order)));
}

}  // namespace a4
