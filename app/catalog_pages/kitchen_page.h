#pragma once
// The items page: the sellable products ("dishes") as tiles under the
// category chips and a search, with the ways into the product editors and
// the bulk tools. The products of the chosen chip are read by key (the
// category index) or, for "All", all dishes; they are kept while the
// products table has not been written since, so a keystroke filters in
// memory. The grocery layout ("pos2") lists nothing until a chip is tapped
// or a search typed.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <cstdint>
#include <optional>

class QToolButton;

namespace ui {
class CustomTextFromField;
}

namespace catalog_pages {

class CategoryChipRow;
class TileFlow;

// The selling layout the page follows: the active layout preference when it
// is "pos1", "pos2" or "pos3", else the account's own layout preference,
// else the account's `posScreen`. A failing preferences store is logged as
// "Items layout lookup: " and the error.
std::optional<QString> itemsLayout(const store::Record& account);

class KitchenPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit KitchenPage(store::Record account, QWidget* parent = nullptr);

  static QString kitchenText(const QString& english);

  QCoro::Task<> readItemsLayout();
  // A new category load and a redraw (after a pushed screen closes).
  QCoro::Task<> reload();
  QCoro::Task<> openAdd();
  QCoro::Task<> openEdit(QString productId);
  QCoro::Task<> openBulkUpdate();
  QCoro::Task<> openMenuScanner();
  QCoro::Task<> openImportExport();

  ui::CustomTextFromField* searchField() const { return search_; }
  CategoryChipRow* chips() const { return chips_; }
  bool layoutKnown() const { return layoutKnown_; }
  bool isPos2() const { return pos2_; }
  bool chipChosen() const { return chipChosen_; }
  // What the items area shows: "loading", "hint", "empty" or "list".
  QString areaState() const { return areaState_; }
  QStringList shownIds() const;
  QStringList shownNames() const;
  // Product reads made since the page opened.
  int productReads() const { return productReads_; }
  QWidget* addButton() const { return add_; }

 Q_SIGNALS:
  void redrawn();
  void categoriesLoaded();

 private:
  QCoro::Task<> loadCategories();
  QCoro::Task<> redraw();
  QCoro::Task<> openAndReload(QWidget* page);
  void show(QWidget* content, const QString& state);
  void addMoreTiles();

  store::Record account_;
  ui::CustomTextFromField* search_ = nullptr;
  CategoryChipRow* chips_ = nullptr;
  QWidget* area_ = nullptr;
  QWidget* content_ = nullptr;
  TileFlow* flow_ = nullptr;
  QWidget* add_ = nullptr;
  bool layoutKnown_ = false;
  bool pos2_ = false;
  bool chipChosen_ = false;
  QString areaState_ = QStringLiteral("loading");

  // The products last read: for which chip ("" for "All") and at which
  // write count of the table.
  std::optional<QString> readFor_;
  std::uint64_t readCount_ = 0;
  bool read_ = false;
  store::RecordList products_;
  store::RecordList listed_;
  int made_ = 0;
  int redraws_ = 0;
  int productReads_ = 0;
};

}  // namespace catalog_pages
