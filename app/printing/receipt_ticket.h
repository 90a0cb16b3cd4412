#pragma once
// The ticket every receipt, kitchen ticket and summary is built on. A line
// the printer's own character set can show (printable ASCII) goes as text
// with ESC/POS style commands; any other line, and every line of a French or
// Turkish ticket, is painted off-screen into a one-bit picture and sent as a
// raster image, so the printer needs no code page or font of its own.
// Painted paragraphs and columns wrap at word boundaries only: a word wider
// than its box is never split between its letters, its paragraph's type
// shrinks until it fits. Arabic script is drawn in the receipt's Arabic
// face, Latin letters, digits and the signs beside them in a Latin face.
//
//   ReceiptTicket t(80);
//   t.reset();
//   t.localizedText("فاتورة ضريبية مبسطة", "ar", 80, TextStyles::centred(true), 1);
//   t.text("Thank you", TextStyles::centred());
//   connection.printTicket(t);
//
// Painted lines and column rows are cached for the life of the process by
// their content (at most 512 KiB of raster and 128 entries, least recently
// used evicted first), so repeated headings cost one painting.

#include <app/printing/esc_pos_ticket.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace printing {

class ReceiptTicket : public EscPosTicket {
 public:
  // 58 gives the 58 mm geometry (32 characters a line), any other width
  // the 80 mm one (44).
  explicit ReceiptTicket(int paperWidthMm);

  int paperWidth() const { return paperWidth_; }
  int charsPerLine() const { return charsPerLine_; }

  // ---- lines
  // Style header, then each "\n"-separated piece cut into runs of at most
  // maxCharsPerLine code points (characters per line when none), each run
  // UTF-8 and LF; then linesAfter feeds.
  void text(const QString& text, const TextStyles& styles = {}, int linesAfter = 0,
            std::optional<int> maxCharsPerLine = std::nullopt);
  // A bold line of "-" as wide as the paper's characters per line.
  void separator();
  // As text() when the line can go as text, else painted (needsTextBitmap).
  void localizedText(const QString& text, const QString& language, int paperWidthMm, const TextStyles& styles,
                     int linesAfter = 0, std::optional<int> maxCharsPerLine = std::nullopt);
  // rasterBytes(picture) as one raw chunk, no preamble.
  void receiptRaster(const QImage& picture);
  // Raster preamble, then the painted column row.
  void arabicColumns(const QStringList& texts, const std::vector<int>& weights, int paperWidthMm,
                     const TextStyles& styles);
  // A left-to-right receipt's item row whose name is in Arabic script.
  // Throws std::runtime_error("Unable to render mixed Arabic receipt row").
  void englishMixedItemRow(const QString& amount, const QString& itemName, int paperWidthMm,
                           const QString& unitPrice, const QString& quantity, const QString& serialNumber);
  // The printer's own QR command, module size clamped to 1..8 and to what
  // the paper holds.
  void nativeQrCode(const QString& text, int moduleSize, int paperWidthMm);

  // ---- painting (static)
  // A character outside printable ASCII (CR and LF aside), or a French or
  // Turkish ticket.
  static bool needsTextBitmap(const QString& text, const QString& language);
  // The printed lines of one text line of at most `limit` characters:
  // broken after the last ", " that fits, else the last space, a longer word
  // split at the limit.
  static QStringList wrapAtSpaces(const QString& text, int limit);
  static QByteArray textBytes(const QString& text, int paperWidthMm, const TextStyles& styles,
                              std::optional<double> invoice2FontSize = std::nullopt);
  static QImage renderTextBitmap(const QString& text, std::optional<double> fontSize, int paperWidthMm,
                                 const TextStyles& styles);
  // The ink rows with two white rows above and below; the width stays.
  static QImage compactTextBitmap(const QImage& picture);
  // ESC 3 0, GS v 0 with its header, the rows, LF, ESC 2.
  static QByteArray rasterBytes(const QImage& picture);
  static QByteArray columnsBytes(const QStringList& texts, const std::vector<int>& weights, int paperWidthMm,
                                 const TextStyles& styles,
                                 std::optional<double> invoice2FontSize = std::nullopt);
  static QImage renderColumnsBitmap(const QStringList& texts, const std::vector<int>& weights,
                                    std::optional<double> fontSize, int paperWidthMm,
                                    const TextStyles& styles);
  // "رقم الفاتورة :" at the right of the number, the pair centred; when the
  // pair is too wide for the paper, the label above the number, the number
  // whole on its line in type small enough to fit (not cached).
  static QByteArray centeredArabicBillBytes(const QString& billNumber, int paperWidthMm);
  // A label and a document number, painted: on one line when they fit the
  // paper, else the label on a line of its own and the number whole below
  // it, its type shrunk until it fits (not cached).
  static QByteArray numberLineBytes(const QString& caption, const QString& number, int paperWidthMm,
                                    const TextStyles& styles);
  // The face (family name) each UTF-16 position of a painted line is drawn
  // in, laid out as renderTextBitmap lays it out; "" where no glyph stands.
  static QStringList paintedFaces(const QString& text, int paperWidthMm, const TextStyles& styles);
  static QImage qrBitmap(const QString& text, int paperWidthMm, bool centered = false);
  // The description without its tax-note lines and blank lines, trimmed.
  static QString hideItemTaxNote(const QString& text);

  // ---- the painted-line cache
  static constexpr std::size_t kCacheBytes = 524288;
  static constexpr std::size_t kCacheEntries = 128;
  static std::size_t cacheEntries();
  static std::size_t cacheBytes();
  // Tests and benchmarks only: the cache is never emptied in the program.
  static void clearCacheForTesting();

  // The two chunks ahead of every painted line: ESC ! 0, ESC a 0.
  static QByteArray rasterPreamble();

 private:
  int paperWidth_;
  int charsPerLine_;
};

// The family "ReceiptArabic" (Noto Naskh Arabic where the machine has it):
// loads the faces once. The painting operations call it themselves.
void installReceiptFont();

}  // namespace printing
