#include <app/ui/text.h>

#include <app/ui/theme.h>

#include <app/i18n/app_locale.h>

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace ui {

// ---- Text ----

Text::Text(QWidget* parent) : Text(QString(), {}, parent) {}

Text::Text(const QString& text, QWidget* parent) : Text(text, {}, parent) {}

Text::Text(const QString& text, const i18n::TranslationValues& values, QWidget* parent)
    : QLabel(parent), source_(text), values_(values) {
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, &Text::retranslate);
  retranslate();
}

void Text::setText(const QString& text) { setText(text, {}); }

void Text::setText(const QString& text, const i18n::TranslationValues& values) {
  source_ = text;
  values_ = values;
  retranslate();
}

void Text::retranslate() {
  // A filled-in text is looked up once more; not being a key, it stays as is.
  shown_ = values_.isEmpty() ? translate(source_) : translate(translate(source_, values_));
  const QString line = inParagraphDirection(shown_, layoutDirection());
  if (line != QLabel::text()) QLabel::setText(line);
}

void Text::changeEvent(QEvent* event) {
  // A language switch turns the direction before it announces the new
  // language, with the new tables already in place: looking the text up here
  // sets the final text once, and the announcement then finds nothing to do.
  if (event->type() == QEvent::LayoutDirectionChange) retranslate();
  // Whatever else a change brings, a height kept from before it is not
  // trusted.
  forgetMeasuredHeights();
  QLabel::changeEvent(event);
  // The application style sheet's polish may hand the label a palette of its
  // own; the label's colour is put back over it.
  if (event->type() == QEvent::StyleChange && color_ && palette().color(QPalette::WindowText) != *color_)
    applyColor();
}

void Text::setTextStyle(const QFont& font, std::optional<QColor> color) {
  setFont(font);
  if (color) setColor(*color);
}

void Text::setColor(const QColor& color) {
  color_ = color;
  applyColor();
}

void Text::applyColor() {
  if (!color_) return;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, *color_);
  pal.setColor(QPalette::Text, *color_);
  setPalette(pal);
}

void Text::setOverflow(std::optional<TextOverflow> overflow) {
  overflow_ = overflow;
  updateGeometry();
  update();
}

void Text::setMaxLines(int lines) {
  maxLines_ = std::max(0, lines);
  updateGeometry();
  update();
}

bool Text::customPainted() const {
  return maxLines_ > 0 || (overflow_ && *overflow_ != TextOverflow::visible);
}

// Height of the first `lines` lines at `width` (0: unwrapped), measured on
// the shaped lines so that fallback fonts (Arabic, Bangla) count with their
// own ascent and descent.
static qreal linesHeight(const QString& text, const QFont& font, bool wrap, qreal width, int lines) {
  QTextOption option;
  option.setWrapMode(wrap && width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  QTextLayout layout(text, font);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal height = 0;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width > 0 ? width : 1e6);
    height += line.height();
  }
  layout.endLayout();
  return height;
}

QSize Text::limitSize(QSize size) const {
  if (maxLines_ <= 0) return size;
  const int chrome = 2 * (margin() + frameWidth());
  const int cap =
      int(std::ceil(linesHeight(QLabel::text(), font(), wordWrap(), size.width() - chrome, maxLines_))) +
      chrome;
  size.setHeight(std::min(size.height(), cap));
  return size;
}

QSize Text::sizeHint() const { return limitSize(QLabel::sizeHint()); }

QSize Text::minimumSizeHint() const {
  QSize size = limitSize(QLabel::minimumSizeHint());
  if (overflow_ && *overflow_ != TextOverflow::visible) {
    // Cut texts may shrink to a few characters; the rest is elided or clipped.
    const int chrome = 2 * (margin() + frameWidth());
    const int least = QFontMetrics(font()).horizontalAdvance(QStringLiteral("W…")) + chrome;
    size.setWidth(std::min(size.width(), least));
  }
  return size;
}

namespace {

// Counts the changes of the application's fonts: a font that compares equal
// may still measure otherwise once the fonts behind it are installed.
quint64& fontGeneration() {
  static quint64 generation = 0;
  return generation;
}

void followFontChanges() {
  static bool following = false;
  if (following || !qGuiApp) return;
  following = true;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { ++fontGeneration(); });
}

}  // namespace

void Text::keepMeasuredHeights() {
  followFontChanges();
  keepHeights_ = true;
  forgetMeasuredHeights();
}

Text::MeasuredLook Text::measuredLook() const {
  return {QLabel::text(), font(),          contentsMargins(), margin(),
          indent(),       int(alignment()), wordWrap(),        int(textFormat()),
          int(textInteractionFlags()),      maxLines_,         overflow_,
          fontGeneration()};
}

void Text::forgetMeasuredHeights() const { measured_ = {{{-1, 0}, {-1, 0}}}; }

int Text::heightForWidth(int width) const {
  if (keepHeights_) {
    MeasuredLook look = measuredLook();
    if (look == measuredLook_) {
      if (measured_[0].first == width) return measured_[0].second;
      if (measured_[1].first == width) {
        std::swap(measured_[0], measured_[1]);
        return measured_[0].second;
      }
    } else {
      measuredLook_ = std::move(look);
      forgetMeasuredHeights();
    }
  }
  const int h = QLabel::heightForWidth(width);
  const int height = h < 0 ? h : limitSize(QSize(width, h)).height();
  if (keepHeights_) {
    measured_[1] = measured_[0];
    measured_[0] = {width, height};
  }
  return height;
}

void Text::paintEvent(QPaintEvent* event) {
  if (!customPainted()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  QRect area = contentsRect();
  area.adjust(margin(), margin(), -margin(), -margin());
  if (area.isEmpty()) return;

  const QString text = QLabel::text();
  const QFontMetricsF metrics(font());
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  const TextOverflow mode = overflow_.value_or(TextOverflow::clip);

  const int limit = maxLines_ > 0 ? maxLines_ : INT_MAX;

  QTextOption option;
  option.setTextDirection(layoutDirection());
  option.setAlignment(align & Qt::AlignHorizontal_Mask);
  option.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  QTextLayout layout(text, font());
  layout.setTextOption(option);
  layout.beginLayout();
  QList<QTextLine> lines;
  bool cut = false;
  qreal total = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(area.width());
    // Lines that would not fit the box (or the limit) are cut; the first always shows.
    const bool fits =
        mode == TextOverflow::visible || lines.isEmpty() || total + line.height() <= area.height() + 0.5;
    if (lines.size() == limit || !fits) {
      cut = true;
      break;
    }
    line.setPosition(QPointF(0, total));
    total += line.height();
    lines.append(line);
  }
  layout.endLayout();
  if (lines.isEmpty()) return;
  if (!cut && lines.last().naturalTextWidth() > area.width() + 0.5) cut = true;

  qreal top = area.top();
  if (align & Qt::AlignBottom)
    top = area.bottom() + 1 - total;
  else if (!(align & Qt::AlignTop))
    top = area.top() + (area.height() - total) / 2;

  QImage canvas(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(devicePixelRatioF());
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.setLayoutDirection(layoutDirection());
    p.setClipRect(QRect(area.left(), 0, area.width(), height()));
    for (int i = 0; i < lines.size(); ++i) {
      const bool last = i == lines.size() - 1;
      const qreal y = top + lines[i].y();
      const qreal lineHeight = lines[i].height();
      if (last && cut && mode == TextOverflow::ellipsis) {
        QString rest = text.mid(lines[i].textStart());
        rest.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString elided = metrics.elidedText(rest, Qt::ElideRight, area.width());
        p.drawText(QRectF(area.left(), y, area.width(), lineHeight),
                   int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, elided);
      } else {
        lines[i].draw(&p, QPointF(area.left(), top));
      }
    }
    if (cut && mode == TextOverflow::fade) {
      // Fade the trailing end of the last line out.
      const qreal y = top + lines.last().y();
      const qreal lineHeight = lines.last().height();
      const qreal fadeWidth = std::min<qreal>(area.width(), metrics.height() * 2);
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      const qreal start = rtl ? area.left() + fadeWidth : area.right() + 1 - fadeWidth;
      const qreal end = rtl ? area.left() : area.right() + 1;
      QLinearGradient gradient(start, 0, end, 0);
      gradient.setColorAt(0, Palette::ink);  // only the alpha counts
      gradient.setColorAt(1, Qt::transparent);
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      const qreal left = rtl ? area.left() : start;
      p.fillRect(QRectF(left, y, fadeWidth, lineHeight), gradient);
    }
  }
  painter.drawImage(QPoint(0, 0), canvas);
}

}  // namespace ui
