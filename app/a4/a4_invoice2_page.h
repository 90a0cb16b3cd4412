#pragma once
// The page of the bilingual invoices, block by block. The plain design is
// this class; the tinted one derives from it and gives its own field boxes,
// heading cells, amount lines, company column, title and QR captions.

#include <app/a4/a4_frame.h>
#include <app/a4/a4_pieces.h>
#include <app/a4/a4_text.h>
#include <app/printing/pdf_layout.h>
#include <app/store/record.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace a4 {

class Invoice2Page {
 public:
  Invoice2Page(printing::PdfFontPair fonts, std::optional<QImage> logo, store::Record account,
               store::Record order);
  virtual ~Invoice2Page();
  Invoice2Page(const Invoice2Page&) = delete;
  Invoice2Page& operator=(const Invoice2Page&) = delete;

  // Lays the page out and saves it; the number of pages in `pages`.
  QByteArray build(int* pages);

  static printing::PdfPageFormat pageFormat();

 protected:
  // ---- values prepared once
  struct Values {
    QString companyName, email, arabicName, taxNo, crNo, address, arabicAddress, phone, licence, terms;
    QString invoiceNo, invoiceDate, customerNames, customerPhone, customerVat, customerAddress;
    double taxable = 0, tax = 0, service = 0, writeOff = 0, grandTotal = 0, gross = 0;
    QString storedMethod, shownMethod, billNote;
    InvoiceQr qr;
  };
  struct Line {
    double quantity = 0, unitPrice = 0, vat = 0, total = 0;
    QString text;
  };

  // ---- styles
  // The design's own sizes in points: body 9, small 8, bold 9, title 13.
  static constexpr double kBodyPoints = 9, kSmallPoints = 8, kTitlePoints = 13;
  QFont body() const { return fonts_.font(kBodyPoints); }
  QFont small() const { return fonts_.font(kSmallPoints); }
  QFont bold() const { return fonts_.font(kBodyPoints, true); }
  QFont title() const { return fonts_.font(kTitlePoints, true); }
  const printing::PdfFontPair& fonts() const { return fonts_; }

  // ---- building blocks
  QString money(double amount) const;
  Piece inlineText(const QString& text, bool rtl, const QFont& style, double width,
                   Qt::Alignment align = Qt::AlignLeft, int maxLines = 3) const;
  Piece detailLine(const QString& label, const QString& value, bool rtl, double width) const;
  Piece bilingual(const QString& english, const QString& arabic, const QFont& style,
                  const QColor& ink = QColor()) const;
  // A text in the title style, in the design's title ink.
  Piece titleText(const QString& text, bool rtl, double width, Qt::Alignment align = Qt::AlignLeft) const;
  virtual Piece capsule(const QString& english, const QString& value, const QString& arabic, double width,
                        bool centerValue, bool half) const;
  Piece tableCell(const QString& text, double width, Qt::Alignment align = Qt::AlignHCenter,
                  double minHeight = 15, bool rtl = false) const;
  virtual Piece headerCell(const QString& english, const QString& arabic, double width) const;
  virtual Piece amountLine(const QString& english, const QString& arabic, double amount, double width,
                           bool highlight) const;
  Piece headerCellFilled(const QString& english, const QString& arabic, double width,
                         const QColor& fill) const;
  Piece amountLineLook(const QString& english, const QString& arabic, double amount, double width,
                       bool highlight, const QColor& fill, const QColor& rule) const;

  // ---- the look
  virtual QColor capsuleBorder() const;
  virtual QColor capsuleFill() const;  // invalid: none
  virtual double capsuleRadius() const { return 16; }
  virtual QColor tableLineColour() const;
  virtual double tableLineWidth() const { return 0.7; }
  virtual QColor totalsBorderColour() const;
  virtual std::vector<Piece> companyLeftColumn(double width) const;
  // Between the company block's gap and the licence line.
  virtual void afterCompany(printing::PdfLayout& doc) const;
  virtual std::vector<Piece> qrCaptions(double width) const;
  virtual QColor titleInk() const { return QColor(); }  // none: the document's ink
  // The fill behind the whole of item row `index` (from 0); none: no fill.
  virtual QColor rowFill(int index) const {
    (void)index;
    return QColor();
  }
  // Whether the heading row is drawn again atop every page the table runs onto.
  virtual bool repeatHeading() const { return false; }
  virtual bool centreTermsHeading() const { return false; }

  QPaintDevice* device() const { return device_; }
  const Values& values() const { return v_; }

 private:
  void prepare();
  void companyBlock(printing::PdfLayout& doc) const;
  void licenceLine(printing::PdfLayout& doc) const;
  void capsules(printing::PdfLayout& doc) const;
  void itemTable(printing::PdfLayout& doc) const;
  void totalsBox(printing::PdfLayout& doc) const;
  void bottomBand(printing::PdfLayout& doc) const;
  void termsBlock(printing::PdfLayout& doc) const;
  void signatureRow(printing::PdfLayout& doc) const;
  Piece headerRow(const std::vector<double>& widths) const;
  Piece itemRow(const std::vector<double>& widths, const QStringList& cells, bool rtlItem,
                const QColor& fill = QColor()) const;
  std::vector<double> columnWidths(double width) const;

  printing::PdfFontPair fonts_;
  std::optional<QImage> logo_;
  store::Record account_, order_;
  QString currency_;
  Values v_;
  std::vector<Line> lines_;
  QPaintDevice* device_ = nullptr;
};

}  // namespace a4
