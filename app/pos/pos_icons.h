#pragma once
// The signs of the checkout and the customer display that the shared
// controls do not draw, on the same 24-unit grid as ui::IconKind.

#include <QColor>
#include <QPixmap>

namespace pos {

enum class PosIcon {
  food,                // a bowl with steam
  basket,              // a shopping basket
  info,                // a circle with "i"
  cloudDownload,       // a cloud with a down arrow
  personAdd,           // a person with a "+"
  checkCircleOutline,  // an outlined circle with a tick
  money,               // a bank note
  creditCard,          // a card with its stripe
  split,               // two arrows parting
};

QPixmap posIconPixmap(PosIcon icon, const QColor& color, int size, qreal devicePixelRatio = 2.0);

}  // namespace pos
