#pragma once
// The supplier list: every supplier with its phone, state and balance, a
// search over name, phone and state, the add and edit sheets (with the
// GSTIN lookup where the company's tax is GST), and the way into a
// supplier's ledger. In selection mode (the purchase entry) a supplier is
// chosen and the page pops with its whole record.
//
// The list is a list view over a model: no widget per row.

#include <app/purchasing/supplier_record.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/searched_records.h>

#include <QAbstractListModel>
#include <QCoroTask>

#include <optional>
#include <vector>

class QListView;

namespace ui {
class CardList;
class CustomTextFromField;
class PrimaryButton;
}  // namespace ui

namespace purchasing {

// The rows of the list: the suppliers sorted by name, searched over their
// name, phone and state.
class SupplierListModel : public ui::SearchedRecordsModel {
  Q_OBJECT
 public:
  enum Role { NameRole = Qt::UserRole + 1, LinesRole };
  using ui::SearchedRecordsModel::SearchedRecordsModel;
  void setSuppliers(std::vector<store::Record> sorted, std::vector<QString> texts);
  QVariant data(const QModelIndex& index, int role) const override;
};

class SuppliersPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit SuppliersPage(bool isSelectionMode, QWidget* parent = nullptr);

  bool isSelectionMode() const { return selection_; }
  SupplierListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  ui::CustomTextFromField* search() const { return search_; }
  bool isLoading() const { return loading_; }
  const QString& taxName() const { return taxName_; }

  QCoro::Task<> _fetchSuppliers();
  QCoro::Task<> _showSupplierActionSheet(store::Record supplier);
  QCoro::Task<> _showAddSupplierSheet();
  QCoro::Task<> _showEditSupplierSheet(store::Record supplier);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _fetchAccountDetails();
  QCoro::Task<> sheet(std::optional<store::Record> editing);
  void showState();

  bool selection_ = false;
  bool loading_ = true;
  QString taxName_ = QStringLiteral("GST");
  SupplierListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  ui::CardList* states_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  ui::PrimaryButton* add_ = nullptr;
  std::uint64_t readSerial_ = 0;
};

}  // namespace purchasing
