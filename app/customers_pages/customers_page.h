#pragma once
// The customer list: every customer with its phone, address and balance,
// a search over name, phone and address, the add and edit sheets, and the
// way into a customer's ledger. In selection mode (the checkout's "Edit") a
// customer is chosen and the page pops with its record.
//
// The list is a list view over a model: a shop with tens of thousands of
// customers opens and searches without a widget per row.

#include <app/customers/customer_record.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/searched_records.h>

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <vector>

class QListView;
class QStackedWidget;
class QProgressBar;

namespace ui {
class CardList;
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace customers {

// The rows of the list: the customers as read (sorted by name) and those the
// search shows, with the texts the search compares, folded once per read.
class CustomerListModel : public ui::SearchedRecordsModel {
  Q_OBJECT
 public:
  enum Role { NameRole = Qt::UserRole + 1, PhoneRole, AddressRole, BalanceRole, RecordRole };
  using ui::SearchedRecordsModel::SearchedRecordsModel;

  // The texts the search compares, one per customer: made on the worker
  // that read the list, so a long list costs the UI thread nothing.
  static std::vector<QString> searchTexts(const std::vector<store::Record>& sorted);
  void setCustomers(std::vector<store::Record> sorted);
  void setCustomers(std::vector<store::Record> sorted, std::vector<QString> texts);
  QVariant data(const QModelIndex& index, int role) const override;
};

class CustomersPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit CustomersPage(bool selectionMode, QWidget* parent = nullptr);

  bool selectionMode() const { return selection_; }
  CustomerListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  ui::CustomTextFromField* search() const { return search_; }
  ui::PrimaryButton* addButton() const { return add_; }
  bool isLoading() const { return loading_; }

  QCoro::Task<> _fetchCustomers();
  QCoro::Task<> _showCustomerActionSheet(store::Record customer);
  QCoro::Task<> _showAddCustomerSheet();
  QCoro::Task<> _showEditCustomerSheet(store::Record customer);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _fetchAccountDetails();
  QCoro::Task<> _openLedger(store::Record customer);
  QCoro::Task<> sheet(std::optional<store::Record> editing);
  void showState();
  void placeAddButton();

  bool selection_ = false;
  bool loading_ = true;
  CustomerListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  ui::CardList* states_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QWidget* clear_ = nullptr;
  ui::PrimaryButton* add_ = nullptr;
  std::uint64_t readSerial_ = 0;
};

}  // namespace customers
