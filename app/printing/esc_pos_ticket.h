#pragma once
// The ESC/POS printer driver's ticket: the paper it is laid out for and the
// ordered chunks of bytes that go to the printer unchanged. Raw chunks carry
// FS . (cancel Kanji mode) in front, so a printer left in a double-byte mode
// by an earlier job reads them as plain bytes; feeds and the driver's cut go
// without it.

#include <QByteArray>
#include <QString>

#include <vector>

namespace printing {

enum class PaperSize { mm58, mm80 };

// 58 selects the 58 mm geometry, every other width the 80 mm one.
PaperSize paperSizeFor(int paperWidthMm);
// Printable width in dots: 384 or 576.
int paperDots(int paperWidthMm);

enum class Align { left = 0, center = 1, right = 2 };

struct TextStyles {
  bool bold = false;
  Align align = Align::left;
  bool doubleHeight = false;
  bool doubleWidth = false;  // the driver's styled text only; the receipt engine never sends it

  static TextStyles plain() { return {}; }
  static TextStyles centred(bool bold = false) { return {bold, Align::center, false, false}; }
};

class EscPosTicket {
 public:
  explicit EscPosTicket(PaperSize paper) : paper_(paper) {}
  virtual ~EscPosTicket() = default;

  PaperSize paper() const { return paper_; }
  const std::vector<QByteArray>& chunks() const { return chunks_; }
  // Every chunk in order, as one write sends them.
  QByteArray bytes() const;

  // FS . then `data`.
  void rawBytes(const QByteArray& data);
  // ESC d n for 1 <= n <= 255; nothing otherwise.
  void feed(int lines);
  // GS V 1.
  void cut();
  // ESC @.
  void reset();

  // The driver's own styled line: ESC a, ESC E and GS ! ahead of the text,
  // Latin-1 when every character fits it, else UTF-8, then LF.
  void styledText(const QString& text, const TextStyles& styles = {});
  // A line of "-": 32 on 58 mm paper, 42 on 80 mm.
  void hr();

 protected:
  void add(QByteArray chunk) { chunks_.push_back(std::move(chunk)); }

 private:
  PaperSize paper_;
  std::vector<QByteArray> chunks_;
};

}  // namespace printing
