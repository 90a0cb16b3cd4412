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
  // The same log text as the plain design: the frame is shared.
  return makeA4Document<Invoice4Page>(std::move(account), std::move(order), A4SalesInvoice2::logoIssue,
                                      fallbackFileName, previewTitle);
}

QCoro::Task<> A4SalesInvoice4::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  return showMadeDocument(context, makeDocument(std::move(account), std::move(order)));
}

}  // namespace a4
