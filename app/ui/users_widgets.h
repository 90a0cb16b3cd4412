#pragma once
// The pieces of the users pages: the on/off switch of the forms and the
// rights page, a small coloured badge, the staff user's card and the
// primary user's card.

#include <app/ui/tap_surface.h>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

namespace ui {

// A switch: a rounded track with a round thumb at the end it is set to,
// coloured while on. Checkable; toggled() tells a change.
class SwitchButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SwitchButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A rounded label of white text on a colour ("Active", "Logged In").
class StatusBadge : public QWidget {
  Q_OBJECT
 public:
  StatusBadge(const QString& text, const QColor& fill, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QColor fill() const { return fill_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor fill_;
};

// A staff user's card: the picture (the file at the path when it exists,
// else the packaged "assets/images/no-image.jpg") over the upper three
// quarters, the name on one line below it; the whole card is the tap
// target. Its width follows the shorter side of the window.
class WaiterCard : public ui::TapSurface {
  Q_OBJECT
 public:
  WaiterCard(const QString& name, const QString& imagePath, ui::Action onTap, QWidget* parent = nullptr);
  QString name() const { return name_; }
  // Whether the picture drawn is the packaged placeholder.
  bool showsPlaceholder() const;
  // (shorter side - 48) / 2 wide, 46/33 of that high.
  static QSize sizeFor(QSize window);
  QSize sizeHint() const override;

  static inline const QString kPlaceholder = QStringLiteral("assets/images/no-image.jpg");

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QString path_;
  QImage picture_;
  bool pictureLoaded_ = false;
};

}  // namespace ui

class QToolButton;

namespace ui {

// The few signs of the users pages, drawn on the 24-unit grid.
enum class UsersSign { add, refresh, remove, shield, eye, eyeOff, person, phone, search };
QIcon usersIcon(UsersSign sign, const QColor& color, int size = 24);
// A round button of the top bar with a sign and a tooltip (a text shown as
// given).
QToolButton* barButton(UsersSign sign, const QString& tooltip, QWidget* parent = nullptr);

}  // namespace ui
