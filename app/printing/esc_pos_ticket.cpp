#include <app/printing/esc_pos_ticket.h>

namespace printing {

PaperSize paperSizeFor(int paperWidthMm) { return paperWidthMm == 58 ? PaperSize::mm58 : PaperSize::mm80; }

int paperDots(int paperWidthMm) { return paperWidthMm == 58 ? 384 : 576; }

QByteArray EscPosTicket::bytes() const {
  qsizetype size = 0;
  for (const QByteArray& c : chunks_) size += c.size();
  QByteArray all;
  all.reserve(size);
  for (const QByteArray& c : chunks_) all += c;
  return all;
}

void EscPosTicket::rawBytes(const QByteArray& data) { add(QByteArray("\x1c\x2e", 2) + data); }

void EscPosTicket::feed(int lines) {
  if (lines < 1 || lines > 255) return;
  add(QByteArray("\x1b\x64", 2) + char(lines));
}

void EscPosTicket::cut() { add(QByteArray("\x1d\x56\x31", 3)); }

void EscPosTicket::reset() { add(QByteArray("\x1b\x40", 2)); }

void EscPosTicket::styledText(const QString& text, const TextStyles& styles) {
  QByteArray line;
  line += QByteArray("\x1b\x61", 2) + char(int(styles.align));
  line += QByteArray("\x1b\x45", 2) + char(styles.bold ? 1 : 0);
  const int size = (styles.doubleWidth ? 0x10 : 0) | (styles.doubleHeight ? 0x01 : 0);
  line += QByteArray("\x1d\x21", 2) + char(size);
  bool latin1 = true;
  for (QChar c : text)
    if (c.unicode() > 0xff) latin1 = false;
  line += latin1 ? text.toLatin1() : text.toUtf8();
  line += '\n';
  add(line);
}

void EscPosTicket::hr() { styledText(QString(paper_ == PaperSize::mm58 ? 32 : 42, QLatin1Char('-'))); }

}  // namespace printing
