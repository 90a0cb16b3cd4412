#pragma once
// The menu scanner: a photo, a picture file or a PDF of a printed menu is
// read (English and Arabic), its dishes listed as rows to review, and the
// ticked rows saved as new dishes in one chosen category. Texts come from
// the screen's own table (catalog::menuScannerText).
//
// Pictures and PDF pages are read on the scanner's one worker thread, one
// at a time; the UI thread only shows progress. While a scan or a save runs,
// every control of the screen is disabled.

#include <app/catalog/menu_scan.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
}  // namespace ui

namespace catalog_pages {

class BulkMenuScannerPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit BulkMenuScannerPage(store::Record account, QWidget* parent = nullptr);
  ~BulkMenuScannerPage() override;

  // The three sources.
  QCoro::Task<> camera();
  QCoro::Task<> chooseImage();
  QCoro::Task<> choosePdf();
  // Reads, parses and lists one picture file.
  QCoro::Task<> scanImage(QString path);
  // Replaces every row with one per dish.
  void showReview(const std::vector<catalog::Detected>& dishes);
  void addRow();
  void removeRow(int index);
  QCoro::Task<> save();

  // Tests: the reader the scans make on the worker thread (Tesseract
  // unless told).
  using ReaderFactory = std::function<std::unique_ptr<catalog::MenuTextReader>()>;
  void setReaderForTesting(ReaderFactory factory) { readerFactory_ = std::move(factory); }

  bool busy() const { return busy_; }
  QString status() const;
  const QString& lastMessage() const { return lastMessage_; }
  struct Row {
    QWidget* box = nullptr;
    QCheckBox* tick = nullptr;
    QLabel* nameLabel = nullptr;
    ui::CustomTextFromField* name = nullptr;
    ui::CustomTextFromField* price = nullptr;
    QPushButton* remove = nullptr;
  };
  int rowCount() const { return int(rows_.size()); }
  const Row& row(int index) const { return rows_[size_t(index)]; }
  QComboBox* categoryPicker() const { return category_; }
  QPushButton* addRowButton() const { return addRow_; }
  ui::PrimaryButton* cameraButton() const { return cameraButton_; }
  ui::PrimaryButton* imageButton() const { return imageButton_; }
  ui::PrimaryButton* pdfButton() const { return pdfButton_; }
  ui::PrimaryButton* saveButton() const { return save_; }

 Q_SIGNALS:
  void categoriesLoaded();
  void statusChanged(const QString& status);
  void scanFinished();
  void saveFinished();
  void messageShown(const QString& text);

 private:
  QCoro::Task<> loadCategories();
  void setStatus(const QString& text);
  void setBusyState(bool busy);
  void message(const QString& text);
  void renumber();
  void refreshSaveButton();
  std::vector<catalog::MenuRowInput> rowInputs() const;

  store::Record account_;
  store::RecordList categories_;
  bool busy_ = false;
  QString lastMessage_;
  std::vector<Row> rows_;
  ReaderFactory readerFactory_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);

  QPushButton* addRow_ = nullptr;
  ui::PrimaryButton* cameraButton_ = nullptr;
  ui::PrimaryButton* imageButton_ = nullptr;
  ui::PrimaryButton* pdfButton_ = nullptr;
  QComboBox* category_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* rowColumn_ = nullptr;
  QLabel* empty_ = nullptr;
  ui::PrimaryButton* save_ = nullptr;
};

}  // namespace catalog_pages
