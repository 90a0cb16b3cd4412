#pragma once
// A layer that covers its parent while work runs: the parent dimmed under a
// scrim, every mouse, touch, wheel and key event taken, and in the middle a
// white card with a progress indicator above a short text ("Update",
// "Restoring..."). It follows the parent's size and stays above the parent's
// other children while it shows.
//
//   overlay_ = new ui::BusyOverlay(body());
//   overlay_->show(QStringLiteral("Update"));
//   ...                                // await the work
//   overlay_->hide();
//
// While it shows, the keyboard focus is held by the overlay and given back
// to the widget that had it when it hides.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace ui {

class Text;

class BusyOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit BusyOverlay(QWidget* parent);

  // Covers the parent and shows `text` (a text key or English text, shown
  // translated) in the card; again with another text just changes it.
  void show(const QString& text);
  void setText(const QString& text);
  QString text() const;
  void hide();
  bool isShowing() const { return showing_; }
  // A bar under the text that fills as `done` counts up to `total` (rows of
  // an import); a total of 0 or less takes it away, and so does show().
  void setProgress(int done, int total);
  // The fraction the bar shows, or none without a bar.
  std::optional<double> progress() const;

  // The card in the overlay's coordinates.
  QRect cardRect() const;
  Text* label() const { return label_; }

  static constexpr qreal kScrimOpacity = 0.38;
  static constexpr int kCardWidth = 200;
  static constexpr int kIndicator = 36;
  static constexpr int kBarHeight = 6;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void cover();
  void layoutCard();

  bool showing_ = false;
  Text* label_ = nullptr;
  QVariantAnimation* spin_ = nullptr;
  qreal angle_ = 0;
  int done_ = 0, total_ = 0;
  QPointer<QWidget> focusBefore_;
};

}  // namespace ui
