/*
 * Runs the shared entry steps with the eight-column tax invoice page, moving both records into the
 * returned task.
 */
#include <app/a4/a4_invoice3_page.h>
#include <app/a4/a4_sales_invoice3.h>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice3::makeDocument(store::Record account, store::Record order) {
  return makeA4Document<Invoice3Page>(std::move(account), std::move(order), logoIssue, fallbackFileName,
                                      previewTitle);
}


}  // namespace a4
