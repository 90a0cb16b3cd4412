#include <app/printing/pdf_layout.h>

#include <app/ui_base/theme.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace printing {

namespace {

constexpr double kCellPadding = 4;
constexpr double kFooterGap = 12;
constexpr int kPointsPerInch = 72;

// The PDF writer measures pages in whole points; an 80 mm roll is 226.77 pt
// wide, A4 595.28 by 841.89 pt. Writes the exact width and height (where
// they are not whole) into every page's /MediaBox and moves the
// cross-reference offsets by what the longer numbers add. A file of a shape
// this does not know is left as it was.
QByteArray withExactPageSize(const QByteArray& pdf, double width, double height) {
  const bool wholeWidth = width == std::floor(width), wholeHeight = height == std::floor(height);
  const QByteArray exactWidth = QByteArray::number(width, 'f', 2);
  const QByteArray exactHeight = QByteArray::number(height, 'f', 2);
  const int startxref = int(pdf.lastIndexOf("startxref"));
  if (startxref < 0) return pdf;
  bool ok = false;
  const int xrefAt = pdf.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toInt(&ok);
  if (!ok || xrefAt <= 0 || !pdf.mid(xrefAt).startsWith("xref")) return pdf;

  QByteArray out;
  out.reserve(pdf.size() + 64);
  std::vector<std::pair<int, int>> shifts;  // (position in the original, bytes added there)
  int from = 0;
  for (int at = int(pdf.indexOf("/MediaBox [", 0)); at >= 0 && at < xrefAt;
       at = int(pdf.indexOf("/MediaBox [", at + 1))) {
    const int open = at + 11;
    const int close = int(pdf.indexOf(']', open));
    if (close < 0) return pdf;
    const QList<QByteArray> numbers = pdf.mid(open, close - open).simplified().split(' ');
    if (numbers.size() != 4) return pdf;
    const QByteArray box = numbers[0] + ' ' + numbers[1] + ' ' + (wholeWidth ? numbers[2] : exactWidth) +
                           ' ' + (wholeHeight ? numbers[3] : exactHeight);
    out += pdf.mid(from, open - from);
    out += box;
    shifts.emplace_back(open, int(box.size()) - (close - open));
    from = close;
  }
  if (shifts.empty()) return pdf;
  out += pdf.mid(from, xrefAt - from);
  auto moved = [&shifts](int offset) {
    int by = 0;
    for (const auto& [position, added] : shifts)
      if (position < offset) by += added;
    return offset + by;
  };
  // The table: "xref", then sections of "first count" and 20-byte entries.
  const QByteArray tail = pdf.mid(xrefAt);
  const int trailer = int(tail.indexOf("trailer"));
  if (trailer < 0) return pdf;
  QList<QByteArray> lines = tail.left(trailer).split('\n');
  QByteArray table;
  for (QByteArray line : lines) {
    const QByteArray t = line.trimmed();
    if (t.size() >= 18 && t.endsWith(" n")) {
      bool isOffset = false;
      const int offset = t.left(10).toInt(&isOffset);
      if (!isOffset) return pdf;
      line = QByteArray::number(moved(offset)).rightJustified(10, '0') + line.mid(10);
    }
    table += line + '\n';
  }
  table.chop(1);
  out += table;
  QByteArray rest = tail.mid(trailer);
  const int sx = int(rest.lastIndexOf("startxref"));
  const int eof = int(rest.indexOf("%%EOF", sx));
  if (sx < 0 || eof < 0) return pdf;
  rest = rest.left(sx) + "startxref\n" + QByteArray::number(moved(xrefAt)) + '\n' + rest.mid(eof);
  out += rest;
  return out;
}

// The lines of `text` laid out in `width`, one layout per "\n" piece, the
// way both the measure and the drawing take them.
struct WrappedLines {
  std::vector<std::unique_ptr<QTextLayout>> pieces;
  double height = 0;
};

WrappedLines layOutWrapped(const QString& text, const QFont& font, double width, QPaintDevice* device,
                           Qt::LayoutDirection direction, Qt::Alignment align) {
  WrappedLines out;
  QTextOption option(align & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  const double room = std::max(1.0, width);
  // An isolate opened before a "\n" (a value of two lines kept left to
  // right in a right-to-left cell) goes on in the lines after it.
  QString open;
  for (const QString& piece : text.split(QLatin1Char('\n'))) {
    const QString shown = open + piece;
    for (const QChar c : piece) {
      if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068)
        open += c;
      else if (c.unicode() == 0x2069 && !open.isEmpty())
        open.chop(1);
    }
    auto layout = std::make_unique<QTextLayout>(shown, font, device);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(room);
      line.setPosition(QPointF(0, out.height));
      out.height += line.height();
    }
    layout->endLayout();
    out.pieces.push_back(std::move(layout));
  }
  return out;
}

}  // namespace

double wrappedTextHeight(const QString& text, const QFont& font, double width, QPaintDevice* device,
                         Qt::LayoutDirection direction) {
  if (text.isEmpty()) return 0;
  return layOutWrapped(text, font, width, device, direction, Qt::AlignLeft).height;
}

void drawWrappedText(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align,
                     Qt::LayoutDirection direction) {
  if (text.isEmpty()) return;
  const WrappedLines laid =
      layOutWrapped(text, painter.font(), box.width(), painter.device(), direction, align);
  double top = box.top();
  if (align & Qt::AlignVCenter)
    top += (box.height() - laid.height) / 2;
  else if (align & Qt::AlignBottom)
    top += box.height() - laid.height;
  for (const auto& piece : laid.pieces) piece->draw(&painter, QPointF(box.left(), top));
}

struct PdfLayout::Op {
  enum class Kind { text, fill, dash, drawn } kind = Kind::text;
  QRectF rect;
  QString text;
  QFont font;
  Qt::Alignment align;
  QColor color;
  double dash = 0, space = 0;
  Drawing draw;
};

PdfPageFormat PdfPageFormat::a4() { return {QSizeF(595.28, 841.89), QMarginsF(36, 36, 36, 36), false}; }
PdfPageFormat PdfPageFormat::a5() { return {QSizeF(419.53, 595.28), QMarginsF(32, 32, 32, 32), false}; }
PdfPageFormat PdfPageFormat::roll80mm() { return {QSizeF(226.77, 0), QMarginsF(16, 24, 16, 24), true}; }

PdfLayout::PdfLayout(PdfPageFormat format, PdfFontPair fonts, Qt::LayoutDirection direction)
    : format_(format),
      fonts_(std::move(fonts)),
      direction_(direction),
      measureBuffer_(std::make_unique<QBuffer>()) {
  measureBuffer_->open(QIODevice::WriteOnly);
  measure_ = std::make_unique<QPdfWriter>(measureBuffer_.get());
  measure_->setResolution(kPointsPerInch);
  newPage();
}

PdfLayout::~PdfLayout() = default;

double PdfLayout::contentWidth() const {
  return format_.size.width() - format_.margins.left() - format_.margins.right();
}

double PdfLayout::pageBottom() const {
  if (format_.roll) return std::numeric_limits<double>::max();
  // The page number stands in the bottom margin.
  return format_.size.height() - format_.margins.bottom() - footerHeight_;
}

void PdfLayout::newPage() {
  pages_.emplace_back();
  y_ = format_.margins.top() + headerHeight_;
}

void PdfLayout::ensureRoom(double height) {
  if (y_ + height > pageBottom() && y_ > format_.margins.top() + headerHeight_) newPage();
}

double PdfLayout::physicalX(double fromStart, double width) const {
  return direction_ == Qt::RightToLeft ? format_.size.width() - format_.margins.right() - fromStart - width
                                       : format_.margins.left() + fromStart;
}

Qt::Alignment PdfLayout::physicalAlign(PdfAlign align) const {
  // Absolute: the painter would otherwise swap left and right once more in
  // a right-to-left paragraph.
  const bool rtl = direction_ == Qt::RightToLeft;
  switch (align) {
    case PdfAlign::center:
      return Qt::AlignHCenter;
    case PdfAlign::start:
      return Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    case PdfAlign::end:
      return Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
  }
  return Qt::AlignAbsolute | Qt::AlignLeft;
}

void PdfLayout::text(const QString& text, double points, bool bold, PdfAlign align, const QColor& color,
                     bool italic) {
  QFont font = fonts_.font(points, bold);
  font.setItalic(italic);
  const QFontMetricsF m(font, measure_.get());
  const double width = contentWidth();
  const double height =
      std::max(wrappedTextHeight(text, font, width, measure_.get(), direction_), m.height());
  ensureRoom(height);
  Op op;
  op.rect = QRectF(physicalX(0, width), y_, width, height);
  op.text = text;
  op.font = font;
  op.align = physicalAlign(align) | Qt::AlignTop;
  op.color = color.isValid() ? color : ui::Palette::documentInk;
  pages_.back().push_back(op);
  y_ += height;
}

void PdfLayout::gap(double points) { y_ += points; }

void PdfLayout::dashedDivider(double dash, double space) {
  ensureRoom(1);
  Op op;
  op.kind = Op::Kind::dash;
  op.rect = QRectF(format_.margins.left(), y_, contentWidth(), 0.75);
  op.color = ui::Palette::documentRule;
  op.dash = dash;
  op.space = space;
  pages_.back().push_back(op);
  y_ += 1;
}

void PdfLayout::row(const QString& label, const QString& value, double labelPoints, bool labelBold,
                    double valuePoints, bool valueBold) {
  const QFont lf = fonts_.font(labelPoints, labelBold);
  const QFont vf = fonts_.font(valuePoints, valueBold);
  const QFontMetricsF lm(lf, measure_.get());
  const QFontMetricsF vm(vf, measure_.get());
  const double width = contentWidth();
  const double labelWidth = std::min(lm.horizontalAdvance(label) + 1, width * 0.6);
  const double valueWidth = width - labelWidth - kCellPadding;
  const double height = std::max({lm.height(), vm.height(),
                                  wrappedTextHeight(label, lf, labelWidth, measure_.get(), direction_),
                                  wrappedTextHeight(value, vf, valueWidth, measure_.get(), direction_)});
  ensureRoom(height);
  Op l;
  l.rect = QRectF(physicalX(0, labelWidth), y_, labelWidth, height);
  l.text = label;
  l.font = lf;
  l.align = physicalAlign(PdfAlign::start) | Qt::AlignVCenter;
  l.color = ui::Palette::documentInk;
  Op v = l;
  v.rect = QRectF(physicalX(labelWidth + kCellPadding, valueWidth), y_, valueWidth, height);
  v.text = value;
  v.font = vf;
  v.align = physicalAlign(PdfAlign::end) | Qt::AlignVCenter;
  pages_.back().push_back(l);
  pages_.back().push_back(v);
  y_ += height;
}

double PdfLayout::tableRow(const std::vector<PdfColumn>& columns, const std::vector<double>& widths,
                           const QStringList& cells, double points, bool bold, bool measureOnly) {
  const QFont font = fonts_.font(points, bold);
  const QFontMetricsF m(font, measure_.get());
  double height = m.height();
  for (size_t i = 0; i < columns.size(); ++i) {
    height = std::max(height, wrappedTextHeight(cells.value(qsizetype(i)), font, widths[i] - 2 * kCellPadding,
                                                measure_.get(), direction_));
  }
  height += 2 * kCellPadding;
  if (measureOnly) return height;
  double at = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    Op op;
    op.rect = QRectF(physicalX(at, widths[i]) + kCellPadding, y_ + kCellPadding, widths[i] - 2 * kCellPadding,
                     height - 2 * kCellPadding);
    op.text = cells.value(qsizetype(i));
    op.font = font;
    op.align = physicalAlign(columns[i].align) | Qt::AlignTop;
    op.color = ui::Palette::documentInk;
    pages_.back().push_back(op);
    at += widths[i];
  }
  return height;
}

void PdfLayout::headingRow(const std::vector<PdfColumn>& columns, const std::vector<double>& widths,
                           double points) {
  QStringList headings;
  for (const PdfColumn& c : columns) headings << c.heading;
  const double height = tableRow(columns, widths, headings, points, true, true);
  Op band;
  band.kind = Op::Kind::fill;
  band.rect = QRectF(format_.margins.left(), y_, contentWidth(), height);
  band.color = ui::Palette::documentHeadingFill;
  pages_.back().push_back(band);
  tableRow(columns, widths, headings, points, true, false);
  y_ += height;
}

void PdfLayout::table(const std::vector<PdfColumn>& columns, const std::vector<QStringList>& rows,
                      double points) {
  if (columns.empty()) return;
  const double total = std::accumulate(columns.begin(), columns.end(), 0.0, [](double s, const PdfColumn& c) {
    return s + std::max(c.weight, 0.0);
  });
  std::vector<double> widths;
  for (const PdfColumn& c : columns)
    widths.push_back(contentWidth() * (total > 0 ? std::max(c.weight, 0.0) / total : 1.0 / columns.size()));

  QStringList headings;
  for (const PdfColumn& c : columns) headings << c.heading;
  const double headingHeight = tableRow(columns, widths, headings, points, true, true);
  ensureRoom(headingHeight +
             tableRow(columns, widths, rows.empty() ? QStringList() : rows.front(), points, false, true));
  headingRow(columns, widths, points);
  for (const QStringList& cells : rows) {
    const double height = tableRow(columns, widths, cells, points, false, true);
    if (y_ + height > pageBottom()) {
      newPage();
      headingRow(columns, widths, points);
    }
    tableRow(columns, widths, cells, points, false, false);
    y_ += height;
    Op rule;
    rule.kind = Op::Kind::fill;
    rule.rect = QRectF(format_.margins.left(), y_ - 0.5, contentWidth(), 0.5);
    rule.color = ui::Palette::documentRule;
    pages_.back().push_back(rule);
  }
}

void PdfLayout::pageNumbers(std::function<QString(int, int)> text) { pageNumbers_ = std::move(text); }

void PdfLayout::pageHeader(double height, Drawing draw) {
  const bool untouched =
      pages_.size() == 1 && pages_.front().empty() && y_ == format_.margins.top() + headerHeight_;
  headerHeight_ = std::max(height, 0.0);
  header_ = std::move(draw);
  if (untouched) y_ = format_.margins.top() + headerHeight_;
}

void PdfLayout::pageFooter(double height, FooterDrawing draw) {
  footerHeight_ = std::max(height, 0.0);
  footer_ = std::move(draw);
}

void PdfLayout::headedRows(double headingHeight, Drawing heading, std::vector<DrawnRow> rows) {
  ensureRoom(headingHeight + (rows.empty() ? 0 : rows.front().height));
  block(headingHeight, heading);
  for (DrawnRow& row : rows) {
    if (y_ + row.height > pageBottom()) {
      newPage();
      block(headingHeight, heading);
    }
    block(row.height, std::move(row.draw));
  }
}

void PdfLayout::block(double height, Drawing draw) {
  ensureRoom(height);
  Op op;
  op.kind = Op::Kind::drawn;
  op.rect = QRectF(format_.margins.left(), y_, contentWidth(), height);
  op.draw = std::move(draw);
  pages_.back().push_back(std::move(op));
  y_ += height;
}

QPaintDevice* PdfLayout::measureDevice() const { return measure_.get(); }

int PdfLayout::pageCount() const { return int(pages_.size()); }

QSizeF PdfLayout::pageSize() const {
  if (!format_.roll) return format_.size;
  return QSizeF(format_.size.width(), std::ceil(y_ + format_.margins.bottom()));
}

QByteArray PdfLayout::toPdf(const QString& title) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kPointsPerInch);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Orbay POS"));
    writer.setPageLayout(
        QPageLayout(QPageSize(pageSize(), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    painter.setLayoutDirection(direction_);
    const QFont footerFont = fonts_.font(ui::docType::small);
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (p > 0) writer.newPage();
      for (const Op& op : pages_[p]) {
        switch (op.kind) {
          case Op::Kind::fill:
            painter.fillRect(op.rect, op.color);
            break;
          case Op::Kind::dash: {
            for (double x = op.rect.left(); x < op.rect.right(); x += op.dash + op.space)
              painter.fillRect(
                  QRectF(x, op.rect.top(), std::min(op.dash, op.rect.right() - x), op.rect.height()),
                  op.color);
            break;
          }
          case Op::Kind::text: {
            painter.setFont(op.font);
            painter.setPen(op.color);
            drawWrappedText(painter, op.rect, op.text, op.align, direction_);
            break;
          }
          case Op::Kind::drawn:
            painter.save();
            op.draw(painter, op.rect);
            painter.restore();
            break;
        }
      }
      if (header_) {
        painter.save();
        header_(painter,
                QRectF(format_.margins.left(), format_.margins.top(), contentWidth(), headerHeight_));
        painter.restore();
      }
      if (footer_) {
        painter.save();
        footer_(
            painter,
            QRectF(format_.margins.left(), format_.size.height() - format_.margins.bottom() - footerHeight_,
                   contentWidth(), footerHeight_),
            int(p) + 1, int(pages_.size()));
        painter.restore();
      }
      if (pageNumbers_) {
        const double width = format_.size.width() - format_.margins.left() - format_.margins.right();
        const QRectF line(format_.margins.left(),
                          format_.size.height() - format_.margins.bottom() + kFooterGap / 2, width,
                          format_.margins.bottom() - kFooterGap);
        painter.setFont(footerFont);
        painter.setPen(ui::Palette::documentMuted);
        // Page numbers stand at the right in every language.
        QTextOption option(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignTop);
        option.setTextDirection(direction_);
        painter.drawText(line, pageNumbers_(int(p) + 1, int(pages_.size())), option);
      }
    }
  }
  const QSizeF size = pageSize();
  const bool whole = size.width() == std::floor(size.width()) && size.height() == std::floor(size.height());
  return whole ? bytes : withExactPageSize(bytes, size.width(), size.height());
}

}  // namespace printing
