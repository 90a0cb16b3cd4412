#pragma once
// The books' table: a dark heading row, body rows alternating white and a
// very light grey, a shaded bold total row; heads at the start side,
// amounts at the end side, each cell at most two lines. Rows are made as
// they scroll into view, so a long book costs only what is seen; a long
// book's rows are not even held as texts, but made from the book when
// built or read.

#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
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
  // Makes the row at a place; it holds what it makes rows of.
  using RowSource = std::function<BookTableRow(std::size_t)>;

  // An empty `total` draws no total row.
  void setRows(const QStringList& heading, std::vector<BookTableRow> rows, const QStringList& total);
  // `count` rows, each made by `source` when it is built or read.
  void setRows(const QStringList& heading, std::size_t count, RowSource source, const QStringList& total);
  // One row's cells again (a currency that arrived later).
  void replaceRow(int index, BookTableRow row);
  // A table wider than the window scrolls sideways.
  void setMinimumContentWidth(int width);

  // The rows as shown, each made when read.
  class Rows {
   public:
    std::size_t size() const { return table_->count_; }
    bool empty() const { return table_->count_ == 0; }
    BookTableRow operator[](std::size_t index) const { return table_->rowAt(index); }

   private:
    friend class BookTable;
    explicit Rows(const BookTable* table) : table_(table) {}
    const BookTable* table_;
  };

  // What the table holds, as shown (tests read it).
  const QStringList& heading() const { return heading_; }
  Rows rows() const { return Rows(this); }
  const QStringList& total() const { return total_; }
  int builtRows() const { return built_; }

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* makeRow(const QStringList& cells, const std::vector<std::optional<QColor>>& colors, int kind,
                   int index);
  void buildVisible();
  BookTableRow rowAt(std::size_t index) const;
  void replaceAll(const QStringList& heading, std::vector<BookTableRow> rows, std::size_t count,
                  RowSource source, const QStringList& total);

  std::vector<double> weights_;
  std::vector<bool> amounts_;
  QStringList heading_, total_;
  std::vector<BookTableRow> rows_;  // the rows held, when there is no source
  std::size_t count_ = 0;
  RowSource source_;
  std::vector<std::pair<std::size_t, BookTableRow>> replaced_;  // rows the source no longer makes
  QWidget* inner_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* totalRow_ = nullptr;
  int built_ = 0;
};

}  // namespace accounting
