#pragma once
// The books' table: a dark heading row, body rows alternating white and a
// very light grey, a shaded bold total row; heads at the start side,
// amounts at the end side, each cell at most two lines. Rows are made as
// they scroll into view, so a long book costs only what is seen.

#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace accounting {

struct BookTableRow {
  QStringList cells;
  // A cell's own ink and weight (the result rows); none: the row's.
  std::vector<std::optional<QColor>> colors;
};

class BookTable : public QScrollArea {
  Q_OBJECT
 public:
  // `weights`: each column's share of the width; `amounts`: the columns
  // aligned at the end side.
  BookTable(std::vector<double> weights, std::vector<bool> amounts, QWidget* parent = nullptr);
  ~BookTable() override;
  // An empty `total` draws no total row.
  void setRows(const QStringList& heading, std::vector<BookTableRow> rows, const QStringList& total);
  // One row's cells again (a currency that arrived later).
  void replaceRow(int index, BookTableRow row);
  // A table wider than the window scrolls sideways.
  void setMinimumContentWidth(int width);

  // What the table holds, as shown (tests read it).
  const QStringList& heading() const { return heading_; }
  const std::vector<BookTableRow>& rows() const { return rows_; }
  const QStringList& total() const { return total_; }
  int builtRows() const { return built_; }

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeRow(const QStringList& cells, const std::vector<std::optional<QColor>>& colors, int kind,
                   int index);
  void buildVisible();

  std::vector<double> weights_;
  std::vector<bool> amounts_;
  QStringList heading_, total_;
  std::vector<BookTableRow> rows_;
  QWidget* inner_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* totalRow_ = nullptr;
  int built_ = 0;
};

}  // namespace accounting
