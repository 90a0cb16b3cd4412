#pragma once
// Parts the report screens build alike: the page shown while a load runs,
// the read-only table's settings, and the figures' texts as a reader sees
// them.

#include <QStringList>

#include <span>

class QTableView;
class QWidget;

namespace ui {
class Text;
}

namespace reports {

// An endless progress bar, centred top to bottom.
QWidget* makeLoadingPage();
// A table read, never edited or selected, scrolled by the pixel.
void setUpReadOnlyTable(QTableView* table);
// Each text as shown, without the direction marks that keep its digits in
// order.
QStringList plainShownTexts(std::span<ui::Text* const> texts);

}  // namespace reports
