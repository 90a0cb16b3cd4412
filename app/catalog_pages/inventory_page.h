#pragma once
// The inventory page: every product with its live stock from the journal,
// filtered by a search and the category chips, and the manual raise or
// lowering of one product's stock. Products and stock sums are kept between
// redraws and read again only when their table has been written since (the
// store's write counts), so a keystroke filters in memory. The adjustment's
// rules are the catalogue's (app/catalog/stock_adjustment.h).

#include <app/store/record.h>
#include <app/store/stock_levels.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <cstdint>
#include <optional>

class QToolButton;

namespace ui {
class CustomTextFromField;
}

namespace catalog_pages {

class CategoryChipRow;
class TileFlow;

class InventoryPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit InventoryPage(store::Record account, QWidget* parent = nullptr);
  ~InventoryPage() override;

  // The page's own texts in the interface language (its six-language table).
  static QString inventoryText(const QString& english);

  // Redraws with products and journal as stored now.
  QCoro::Task<> reloadInventory();
  // The adjustment of one listed product: the dialog, then the write.
  QCoro::Task<> adjustStock(QString productId, bool increase);
  // The dialog alone: the trimmed quantity and reason, or none when left.
  struct Adjustment {
    double quantity;
    QString reason;
  };
  QCoro::Task<std::optional<Adjustment>> askAdjustment(QString name, bool increase);

  ui::CustomTextFromField* searchField() const { return search_; }
  CategoryChipRow* chips() const { return chips_; }
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* ledgerButton() const { return ledger_; }
  const store::Record& account() const { return account_; }
  bool adjusting() const { return adjusting_; }
  // The listed products' ids and names in the order shown, and one's stock.
  QStringList shownIds() const;
  QStringList shownNames() const;
  double stockOf(const QString& id) const { return stock_.of(id); }
  // Reads made since the page opened (tests: a keystroke reads nothing).
  int productReads() const { return productReads_; }
  int stockReads() const { return stockReads_; }

 Q_SIGNALS:
  void redrawn();
  void categoriesLoaded();
  void adjustmentFinished();

 private:
  QCoro::Task<> loadCategories();
  QCoro::Task<> openLedger();
  QCoro::Task<> redraw(bool fresh);
  void showProducts();
  void addMoreCells();
  QWidget* makeCell(const store::Record& product);
  void setAdjusting(bool adjusting);
  void onApplicationState(Qt::ApplicationState state);

  store::Record account_;
  ui::CustomTextFromField* search_ = nullptr;
  CategoryChipRow* chips_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QToolButton* ledger_ = nullptr;
  QWidget* area_ = nullptr;     // the product area under the chips
  QWidget* content_ = nullptr;  // what the area shows now
  TileFlow* flow_ = nullptr;    // the cells, made a batch at a time
  bool adjusting_ = false;

  store::RecordList products_;  // every product, as last read
  std::uint64_t productsCount_ = 0;
  bool productsRead_ = false;
  store::StockLevels stock_;
  bool stockRead_ = false;
  store::RecordList listed_;  // products_ filtered and sorted
  int made_ = 0;              // cells made of listed_
  int redraws_ = 0;           // the newest redraw, so an older one's read is dropped
  int productReads_ = 0, stockReads_ = 0;
  QMetaObject::Connection stateHook_;
};

}  // namespace catalog_pages
