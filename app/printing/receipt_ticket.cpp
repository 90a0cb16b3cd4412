#include <app/printing/receipt_ticket.h>

#include <app/printing/qr_symbol.h>
#include <app/ui_base/theme.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace printing {

namespace {

constexpr const char* kFamily = "ReceiptArabic";

// ---- fonts

QStringList fontFolders() {
  QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
  for (const char* d : {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/noto", "/usr/share/fonts/TTF",
                        "/usr/local/share/fonts"})
    dirs << QString::fromLatin1(d);
  return dirs;
}

// The faces of a painted line. Arabic script comes from the receipt's own
// family; Latin letters and European digits from a sans face, since Naskh
// holds a few Latin signs of its own and would otherwise draw the "!" and
// ":" of a Latin sentence in another face than its letters.
QStringList arabicFamilies() {
  return {QString::fromLatin1(kFamily), QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Arial"),
          QStringLiteral("sans-serif")};
}
QStringList latinFamilies() {
  return {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"),
          QStringLiteral("sans-serif")};
}

QFont receiptFont(double pixelSize, bool bold, const QStringList& families) {
  installReceiptFont();
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  f.setWeight(bold ? QFont::Bold : QFont::Medium);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

bool isArabicScript(char32_t u) {
  return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF) ||
         (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

bool hasArabic(const QString& text) {
  static const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
  return arabic.match(text).hasMatch();
}

// Which face each UTF-16 position of `text` takes: true for Arabic. A letter
// or digit decides for itself; a sign or space goes with the letter before
// it (the "!" ending a Latin sentence, the ":" after an Arabic word), or the
// one after it at the start of the text.
std::vector<bool> arabicPositions(const QString& text) {
  const qsizetype n = text.size();
  std::vector<signed char> own(std::size_t(n), -1);  // -1 neutral, 0 Latin, 1 Arabic
  for (qsizetype i = 0; i < n; ++i) {
    char32_t u = text.at(i).unicode();
    qsizetype width = 1;
    if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      width = 2;
    }
    signed char kind = -1;
    if (isArabicScript(u))
      kind = QChar::isLetterOrNumber(u) || QChar::isMark(u) ? 1 : -1;
    else if (QChar::isLetterOrNumber(u) || QChar::isMark(u))
      kind = 0;
    for (qsizetype k = 0; k < width; ++k) own[std::size_t(i + k)] = kind;
    i += width - 1;
  }
  std::vector<bool> arabic(std::size_t(n), false);
  signed char last = -1;
  for (qsizetype i = 0; i < n; ++i) {
    if (own[std::size_t(i)] >= 0) last = own[std::size_t(i)];
    arabic[std::size_t(i)] = last == 1;
  }
  // Signs before the first letter go with that letter.
  qsizetype first = 0;
  while (first < n && own[std::size_t(first)] < 0) ++first;
  if (first < n)
    for (qsizetype i = 0; i < first; ++i) arabic[std::size_t(i)] = own[std::size_t(first)] == 1;
  return arabic;
}

// Physical sides: a right-to-left paragraph must not turn "left" around.
Qt::Alignment physical(Align a) {
  switch (a) {
    case Align::center:
      return Qt::AlignHCenter;
    case Align::right:
      return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignAbsolute;
}

// The smallest type a word that is wider than its box shrinks to.
constexpr double kSmallestPixels = 8;

// A paragraph laid out as the painted lines lay theirs out: each "\n" piece
// one text layout, lines 1.15 times their height apart, wrapping inside
// `width` at word boundaries only (or on one line when `oneLine`). A word
// wider than the box is never split between its letters: the whole
// paragraph's type shrinks until its widest word fits.
struct Laid {
  std::vector<std::unique_ptr<QTextLayout>> blocks;
  double width = 0;  // the box, or the longest line of a one-line paragraph
  double height = 0;
  double pixels = 0;  // the type size the paragraph was laid out in
};

Laid layOutAt(const QString& text, double pixels, bool bold, double width, Qt::Alignment align, bool rtl,
              bool oneLine, double& widest) {
  Laid laid;
  laid.pixels = pixels;
  const QFont latin = receiptFont(pixels, bold, latinFamilies());
  const QFont arabic = receiptFont(pixels, bold, arabicFamilies());
  QTextOption option(align);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WordWrap);
  const QStringList pieces =
      oneLine ? QStringList{QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))} : text.split(u'\n');
  widest = 0;
  double y = 0;
  for (const QString& piece : pieces) {
    auto layout = std::make_unique<QTextLayout>(piece, latin);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> faces;
    const std::vector<bool> inArabic = arabicPositions(piece);
    for (qsizetype i = 0; i < piece.size();) {
      qsizetype j = i;
      while (j < piece.size() && inArabic[std::size_t(j)] == inArabic[std::size_t(i)]) ++j;
      QTextLayout::FormatRange range;
      range.start = int(i);
      range.length = int(j - i);
      range.format.setFont(inArabic[std::size_t(i)] ? arabic : latin);
      faces << range;
      i = j;
    }
    layout->setFormats(faces);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(oneLine ? 1e6 : width);
      line.setPosition(QPointF(0, y));
      widest = std::max(widest, line.naturalTextWidth());
      y += line.height() * 1.15;
    }
    layout->endLayout();
    laid.blocks.push_back(std::move(layout));
  }
  laid.height = y;
  laid.width = oneLine ? std::min(widest, width) : width;
  if (oneLine)
    for (auto& block : laid.blocks)
      for (int i = 0; i < block->lineCount(); ++i) block->lineAt(i).setLineWidth(laid.width);
  return laid;
}

Laid layOut(const QString& text, double pixels, bool bold, double width, Qt::Alignment align, bool rtl,
            bool oneLine = false) {
  double widest = 0;
  Laid laid = layOutAt(text, pixels, bold, width, align, rtl, oneLine, widest);
  // A word wider than the box: smaller type until the widest line fits.
  for (int tries = 0; !oneLine && widest > width + 0.5 && laid.pixels > kSmallestPixels && tries < 8;
       ++tries) {
    const double smaller = std::max(kSmallestPixels, std::floor(laid.pixels * width / widest));
    laid = layOutAt(text, smaller < laid.pixels ? smaller : laid.pixels - 1, bold, width, align, rtl, oneLine,
                    widest);
  }
  return laid;
}

void draw(QPainter& p, const Laid& laid, QPointF at) {
  p.save();
  p.translate(at);
  p.setClipRect(QRectF(0, 0, laid.width, laid.height));
  p.setPen(ui::Palette::receiptInk);
  for (const auto& block : laid.blocks) block->draw(&p, QPointF(0, 0));
  p.restore();
}

QImage whiteCanvas(int width, int height) {
  QImage canvas(width, height, QImage::Format_RGB32);
  if (canvas.isNull()) throw std::runtime_error("Unable to render receipt line: no pixel data");
  canvas.fill(ui::Palette::receiptPaper);
  return canvas;
}

// 0.299 R + 0.587 G + 0.114 B < 128, in whole numbers.
inline bool isInk(QRgb px) { return 299 * qRed(px) + 587 * qGreen(px) + 114 * qBlue(px) < 128000; }

// ---- the painted-line cache: most recently used at the back.

struct Cache {
  std::list<std::pair<std::string, QByteArray>> entries;
  std::unordered_map<std::string, std::list<std::pair<std::string, QByteArray>>::iterator> index;
  std::size_t total = 0;

  void erase(const std::string& key) {
    auto it = index.find(key);
    if (it == index.end()) return;
    total -= std::size_t(it->second->second.size());
    entries.erase(it->second);
    index.erase(it);
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

template <class Paint>
QByteArray cached(const std::string& key, Paint paint) {
  Cache& c = cache();
  if (auto it = c.index.find(key); it != c.index.end()) {
    c.entries.splice(c.entries.end(), c.entries, it->second);
    return it->second->second;
  }
  QByteArray bytes = ReceiptTicket::rasterBytes(paint());
  const std::size_t size = std::size_t(bytes.size());
  if (size > ReceiptTicket::kCacheBytes) return bytes;
  c.erase(key);
  while (!c.entries.empty() &&
         (c.total + size > ReceiptTicket::kCacheBytes || c.entries.size() >= ReceiptTicket::kCacheEntries)) {
    c.total -= std::size_t(c.entries.front().second.size());
    c.index.erase(c.entries.front().first);
    c.entries.pop_front();
  }
  c.entries.emplace_back(key, bytes);
  c.index[key] = std::prev(c.entries.end());
  c.total += size;
  return bytes;
}

nlohmann::json sizeOrNull(std::optional<double> size) {
  return size ? nlohmann::json(*size) : nlohmann::json(nullptr);
}

QByteArray styleHeader(const TextStyles& s) {
  const char n = s.doubleHeight ? 16 : (s.bold ? 8 : 0);
  QByteArray out("\x1b\x21", 2);
  out += n;
  out += QByteArray("\x1b\x61", 2);
  out += char(int(s.align));
  return out;
}

}  // namespace

void installReceiptFont() {
  static bool done = false;
  if (done) return;
  done = true;
  bool loaded = QFontDatabase::hasFamily(QStringLiteral("Noto Naskh Arabic"));
  for (const char* file : {"NotoNaskhArabic-Regular.ttf", "NotoNaskhArabic-Bold.ttf"}) {
    if (loaded && QFontDatabase::hasFamily(QStringLiteral("Noto Naskh Arabic"))) break;
    for (const QString& dir : fontFolders()) {
      const QString path = QDir(dir).filePath(QString::fromLatin1(file));
      if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) break;
    }
  }
  // Digits and Latin letters of a mixed line come from a sans face: the
  // Naskh face holds Arabic script alone.
  QFont::insertSubstitutions(QString::fromLatin1(kFamily),
                             {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans"),
                              QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
}

ReceiptTicket::ReceiptTicket(int paperWidthMm)
    : EscPosTicket(paperSizeFor(paperWidthMm)),
      paperWidth_(paperWidthMm),
      charsPerLine_(paperWidthMm == 58 ? 32 : 44) {}

QByteArray ReceiptTicket::rasterPreamble() { return QByteArray("\x1b\x21\x00\x1b\x61\x00", 6); }

QStringList ReceiptTicket::wrapAtSpaces(const QString& text, int limit) {
  // A header line ("+966 50 123 4567, owner@alnoor.example") breaks where
  // a reader expects, between its parts or its words; only a word longer
  // than a whole line is split, at the line's end. Every character is
  // printed once.
  const QList<uint> points = text.toUcs4();
  const auto piece = [&points](qsizetype from, qsizetype count) {
    const QList<uint> run = points.mid(from, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size());
  };
  QStringList lines;
  const qsizetype n = points.size(), width = std::max(1, limit);
  qsizetype at = 0;
  while (at < n) {
    if (n - at <= width) {
      lines << piece(at, n - at);
      break;
    }
    qsizetype cut = at + width;  // the first character that no longer fits
    // Rather after a ", " (between the parts of a header line), else after
    // the last word that fits.
    qsizetype space = cut;
    while (space > at && !(points[space] == ' ' && points[space - 1] == ',')) --space;
    if (space == at) {
      space = cut;
      while (space > at && points[space] != ' ') --space;
    }
    if (space > at) {
      lines << piece(at, space - at);
      at = space + 1;  // the space the line broke at is not printed
    } else {
      lines << piece(at, width);
      at = cut;
    }
  }
  return lines;
}

void ReceiptTicket::text(const QString& text, const TextStyles& styles, int linesAfter,
                         std::optional<int> maxCharsPerLine) {
  rawBytes(styleHeader(styles));
  const int limit = std::max(1, maxCharsPerLine.value_or(charsPerLine_));
  for (const QString& piece : text.split(QLatin1Char('\n'))) {
    if (piece.isEmpty()) {
      rawBytes(QByteArray("\n"));
      continue;
    }
    for (const QString& run : wrapAtSpaces(piece, limit)) rawBytes(run.toUtf8() + '\n');
  }
  if (linesAfter > 0) feed(linesAfter);
}

void ReceiptTicket::separator() { text(QString(charsPerLine_, QLatin1Char('-')), {true, Align::left}); }

bool ReceiptTicket::needsTextBitmap(const QString& text, const QString& language) {
  if (language == QLatin1String("fr") || language == QLatin1String("tr")) return true;
  for (QChar c : text) {
    const ushort u = c.unicode();
    if (u == '\r' || u == '\n') continue;
    if (u < 0x20 || u > 0x7e) return true;
  }
  return false;
}

void ReceiptTicket::localizedText(const QString& text, const QString& language, int paperWidthMm,
                                  const TextStyles& styles, int linesAfter,
                                  std::optional<int> maxCharsPerLine) {
  if (!needsTextBitmap(text, language)) {
    this->text(text, styles, linesAfter, maxCharsPerLine);
    return;
  }
  const QByteArray raster = textBytes(text, paperWidthMm, styles);
  rawBytes(rasterPreamble());
  rawBytes(raster);
  if (linesAfter > 0) feed(linesAfter);
}

QByteArray ReceiptTicket::textBytes(const QString& text, int paperWidthMm, const TextStyles& styles,
                                    std::optional<double> invoice2FontSize) {
  const nlohmann::json key = {"text",
                              text.toStdString(),
                              paperWidthMm,
                              styles.bold,
                              styles.doubleHeight ? 1 : 0,
                              int(styles.align),
                              sizeOrNull(invoice2FontSize)};
  return cached(key.dump(), [&] { return renderTextBitmap(text, invoice2FontSize, paperWidthMm, styles); });
}

QImage ReceiptTicket::renderTextBitmap(const QString& text, std::optional<double> fontSize, int paperWidthMm,
                                       const TextStyles& styles) {
  const int dots = paperDots(paperWidthMm);
  const double size = fontSize.value_or(styles.doubleHeight ? 32 : 24);
  const bool arabic = hasArabic(text);
  Align align = styles.align;
  if (align == Align::left && arabic) align = Align::right;
  const Laid laid = layOut(text, size, styles.bold, dots - 16, physical(align), arabic);
  const int height = std::clamp(int(std::ceil(laid.height + 4)), 1, 4096);
  QImage canvas = whiteCanvas(dots, height);
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, laid, QPointF(8, 2));
  }
  return compactTextBitmap(canvas);
}

QStringList ReceiptTicket::paintedFaces(const QString& text, int paperWidthMm, const TextStyles& styles) {
  const bool arabic = hasArabic(text);
  Align align = styles.align;
  if (align == Align::left && arabic) align = Align::right;
  const Laid laid = layOut(text, styles.doubleHeight ? 32 : 24, styles.bold, paperDots(paperWidthMm) - 16,
                           physical(align), arabic);
  QStringList faces;
  for (const auto& block : laid.blocks) {
    if (!faces.isEmpty()) faces << QString();  // the line break
    const QString piece = block->text();
    for (int i = 0; i < piece.size(); ++i) {
      QString face;
      const QTextLine line = block->lineForTextPosition(i);
      if (line.isValid() && !piece.at(i).isSpace())
        for (const QGlyphRun& run : line.glyphRuns(i, 1))
          if (!run.glyphIndexes().isEmpty()) face = run.rawFont().familyName();
      faces << face;
    }
  }
  return faces;
}

QImage ReceiptTicket::compactTextBitmap(const QImage& picture) {
  if (picture.isNull()) throw std::runtime_error("Unable to render receipt line: no pixel data");
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int first = -1, last = -1;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (isInk(row[x])) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  }
  const int height = first < 0 ? 4 : last - first + 5;
  QImage out = whiteCanvas(rgb.width(), height);
  for (int y = first; first >= 0 && y <= last; ++y)
    std::memcpy(out.scanLine(y - first + 2), rgb.constScanLine(y), std::size_t(rgb.bytesPerLine()));
  return out;
}

QByteArray ReceiptTicket::rasterBytes(const QImage& picture) {
  if (picture.isNull()) throw std::runtime_error("Unable to render receipt line: no pixel data");
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const int width = rgb.width(), height = rgb.height();
  const int perRow = (width + 7) / 8;
  QByteArray out;
  out.reserve(11 + perRow * height + 3);
  out += QByteArray("\x1b\x33\x00", 3);
  out += QByteArray("\x1d\x76\x30\x00", 4);
  out += char(perRow & 0xff);
  out += char((perRow >> 8) & 0xff);
  out += char(height & 0xff);
  out += char((height >> 8) & 0xff);
  const qsizetype start = out.size();
  out.resize(start + qsizetype(perRow) * height, '\0');
  auto* bits = reinterpret_cast<unsigned char*>(out.data() + start);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    unsigned char* dst = bits + std::size_t(y) * perRow;
    for (int x = 0; x < width; ++x)
      if (isInk(row[x])) dst[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
  }
  out += '\n';
  out += QByteArray("\x1b\x32", 2);
  return out;
}

void ReceiptTicket::receiptRaster(const QImage& picture) { rawBytes(rasterBytes(picture)); }

QByteArray ReceiptTicket::columnsBytes(const QStringList& texts, const std::vector<int>& weights,
                                       int paperWidthMm, const TextStyles& styles,
                                       std::optional<double> invoice2FontSize) {
  nlohmann::json list = nlohmann::json::array();
  for (const QString& t : texts) list.push_back(t.toStdString());
  const nlohmann::json key = {"columns",
                              list,
                              weights,
                              paperWidthMm,
                              styles.bold,
                              styles.doubleHeight ? 1 : 0,
                              sizeOrNull(invoice2FontSize)};
  return cached(key.dump(),
                [&] { return renderColumnsBitmap(texts, weights, invoice2FontSize, paperWidthMm, styles); });
}

QImage ReceiptTicket::renderColumnsBitmap(const QStringList& texts, const std::vector<int>& weights,
                                          std::optional<double> fontSize, int paperWidthMm,
                                          const TextStyles& styles) {
  const int dots = paperDots(paperWidthMm);
  const double usable = dots - 16;
  double sum = 0;
  for (int w : weights) sum += w;
  if (sum <= 0) sum = 1;
  const double size = fontSize.value_or(styles.doubleHeight ? 30 : 22);
  std::vector<Laid> columns;
  double tallest = 0;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const int weight = i < qsizetype(weights.size()) ? weights[std::size_t(i)] : 0;
    const double box = std::max(1.0, usable * weight / sum - 8);
    columns.push_back(layOut(texts[i], size, styles.bold, box, physical(Align::right), hasArabic(texts[i])));
  }
  // A column whose word shrank stands on the row's baseline, not above it.
  const auto ascent = [](const Laid& laid) {
    return laid.blocks.empty() || laid.blocks.front()->lineCount() == 0
               ? 0.0
               : laid.blocks.front()->lineAt(0).ascent();
  };
  double highest = 0;
  for (const Laid& c : columns) highest = std::max(highest, ascent(c));
  for (const Laid& c : columns) tallest = std::max(tallest, highest - ascent(c) + c.height);
  const int height = int(std::ceil(tallest));
  QImage canvas = whiteCanvas(dots, height + 4);
  {
    QPainter p(&canvas);
    double x = 8;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      draw(p, columns[i], QPointF(x + 4, 2 + highest - ascent(columns[i])));
      x += usable * (i < weights.size() ? weights[i] : 0) / sum;
    }
  }
  return compactTextBitmap(canvas);
}

void ReceiptTicket::arabicColumns(const QStringList& texts, const std::vector<int>& weights, int paperWidthMm,
                                  const TextStyles& styles) {
  const QByteArray raster = columnsBytes(texts, weights, paperWidthMm, styles);
  rawBytes(rasterPreamble());
  rawBytes(raster);
}

void ReceiptTicket::englishMixedItemRow(const QString& amount, const QString& itemName, int paperWidthMm,
                                        const QString& unitPrice, const QString& quantity,
                                        const QString& serialNumber) {
  const int dots = paperDots(paperWidthMm);
  const double usable = dots - 16;
  const double size = paperWidthMm == 58 ? 17 : 21;
  struct Column {
    QString text;
    double share;
    bool name;
  };
  const Column columns[] = {{serialNumber, 0.08, false},
                            {itemName, 0.40, true},
                            {quantity, 0.12, false},
                            {unitPrice, 0.19, false},
                            {amount, 0.21, false}};
  std::vector<Laid> laid;
  double tallest = 0;
  for (const Column& c : columns) {
    const double width = usable * c.share;
    laid.push_back(c.name ? layOut(c.text, size, true, width - 4, physical(Align::left), true)
                          : layOut(c.text, size, true, width - 4, physical(Align::right), false));
    tallest = std::max(tallest, laid.back().height);
  }
  QImage canvas(dots, int(std::ceil(tallest)) + 8, QImage::Format_RGB32);
  if (canvas.isNull()) throw std::runtime_error("Unable to render mixed Arabic receipt row");
  canvas.fill(ui::Palette::receiptPaper);
  {
    QPainter p(&canvas);
    double x = 8;
    for (std::size_t i = 0; i < laid.size(); ++i) {
      draw(p, laid[i], QPointF(x + 2, 4));
      x += usable * columns[i].share;
    }
  }
  const QByteArray raster = rasterBytes(compactTextBitmap(canvas));
  rawBytes(rasterPreamble());
  rawBytes(raster);
}

QByteArray ReceiptTicket::centeredArabicBillBytes(const QString& billNumber, int paperWidthMm) {
  const int dots = paperDots(paperWidthMm);
  const QString label = QStringLiteral("رقم الفاتورة :");
  const double box = dots - 20;
  // Measured unbounded: a one-line paragraph is as wide as its text.
  const auto oneLine = [](const QString& text, double size, bool rtl) {
    return layOut(text, size, true, 1e6, physical(Align::left), rtl, true);
  };
  double size = 30;
  Laid number, caption;
  for (;;) {
    number = oneLine(billNumber, size, false);
    caption = oneLine(label, size, true);
    if (number.width + caption.width + 12 <= box || size <= 16) break;
    size -= 2;
  }
  if (number.width + caption.width + 12 <= box) {
    const int height = int(std::ceil(std::max(number.height, caption.height)));
    QImage canvas = whiteCanvas(dots, height + 8);
    {
      QPainter p(&canvas);
      const double x = (dots - (number.width + 12 + caption.width)) / 2;
      draw(p, number, QPointF(x, 4));
      draw(p, caption, QPointF(x + number.width + 12, 4));
    }
    return rasterBytes(compactTextBitmap(canvas));
  }
  // Too long for one line beside its label (a local number on narrow
  // paper): the label above, the number below it, never split, its type
  // shrunk until it fits the line.
  caption = oneLine(label, 30, true);
  double numberSize = 30;
  number = oneLine(billNumber, numberSize, false);
  while (number.width > box && numberSize > kSmallestPixels) {
    numberSize =
        std::max(kSmallestPixels, std::min(numberSize - 1, std::floor(numberSize * box / number.width)));
    number = oneLine(billNumber, numberSize, false);
  }
  const int height = int(std::ceil(caption.height + number.height));
  QImage canvas = whiteCanvas(dots, height + 8);
  {
    QPainter p(&canvas);
    draw(p, caption, QPointF((dots - caption.width) / 2, 4));
    draw(p, number, QPointF((dots - std::min(number.width, box)) / 2, 4 + caption.height));
  }
  return rasterBytes(compactTextBitmap(canvas));
}

QByteArray ReceiptTicket::numberLineBytes(const QString& caption, const QString& number, int paperWidthMm,
                                          const TextStyles& styles) {
  const int dots = paperDots(paperWidthMm);
  const double box = dots - 16;
  const double size = styles.doubleHeight ? 32 : 24;
  const QString whole = caption + number;
  const bool rtl = hasArabic(whole);
  Align align = styles.align;
  if (align == Align::left && rtl) align = Align::right;
  // Measured unbounded: a one-line paragraph is as wide as its text.
  const auto oneLine = [&](const QString& text, double pixels) {
    return layOut(text, pixels, styles.bold, 1e6, physical(Align::left), rtl, true);
  };
  const auto xFor = [&](double width) {
    if (align == Align::center) return (dots - width) / 2;
    return align == Align::right ? dots - 8 - width : 8.0;
  };
  std::vector<std::pair<Laid, double>> lines;  // each line and its x
  if (Laid together = oneLine(whole, size); together.width <= box) {
    const double x = xFor(together.width);
    lines.emplace_back(std::move(together), x);
  } else {
    if (!caption.trimmed().isEmpty()) {
      Laid head = oneLine(caption.trimmed(), size);
      const double x = xFor(std::min(head.width, box));
      lines.emplace_back(std::move(head), x);
    }
    double pixels = size;
    Laid digits = oneLine(number, pixels);
    while (digits.width > box && pixels > kSmallestPixels) {
      pixels = std::max(kSmallestPixels, std::min(pixels - 1, std::floor(pixels * box / digits.width)));
      digits = oneLine(number, pixels);
    }
    const double x = xFor(std::min(digits.width, box));
    lines.emplace_back(std::move(digits), x);
  }
  double height = 0;
  for (const auto& line : lines) height += line.first.height;
  QImage canvas = whiteCanvas(dots, int(std::ceil(height)) + 8);
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    double y = 4;
    for (const auto& [laid, x] : lines) {
      draw(p, laid, QPointF(x, y));
      y += laid.height;
    }
  }
  return rasterBytes(compactTextBitmap(canvas));
}

QImage ReceiptTicket::qrBitmap(const QString& text, int paperWidthMm, bool centered) {
  const QrSymbol symbol = makeQrSymbol(text);
  if (!symbol.valid()) throw std::runtime_error("Unable to build the QR code: the text is too long");
  const int dots = paperDots(paperWidthMm);
  const int target = paperWidthMm == 58 ? 220 : 280;
  const int n = symbol.size;
  int s = std::clamp(target / (n + 8), 2, 8);
  s = std::clamp(s, 1, std::max(1, dots / (n + 8)));
  const int side = (n + 8) * s;
  QImage code = whiteCanvas(side, side);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (symbol.isDark(r, c))
        for (int y = s * (r + 4); y < s * (r + 5); ++y) {
          auto* row = reinterpret_cast<QRgb*>(code.scanLine(y));
          for (int x = s * (c + 4); x < s * (c + 5); ++x) row[x] = ui::Palette::receiptInk.rgb();
        }
  if (!centered) return code;
  QImage wide = whiteCanvas(dots, side);
  QPainter p(&wide);
  p.drawImage((dots - side) / 2, 0, code);
  return wide;
}

void ReceiptTicket::nativeQrCode(const QString& text, int moduleSize, int paperWidthMm) {
  const QrSymbol symbol = makeQrSymbol(text);
  const int n = std::max(1, symbol.size);
  const int s = std::clamp(std::clamp(moduleSize, 1, 8), 1, std::max(1, paperDots(paperWidthMm) / (n + 8)));
  const QByteArray data = text.toUtf8();
  const int stored = int(data.size()) + 3;
  QByteArray out;
  out += QByteArray("\x1b\x61\x01", 3);
  out += QByteArray("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00", 9);
  out += QByteArray("\x1d\x28\x6b\x03\x00\x31\x43", 7) + char(s);
  out += QByteArray("\x1d\x28\x6b\x03\x00\x31\x45\x30", 8);
  out += QByteArray("\x1d\x28\x6b", 3) + char(stored & 0xff) + char((stored >> 8) & 0xff) +
         QByteArray("\x31\x50\x30", 3) + data;
  out += QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8);
  out += '\n';
  rawBytes(out);
}

QString ReceiptTicket::hideItemTaxNote(const QString& text) {
  static const QRegularExpression percentage(QStringLiteral("[0-9٠-٩۰-۹]+(?:[.,][0-9٠-٩۰-۹]+)?\\s*[%٪]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression taxWord(
      QStringLiteral("vat|gst|tax|tva|kdv|ضريب|الضريبة|ٹیکس|ٹيکس|ٹیکس|ویٹ|ভ্যাট|কর|ট্যাক্স|ضريبة"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression inclusionWord(
      QStringLiteral("incl|includ|excl|exclud|شامل|شامِل|متضمن|شمول|compris|incluse|dahil|hariç|সহ|"
                     "অন্তর্ভুক্ত|شامل"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
  QStringList kept;
  for (const QString& line : text.split(lineBreak)) {
    if (line.trimmed().isEmpty()) continue;
    const bool taxNote = percentage.match(line).hasMatch() &&
                         (taxWord.match(line).hasMatch() || inclusionWord.match(line).hasMatch());
    if (!taxNote) kept << line;
  }
  return kept.join(QLatin1Char('\n')).trimmed();
}

std::size_t ReceiptTicket::cacheEntries() { return cache().entries.size(); }
std::size_t ReceiptTicket::cacheBytes() { return cache().total; }
void ReceiptTicket::clearCacheForTesting() { cache() = Cache{}; }

}  // namespace printing
