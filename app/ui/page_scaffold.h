#pragma once
// The frame of a page: a top bar (a round back button at the start, the
// title, trailing controls or texts at the end), a scrolling body that holds
// a form column, and an optional bottom bar with the page's wide button.
// Right to left languages mirror all of it, the back arrow included.
//
//   class CompanyPage : public ui::PageScaffold {
//    public:
//     CompanyPage() : PageScaffold("Company Profile") {
//       addBackButton();                    // pops the page off its navigator
//       name_ = form()->addTextField("Company Name", "eg. Al Noor Trading");
//       setBottomButton("Save", [this] { save(); });
//     }
//   };
//
// A page that lists rows puts its own content in the body with setBody();
// a page with a coloured header takes setTone(Tone::colored, colour) and may
// put a search field under the bar with setBarExtension().

#include <app/ui/tap_surface.h>
#include <app/ui/theme.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui {

class FormColumn;
class PrimaryButton;
class Text;

class PageScaffold : public QWidget {
  Q_OBJECT
 public:
  // light: a white bar with a rule under it, dark title and icons.
  // colored: the bar (and its extension) in a colour, white title and icons.
  enum class Tone { light, colored };

  // `title`: a text key or English text; empty for none.
  explicit PageScaffold(const QString& title = {}, QWidget* parent = nullptr);

  // ---- the top bar
  Text* title() const { return title_; }
  void setTitle(const QString& title);
  // Centred on the bar (else at its start, after the back button).
  void setTitleCentred(bool centred);
  void setTone(Tone tone, const QColor& color = ColorStyle::primary);
  Tone tone() const { return tone_; }
  // The round back button at the start of the bar, tooltip "Back". It runs
  // `onBack`, or, without one, removes the page from its navigator.
  QToolButton* addBackButton(Action onBack = {});
  QToolButton* backButton() const { return back_; }
  // Controls at the end of the bar, in reading order; a text ("Step 1/4")
  // in the bar's style.
  void addTrailing(QWidget* widget);
  Text* addTrailingText(const QString& text);
  // A piece under the bar on the bar's colour, as wide as a list column.
  void setBarExtension(QWidget* widget);
  // Off: no top bar at all (a result screen).
  void setTopBarVisible(bool visible);
  QWidget* topBar() const { return top_; }

  // ---- the body
  // The form column the body holds unless setBody() replaced it.
  FormColumn* form() const { return form_; }
  // Puts `content` in the body in place of what it held (deleted later).
  void setBody(QWidget* content);
  QWidget* body() const { return body_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The backdrop under the body: white unless told (lists and cards take
  // the light grey).
  void setBodyColor(const QColor& color);
  // The body's content stays in the middle of the page while it fits, and
  // scrolls from the top when it does not.
  void setCentredVertically(bool centred);
  // The body takes the whole page under the bar, edge to edge (a hub laid
  // out from the space it gets); it scrolls only below its minimum height.
  void setBodyFillsPage(bool fills);
  // The body gives way to a progress indicator (the bars stay).
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

  // ---- the bottom bar
  // Shows the bottom bar with one wide button in the form column.
  PrimaryButton* setBottomButton(const QString& label, Action action);
  PrimaryButton* bottomButton() const { return button_; }

 Q_SIGNALS:
  void backRequested();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTone();
  void applyDirection();
  void balanceBar();
  void goBack();
  QColor onBarColor() const;

  Tone tone_ = Tone::light;
  QColor barColor_ = ColorStyle::background100;
  QColor bodyColor_ = ColorStyle::background100;
  bool centredTitle_ = false;
  bool busy_ = false;
  Action onBack_;

  QWidget* top_ = nullptr;
  QWidget* lead_ = nullptr;
  QWidget* trail_ = nullptr;
  QHBoxLayout* trailRow_ = nullptr;
  QVBoxLayout* topColumn_ = nullptr;
  Text* title_ = nullptr;
  QToolButton* back_ = nullptr;
  QPointer<QWidget> extension_;
  QList<QPointer<Text>> trailingTexts_;

  QStackedWidget* stack_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  bool fills_ = false;
  QVBoxLayout* content_ = nullptr;
  QWidget* body_ = nullptr;
  FormColumn* form_ = nullptr;

  QWidget* bottom_ = nullptr;
  PrimaryButton* button_ = nullptr;
};

}  // namespace ui
