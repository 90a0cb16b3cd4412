#pragma once
// The title-bar signs of the report screens, painted in a colour: share,
// PDF, sort up and down, calendar, reset, filter and clock.

#include <QColor>
#include <QIcon>

class QToolButton;

namespace reports {

enum class ReportGlyph { share, pdf, sortUp, sortDown, calendar, reset, filter, clock };

QIcon reportGlyph(ReportGlyph glyph, const QColor& color, int size = 24);
// A flat title-bar button with the sign and its (translated) tooltip.
QToolButton* reportBarButton(ReportGlyph glyph, const QString& tip, const char* name);

}  // namespace reports
