#pragma once

#include <app/ui/theme.h>

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace ui {

// A soft shadow under a rounded box: the box's shape, offset and blurred,
// painted before the box itself. `blur` is the blur radius in logical pixels.
void paintSoftShadow(QPainter& painter, const QRectF& box, qreal cornerRadius, qreal blur, QPointF offset,
                     const QColor& color);

}  // namespace ui

#include <QFont>
#include <QString>

namespace ui {

// Lays `text` out in lines of `width` (word wrap), at most `maxLines`
// (0 = no limit); the last line allowed ends with an ellipsis when text is
// left over. Returns the lines, each a piece of the text.
QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines);
// The height the lines of wrapLines() take.
int wrappedHeight(const QString& text, const QFont& font, int width, int maxLines);
// Draws the lines of wrapLines() from the top of `rect`, each aligned by
// `horizontal` (Qt::AlignLeading, Qt::AlignHCenter or Qt::AlignTrailing)
// in the painter's layout direction. Returns the height used.
int drawWrapped(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, int maxLines,
                Qt::Alignment horizontal, Qt::LayoutDirection direction);

}  // namespace ui
