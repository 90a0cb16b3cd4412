/*
 * Builds the widgets and texts the report screens share: a centred busy bar, a table fixed for
 * reading, and label texts stripped of direction marks.
 */
#include <app/reports_pages/report_page_parts.h>
#include <app/ui/text.h>

#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>
#include <QVBoxLayout>

namespace reports {

QWidget* makeLoadingPage() {
  auto* progress = new QProgressBar;
  // An equal minimum and maximum makes Qt draw a moving busy bar instead of a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->addStretch();
  column->addWidget(progress);
  column->addStretch();
  return holder;
}

void setUpReadOnlyTable(QTableView* table) {
  table->verticalHeader()->hide();
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

QStringList plainShownTexts(std::span<ui::Text* const> texts) {
  QStringList out;
  // Works on a copy, since remove() edits the string in place and the label must keep its marks.
  for (const ui::Text* t : texts) out << QString(t->shownText()).remove(QChar(0x2066)).remove(QChar(0x2069));
  return out;
}

}  // namespace reports
