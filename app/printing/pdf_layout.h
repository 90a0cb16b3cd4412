#pragma once
// A small layout kit for the program's PDF documents, on Qt's PDF writer:
// lines of text (wrapped, aligned, right to left where the document is),
// gaps, dashed dividers, label/value rows and tables that flow over pages
// with their heading repeated, page numbers in the footer, and the 80 mm
// roll page that is as high as its content. Everything is measured in
// points.
//
//   PdfLayout doc(PdfPageFormat::a4(), PrintFonts::pdf("en"));
//   doc.text("Stock list", ui::docType::title, true, PdfAlign::center);
//   doc.table(columns, rows);
//   doc.pageNumbers([](int n, int of) { return QStringLiteral("Page %1 of %2").arg(n).arg(of); });
//   const QByteArray pdf = doc.toPdf("Stock list");

#include <app/printing/pdf_text_support.h>

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPdfWriter;
class QBuffer;
class QPaintDevice;
class QPainter;

namespace printing {

// Text in a box of a document: wrapped at word boundaries, and inside a
// word that is wider than the box (a 42-character invoice number, an
// e-mail address), so that no character is ever cut off; "\n" starts a
// line. `align` gives the sides (Qt::AlignAbsolute for physical ones) and
// the vertical place in the box.
double wrappedTextHeight(const QString& text, const QFont& font, double width, QPaintDevice* device,
                         Qt::LayoutDirection direction = Qt::LeftToRight);
void drawWrappedText(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align,
                     Qt::LayoutDirection direction = Qt::LeftToRight);

struct PdfPageFormat {
  QSizeF size;  // points; for a roll the height is the content's
  QMarginsF margins;
  bool roll = false;

  // A4 portrait, 36 pt margins.
  static PdfPageFormat a4();
  // A5 portrait (148 x 210 mm), 32 pt margins.
  static PdfPageFormat a5();
  // 80 mm (226.77 pt) roll paper: 16 pt left and right, 24 pt top and bottom.
  static PdfPageFormat roll80mm();
};

// Start and end follow the document's direction; centre stays.
enum class PdfAlign { start, center, end };

struct PdfColumn {
  QString heading;
  double weight = 1;  // share of the content width
  PdfAlign align = PdfAlign::start;
};

class PdfLayout {
 public:
  PdfLayout(PdfPageFormat format, PdfFontPair fonts, Qt::LayoutDirection direction = Qt::LeftToRight);
  ~PdfLayout();
  PdfLayout(const PdfLayout&) = delete;
  PdfLayout& operator=(const PdfLayout&) = delete;

  // One paragraph, wrapped at the content width.
  void text(const QString& text, double points, bool bold = false, PdfAlign align = PdfAlign::start,
            const QColor& color = QColor(), bool italic = false);
  void gap(double points);
  void dashedDivider(double dash = 3, double space = 3);
  // The label at the start edge and the value at the end edge of one line.
  void row(const QString& label, const QString& value, double labelPoints, bool labelBold, double valuePoints,
           bool valueBold);
  // A table: the heading on a band, then the rows; a row that does not fit
  // what is left of the page starts the next page, which repeats the
  // heading. Cells wrap within their column.
  void table(const std::vector<PdfColumn>& columns, const std::vector<QStringList>& rows, double points = 10);
  // A footer line on every page, at the right, made when the number of
  // pages is known.
  void pageNumbers(std::function<QString(int page, int pages)> text);

  // Drawings of the document's own (pictures, symbols, framed cells): the
  // painter is the PDF writer's, in points, the box the one given.
  using Drawing = std::function<void(QPainter& painter, const QRectF& box)>;
  // A band `height` tall across the content width, drawn at the top of
  // every page; the content starts below it. Set it before any content.
  void pageHeader(double height, Drawing draw);
  // A band at the foot of every page's content area, `height` tall, drawn
  // once the number of pages is known; content stops above it. Set it
  // before any content.
  using FooterDrawing = std::function<void(QPainter& painter, const QRectF& box, int page, int pages)>;
  void pageFooter(double height, FooterDrawing draw);
  // A band of the content width and `height` drawn by `draw`; it starts the
  // next page when it does not fit what is left of this one.
  void block(double height, Drawing draw);
  // Rows of a drawn table under their heading: the heading stays with the
  // first row, and a row that does not fit what is left of the page starts
  // the next one with the heading drawn again atop it.
  struct DrawnRow {
    double height = 0;
    Drawing draw;
  };
  void headedRows(double headingHeight, Drawing heading, std::vector<DrawnRow> rows);
  // Starts the next page unless `height` fits what is left of this one (a
  // heading kept with what follows it).
  void keepTogether(double height) { ensureRoom(height); }
  // What texts are measured on: a PDF device at the document's resolution.
  QPaintDevice* measureDevice() const;
  double width() const { return contentWidth(); }

  int pageCount() const;
  // The height of the content so far, top margin included (a roll page is
  // this plus the bottom margin).
  double contentBottom() const { return y_; }
  QSizeF pageSize() const;
  // The finished document.
  QByteArray toPdf(const QString& title = QString()) const;

 private:
  struct Op;
  double contentWidth() const;
  double pageBottom() const;
  void ensureRoom(double height);
  void newPage();
  void headingRow(const std::vector<PdfColumn>& columns, const std::vector<double>& widths, double points);
  double tableRow(const std::vector<PdfColumn>& columns, const std::vector<double>& widths,
                  const QStringList& cells, double points, bool bold, bool measureOnly);
  // The x of a span [x, x + w) measured from the start edge.
  double physicalX(double fromStart, double width) const;
  Qt::Alignment physicalAlign(PdfAlign align) const;

  PdfPageFormat format_;
  PdfFontPair fonts_;
  Qt::LayoutDirection direction_;
  std::unique_ptr<QBuffer> measureBuffer_;
  std::unique_ptr<QPdfWriter> measure_;
  std::vector<std::vector<Op>> pages_;
  double y_ = 0;
  std::function<QString(int, int)> pageNumbers_;
  double headerHeight_ = 0, footerHeight_ = 0;
  Drawing header_;
  FooterDrawing footer_;
};

}  // namespace printing
