#pragma once
// The alert banners atop an open section of the hub: a waiter call with its
// RESOLVE button, the new cloud orders and the pending QR orders.

#include <app/i18n/translations.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/tap_surface.h>

#include <QColor>
#include <QString>

class QHBoxLayout;

namespace ui {
class Text;
}

namespace dashboard {

// One banner: a round badge with its sign, a line above a second line, and
// at the end a forward arrow (when the whole banner takes taps) or a button
// of its own. Drawn in its fill with a border of its accent.
class AlertBanner : public ui::TapSurface {
  Q_OBJECT
 public:
  struct Look {
    QColor fill;
    QColor accent;
    ui::IconKind icon;
  };
  // The two lines go through the translation lookup, with `values`.
  AlertBanner(const Look& look, const QString& title, const i18n::TranslationValues& titleValues,
              const QString& subtitle, const i18n::TranslationValues& subtitleValues, ui::Action tap,
              QWidget* parent = nullptr);

  // A button in the end place, instead of the forward arrow.
  void setTrailing(QWidget* widget);

  QString titleText() const;
  QString subtitleText() const;

  static Look waiterLook();
  static Look cloudLook();
  static Look qrLook();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  ui::Text* title_ = nullptr;
  ui::Text* subtitle_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QWidget* arrow_ = nullptr;
};

}  // namespace dashboard
