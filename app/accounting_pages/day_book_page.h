#pragma once
// The day book's screen on the book page: the three summary cards (total
// debit, total credit, the balance between them) over one card per
// document of the period, drawn as they scroll into view.

#include <app/accounting/day_book.h>
#include <app/accounting_pages/book_page.h>

#include <QStringList>

#include <memory>
#include <vector>

class QListView;

namespace ui {
class Text;
}

namespace accounting {

class DayBookModel;

class LegacyDayBookPage : public BookPage {
  Q_OBJECT
 public:
  explicit LegacyDayBookPage(QWidget* parent = nullptr);
  ~LegacyDayBookPage() override;
  const DayBook& book() const { return *book_; }
  // The three cards' figures as shown, and whether the balance card is blue.
  QStringList figures() const;
  bool balanceIsDebit() const;
  QListView* list() const { return list_; }

 protected:
  void recompute() override;
  PdfJob makePdf() const override;
  bool hasRows() const override { return !book_->rows.empty(); }
  void clearFigures() override;
  void redraw() override;

 private:
  // Shared with the computation that made it and the PDF job, and let go
  // off this thread: a book of all time holds a row per document.
  std::shared_ptr<const DayBook> book_ = std::make_shared<const DayBook>();
  QListView* list_ = nullptr;
  DayBookModel* model_ = nullptr;
  std::vector<ui::Text*> figures_;
  QWidget* balanceCard_ = nullptr;
};

}  // namespace accounting
