#include <app/a4/a4_invoice4_page.h>
#include <app/a4/a4_sales_invoice2.h>

#include <stdexcept>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice4::makeDocument(store::Record account, store::Record order) {
  // The same log text as the plain design: the frame is shared.
  return makeA4Document<Invoice4Page>(std::move(account), std::move(order), A4SalesInvoice2::logoIssue,
                                      fallbackFileName, previewTitle);
}


}  // namespace a4
