#pragma once

#include <QComboBox>

namespace ui {

// A drop-down list drawn like the form's text fields (the "formDropDown"
// variant of the theme), with its arrow at the end of the reading direction.
class FormDropDown : public QComboBox {
  Q_OBJECT
 public:
  explicit FormDropDown(QWidget* parent = nullptr);

  // The list opens at its field: under it, or above it when the room below
  // is short, never at a corner of the window.
  void showPopup() override;

 protected:
  // The wheel turns the choice only once the field has the focus: over an
  // unfocused field it scrolls the form, as the user meant.
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyDirection();
};

}  // namespace ui
