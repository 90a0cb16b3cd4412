/*
 * Binds the plain bilingual page to the shared entry steps, with its own log text, fallback file
 * name and title.
 */
#include <app/a4/a4_sales_invoice2.h>

#include <app/a4/a4_invoice2_page.h>

#include <stdexcept>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice2::makeDocument(store::Record account, store::Record order) {
  return makeA4Document<Invoice2Page>(std::move(account), std::move(order), logoIssue, fallbackFileName,
                                      previewTitle);
}


}  // namespace a4
