#pragma once
// The title-bar signs of the report screens, painted in a colour: share,
// PDF, sort up and down, calendar, reset, filter and clock.

#include <app/ui/tap_surface.h>

#include <QColor>
#include <QIcon>

class QToolButton;

namespace reports {

enum class ReportGlyph { share, pdf, sortUp, sortDown, calendar, reset, filter, clock };

QIcon reportGlyph(ReportGlyph glyph, const QColor& color, int size = 24);
// A flat title-bar button with the sign and its (translated) tooltip.
QToolButton* reportBarButton(ReportGlyph glyph, const QString& tip, const char* name);

// A tappable band (the summary bar, the date chip): a rounded fill with the
// press ripple, holding the widgets laid out on it.
class ReportTapBand : public ui::TapSurface {
 public:
  ReportTapBand(const QColor& fill, const QColor& ripple, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
};

}  // namespace reports
