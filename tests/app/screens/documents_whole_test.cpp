// Every PDF writer and every ticket layout, fed the same long values a shop
// has (a 42-character invoice number with no space in it, an 80-character
// Arabic name, a phone with an e-mail, a licence number, seven-digit
// amounts), prints each value whole: the PDF's text as pdftotext reads it,
// the ticket's text lines as the printer decodes them, in English and
// Arabic, on 58 mm and 80 mm paper. A value may be wrapped over lines, never
// lose a character.

#include <tests/support/escpos_picture.h>
#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/records.h>
#include <tests/support/shop_values.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/completed_invoice_sync.h>
#include <app/customers/ledger_statement.h>
#include <app/customers/payment_receipt_a4.h>
#include <app/printing/pdf_text_support.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/purchasing/purchase_voucher.h>
#include <app/quotations/quotation_pdf.h>
#include <app/records/order_confirmation_pdf.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace documents_whole {

using store::Record;

const QString kInvoiceNo = test_support::longInvoiceNo();
const QString kPhone = QStringLiteral("+966 50 123 4567");
const QString kEmail = QStringLiteral("owner@alnoor.example");
const QString kLicence = QStringLiteral("1010123456");
const QString kAmount = QStringLiteral("1234567.89");

// What is compared: the letters in their compatibility form (a shaped
// Arabic letter reads back as its plain letter), without spaces, line
// breaks and direction marks, so that a value wrapped over lines still
// counts as whole; without hyphens, which pdftotext drops where a line ends
// in one ("INV-" / "LW01..." reads "INVLW01..."); and without lam-alef,
// whose joined glyph the PDF writer's text map of the Naskh face does not
// name, so that it reads back as a space.
QString bare(const QString& text) {
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_KC))
    if (!c.isSpace() && c.category() != QChar::Other_Format && c != QLatin1Char('-')) out += c;
  for (const char* pair : {"\u0644\u0627", "\u0644\u0623", "\u0644\u0625", "\u0644\u0622"})
    out.remove(QString::fromUtf8(pair));
  return out;
}

// The value's characters run through the text in order over lines that
// follow one another, other lines between them allowed (the cells beside a
// wrapped table cell come between its lines): a first line ending in the
// value's start, whole lines of its middle, a last line starting with its
// end.
bool runsThroughLines(const QStringList& lines, const QString& value) {
  QStringList bareLines;
  // A right-to-left line may end in the label's colon after its value.
  static const QRegularExpression signsAtEnd(QStringLiteral("[^\\p{L}\\p{N})]+$"));
  for (const QString& line : lines) bareLines << bare(line).remove(signsAtEnd);
  for (qsizetype i = 0; i < bareLines.size(); ++i) {
    const QString& first = bareLines[i];
    for (qsizetype a = std::min(first.size(), value.size()); a >= std::min<qsizetype>(3, value.size()); --a) {
      if (!first.endsWith(value.left(a))) continue;
      QString rest = value.mid(a);
      for (qsizetype j = i + 1; j < bareLines.size() && j <= i + 16 && !rest.isEmpty(); ++j) {
        const QString& line = bareLines[j];
        if (line.isEmpty()) continue;
        if (rest.startsWith(line))
          rest = rest.mid(line.size());
        else if (line.startsWith(rest))
          rest.clear();
      }
      if (rest.isEmpty()) return true;
    }
  }
  return false;
}

// A value is whole when it is there as written; or, for Arabic and in a
// right-to-left document, when each of its words is there (a reader of the
// PDF puts the words of a line in the order it guesses).
::testing::AssertionResult holdsWhole(const QString& texts, const QString& value, bool rightToLeft = false) {
  for (const QString& text : texts.split(QLatin1Char('\f'))) {
    if (bare(text).contains(bare(value)) || runsThroughLines(text.split(QLatin1Char('\n')), bare(value)))
      return ::testing::AssertionSuccess();
    bool arabic = rightToLeft;
    for (const QChar c : value) arabic = arabic || c.script() == QChar::Script_Arabic;
    if (!arabic) continue;
    bool every = true;
    for (const QString& word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      QString letters = word;
      letters.remove(QRegularExpression(QStringLiteral("^[+(]+|[)+:]+$")));
      every = every && (bare(text).contains(bare(letters)) ||
                        runsThroughLines(text.split(QLatin1Char('\n')), bare(letters)));
    }
    if (every) return ::testing::AssertionSuccess();
  }
  const QString text = texts;
  return ::testing::AssertionFailure() << "\"" << value.toStdString() << "\" is not whole in:\n"
                                       << text.toStdString();
}

// The text as pdftotext reads it in its reading layout and, after it, in
// the order it was drawn (a label beside a value that wraps keeps the
// value's lines together there).
QString pdfText(const QByteArray& pdf) {
  QTemporaryDir dir;
  const QString path = dir.filePath("document.pdf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  const test_support::ToolRun laid = test_support::runTool("pdftotext", {"-enc", "UTF-8", path, "-"});
  const test_support::ToolRun drawn =
      test_support::runTool("pdftotext", {"-raw", "-enc", "UTF-8", path, "-"});
  return laid.text() + QStringLiteral("\f") + drawn.text();
}

Record account() {
  return test_support::accountRecord(
      {.name = QStringLiteral("Al Noor Trading"), .email = kEmail, .phone = kPhone, .pin = "1234"},
      {{"taxNo", "300000000000003"},
       {"currencySymbol", "SAR"},
       {"foodLicenseNo", kLicence.toStdString()},
       {"address", "King Fahd Road, Riyadh"}});
}

Record order() {
  return test_support::orderRecord(
      {.id = kInvoiceNo, .finalTotal = 1234567, .taxTotal = 161030.48},
      {{"customerName", test_support::longArabicName().toStdString()},
       {"customerPhone", kPhone.toStdString()},
       {"cart",
        {{"p1",
          {{"id", "p1"}, {"name", "Mineral Water"}, {"quantity", 1}, {"price", 1234567.89}, {"tax", 0}}}}}});
}

struct Writer {
  const char* name;
  std::function<QByteArray(bool arabic)> pdf;
  std::vector<QString> values;
};

std::vector<Writer> writers() {
  return {
      {"customer ledger statement",
       [](bool arabic) {
         customers::StatementFacts facts;
         facts.language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
         facts.companyName = QStringLiteral("Al Noor Trading");
         facts.companyPhone = kPhone;
         facts.symbol = QStringLiteral("SAR");
         facts.customerName = test_support::longArabicName();
         facts.customerPhone = kPhone;
         facts.today = QStringLiteral("01/01/2025");
         facts.periodText = QStringLiteral("All Time");
         facts.rows = {{QStringLiteral("01/01/2025"), QStringLiteral("Invoice"), kInvoiceNo, kAmount,
                        QStringLiteral("-")},
                       {QString(), QStringLiteral("Total"), QString(), kAmount, QStringLiteral("0.00")}};
         facts.debit = 1234567.89;
         facts.closingText = QStringLiteral("CLOSING BALANCE : SAR ") + kAmount + QStringLiteral(" (DUE)");
         return customers::statementPdf(facts);
       },
       {kInvoiceNo, test_support::longArabicName(), kPhone, kAmount}},
      {"purchase voucher",
       [](bool) {
         Record purchase{{"id", kInvoiceNo.toStdString()},
                         {"invoiceNo", kInvoiceNo.toStdString()},
                         {"supplierName", test_support::longArabicName().toStdString()},
                         {"supplierPhone", kPhone.toStdString()},
                         {"paymentStatus", "Paid"},
                         {"paymentMethod", "Cash"},
                         {"cashAmount", 1234567.89},
                         {"items", Record::array({{{"name", test_support::longArabicName().toStdString()},
                                                   {"qty", 1},
                                                   {"unit", "Box"},
                                                   {"rate", 1234567.89},
                                                   {"discType", "%"},
                                                   {"discValue", 10},
                                                   {"totalDiscAmt", 123456.79},
                                                   {"taxableAmount", 1111111.1},
                                                   {"taxAmount", 166666.67},
                                                   {"netAmount", 1277777.77}}})}};
         return purchasing::_generatePdf(purchasing::voucherFacts(purchase, account(), 1735732800000));
       },
       {kInvoiceNo, test_support::longArabicName(), kPhone, QStringLiteral("123456.79")}},
      {"quotation",
       [](bool arabic) {
         Record quotation{
             {"number", kInvoiceNo.toStdString()},
             {"customerName", test_support::longArabicName().toStdString()},
             {"customerPhone", kPhone.toStdString()},
             {"subtotal", 1234567.89},
             {"total", 1234567.89},
             {"items", Record::array({{{"name", "Mineral Water"}, {"quantity", 1}, {"price", 1234567.89}}})}};
         return quotations::quotationPdf(quotation, account(), arabic, printing::ArabicPdfSupport::fonts(),
                                         std::nullopt);
       },
       {kInvoiceNo, test_support::longArabicName(), kPhone, kEmail, kAmount}},
      {"cloud-order invoice",
       [](bool arabic) { return cloud::CloudCompletedInvoiceSync::renderPdf(order(), account(), arabic); },
       {kInvoiceNo, test_support::longArabicName()}},
      {"order receipt",
       [](bool arabic) { return records::orderReceiptPdf(order(), account(), arabic ? "ar" : "en"); },
       {kInvoiceNo, test_support::longArabicName()}},
      {"A4 payment receipt",
       [](bool arabic) {
         customers::PaymentReceiptA4 receipt;
         receipt.arabic = arabic;
         receipt.companyName = QStringLiteral("Al Noor Trading");
         receipt.companyPhone = kPhone;
         receipt.receiptNumber = kInvoiceNo;
         receipt.customerName = test_support::longArabicName();
         receipt.customerPhone = kPhone;
         receipt.amountText = QStringLiteral("SAR ") + kAmount;
         return customers::paymentReceiptA4Pdf(receipt);
       },
       {kInvoiceNo, test_support::longArabicName(), kAmount}},
  };
}

class DocumentsWhole : public test_support::DataTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DocumentsWhole, EveryPdfHoldsEachLongValueWhole) {
  const bool arabic = QString::fromLatin1(GetParam()) == QLatin1String("ar");
  test_support::InLanguage language(GetParam());
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    QByteArray pdf;
    try {
      pdf = w.pdf(arabic);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the writer failed: " << e.what();
      continue;
    }
    // The document for a person to look at.
    QDir().mkpath((test_support::testOutputDir() + QStringLiteral("/documents")));
    QFile kept((test_support::testOutputDir() + QStringLiteral("/documents/%1_%2.pdf"))
                   .arg(QString::fromLatin1(w.name).replace(QLatin1Char(' '), QLatin1Char('_')),
                        QString::fromLatin1(GetParam())));
    if (kept.open(QIODevice::WriteOnly)) kept.write(pdf);
    kept.close();
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.trimmed().isEmpty()) << "the PDF holds text";
    for (const QString& value : w.values) EXPECT_TRUE(holdsWhole(text, value, arabic));
  }
}

// The sale receipt on both papers: the header's contact line and licence,
// the invoice number, each whole in the printed text lines.
TEST_P(DocumentsWhole, EveryTicketHoldsEachLongValueWhole) {
  const QString code = QString::fromLatin1(GetParam());
  test_support::InLanguage language(GetParam());
  for (const int paper : {58, 80}) {
    SCOPED_TRACE(paper);
    printing::UsbNetworkPrinterConfig config;
    config.connectionType = QStringLiteral("network");
    config.address = QStringLiteral("127.0.0.1");
    config.paperWidth = paper;
    const auto ticket =
        printing::UsbNetworkPrinterService::_buildReceipt(config, order(), account(), code, false);
    const test_support::EscPosPrint print =
        test_support::decodeEscPos(ticket->bytes(), paper == 58 ? 384 : 576);
    savePrintPicture(print, QStringLiteral("ticket_whole_%1_%2").arg(code).arg(paper));
    const QString text = print.texts.join(QLatin1Char('\n'));
    // What goes as printer text: the Latin lines. An Arabic receipt paints
    // its Arabic lines.
    EXPECT_TRUE(holdsWhole(text, kPhone + QStringLiteral(", ") + kEmail));
    // A word that fits a line is never split between two.
    for (const QString& word : {kEmail, QStringLiteral("FSSAI: ") + kLicence})
      EXPECT_TRUE(std::any_of(print.texts.begin(), print.texts.end(),
                              [&](const QString& line) { return line.contains(word); }))
          << word.toStdString() << " on one line of:\n"
          << text.toStdString();
    // No line is longer than the paper holds.
    for (const QString& line : print.texts)
      EXPECT_LE(line.size(), paper == 58 ? 32 : 44) << line.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, DocumentsWhole, ::testing::Values("en", "ar"));

}  // namespace documents_whole
