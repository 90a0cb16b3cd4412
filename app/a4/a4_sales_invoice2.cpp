#include <app/a4/a4_sales_invoice2.h>

#include <app/a4/a4_invoice2_page.h>

#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice2::makeDocument(store::Record account, store::Record order) {
  auto fonting = invoiceFont();
  const printing::PdfFontPair fonts = co_await fonting;
  auto loadingLogo = _companyLogo(account, QString::fromLatin1(logoIssue));
  std::optional<QImage> logo = co_await loadingLogo;
  Invoice2Page page(fonts, std::move(logo), account, order);
  A4Document doc;
  doc.pdf = page.build(&doc.pages);
  if (doc.pdf.isEmpty()) throw std::runtime_error("The invoice could not be saved as a PDF document");
  doc.fileName = invoiceFileName(order, QString::fromLatin1(fallbackFileName));
  doc.customerPhone = customerPhone(order);
  doc.title = QString::fromLatin1(previewTitle);
  co_return doc;
}

QCoro::Task<> A4SalesInvoice2::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  QPointer<QWidget> screen(context);
  auto making = makeDocument(std::move(account), std::move(order));
  A4Document doc = co_await making;
  if (!screen) co_return;
  auto showing = showA4Preview(screen.data(), std::move(doc));
  co_await showing;
}

}  // namespace a4
