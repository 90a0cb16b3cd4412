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

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <vector>

class QListView;
class QStackedWidget;
class QProgressBar;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace customers {

// The rows of the list: the customers as read (sorted by name) and those the
// search shows, with the texts the search compares, folded once per read.
class CustomerListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { NameRole = Qt::UserRole + 1, PhoneRole, AddressRole, BalanceRole, RecordRole };
  using QAbstractListModel::QAbstractListModel;

  // The texts the search compares, one per customer: made on the worker
  // that read the list, so a long list costs the UI thread nothing.
  static std::vector<QString> searchTexts(const std::vector<store::Record>& sorted);
  void setCustomers(std::vector<store::Record> sorted);
  void setCustomers(std::vector<store::Record> sorted, std::vector<QString> texts);
  void setQuery(const QString& query);
  void setCurrencySymbol(const QString& symbol);
  const std::vector<store::Record>& all() const { return all_; }
  const store::Record& shownAt(int row) const { return all_[shown_[static_cast<std::size_t>(row)]]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void refilter();
  std::vector<store::Record> all_;
  std::vector<QString> folded_;  // name, phone and address in lower case, joined by a newline
  std::vector<std::size_t> shown_;
  QString query_;
  QString symbol_ = QStringLiteral("₹");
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
  QStackedWidget* states_ = nullptr;
  QWidget* empty_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QWidget* clear_ = nullptr;
  ui::PrimaryButton* add_ = nullptr;
  std::uint64_t readSerial_ = 0;
};

}  // namespace customers
