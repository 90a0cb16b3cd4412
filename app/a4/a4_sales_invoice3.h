#pragma once
// The detailed bilingual tax invoice "a4_3": the seller's and the buyer's
// national addresses in two boxed blocks, the reference table, an
// eight-column item table with each line's taxable amount, VAT rate, VAT and
// discount, the totals in English and Arabic, two signature boxes, the
// payment and the QR code. Up to 8 cart entries it is set tight, from 9 on
// roomy.
//
//   a4::A4Document doc = co_await a4::A4SalesInvoice3::makeDocument(account, order);

#include <app/a4/a4_frame.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/store/record.h>

#include <QCoroTask>


namespace a4 {

class A4SalesInvoice3 {
 public:
  A4SalesInvoice3() = delete;

  static QCoro::Task<A4Document> makeDocument(store::Record account, store::Record order);

  static inline const char* const previewTitle = "A4 Invoice 3 Preview";
  static inline const char* const fallbackFileName = "a4_sales_invoice_3.pdf";
  static inline const char* const logoIssue = "Invoice 3 logo issue: ";
};

}  // namespace a4
