/*
 * Builds the addresses of the two public pages and draws the printable sheet that shows one of
 * them as a QR code. The sheet prints and encodes the link exactly as it is passed in, without
 * building or checking it again. Its drawing measures the whole column first and then places each
 * part from the same measurements.
 */
#include <app/cloud/public_links.h>

#include <app/platform/gateway_request.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/printing/qr_symbol.h>
#include <app/ui_base/theme.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

namespace cloud {

namespace {
// Points per millimetre: a point is 1/72 inch and an inch 25.4 mm, so the 20 mm margins come to
// about 56.7 points.
constexpr double kMillimetre = 72.0 / 25.4;
// About 83 mm on paper.
constexpr double kQrPoints = 235;
// The sheet's own sizes in points: the title and the slug under the QR.
constexpr double kSheetTitlePoints = 23;
constexpr double kSheetSlugPoints = 15;
}  // namespace

QString publicLink(PublicPage page, const QString& slug) {
  const QString tail = page == PublicPage::OnlineShop ? QStringLiteral("vendaro") : QStringLiteral("reports");
  return platform::gatewayUrl(platform::gatewayBase(), QStringLiteral("/r/%1/%2").arg(slug, tail))
      .toString(QUrl::FullyEncoded);
}

bool isPublicPageSlug(const QString& slug) {
  // With the seven characters of the prefix a slug has at most 40 characters.
  static const QRegularExpression kSlug(QStringLiteral("^retail-[a-z0-9-]{1,33}$"));
  return kSlug.match(slug).hasMatch();
}

QString publicLinkSheetTitle(PublicPage page) {
  return page == PublicPage::OnlineShop ? QStringLiteral("OrbayRetail - Vendaro")
                                        : QStringLiteral("OrbayRetail - Online Reports");
}

QByteArray publicLinkSheet(PublicPage page, const QString& link, const QString& slug) {
  printing::PdfPageFormat a4 = printing::PdfPageFormat::a4();
  a4.margins = QMarginsF(20 * kMillimetre, 20 * kMillimetre, 20 * kMillimetre, 20 * kMillimetre);
  const printing::PdfFontPair fonts = printing::ArabicPdfSupport::fonts();
  printing::PdfLayout doc(a4, fonts);
  const QString title = publicLinkSheetTitle(page);
  const QFont titleFont = fonts.font(kSheetTitlePoints, true);
  const QFont slugFont = fonts.font(kSheetSlugPoints);
  const QFont linkFont = fonts.font(ui::docType::small);
  const printing::QrSymbol symbol = printing::makeQrSymbol(link);
  const double contentHeight = a4.size.height() - a4.margins.top() - a4.margins.bottom();
  QPaintDevice* device = doc.measureDevice();
  // The whole column in one drawing, so it can stand in the middle of the
  // page both ways.
  doc.block(contentHeight - 1, [=](QPainter& p, const QRectF& box) {
    // The metrics are taken for the layout's own measuring device, so that heights are in the
    // units of the page. The pointer is captured as it is and must still be valid when the drawing
    // runs.
    const QFontMetricsF titleMetrics(titleFont, device);
    const QFontMetricsF slugMetrics(slugFont, device);
    const QFontMetricsF linkMetrics(linkFont, device);
    // A long link may break at any character. The height of 1e6 leaves room for however many lines
    // it needs, and the flags must match those of the drawing below, or the measured height is
    // wrong.
    const QRectF linkBox = linkMetrics.boundingRect(QRectF(0, 0, box.width(), 1e6),
                                                    Qt::AlignHCenter | Qt::TextWrapAnywhere, link);
    const double height =
        titleMetrics.height() + 14 + kQrPoints + 12 + slugMetrics.height() + 6 + linkBox.height();
    // Half of the free height goes above the column: 700 points of box and a column of 400 leave
    // 150 on top. The gaps of 14, 12 and 6 in the sum must equal the steps of y below.
    double y = box.top() + (box.height() - height) / 2;
    p.setPen(ui::Palette::receiptInk);
    p.setFont(titleFont);
    p.drawText(QRectF(box.left(), y, box.width(), titleMetrics.height()), Qt::AlignHCenter, title);
    y += titleMetrics.height() + 14;
    printing::paintQrSymbol(p, QRectF(box.center().x() - kQrPoints / 2, y, kQrPoints, kQrPoints), symbol,
                            ui::Palette::receiptInk);
    y += kQrPoints + 12;
    p.setFont(slugFont);
    p.drawText(QRectF(box.left(), y, box.width(), slugMetrics.height()), Qt::AlignHCenter, slug);
    y += slugMetrics.height() + 6;
    p.setFont(linkFont);
    p.drawText(QRectF(box.left(), y, box.width(), linkBox.height()), Qt::AlignHCenter | Qt::TextWrapAnywhere,
               link);
  });
  return doc.toPdf(title);
}

}  // namespace cloud
