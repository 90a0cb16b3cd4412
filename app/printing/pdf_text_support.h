#pragma once
// What every PDF writer of the program uses for Arabic and currency text:
// the faces built into the program (no font is fetched at print time), the
// document direction from the application language, Arabic forms of tax
// and voucher labels, a currency symbol the faces can draw, and the pair of
// faces a receipt language prints in.
//
//   const PdfFontPair faces = PrintFonts::pdf(language);
//   QFont title = faces.font(ui::docType::title, true);
//   const QString symbol = PdfCurrencySymbol::printable(company currency);

#include <QFont>
#include <QString>

#include <cstdint>

namespace printing {

// One face built into the program, registered with the font database the
// first time it is asked for and kept for the life of the process.
struct PdfFace {
  QString family;
  QString styleName;  // "Book", "Bold", "Regular"...
  bool bold = false;
  bool operator==(const PdfFace&) const = default;
};

// A regular and a bold face; documents take the first as their base font
// and the second for bold text.
struct PdfFontPair {
  PdfFace regular;
  PdfFace bold;
  // The face at `points`, unhinted so a PDF measures as it prints.
  QFont font(double points, bool boldText = false) const;
  bool operator==(const PdfFontPair&) const = default;
};

// The faces compiled into the program (`:/orbay/fonts/<key>.ttf`), each
// decoded once per process; `key` is one of the build's font keys
// ("dejavu-sans", "roboto-bold", ...). Throws std::runtime_error when the
// program was built without it.
PdfFace builtInFace(const QString& key);
// How many faces have been decoded so far (each key counts once).
int builtInFacesDecoded();

// The text holds letters that take their joined forms only when shaped
// (Arabic script): such text must never be drawn with shaping turned off.
bool needsShaping(const QString& text);

class ArabicPdfSupport {
 public:
  ArabicPdfSupport() = delete;

  // DejaVu Sans Book and Bold: Latin and Arabic in one face.
  static PdfFace regular();
  static PdfFace bold();
  static PdfFontPair fonts() { return {regular(), bold()}; }

  // The application language is Arabic.
  static bool isArabic();
  static Qt::LayoutDirection direction() { return isArabic() ? Qt::RightToLeft : Qt::LeftToRight; }
  // In Arabic, a label holding "vat" or "tax" (any case) in its Arabic
  // form; any other label, and every label in another language, unchanged.
  static QString taxLabel(const QString& label);
  // In Arabic, the voucher label's Arabic text (exact match); else the label.
  static QString tr(const QString& label);

  // The Saudi riyal words of Arabic PDF documents, with the dual and plural
  // scale forms ("ألفان", "ثلاثة آلاف").
  static QString arabicRiyalWords(double amount);
  static QString _number(std::int64_t n);
};

class PdfCurrencySymbol {
 public:
  PdfCurrencySymbol() = delete;
  // The symbol trimmed; "SAR" for one in Arabic script, the riyal signs
  // U+20C1 and U+FDFC or a private-use character, which the faces cannot
  // draw.
  static QString printable(const QString& symbol);
};

class PrintFonts {
 public:
  PrintFonts() = delete;
  // Noto Sans Arabic for a right-to-left receipt language, else Roboto.
  static PdfFontPair pdf(const QString& languageCode);
};

}  // namespace printing
