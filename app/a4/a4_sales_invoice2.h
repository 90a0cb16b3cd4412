#pragma once
// The bilingual A4 sales invoices "a4_2" and "a4_4": English at the left,
// Arabic at the right, rounded field boxes, a six-column item table, a box
// of totals, the QR band, terms and signature lines, "Page n of N" on every
// page. "a4_4" prints the same document in its tinted look.
//
//   a4::A4Document doc = co_await a4::A4SalesInvoice2::makeDocument(account, order);

#include <app/a4/a4_frame.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <initializer_list>
#include <optional>
#include <stdexcept>


namespace a4 {

// One saved invoice and what its preview page is given.
struct A4Document {
  QByteArray pdf;
  int pages = 0;
  QString fileName;
  QString customerPhone;
  QString title;  // of the preview page
};

class A4SalesInvoice2 {
 public:
  A4SalesInvoice2() = delete;

  // The document, as the A4 preview page shows it.
  static QCoro::Task<A4Document> makeDocument(store::Record account, store::Record order);

  static QString _get(const store::Record& record, std::initializer_list<const char*> keys) {
    return a4::_get(record, keys);
  }
  static QString _formatDate(const store::Record& timestamp) { return a4::_formatDate(timestamp); }

  static inline const char* const previewTitle = "A4 Invoice 2 Preview";
  static inline const char* const fallbackFileName = "a4_sales_invoice_2.pdf";
  static inline const char* const logoIssue = "Invoice 2 logo issue: ";
};

class A4SalesInvoice4 {
 public:
  A4SalesInvoice4() = delete;

  static QCoro::Task<A4Document> makeDocument(store::Record account, store::Record order);

  static inline const char* const previewTitle = "A4 Invoice 4 Preview";
  static inline const char* const fallbackFileName = "a4_sales_invoice_4.pdf";
};

// The coloured bilingual design "a4_5": the plain design's document with an
// accent bar, a title band, tinted rows and the heading row repeated on
// every page the table runs over.
class A4SalesInvoice5 {
 public:
  A4SalesInvoice5() = delete;

  static QCoro::Task<A4Document> makeDocument(store::Record account, store::Record order);

  static inline const char* const previewTitle = "A4 Invoice 5 Preview";
  static inline const char* const fallbackFileName = "a4_sales_invoice_5.pdf";
};

// The entry steps every design shares: the invoice font, the company logo
// (a failure logged after `logoIssue`), the pages laid out by `Page`, and the
// file named after the order. A missing font or an empty PDF ends it with
// the error. `extra` goes to the page after the two records.
template <class Page, class... Extra>
QCoro::Task<A4Document> makeA4Document(store::Record account, store::Record order, const char* logoIssue,
                                       const char* fallbackFileName, const char* previewTitle,
                                       Extra... extra) {
  auto fonting = invoiceFont();
  const printing::PdfFontPair fonts = co_await fonting;
  auto loadingLogo = _companyLogo(account, QString::fromLatin1(logoIssue));
  std::optional<QImage> logo = co_await loadingLogo;
  Page page(fonts, std::move(logo), account, order, extra...);
  A4Document doc;
  doc.pdf = page.build(&doc.pages);
  if (doc.pdf.isEmpty()) throw std::runtime_error("The invoice could not be saved as a PDF document");
  doc.fileName = invoiceFileName(order, QString::fromLatin1(fallbackFileName));
  doc.customerPhone = customerPhone(order);
  doc.title = QString::fromLatin1(previewTitle);
  co_return doc;
}

}  // namespace a4
