#pragma once

#include <QComboBox>

namespace ui {

// A drop-down list drawn like the form's text fields (the "formDropDown"
// variant of the theme), with its arrow at the end of the reading direction.
class FormDropDown : public QComboBox {
  Q_OBJECT
 public:
  explicit FormDropDown(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyDirection();
};

}  // namespace ui
