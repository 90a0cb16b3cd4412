#pragma once
// The page of the detailed tax invoice, block by block: the header, the two
// national-address blocks, the reference table, the eight-column item
// table, the totals, the signature boxes with the payment and the QR, the
// terms and the closing line. A long cart sets it roomy, a short one tight.

#include <app/a4/a4_frame.h>
#include <app/a4/a4_pieces.h>
#include <app/a4/a4_text.h>
#include <app/printing/pdf_layout.h>
#include <app/store/record.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QPaintDevice;

namespace a4 {

// The sizes in points that change with the length of the cart.
struct Invoice3Measures {
  bool roomy = false;
  double marginTop = 12, marginBottom = 17;
  double logoHeight = 36, licenceHeight = 20;
  double qrColumn = 104, qrSide = 94;
  double gapAfterLicence = 3, gapAfterRule = 3, gapAfterDate = 3, gapAfterDetails = 3, gapAfterReference = 4;
  double gapBeforeBottom = 3, gapBeforeTerms = 6, gapAfterTermsHeading = 3, gapBeforeThanks = 6;
  double barPadding = 2, infoPadding = 1, pairGap = 1;
  double referenceCell = 18, headingCell = 24;
  double totalBox = 72, totalBoxGap = 4;
  double signatureHeading = 21, signatureRoom = 30;
  double paymentGap = 5;

  // Tight up to 8 cart entries (any entry counts) or when the cart is no
  // map; roomy from 9.
  static Invoice3Measures forOrder(const store::Record& order);
};

class Invoice3Page {
 public:
  Invoice3Page(printing::PdfFontPair fonts, std::optional<QImage> logo, store::Record account,
               store::Record order);
  Invoice3Page(const Invoice3Page&) = delete;
  Invoice3Page& operator=(const Invoice3Page&) = delete;

  // Lays the page out and saves it; the number of pages in `pages`.
  QByteArray build(int* pages);

  const Invoice3Measures& measures() const { return m_; }

  // One row of the item table, as printed.
  struct Line {
    double quantity = 0, unitPrice = 0, rate = 0, discount = 0, taxable = 0, vat = 0, total = 0;
    QString text;
    bool rtl = false;  // the name (without the note) holds Arabic
  };
  static Line readLine(const store::Record& line);

 private:
  struct Values {
    QString companyName, buildingNo, additionalNo, street, district, city, country, postalCode, phone, taxNo,
        crNo, licence, terms;
    QString invoiceNo, invoiceDate, supplyDate, quotationNo, deliveryNo, projectNo;
    QString customerName, customerBuildingNo, customerAdditionalNo, customerStreet, customerDistrict,
        customerCity, customerCountry, customerPostalCode, customerPhone, customerVat, customerCr;
    double taxable = 0, tax = 0, service = 0, writeOff = 0, grandTotal = 0;
    QString storedMethod, shownMethod;
    InvoiceQr qr;
  };
  struct InfoRow {
    QString english, value, arabic;
  };

  // ---- styles: body 7.1, small 6.4, bold 7.3 bold, title 12 bold
  QFont body() const;
  QFont small() const;
  QFont bold() const;
  QFont title() const;

  // ---- building blocks
  QString money(double amount) const;
  Piece text(const QString& text, double width, Qt::Alignment align = Qt::AlignLeft, int max = 4,
             bool rtl = false, std::optional<QFont> style = std::nullopt) const;
  // The text at its own width (no wider than `most`).
  Piece snug(const QString& text, const QFont& style, bool rtl = false, double most = 1e4) const;
  Piece pair(const QString& english, const QString& arabic, double width,
             std::optional<QFont> style = std::nullopt) const;
  Piece barHeading(const QString& english, const QString& arabic, double width) const;
  Piece infoRow(const InfoRow& row, double width) const;
  Piece borderedCell(const Piece& content, double width, Qt::Alignment alignment = Qt::AlignCenter,
                     const QColor& color = QColor(), double minHeight = 15) const;
  Piece detailColumn(const QString& english, const QString& arabic, const std::vector<InfoRow>& rows,
                     double width) const;
  Piece totalRow(const QString& english, const QString& arabic, double amount, double width) const;
  Piece signatureBox(const QString& english, const QString& arabic, double width) const;

  // ---- the page
  void prepare();
  void header(printing::PdfLayout& doc) const;
  void details(printing::PdfLayout& doc) const;
  void referenceTable(printing::PdfLayout& doc) const;
  void itemTable(printing::PdfLayout& doc) const;
  void totals(printing::PdfLayout& doc) const;
  void bottomRow(printing::PdfLayout& doc) const;
  void termsBlock(printing::PdfLayout& doc) const;

  printing::PdfFontPair fonts_;
  std::optional<QImage> logo_;
  store::Record account_, order_;
  Invoice3Measures m_;
  QString currency_;
  Values v_;
  std::vector<Line> lines_;
  QPaintDevice* device_ = nullptr;
};

}  // namespace a4
