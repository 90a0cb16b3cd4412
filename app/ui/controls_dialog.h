#pragma once

#include <app/ui/theme.h>

#include <QDialog>
#include <QList>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui {

class Text;

// A simple alert: a rounded white card with the title, the message and the
// caller's buttons along the bottom, over a dimmed window. Modal; a tap
// outside it (or Escape) does not close it: only its buttons do.
class DialogBox : public QDialog {
  Q_OBJECT
 public:
  DialogBox(const QString& title, const QString& content, const QList<QWidget*>& actions,
            QWidget* parent = nullptr);

  Text* titleText() const { return title_; }
  Text* contentText() const { return content_; }
  const QList<QWidget*>& actions() const { return actions_; }

  // A flat text button as the dialog's buttons look; `result`, when not
  // negative, closes the dialog with that result on a tap.
  static QPushButton* textAction(const QString& text, int result = -1,
                                 const QColor& color = ColorStyle::primary, QDialog* dialog = nullptr);

  // A picture or sign centred above the title.
  void setLeading(QWidget* widget);
  // Content of the dialog's own between the message and the buttons (a
  // list, a framed value); the dialog owns it.
  void addBody(QWidget* widget);
  // Title and message centred, the buttons in a centred row.
  void setCentred(bool centred);
  // Escape closes it (Rejected): pickers that change nothing until a row is
  // chosen. Alerts stay closed to everything but their buttons.
  void setDismissible(bool dismissible) { dismissible_ = dismissible; }
  // The buttons one above the other, each as wide as the card (a menu of
  // choices); otherwise they stand so only when they do not fit in a row.
  void setActionsStacked(bool stacked) { alwaysStacked_ = stacked; }
  bool actionsStacked() const { return stacked_; }
  // A fixed card width in place of the message's.
  void setCardWidth(int width) { cardWidth_ = width; }

  static constexpr int kRadius = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Sizes the card to its content and centres it over the window.
  void refit();
  QRect cardRect() const;
  int preferredWidth() const;
  int actionsWidth() const;
  int widestAction() const;
  int roomOver() const;
  void arrangeActions();

  Text* title_ = nullptr;
  Text* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  bool dismissible_ = false;
  bool stacked_ = false;
  bool alwaysStacked_ = false;
  bool centred_ = false;
  bool seeThrough_ = true;  // else the window is cut to its card, without a shadow
  int cardWidth_ = 0;
  QList<QWidget*> actions_;
  QPointer<QWidget> barrier_;
};

}  // namespace ui
