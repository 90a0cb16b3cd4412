#pragma once
// The frame both PIN screens share: a bar with a back arrow and a centred
// title, the form (or a progress indicator while busy) and one button at the
// bottom.

#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace users {

class PinFormFrame : public QWidget {
  Q_OBJECT
 public:
  PinFormFrame(const QString& title, QWidget* parent = nullptr);

  // The column the screen fills with its form.
  QVBoxLayout* form() const { return form_; }
  ui::PrimaryButton* button() const { return button_; }
  void setBusy(bool busy);
  bool busy() const { return busy_; }

  // Pieces of the form, in the look of both screens.
  // Pieces go into `into`, or into form() when it is null.
  ui::Text* addHeading(const QString& text, QVBoxLayout* into = nullptr);
  ui::Text* addText(const QString& text, QVBoxLayout* into = nullptr);
  ui::CustomTextFromField* addField(const QString& label, const QString& hint, bool obscure,
                                    QVBoxLayout* into = nullptr);
  void addDivider(QVBoxLayout* into = nullptr);

 Q_SIGNALS:
  void backRequested();

 private:
  QStackedLayout* stack_ = nullptr;
  QVBoxLayout* form_ = nullptr;
  ui::PrimaryButton* button_ = nullptr;
  bool busy_ = false;
};

}  // namespace users
