#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;

namespace ui {

// The floating box of one toast message: centred over its window, red with a
// warning sign (error style) or blue with a tick, growing in over 200 ms.
// It takes no input; the screen beneath stays usable.
class ToastView : public QWidget {
  Q_OBJECT
 public:
  ToastView(const QString& message, bool error, QWidget* host);

  // The message as given (shown translated).
  const QString& message() const { return message_; }
  QString shownText() const;
  bool isError() const { return error_; }
  QColor fillColor() const;
  // The box itself (the widget is larger by the room of its shadow).
  QRect boxRect() const;
  // Arrival progress of the grow-in, 0.8 .. 1.0 (may overshoot a little).
  qreal scale() const { return scale_; }

  static constexpr int kArrivalMs = 200;
  static constexpr int kRadius = 16;
  static constexpr int kSideRoom = 32;  // least room to the window's left and right edges

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();

  QString message_;
  bool error_ = false;
  qreal scale_ = 0.8;
  QRect box_;
  QRect textRect_;
  QRect badgeRect_;
  QVariantAnimation* arrival_ = nullptr;
};

// The application's toast: one message at a time over the main window for
// two seconds; a new message replaces the one on show at once and gets its
// own full two seconds.
class Toast {
 public:
  Toast() = delete;

  // Shows over the main window. `error` decides the style both ways when
  // given; otherwise isErrorText(text) does.
  static void show(const QString& text, std::optional<bool> error = std::nullopt);
  // Shows over the window of `context`, the calling screen. A null context
  // (the screen was closed while its caller worked) shows nothing and leaves
  // a toast on show untouched.
  static void show(QWidget* context, const QString& text, std::optional<bool> error = std::nullopt);

  // The automatic style rule: the lower-cased text holds "failed", "error",
  // "please", "empty", "incorrect", "can't", "*" or "required".
  static bool isErrorText(const QString& text);

  // The toast on show, or null.
  static ToastView* current();
  // Time left before the toast on show disappears, in ms; -1 when none.
  static int remainingTime();
  // Removes the toast on show at once (tests, and screens that leave).
  static void dismiss();

  static constexpr int kDurationMs = 2000;
};

// The same call under the name the screens know it by.
inline void showSnackBar(QWidget* context, const QString& message,
                         std::optional<bool> isError = std::nullopt) {
  Toast::show(context, message, isError);
}

}  // namespace ui
