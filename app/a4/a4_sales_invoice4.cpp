#include <app/a4/a4_invoice2_page.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/ui/theme.h>

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace a4 {

namespace {

// The tinted look: the same document, blocks and sizes, with the English
// company name atop its column, a title bar and "INVOICE", tinted fields,
// headings and grand total, grey table lines and bilingual QR captions.
class Invoice4Page : public Invoice2Page {
 public:
  using Invoice2Page::Invoice2Page;

 protected:
  QColor capsuleBorder() const override { return ui::Palette::documentSlate; }
  QColor capsuleFill() const override { return ui::Palette::documentFieldFill; }
  double capsuleRadius() const override { return 4; }
  QColor tableLineColour() const override { return ui::Palette::documentLine; }
  double tableLineWidth() const override { return 0.5; }
  QColor totalsBorderColour() const override { return ui::Palette::documentSlate; }

  Piece headerCell(const QString& english, const QString& arabic, double width) const override {
    return headerCellFilled(english, arabic, width, ui::Palette::documentSlateTint);
  }
  Piece amountLine(const QString& english, const QString& arabic, double amount, double width,
                   bool highlight) const override {
    return amountLineLook(english, arabic, amount, width, highlight,
                          highlight ? ui::Palette::documentSlateTint : ui::Palette::documentPaper,
                          ui::Palette::documentLine);
  }

  std::vector<Piece> companyLeftColumn(double width) const override {
    std::vector<Piece> column;
    if (!values().companyName.isEmpty())
      column.push_back(inlineText(values().companyName, false, title(), width));
    if (!values().email.isEmpty()) column.push_back(inlineText(values().email, false, small(), width));
    return column;
  }

  void afterCompany(printing::PdfLayout& doc) const override {
    doc.block(5, [](QPainter& p, const QRectF& box) { p.fillRect(box, ui::Palette::documentSlate); });
    doc.gap(4);
    const Piece heading = bilingual(QStringLiteral("INVOICE"), QStringLiteral("فاتورة"), title());
    doc.block(heading.height, [heading](QPainter& p, const QRectF& box) {
      heading.draw(p, QRectF(box.center().x() - heading.width / 2, box.top(), heading.width, box.height()));
    });
  }

  std::vector<Piece> qrCaptions(double width) const override {
    const bool info = values().qr.informationOnly;
    return {
        inlineText(info ? QStringLiteral("Invoice QR - Not ZATCA") : QStringLiteral("Tax QR"), false, small(),
                   width, Qt::AlignHCenter),
        inlineText(info ? QStringLiteral("رمز معلومات غير ضريبي") : QStringLiteral("رمز الفاتورة الضريبية"),
                   true, small(), width, Qt::AlignHCenter)};
  }
};

}  // namespace

QCoro::Task<A4Document> A4SalesInvoice4::makeDocument(store::Record account, store::Record order) {
  auto fonting = invoiceFont();
  const printing::PdfFontPair fonts = co_await fonting;
  // The same log text as the plain design: the frame is shared.
  auto loadingLogo = _companyLogo(account, QString::fromLatin1(A4SalesInvoice2::logoIssue));
  std::optional<QImage> logo = co_await loadingLogo;
  Invoice4Page page(fonts, std::move(logo), account, order);
  A4Document doc;
  doc.pdf = page.build(&doc.pages);
  if (doc.pdf.isEmpty()) throw std::runtime_error("The invoice could not be saved as a PDF document");
  doc.fileName = invoiceFileName(order, QString::fromLatin1(fallbackFileName));
  doc.customerPhone = customerPhone(order);
  doc.title = QString::fromLatin1(previewTitle);
  co_return doc;
}

QCoro::Task<> A4SalesInvoice4::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  QPointer<QWidget> screen(context);
  auto making = makeDocument(std::move(account), std::move(order));
  A4Document doc = co_await making;
  if (!screen) co_return;
  auto showing = showA4Preview(screen.data(), std::move(doc));
  co_await showing;
}

}  // namespace a4
