#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace ui {

class Text;

struct MessageBarOptions {
  // How long the bar stays once it has arrived.
  int durationMs = 4000;
  // Fill of the bar; dark grey (#323232) when not given. Screens pass red
  // for failures and green for successes where they say so.
  std::optional<QColor> background;
  // Floating: a rounded bar kept clear of the window's edges; otherwise the
  // bar spans the whole width at the very bottom.
  bool floating = false;
  // An optional text button at the end of the bar; a tap runs `action` and
  // closes the bar.
  QString actionLabel;
  std::function<void()> action;
};

// One bar on show.
class MessageBarView : public QWidget {
  Q_OBJECT
 public:
  MessageBarView(const QString& text, const MessageBarOptions& options, QWidget* host);

  const QString& message() const { return message_; }
  QString shownText() const;
  const MessageBarOptions& options() const { return options_; }
  QColor background() const;
  // 0 (away) .. 1 (fully arrived).
  qreal progress() const { return progress_; }

  void enter();
  // Plays the leaving animation, then calls `done`.
  void leave(std::function<void()> done);

  static constexpr int kTransitionMs = 250;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  void setProgress(qreal p);

  QString message_;
  MessageBarOptions options_;
  Text* label_ = nullptr;
  QPushButton* button_ = nullptr;
  QVariantAnimation* animation_ = nullptr;
  qreal progress_ = 0;
  int barHeight_ = 48;
};

// The bottom message bar of a screen's window (the toolkit's snack bar):
// one bar at a time per window, later bars wait in line until the one on
// show has gone; each stays for its duration (4 s unless told otherwise).
class MessageBar {
 public:
  MessageBar() = delete;

  // Shows `text` at the bottom of the window that holds `anyWidgetOnScreen`.
  // A null widget (its screen has closed) shows nothing.
  static void show(QWidget* anyWidgetOnScreen, const QString& text, const MessageBarOptions& options = {});
  // Shorthand for the red/green bars of several screens.
  static void show(QWidget* anyWidgetOnScreen, const QString& text, const QColor& background,
                   int durationMs = 4000, bool floating = true);

  // Removes the bar on show at once and drops every bar waiting in line.
  static void clear(QWidget* anyWidgetOnScreen);
  // Lets the bar on show leave now (the next one in line follows).
  static void hideCurrent(QWidget* anyWidgetOnScreen);

  // The bar on show over that window, or null; bars waiting behind it.
  static MessageBarView* current(QWidget* anyWidgetOnScreen);
  static int queued(QWidget* anyWidgetOnScreen);
  // Time left before the bar on show starts to leave, in ms; -1 when none.
  static int remainingTime(QWidget* anyWidgetOnScreen);
};

}  // namespace ui
