/*
 * Builds a table as a column of row widgets in a scroll area, adding body rows in batches as the
 * view nears them. Both setRows end in replaceAll, which stores either the rows or a source that
 * makes them, empties the column and lays down heading, total row and stretch. buildVisible then
 * inserts body rows above the total, and scrolling or resizing calls it again. The methods share
 * one order in the column: heading at 0, body row i at 1 + i while i is below built_, then total
 * and stretch. Rows are read through rowAt, so replacements show everywhere.
 */
#include <app/accounting_pages/book_table.h>

#include <app/ui/text.h>
#include <app/ui_base/theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace accounting {

namespace {

// makeRow takes the kind as a plain int, since the header does not declare this enum.
enum RowKind { kHeading = 0, kBody = 1, kTotal = 2 };
constexpr int kBatch = 40;
// Kept on the low side: buildVisible multiplies by it to judge how far down the built rows reach,
// and too large a value would stop it before the view is filled.
constexpr int kRowHeightAtLeast = 28;

// One row: its fill painted behind its cells.
class BookRowStrip : public QWidget {
 public:
  BookRowStrip(QColor fill, QWidget* parent = nullptr) : QWidget(parent), fill_(std::move(fill)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    p.setPen(ui::Palette::divider);
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
  }

 private:
  QColor fill_;
};

// A long book's rows, or what its rows are made of, let go on the thread
// pool: freeing a row per document of all time would hold up a frame.
void releaseRows(std::vector<BookTableRow> rows, BookTable::RowSource source, std::size_t count) {
  // The count is passed in because `rows` is empty when a source makes them. Up to 1000, both
  // parameters are destroyed right here on the calling thread.
  if (count <= 1000) return;
  (void)QtConcurrent::run([rows = std::move(rows), source = std::move(source)]() mutable {
    rows.clear();
    source = nullptr;
  });
}

}  // namespace

BookTable::~BookTable() { releaseRows(std::move(rows_), std::move(source_), count_); }

BookTable::BookTable(std::vector<double> weights, std::vector<bool> amounts, QWidget* parent)
    : QScrollArea(parent), weights_(std::move(weights)), amounts_(std::move(amounts)) {
  setObjectName(QStringLiteral("bookTable"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  inner_ = new QWidget;
  column_ = new QVBoxLayout(inner_);
  column_->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column_->setSpacing(0);
  column_->addStretch(1);
  setWidget(inner_);
}

QWidget* BookTable::makeRow(const QStringList& cells, const std::vector<std::optional<QColor>>& colors,
                            int kind, int index) {
  const QColor fill = kind == kHeading ? ui::Palette::bookHeadingBand
                      : kind == kTotal ? ui::Palette::bookTotalFill
                      : index % 2 == 0 ? ui::ColorStyle::background100
                                       : ui::Palette::bookOddRow;
  const QColor ink = kind == kHeading ? ui::ColorStyle::background100
                     : kind == kTotal ? ui::Palette::bookTotalText
                                      : ui::Palette::bookText;
  auto* strip = new BookRowStrip(fill);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  row->setSpacing(ui::space::m);
  QFont font = kind == kHeading ? ui::type::smallButton.font() : ui::type::caption.font();
  font.setWeight(kind == kBody ? QFont::Medium : QFont::Bold);
  for (size_t i = 0; i < weights_.size(); ++i) {
    // The weights set the number of columns: a missing cell comes out blank, a surplus one is
    // dropped.
    auto* cell = new ui::Text(i < size_t(cells.size()) ? cells[int(i)] : QString());
    QFont f = font;
    QColor c = ink;
    if (i < colors.size() && colors[i]) {
      c = *colors[i];
      f.setWeight(QFont::Bold);
    }
    cell->setTextStyle(f, c);
    cell->setSoftWrap(true);
    cell->setMaxLines(2);
    cell->setTextAlign((i < amounts_.size() && amounts_[i] ? Qt::AlignTrailing : Qt::AlignLeading) |
                       Qt::AlignVCenter);
    // Each row has a layout of its own, so columns line up only if the texts' widths play no part:
    // Ignored leaves the stretch factors alone to divide the width.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stretch factors are whole numbers, so a weight keeps one decimal: 1.5 becomes 15, 0.25
    // becomes 2.
    row->addWidget(cell, int(weights_[i] * 10));
  }
  return strip;
}

void BookTable::setRows(const QStringList& heading, std::vector<BookTableRow> rows,
                        const QStringList& total) {
  // Counted before the move: arguments are evaluated in no fixed order, so `rows` could already be
  // empty.
  const std::size_t count = rows.size();
  replaceAll(heading, std::move(rows), count, nullptr, total);
}

void BookTable::setRows(const QStringList& heading, std::size_t count, RowSource source,
                        const QStringList& total) {
  replaceAll(heading, {}, count, std::move(source), total);
}

// The index is not checked. With a source, a replaced row wins over the one the source would make;
// the replaced ones are searched one by one.
BookTableRow BookTable::rowAt(std::size_t index) const {
  if (!source_) return rows_[index];
  for (const auto& [place, row] : replaced_)
    if (place == index) return row;
  return source_(index);
}

void BookTable::replaceAll(const QStringList& heading, std::vector<BookTableRow> rows, std::size_t count,
                           RowSource source, const QStringList& total) {
  heading_ = heading;
  // The new values go in as the old ones come out, and the old count decides where the old rows
  // are freed.
  releaseRows(std::exchange(rows_, std::move(rows)), std::exchange(source_, std::move(source)),
              std::exchange(count_, count));
  replaced_.clear();
  total_ = total;
  // takeAt gives back the layout item but leaves its widget alive, so the two are let go
  // separately; the stretch has no widget.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  built_ = 0;
  column_->addWidget(makeRow(heading_, {}, kHeading, 0));
  totalRow_ = makeRow(total_, {}, kTotal, 0);
  column_->addWidget(totalRow_);
  // Done after addWidget has given the row a parent: showing a widget without one would open it as
  // a window.
  totalRow_->setVisible(!total_.isEmpty());
  column_->addStretch(1);
  buildVisible();
}

void BookTable::replaceRow(int index, BookTableRow row) {
  if (index < 0 || std::size_t(index) >= count_) return;
  if (source_) {
    // Keeps at most one entry per place, so rowAt can return the first match.
    std::erase_if(replaced_, [&](const auto& r) { return r.first == std::size_t(index); });
    replaced_.emplace_back(std::size_t(index), std::move(row));
  } else {
    rows_[size_t(index)] = std::move(row);
  }
  // A row not built yet has no widget to swap; buildVisible will read the new cells through rowAt.
  if (index >= built_) return;
  const BookTableRow r = rowAt(std::size_t(index));
  if (QLayoutItem* item = column_->takeAt(1 + index)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  column_->insertWidget(1 + index, makeRow(r.cells, r.colors, kBody, index));
}

void BookTable::setMinimumContentWidth(int width) {
  // The scroll area fits inner_ to the viewport but not below this width, so the sideways bar
  // appears once the viewport is narrower.
  inner_->setMinimumWidth(width);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void BookTable::buildVisible() {
  // Rows go in before the total row, a batch at a time, while the end of
  // what is built is within a screen of the view.
  while (built_ < int(count_)) {
    const int end = std::min(int(count_), built_ + kBatch);
    for (; built_ < end; ++built_) {
      const BookTableRow r = rowAt(std::size_t(built_));
      column_->insertWidget(1 + built_, makeRow(r.cells, r.colors, kBody, built_));
    }
    // A row is at least a line and its padding high.
    const int shownTo = verticalScrollBar()->value() + std::max(viewport()->height(), 400) * 2;
    // Scrolled to the top with a viewport 600 high, shownTo is 1200: 40 rows count as 1120, so a
    // second batch follows, and 80 rows count as 2240, which ends the loop.
    if (built_ * kRowHeightAtLeast > shownTo) break;
  }
}

void BookTable::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  buildVisible();
}

void BookTable::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  buildVisible();
}

}  // namespace accounting
