/*
 * Produces the coloured invoice by overriding the look hooks of the tinted page, so whatever is
 * not overridden, such as the company column, is inherited. The shared entry steps construct the
 * page from the fonts, logo and records and then build it. Most hooks only supply a colour or a
 * switch, while two add drawing of their own: the band below the company block and the strip over
 * the QR captions.
 */
#include <app/a4/a4_invoice4_page.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/ui_base/theme.h>

#include <QPainter>

#include <utility>

namespace a4 {

namespace {

// The coloured look: the tinted design's document and company column with
// teal titles and borders, a three-coloured accent bar and a title band,
// light blue fields and every second item row, and the heading row drawn
// again on each page the items run onto.
class Invoice5Page : public Invoice4Page {
 public:
  using Invoice4Page::Invoice4Page;

  static constexpr double kPageTitlePoints = 17;

 protected:
  QColor titleInk() const override { return ui::Palette::documentTealDark; }
  QColor capsuleBorder() const override { return ui::Palette::documentTeal; }
  QColor capsuleFill() const override { return ui::Palette::documentBlueTint; }
  QColor totalsBorderColour() const override { return ui::Palette::documentTeal; }
  // Odd indexes are tinted: row 0 is paper, row 1 blue, row 2 paper again.
  QColor rowFill(int index) const override {
    return index % 2 == 1 ? ui::Palette::documentBlueTint : ui::Palette::documentPaper;
  }
  bool repeatHeading() const override { return true; }
  bool centreTermsHeading() const override { return true; }

  Piece headerCell(const QString& english, const QString& arabic, double width) const override {
    return headerCellFilled(english, arabic, width, ui::Palette::documentTealHeading);
  }
  Piece amountLine(const QString& english, const QString& arabic, double amount, double width,
                   bool highlight) const override {
    // The flag goes on to the shared drawing as well as picking the fill; the line colour is the
    // same either way.
    return amountLineLook(english, arabic, amount, width, highlight,
                          highlight ? ui::Palette::documentHighlight : ui::Palette::documentPaper,
                          ui::Palette::documentLine);
  }

  void afterCompany(printing::PdfLayout& doc) const override {
    doc.block(9, [](QPainter& p, const QRectF& box) {
      // Half, three tenths and the rest: a bar 500 points wide splits into 250, 150 and 100. The
      // last part is what remains, so rounding leaves no gap at the right edge.
      const double teal = box.width() * 5 / 10, blue = box.width() * 3 / 10;
      p.fillRect(QRectF(box.left(), box.top(), teal, box.height()), ui::Palette::documentTeal);
      p.fillRect(QRectF(box.left() + teal, box.top(), blue, box.height()), ui::Palette::documentAccentBlue);
      p.fillRect(QRectF(box.left() + teal + blue, box.top(), box.width() - teal - blue, box.height()),
                 ui::Palette::documentAmber);
    });
    doc.gap(4);
    const Piece heading = bilingual(QStringLiteral("INVOICE"), QStringLiteral("فاتورة"),
                                    fonts().font(kPageTitlePoints, true), titleInk());
    // The 10 extra points are the band's padding, 5 above the heading and 5 below. The heading is
    // captured by value, so the drawing does not depend on this function's local.
    doc.block(heading.height + 10, [heading](QPainter& p, const QRectF& box) {
      p.fillRect(box, ui::Palette::documentTealTint);
      heading.draw(
          p, QRectF(box.center().x() - heading.width / 2, box.top() + 5, heading.width, heading.height));
    });
  }

  std::vector<Piece> qrCaptions(double width) const override {
    std::vector<Piece> column{
        {104, 3, [](QPainter& p, const QRectF& box) { p.fillRect(box, ui::Palette::documentAmber); }},
        space(2)};
    // The qualified call takes the tinted page's captions, with their choice between tax and
    // information wording; an unqualified one would call this override again without end. The list
    // is a temporary, so its pieces can be moved out.
    for (Piece& caption : Invoice4Page::qrCaptions(width)) column.push_back(std::move(caption));
    return column;
  }
};

}  // namespace

QCoro::Task<A4Document> A4SalesInvoice5::makeDocument(store::Record account, store::Record order) {
  // The same log text as the plain bilingual design: the frame is shared.
  return makeA4Document<Invoice5Page>(std::move(account), std::move(order), A4SalesInvoice2::logoIssue,
                                      fallbackFileName, previewTitle);
}


}  // namespace a4
