#include <tests/support/screenshot.h>

#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/fonts.h>
#include <app/ui/text.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace test_support {

namespace {

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// `area` of widget coordinates as device pixels inside the image.
QRect devicePixels(const QImage& image, QRect area) {
  const qreal dpr = image.devicePixelRatio();
  const QRect all = image.rect();
  if (area.isEmpty()) return all;
  const QRect scaled(QPoint(qRound(area.x() * dpr), qRound(area.y() * dpr)),
                     QSize(qRound(area.width() * dpr), qRound(area.height() * dpr)));
  return scaled.intersected(all);
}

}  // namespace

QSize Screenshot::size() const { return (QSizeF(image.size()) / image.devicePixelRatio()).toSize(); }

QColor Screenshot::colourAt(QPoint point) const {
  const QPoint p = (QPointF(point) * image.devicePixelRatio()).toPoint();
  return image.valid(p) ? image.pixelColor(p) : QColor();
}

QRect Screenshot::rectOf(const QWidget* child) const {
  if (!child || !widget) return {};
  if (child == widget) return widget->rect();
  if (!widget->isAncestorOf(child)) return {};
  return QRect(child->mapTo(widget, QPoint(0, 0)), child->size());
}

QColor Screenshot::colourAt(const QWidget* child, QPoint point) const {
  const QRect r = rectOf(child);
  return r.isNull() ? QColor() : colourAt(r.topLeft() + point);
}

QColor Screenshot::dominantColour(QRect area) const {
  const QRect r = devicePixels(image, area);
  QHash<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb best = 0;
  int bestCount = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > bestCount) {
      best = it.key();
      bestCount = it.value();
    }
  return bestCount < 0 ? QColor() : QColor::fromRgb(best);
}

QColor Screenshot::dominantColour(const QWidget* child) const {
  const QRect r = rectOf(child);
  return r.isEmpty() ? QColor() : dominantColour(r);
}

int Screenshot::pixelsOf(const QColor& colour, QRect area, int tolerance) const {
  const QRect r = devicePixels(image, area);
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (near(image.pixelColor(x, y), colour, tolerance)) ++n;
  return n;
}

int Screenshot::pixelsOf(const QColor& colour, const QWidget* child, int tolerance) const {
  const QRect r = rectOf(child);
  return r.isEmpty() ? 0 : pixelsOf(colour, r, tolerance);
}

QRect Screenshot::inkBounds(QRect area, int darkerThan) const {
  const QRect r = devicePixels(image, area);
  int left = r.right() + 1, right = -1, top = r.bottom() + 1, bottom = -1;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < darkerThan) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  const qreal dpr = image.devicePixelRatio();
  return QRectF(QPointF(left / dpr, top / dpr), QPointF((right + 1) / dpr, (bottom + 1) / dpr))
      .toAlignedRect()
      .adjusted(0, 0, -1, -1);
}

Screenshot takeScreenshotTo(QWidget* widget, const QString& folder, const QString& name) {
  Screenshot shot;
  shot.widget = widget;
  if (!widget || name.isEmpty()) return shot;
  ui::Fonts::install();

  // A window that was never shown has no layout yet: show it offscreen for
  // the shot and put it back as it was.
  const bool showForShot = widget->isWindow() && !widget->isVisible();
  if (showForShot) {
    widget->show();
    QApplication::processEvents();
  }
  widget->ensurePolished();
  QApplication::processEvents();
  const QPixmap pixmap = widget->grab();
  if (showForShot) widget->hide();
  shot.image = pixmap.toImage();

  if (!QDir().mkpath(folder)) return shot;
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (pixmap.save(path, "PNG")) shot.path = path;
  return shot;
}

QString saveScreenshotTo(QWidget* widget, const QString& folder, const QString& name) {
  return takeScreenshotTo(widget, folder, name).path;
}

::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected, int tolerance) {
  if (actual.isValid() && near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour " << (actual.isValid() ? actual.name().toStdString() : "none") << ", expected "
         << expected.name().toStdString() << " (±" << tolerance << ")";
}

QStringList visibleTexts(const QWidget* root) {
  QStringList out;
  if (!root) return out;
  auto shown = [root](const QWidget* w) { return w == root || w->isVisibleTo(root); };
  QList<const QWidget*> widgets{root};
  for (const QWidget* w : root->findChildren<const QWidget*>()) widgets << w;
  for (const QWidget* w : widgets) {
    if (!shown(w)) continue;
    QString text;
    // A label's text may open with an invisible mark that keeps the line in
    // the language's direction; a person reads the text without it.
    if (auto* shownText = qobject_cast<const ui::Text*>(w))
      text = shownText->shownText();
    else if (auto* label = qobject_cast<const QLabel*>(w))
      text = ui::withoutDirectionMark(label->text());
    // The wide button keeps its text key and paints the translation.
    else if (auto* primary = qobject_cast<const ui::PrimaryButton*>(w))
      text = ui::translate(primary->label());
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
      text = ui::withoutDirectionMark(button->text());
    // The text field draws its hint itself, while it is empty.
    else if (auto* field = qobject_cast<const ui::CustomTextFromField*>(w))
      text = field->text().isEmpty() ? field->shownHint() : QString();
    else if (auto* line = qobject_cast<const QLineEdit*>(w))
      text = line->text().isEmpty() ? ui::withoutDirectionMark(line->placeholderText()) : line->displayText();
    if (!text.trimmed().isEmpty()) out << text;
  }
  return out;
}

::testing::AssertionResult showsText(const QWidget* root, const QString& text) {
  const QStringList texts = visibleTexts(root);
  for (const QString& t : texts)
    if (t.contains(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\"" << text.toStdString() << "\" is not on show; shown: " << texts.join(" | ").toStdString();
}

::testing::AssertionResult onStartSide(QRect area, QRect within, Qt::LayoutDirection direction) {
  const bool right = area.center().x() > within.center().x();
  if (right == (direction == Qt::RightToLeft)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "centre at x " << area.center().x() << " in " << within.left() << ".." << within.right()
         << ", on the " << (right ? "right" : "left") << " side";
}

}  // namespace test_support
