#pragma once
// Turning a saved quotation into the selling screen's cart: the dialog that
// picks one (filtered by number and customer as the cashier types), the
// product each item stands for, and the cart its items make.

#include <app/pos/quotation_intake.h>
#include <app/store/record.h>
#include <app/ui/controls_dialog.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
}

namespace pos {

// The list of quotations, newest first. Closes with a quotation on a tap of
// its row; "Cancel" (or Escape, or the back action) closes it without one.
class QuotationPickerDialog : public ui::DialogBox {
  Q_OBJECT
 public:
  QuotationPickerDialog(store::RecordList quotations, QString currency, QWidget* parent = nullptr);

  const std::optional<store::Record>& chosen() const { return chosen_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  // The rows on show, in list order, and the text shown when none is.
  const QList<QWidget*>& shownRows() const { return shown_; }
  QLabel* emptyText() const { return empty_; }
  QScrollArea* list() const { return scroll_; }
  // Shows the quotations whose number, customer name and phone hold the text.
  void filter(const QString& text);
  void choose(const store::Record& quotation);

 private:
  store::RecordList quotations_;
  QString currency_;
  std::optional<store::Record> chosen_;
  ui::CustomTextFromField* search_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<QWidget*> shown_;
};

}  // namespace pos
