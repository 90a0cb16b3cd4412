#include <app/printing/payment_receipt.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/amount_words.h>
#include <app/printing/pdf_layout.h>
#include <app/ui_base/theme.h>

#include <QDateTime>

namespace printing {

namespace {

std::optional<std::int64_t> wholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (ok) return std::int64_t(v);
  return std::nullopt;
}

}  // namespace

bool isPaymentWord(const QString& text) {
  const QString lower = text.toLower();
  for (const char* word : {"cash", "upi", "card", "bank", "cheque", "wallet"})
    if (lower.contains(QLatin1String(word))) return true;
  return lower.startsWith(QLatin1String("by "));
}

PaymentReference splitPaymentReference(const QString& ref) {
  if (ref.contains(QLatin1Char('|'))) {
    const QStringList pieces = ref.split(QLatin1Char('|'));
    const QString first = pieces.value(0).trimmed();
    const QString second = pieces.size() > 1 ? pieces[1].trimmed() : QString();
    if (isPaymentWord(first)) return {second.isEmpty() ? ref : second, first};
    return {first, second.isEmpty() ? QStringLiteral("-") : second};
  }
  if (isPaymentWord(ref)) return {QStringLiteral("-"), ref};
  return {ref, QStringLiteral("-")};
}

PaymentReceiptFacts PaymentReceiptFacts::from(const std::optional<store::Record>& company,
                                              const store::Record& customer, const store::Record& entry) {
  PaymentReceiptFacts f;
  if (company) {
    if (const store::Record* name = store::find(*company, "name"); name && !name->is_null())
      f.companyName = store::text(*company, "name");
    f.companyAddress = store::text(*company, "address");
    if (const QString symbol = store::text(*company, "currencySymbol").trimmed(); !symbol.isEmpty())
      f.currencySymbol = symbol;
  }
  f.amount = store::parseNumber(store::text(entry, "credit").toStdString()).value_or(0);
  f.words = CurrencyToWordsHelper::convertAmountToWords(f.currencySymbol, f.amount);
  const std::optional<std::int64_t> millis = wholeNumber(store::text(entry, "date"));
  const QDateTime when = millis ? core::fromMillis(*millis) : QDateTime::currentDateTime();
  f.dateText = core::formatDate(when, QStringLiteral("dd/MM/yyyy hh:mm a"));
  const PaymentReference ref = splitPaymentReference(store::text(entry, "ref"));
  f.receiptNumber = ref.receiptNumber;
  f.mode = ref.mode;
  f.customerName = store::text(customer, "name");
  f.receivedBy = store::text(entry, "receivedBy");
  return f;
}

QString PaymentReceiptFacts::fileStem(const store::Record& entry) {
  QString stem = store::text(entry, "ref").split(QLatin1Char('|')).value(0).trimmed();
  stem.replace(QLatin1Char(' '), QLatin1Char('_'));
  QString kept;
  for (const QChar c : stem) {
    const char16_t u = c.unicode();
    const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                         u == '.' || u == '_' || u == '-';
    if (allowed) kept += c;
  }
  // Dots alone would name the folder itself or its parent.
  if (kept.isEmpty() || kept.count(QLatin1Char('.')) == kept.size()) return QStringLiteral("Receipt");
  return kept;
}

QByteArray paymentReceiptPdf(const PaymentReceiptFacts& f) {
  namespace t = ui::docType;
  PdfLayout doc(PdfPageFormat::roll80mm(), PrintFonts::pdf(QStringLiteral("en")));
  doc.text(f.companyName, t::title, true, PdfAlign::center);
  if (!f.companyAddress.isEmpty()) doc.text(f.companyAddress, t::small, false, PdfAlign::center);
  doc.gap(12);
  doc.text(QStringLiteral("RECEIPT"), t::heading, true, PdfAlign::center);
  doc.dashedDivider();
  doc.gap(4);
  doc.row(QStringLiteral("Receipt No:"), f.receiptNumber, t::body, false, t::body, true);
  doc.gap(4);
  doc.row(QStringLiteral("Date:"), f.dateText, t::body, false, t::body, false);
  doc.gap(4);
  doc.row(QStringLiteral("Customer:"), f.customerName, t::body, false, t::body, true);
  doc.gap(4);
  doc.dashedDivider();
  doc.gap(4);
  doc.row(QStringLiteral("Received Amount:"), f.currencySymbol + QLatin1Char(' ') + core::fixed2(f.amount),
          t::heading, true, t::heading, true);
  doc.gap(2);
  doc.text(QLatin1Char('(') + f.words + QLatin1Char(')'), t::fine, false, PdfAlign::end,
           ui::Palette::documentMuted);
  doc.gap(6);
  doc.row(QStringLiteral("Payment Mode:"), f.mode, t::body, false, t::body, false);
  if (!f.receivedBy.isEmpty()) {
    doc.gap(4);
    doc.row(QStringLiteral("Received By:"), f.receivedBy, t::body, false, t::body, false);
  }
  doc.gap(4);
  doc.dashedDivider();
  doc.gap(16);
  doc.text(QStringLiteral("Thank You!"), t::heading, true, PdfAlign::center);
  doc.gap(4);
  doc.text(QStringLiteral("Visit Again"), t::fine, false, PdfAlign::center);
  return doc.toPdf(QStringLiteral("Payment Receipt"));
}

}  // namespace printing
