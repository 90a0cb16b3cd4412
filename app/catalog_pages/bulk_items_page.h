#pragma once
// The bulk items update: every dish with a card of its own (name, price,
// category, "Save this item"), a search and a category filter, ticks, and a
// panel that gives every ticked item the same name, price, VAT rate or
// category after a confirmation. Its texts are fixed English, as the screen
// has always shown them. The rules are the catalogue's
// (app/catalog/bulk_update.h); the writes run off the UI thread.

#include <app/catalog/bulk_update.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
}  // namespace ui

namespace catalog_pages {

class BulkItemsUpdatePage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit BulkItemsUpdatePage(QWidget* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> saveBulk();
  QCoro::Task<> saveOne(QString id);
  // The shown products' ids, in list order.
  QStringList visibleIds() const;
  const QStringList& selectedIds() const { return selected_; }
  void setSelected(const QString& id, bool selected);
  void toggleVisible();
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }

  ui::CustomTextFromField* searchField() const { return search_; }
  QComboBox* filter() const { return filter_; }
  QPushButton* selectVisibleButton() const { return selectVisible_; }
  QCheckBox* applyName() const { return applyName_; }
  QCheckBox* applyPrice() const { return applyPrice_; }
  QCheckBox* applyTax() const { return applyTax_; }
  QCheckBox* moveCategory() const { return moveCategory_; }
  ui::CustomTextFromField* newName() const { return newName_; }
  ui::CustomTextFromField* newPrice() const { return newPrice_; }
  ui::CustomTextFromField* newVat() const { return newVat_; }
  QComboBox* targetCategory() const { return target_; }
  ui::PrimaryButton* updateButton() const { return update_; }
  QLabel* heading() const { return heading_; }
  // One card's texts (name, price, category id) as edited.
  void setItemTexts(const QString& id, const QString& name, const QString& price, const QString& category);
  QString itemName(const QString& id) const { return names_.value(id); }
  QString itemPrice(const QString& id) const { return prices_.value(id); }
  QString itemCategory(const QString& id) const { return cats_.value(id); }

 Q_SIGNALS:
  void loaded();
  void saveFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void message(const QString& text, bool error = false);
  void showList();
  void addMoreCards();
  QWidget* makeCard(const store::Record& product);
  void refreshPanel();
  void setSaving(bool saving);
  void fillCategoryPickers();

  store::RecordList products_;
  store::RecordList categories_;
  std::vector<catalog::CategoryChoice> choices_;
  QStringList selected_;
  QHash<QString, QString> names_, prices_, cats_;
  bool loading_ = true;
  bool saving_ = false;
  QList<int> visible_;  // indexes into products_
  int made_ = 0;

  QToolButton* refresh_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QComboBox* filter_ = nullptr;
  QPushButton* selectVisible_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* panelBox_ = nullptr;
  QLabel* heading_ = nullptr;
  QCheckBox *applyName_ = nullptr, *applyPrice_ = nullptr, *applyTax_ = nullptr, *moveCategory_ = nullptr;
  ui::CustomTextFromField *newName_ = nullptr, *newPrice_ = nullptr, *newVat_ = nullptr;
  QComboBox* target_ = nullptr;
  QWidget* targetRow_ = nullptr;
  ui::PrimaryButton* update_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace catalog_pages
