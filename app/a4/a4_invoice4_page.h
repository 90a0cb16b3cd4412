#pragma once
// The page of the tinted bilingual invoice "a4_4", which the coloured
// "a4_5" builds on.

#include <app/a4/a4_invoice2_page.h>
#include <app/printing/pdf_layout.h>
#include <app/ui_base/theme.h>

#include <QPainter>

#include <vector>

namespace a4 {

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
    if (!values().companyName.isEmpty()) column.push_back(titleText(values().companyName, false, width));
    if (!values().email.isEmpty()) column.push_back(inlineText(values().email, false, small(), width));
    return column;
  }

  void afterCompany(printing::PdfLayout& doc) const override {
    doc.block(5, [](QPainter& p, const QRectF& box) { p.fillRect(box, ui::Palette::documentSlate); });
    doc.gap(4);
    const Piece heading = bilingual(QStringLiteral("INVOICE"), QStringLiteral("فاتورة"), title(), titleInk());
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

}  // namespace a4
