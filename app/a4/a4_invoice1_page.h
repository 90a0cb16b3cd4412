#pragma once
// The page of the plain one-language invoice, block by block. In Arabic the
// whole page runs right to left: every block is placed from the right edge,
// the item columns are reversed and the totals stand at the left.

#include <app/a4/a4_frame.h>
#include <app/a4/a4_pieces.h>
#include <app/a4/a4_text.h>
#include <app/printing/pdf_layout.h>
#include <app/store/record.h>

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPaintDevice;

namespace a4 {

class Invoice1Page {
 public:
  Invoice1Page(printing::PdfFontPair fonts, std::optional<QImage> logo, store::Record account,
               store::Record order, bool isArabic);
  ~Invoice1Page();
  Invoice1Page(const Invoice1Page&) = delete;
  Invoice1Page& operator=(const Invoice1Page&) = delete;

  // Lays the page out and saves it; the number of pages in `pages`.
  QByteArray build(int* pages);

  static printing::PdfPageFormat pageFormat();

  // The item table as laid out by the last build: the heading row, then one
  // row per item, each row's cells from the page's left edge to its right.
  // Arabic words do not come back reliably out of a PDF, so this is where
  // their order on the page can be seen.
  const std::vector<QStringList>& tableCells() const { return cells_; }

 private:
  // The design's own sizes in points: normal 9, bold 10, title 18.
  static constexpr double kNormalPoints = 9, kBoldPoints = 10, kTitlePoints = 18;
  QFont normal() const { return fonts_.font(kNormalPoints); }
  QFont bold() const { return fonts_.font(kBoldPoints, true); }
  QFont title() const { return fonts_.font(kTitlePoints, true); }

  // The English text, or the Arabic one on an Arabic page.
  QString label(const char* english, const QString& arabic) const;
  QString money(double amount) const;
  // A text in the page's direction, set at its start edge.
  PdfText pageText(const QString& text, const QFont& font, int maxLines = 0) const;
  // `box` narrowed to the span [fromStart, fromStart + width) counted from
  // the page's start edge: from the left in English, from the right in Arabic.
  QRectF fromStart(const QRectF& box, double offset, double width, double height) const;

  Piece line(const QString& text, const QFont& font, double width) const;
  Piece divider(double width) const;
  Piece customerField(const QString& label, const QString& value, double width) const;
  Piece moneyRow(const QString& label, double amount, double width, bool important) const;
  Piece tableRow(const std::vector<double>& widths, const QStringList& cells, bool heading) const;

  void headerRow(printing::PdfLayout& doc) const;
  void licenceLine(printing::PdfLayout& doc) const;
  void invoiceLines(printing::PdfLayout& doc) const;
  void itemTable(printing::PdfLayout& doc);
  void totals(printing::PdfLayout& doc) const;
  void payment(printing::PdfLayout& doc) const;
  void qrBlock(printing::PdfLayout& doc) const;
  void termsBlock(printing::PdfLayout& doc) const;
  void place(printing::PdfLayout& doc, const Piece& piece) const;

  printing::PdfFontPair fonts_;
  std::optional<QImage> logo_;
  store::Record account_, order_;
  bool arabic_ = false;
  QString currency_;
  std::vector<QStringList> cells_;
  QPaintDevice* device_ = nullptr;
};

}  // namespace a4
