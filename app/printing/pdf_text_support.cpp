/*
 * Supplies PDF code with fonts, Arabic wording and printable currency text. Font requests go
 * through builtInFace, which loads an embedded TTF on first use and then answers from one
 * mutex-guarded cache shared by the whole process; PdfFontPair::font later turns such a face into
 * a QFont of a given size. The Arabic label functions depend on the application language, whereas
 * PrintFonts::pdf goes by the language code it is handed. The remaining checks look at the
 * characters of a text alone.
 */
#include <app/printing/pdf_text_support.h>

#include <app/i18n/app_locale.h>
#include <app/printing/print_localizations.h>

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <mutex>
#include <stdexcept>

namespace printing {

namespace {

struct FaceCache {
  std::mutex lock;
  QHash<QString, PdfFace> faces;
};
FaceCache& faceCache() {
  static FaceCache c;
  return c;
}

}  // namespace

QFont PdfFontPair::font(double points, bool boldText) const {
  const PdfFace& face = boldText ? bold : regular;
  QFont f(face.family);
  f.setPointSizeF(points);
  // The weight follows the flag stored in the chosen face, not boldText itself, so a pair with a
  // regular face in its bold slot gives normal weight. styleName plays no part in the choice.
  f.setWeight(face.bold ? QFont::Bold : QFont::Normal);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

PdfFace builtInFace(const QString& key) {
  FaceCache& c = faceCache();
  // Held through loading as well as lookup, otherwise two threads asking for the same new key
  // could both register the file. The mutex is not recursive, so nothing called from here may take
  // it again.
  const std::lock_guard<std::mutex> guard(c.lock);
  if (const auto it = c.faces.constFind(key); it != c.faces.constEnd()) return *it;
  const int id =
      QFontDatabase::addApplicationFont(QStringLiteral(":/orbay/fonts/") + key + QStringLiteral(".ttf"));
  // A negative id means the font could not be registered. It becomes an empty list, and the throw
  // below comes before the insert, so a failed key is not remembered and the next call tries
  // again.
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw std::runtime_error("The font " + key.toStdString() + " is not built in");
  // The family name is read from the font itself because QFont looks fonts up by family, not by
  // our key. Boldness comes from the key alone: "roboto-bold" is bold, "roboto" is not.
  PdfFace face{families.front(), QString(), key.endsWith(QLatin1String("-bold"))};
  const QStringList styles = QFontDatabase::styles(face.family);
  // value(0) yields an empty string when the database lists no style for the family.
  face.styleName = face.bold ? QStringLiteral("Bold") : styles.value(0);
  c.faces.insert(key, face);
  return face;
}

int builtInFacesDecoded() {
  FaceCache& c = faceCache();
  const std::lock_guard<std::mutex> guard(c.lock);
  return int(c.faces.size());
}

// ---- ArabicPdfSupport

PdfFace ArabicPdfSupport::regular() { return builtInFace(QStringLiteral("dejavu-sans")); }
PdfFace ArabicPdfSupport::bold() { return builtInFace(QStringLiteral("dejavu-sans-bold")); }

// The whole code is compared after lowercasing: "AR" counts as Arabic, "ar-SA" does not.
bool ArabicPdfSupport::isArabic() { return i18n::AppLocale::languageCode().toLower() == QLatin1String("ar"); }

QString ArabicPdfSupport::taxLabel(const QString& label) {
  if (!isArabic()) return label;
  const QString lower = label.toLower();
  // Tested before "tax", so a label holding both words gets the value added tax form. Both tests
  // match inside longer words too.
  if (lower.contains(QLatin1String("vat"))) return QStringLiteral("ضريبة القيمة المضافة");
  if (lower.contains(QLatin1String("tax"))) return QStringLiteral("الضريبة");
  return label;
}

QString ArabicPdfSupport::tr(const QString& label) {
  // Built once, on the first call in whatever language, since it stands before the language check.
  // Keys match with their case and colon: "Paid" is found, "paid" comes back unchanged.
  static const QHash<QString, QString> table{
      {QStringLiteral("PURCHASE VOUCHER"), QStringLiteral("سند مشتريات")},
      {QStringLiteral("Bill No"), QStringLiteral("رقم السند")},
      {QStringLiteral("Entry Date"), QStringLiteral("تاريخ الإدخال")},
      {QStringLiteral("Supplier Inv No"), QStringLiteral("رقم فاتورة المورد")},
      {QStringLiteral("Inv Date"), QStringLiteral("تاريخ الفاتورة")},
      {QStringLiteral("Contact"), QStringLiteral("الاتصال")},
      {QStringLiteral("Billed From (Supplier):"), QStringLiteral("المورد:")},
      {QStringLiteral("Phone"), QStringLiteral("الهاتف")},
      {QStringLiteral("Payment Status:"), QStringLiteral("حالة الدفع:")},
      {QStringLiteral("Item Name"), QStringLiteral("اسم المنتج")},
      {QStringLiteral("Qty/Unit"), QStringLiteral("الكمية/الوحدة")},
      {QStringLiteral("Rate"), QStringLiteral("السعر")},
      {QStringLiteral("Disc"), QStringLiteral("الخصم")},
      {QStringLiteral("Taxable"), QStringLiteral("الخاضع للضريبة")},
      {QStringLiteral("Type"), QStringLiteral("النوع")},
      {QStringLiteral("Tax Amt"), QStringLiteral("مبلغ الضريبة")},
      {QStringLiteral("Net Amt"), QStringLiteral("الصافي")},
      {QStringLiteral("Payment Summary"), QStringLiteral("ملخص الدفع")},
      {QStringLiteral("Status"), QStringLiteral("الحالة")},
      {QStringLiteral("Method"), QStringLiteral("طريقة الدفع")},
      {QStringLiteral("Cash Paid:"), QStringLiteral("المدفوع نقدًا:")},
      {QStringLiteral("UPI Paid:"), QStringLiteral("المدفوع تحويلًا:")},
      {QStringLiteral("Card Paid:"), QStringLiteral("المدفوع بالبطاقة:")},
      {QStringLiteral("Amount added to Supplier Ledger."),
       QStringLiteral("تمت إضافة المبلغ إلى حساب المورد.")},
      {QStringLiteral("Remarks / Narration:"), QStringLiteral("ملاحظات / بيان:")},
      {QStringLiteral("Taxable Total:"), QStringLiteral("الإجمالي الخاضع للضريبة:")},
      {QStringLiteral("CGST Amount:"), QStringLiteral("مبلغ ضريبة CGST:")},
      {QStringLiteral("SGST Amount:"), QStringLiteral("مبلغ ضريبة SGST:")},
      {QStringLiteral("Labour:"), QStringLiteral("العمالة:")},
      {QStringLiteral("Transport:"), QStringLiteral("النقل:")},
      {QStringLiteral("Freight:"), QStringLiteral("الشحن:")},
      {QStringLiteral("Service Charge:"), QStringLiteral("رسوم الخدمة:")},
      {QStringLiteral("Write Off:"), QStringLiteral("الشطب:")},
      {QStringLiteral("Round Off:"), QStringLiteral("التقريب:")},
      {QStringLiteral("GRAND TOTAL:"), QStringLiteral("الإجمالي النهائي:")},
      {QStringLiteral("Paid"), QStringLiteral("مدفوع")},
      {QStringLiteral("Unpaid"), QStringLiteral("غير مدفوع")},
      {QStringLiteral("Credit"), QStringLiteral("آجل")},
      {QStringLiteral("Cash"), QStringLiteral("نقدًا")},
      {QStringLiteral("Card"), QStringLiteral("بطاقة")},
      {QStringLiteral("UPI"), QStringLiteral("تحويل")},
      {QStringLiteral("Transfer"), QStringLiteral("تحويل")},
      {QStringLiteral("Split"), QStringLiteral("دفع متعدد")},
      {QStringLiteral("Incl"), QStringLiteral("شامل")},
      {QStringLiteral("Excl"), QStringLiteral("غير شامل")},
      {QStringLiteral("Unit"), QStringLiteral("وحدة")},
  };
  if (!isArabic()) return label;
  return table.value(label, label);
}

// ---- PdfCurrencySymbol

QString PdfCurrencySymbol::printable(const QString& symbol) {
  const QString trimmed = symbol.trimmed();
  // Walks whole code points, so a surrogate pair is seen as one character. A single match replaces
  // the entire symbol: "ر.س" starts with U+0631 and becomes "SAR", while " $ " comes back as "$".
  for (const char32_t c : trimmed.toUcs4()) {
    const bool arabicScript = (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
                              (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
                              (c >= 0xFE70 && c <= 0xFEFF);
    // U+FDFC already falls in the FB50 to FDFF range above; U+20C1 lies outside all of those
    // ranges and is caught only here.
    const bool riyalSign = c == 0x20C1 || c == 0xFDFC;
    const bool privateUse = c >= 0xE000 && c <= 0xF8FF;
    if (arabicScript || riyalSign || privateUse) return QStringLiteral("SAR");
  }
  return trimmed;
}

// ---- PrintFonts

PdfFontPair PrintFonts::pdf(const QString& languageCode) {
  // Both faces are loaded together, so a build lacking either one throws here and not later at the
  // first bold text.
  if (PrintLocalizations::isRtl(languageCode))
    return {builtInFace(QStringLiteral("noto-sans-arabic")),
            builtInFace(QStringLiteral("noto-sans-arabic-bold"))};
  return {builtInFace(QStringLiteral("roboto")), builtInFace(QStringLiteral("roboto-bold"))};
}

bool needsShaping(const QString& text) {
  for (const QChar c : text) {
    const QChar::Script script = c.script();
    // Bengali and Devanagari stand beside the joined scripts because their conjuncts and vowel
    // signs also need shaping to come out right. One such character is enough; empty text needs
    // none.
    if (script == QChar::Script_Arabic || script == QChar::Script_Syriac || script == QChar::Script_Thaana ||
        script == QChar::Script_Nko || script == QChar::Script_Bengali || script == QChar::Script_Devanagari)
      return true;
  }
  return false;
}

}  // namespace printing
