#pragma once
// The bulk item translation: a target language, a searchable list of the
// products with ticks, and a run that asks the translation service for each
// ticked product's name, one after another, and writes the answer onto the
// product (catalog/item_translation.h). Texts come from the screen's own
// table (catalog::translationText).

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
}  // namespace ui

namespace catalog_pages {

class BulkItemsTranslationPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit BulkItemsTranslationPage(QWidget* parent = nullptr);

  QCoro::Task<> loadProducts();
  QCoro::Task<> translateSelected();
  // The products the search shows, as indexes into products().
  QList<int> visibleProducts() const;

  const store::RecordList& products() const { return products_; }
  const QStringList& selectedIds() const { return selected_; }
  void setSelected(const QString& id, bool selected);
  void setTarget(const QString& code);
  QString target() const { return target_; }
  bool loading() const { return loading_; }
  bool running() const { return running_; }
  QString statusText() const { return status_; }
  const QString& lastMessage() const { return lastMessage_; }

  QToolButton* refreshButton() const { return refresh_; }
  QComboBox* languagePicker() const { return picker_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  QCheckBox* selectAllBox() const { return selectAll_; }
  QLabel* selectedCount() const { return count_; }
  ui::PrimaryButton* startButton() const { return start_; }
  // The row of a product id, or null when it is not shown.
  QCheckBox* rowBox(const QString& id) const;
  QLabel* rowSubtitle(const QString& id) const;

 Q_SIGNALS:
  void loaded();
  void runFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showList();
  void addMoreRows();
  QWidget* makeRow(const store::Record& product);
  void refreshControls();
  void message(const QString& text);

  store::RecordList products_;
  QStringList selected_;
  QString target_ = QStringLiteral("ar");
  bool loading_ = true;
  bool running_ = false;
  int done_ = 0, total_ = 0;
  QString status_;
  QString lastMessage_;
  QList<int> visible_;
  int made_ = 0;

  QToolButton* refresh_ = nullptr;
  QComboBox* picker_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QCheckBox* selectAll_ = nullptr;
  QLabel* count_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  QVBoxLayout* rowColumn_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* progressBox_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  ui::PrimaryButton* start_ = nullptr;
};

}  // namespace catalog_pages
