#pragma once
// Selling a product by the box as well as by the piece. A box holds a whole
// number of pieces and has a price (and maybe a barcode) of its own; stock
// counts pieces, so a box line carries the pieces per box as its stock
// ratio. Every selling screen decides, asks and adds through these.

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace ui {
class DialogBox;
}

namespace pos {

class RetailPackSales {
 public:
  RetailPackSales() = delete;

  // The value as text, parsed; 0 when it does not parse or is not finite.
  static double number(const store::Record& value);
  // The box barcode, trimmed (empty when none).
  static QString code(const store::Record& product);
  // Pieces per box above 1 and whole, and a box price above 0.
  static bool enabled(const store::Record& product);
  // Box selling on, a box barcode, and the scanned text (trimmed) equal to
  // it whatever the case.
  static bool matches(const store::Record& product, const QString& scanned);
  // Asks which unit to sell: true = box, false = piece, none = cancelled (or
  // the screen went away).
  static QCoro::Task<std::optional<bool>> choose(QWidget* context, const store::Record& product);
  // One box into the process-wide cart: a new line, or one more on the
  // existing box line. Nothing for a product that is not box-enabled.
  static void addBox(const store::Record& product, bool taxOn);

  // The unit dialog itself (the caller opens it); its result is
  // kBoxChosen, kPieceChosen or Rejected.
  static ui::DialogBox* makeChoiceDialog(const store::Record& product, QWidget* parent = nullptr);
  static constexpr int kPieceChosen = 10;
  static constexpr int kBoxChosen = 11;
  // The choices' texts as the dialog shows them.
  static QString boxText(const store::Record& product);  // "Box (12 pieces)"
  static QString piecePriceText(const store::Record& product);
  static QString boxPriceText(const store::Record& product);
};

}  // namespace pos
