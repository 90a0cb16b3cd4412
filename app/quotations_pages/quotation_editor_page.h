/*
 * Declares one widget that holds both the form and the quotation being written. Its state is plain
 * data: the account, the optional opened record, the items, the customers and two optional ids,
 * all read from outside through const accessors. Loading, searching, dialogs, saving and printing
 * return QCoro::Task, so they can span several turns of the event loop while the page stays
 * usable. Flags such as saving_ and customersLoaded_ tell the caller how far that work has come.
 */
#pragma once
// Writes a new quotation or reopens a saved one: products picked by search
// or barcode, quantities, prices and notes per item, the customer picked,
// added or typed, a discount and a note. "Complete Quotation" links the
// customer, stores the quotation, hands its document to the print dialog and
// closes the page with true.

#include <app/pos/sell_catalog.h>
#include <app/quotations/quotation_record.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace quotations {

class QuotationEditorPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  // Pass std::nullopt to start a new quotation, as the list page does for its corner button, or
  // the stored record read whole to reopen one. Both records are taken by value, so the caller's
  // copies need not outlive the call.
  QuotationEditorPage(store::Record account, std::optional<store::Record> quotation,
                      QWidget* parent = nullptr);

  QString currency() const;
  Amounts amounts() const;
  pos::QuotationProductLookup productOf() const;
  // A reference to the live list: it follows later edits and ends with the page, so copy it before
  // holding it across a wait.
  const store::RecordList& items() const { return items_; }
  const std::optional<QString>& linkedCustomerId() const { return linkedId_; }
  const std::optional<QString>& quotationId() const { return quotationId_; }
  const store::RecordList& customerList() const { return customers_; }
  bool isSaving() const { return saving_; }
  // Loaded means that an index exists, not that it holds products: an index over an empty
  // catalogue still counts.
  bool productsLoaded() const { return index_ != nullptr; }
  bool customersLoaded() const { return customersLoaded_; }
  // The products the search lists now, in order.
  std::vector<store::Record> shownMatches() const;

  ui::CustomTextFromField* nameField() const { return name_; }
  ui::CustomTextFromField* phoneField() const { return phone_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  ui::CustomTextFromField* discountField() const { return discount_; }
  ui::CustomTextFromField* noteField() const { return note_; }
  // Borrowed from the scaffold's bottom bar, so the page has no member for it.
  ui::PrimaryButton* completeButton() const { return bottomButton(); }
  QToolButton* printButton() const { return print_; }
  ui::Text* subtotalText() const { return subtotal_; }
  ui::Text* totalText() const { return total_; }

  void _addProduct(const store::Record& product);
  void removeItem(int row);
  void _applyCustomer(const store::Record& customer);
  void _onCustomerDetailsEdited();
  store::Record _data() const;

  QCoro::Task<> _loadProducts();
  QCoro::Task<> _loadCustomers();
  QCoro::Task<> submitSearch();
  QCoro::Task<> _changeNumber(int row, ItemNumber which);
  QCoro::Task<> _editItemNote(int row);
  QCoro::Task<> _selectCustomer();
  QCoro::Task<> _createPosCustomer();
  QCoro::Task<> _complete();
  QCoro::Task<> _printOrShare();

 private:
  void rebuildSearch();
  void rebuildItems();
  void refreshTotals();
  void say(const QString& text);
  void setSaving(bool saving);

  store::Record account_;
  std::optional<store::Record> opened_;
  store::RecordList items_;
  // Shared and const: whoever copies the pointer keeps this index alive and can only read it, even
  // if the page swaps in another.
  std::shared_ptr<const pos::SearchIndex> index_;
  std::vector<std::size_t> matches_;
  store::RecordList customers_;
  bool customersLoaded_ = false;
  std::optional<QString> quotationId_;
  std::optional<QString> linkedId_;
  bool saving_ = false;
  bool applying_ = false;

  ui::CustomTextFromField* name_ = nullptr;
  ui::CustomTextFromField* phone_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  ui::CustomTextFromField* discount_ = nullptr;
  ui::CustomTextFromField* note_ = nullptr;
  QToolButton* print_ = nullptr;
  QWidget* results_ = nullptr;
  QVBoxLayout* resultRows_ = nullptr;
  QVBoxLayout* itemRows_ = nullptr;
  ui::Text* noItems_ = nullptr;
  ui::Text* subtotal_ = nullptr;
  ui::Text* total_ = nullptr;
};

}  // namespace quotations
