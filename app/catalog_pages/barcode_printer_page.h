#pragma once
// The item menu screen: every product of the catalogue, a search by name,
// barcode or category, picks with a number of copies each, and three tools
// over the picks: the catalogue PDF handed to the share service, one
// gallery picture for all picks, and a web picture for each pick by its
// name. Picture runs write each product through a patch of the keys they
// change, so a stock or price change made meanwhile survives, and count a
// write that fails.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QCheckBox;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace catalog_pages {

class ModeSegment;

class BarcodePrinterPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit BarcodePrinterPage(QWidget* parent = nullptr);

  QCoro::Task<> loadData();
  void filterProducts(const QString& text);
  void setMode(const QString& mode);  // "Item", "Barcode" or "Category"
  void toggleSelectAll(bool value);
  void toggle(const QString& id);
  void changeCopies(const QString& id, int by);
  QCoro::Task<> handleShare();
  QCoro::Task<> handleBulkImageUpdate();
  QCoro::Task<> handleBulkAiImageUpdate();

  const store::RecordList& products() const { return products_; }
  QStringList shownIds() const;
  const QList<QPair<QString, int>>& selection() const { return selection_; }
  int copiesOf(const QString& id) const;
  bool selectAllChecked() const { return selectAll_; }
  bool busy() const { return busy_; }
  QString mode() const { return mode_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  QCheckBox* selectAllBox() const { return selectAllBox_; }
  QToolButton* galleryButton() const { return gallery_; }
  QToolButton* webButton() const { return web_; }

 Q_SIGNALS:
  void loaded();
  void shareFinished();
  void galleryFinished();
  void webFinished();

 private:
  void checkSelectAllState();
  void showList();
  void addMoreCards();
  QWidget* makeCard(const store::Record& product);
  void refreshCard(const QString& id);
  void refreshHeader();
  void setBusyState(bool busy);
  const store::Record* productOf(const QString& id) const;

  store::RecordList products_;
  QList<int> shown_;
  QList<QPair<QString, int>> selection_;
  QString mode_ = QStringLiteral("Item");
  bool selectAll_ = false;
  bool busy_ = false;
  int made_ = 0;

  ui::CustomTextFromField* search_ = nullptr;
  QList<ModeSegment*> modes_;
  ui::Text* found_ = nullptr;
  QCheckBox* selectAllBox_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* gallery_ = nullptr;
  QToolButton* web_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
};

}  // namespace catalog_pages
