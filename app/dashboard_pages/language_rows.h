#pragma once
// The rows of the two language pickers (the hub's bar and the settings
// hub): a flag, the language's name and, for the language in use, a check
// mark.

#include <app/ui_base/controls_icons.h>
#include <app/ui/tap_surface.h>

#include <QString>

class QLabel;

namespace dashboard {

class LanguageRow : public ui::TapSurface {
 public:
  struct Look {
    bool flagInCircle = false;  // the settings sheet's white flag circle
    bool framed = false;        // a card with a border; the current one stronger
  };
  LanguageRow(QString code, QString flag, QString title, QString subtitle, bool current, Look look,
              ui::Action action, QWidget* parent = nullptr);

  const QString& code() const { return code_; }
  bool isCurrent() const { return current_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString code_;
  QString flag_;
  QString title_;
  QString subtitle_;
  bool current_;
  Look look_;
};

// A round picture of `size` from the pack, or `fallback` on a tinted disc
// when the picture cannot be loaded.
QLabel* roundPicture(const QString& key, ui::IconKind fallback, int size, const QColor& signColor);
// A sign on a tinted disc.
QLabel* roundSign(ui::IconKind sign, int size, const QColor& signColor);

// The flag of one of the six interface languages, as emoji text.
QString languageFlag(const QString& code);

}  // namespace dashboard
