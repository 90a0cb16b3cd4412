#pragma once
// The question a selling screen asks when a product sells by the box as well
// as by the piece: which unit goes on the bill.

#include <app/store/record.h>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace ui {
class DialogBox;
}

namespace pos {

class RetailPackDialog {
 public:
  RetailPackDialog() = delete;

  // Asks which unit to sell: true = box, false = piece, none = cancelled (or
  // the screen went away).
  static QCoro::Task<std::optional<bool>> choose(QWidget* context, const store::Record& product);

  // The unit dialog itself (the caller opens it); its result is
  // kBoxChosen, kPieceChosen or Rejected.
  static ui::DialogBox* makeChoiceDialog(const store::Record& product, QWidget* parent = nullptr);
  static constexpr int kPieceChosen = 10;
  static constexpr int kBoxChosen = 11;
};

}  // namespace pos
