#pragma once
// The screen that moves the whole catalogue into and out of one workbook:
// "Export Categories + Items" writes every category and product, "Import
// Categories + Items" adds what a workbook holds that the catalogue does
// not. Both run off the UI thread under the busy overlay, an import with a
// bar counting its rows; leaving the screen lets a run finish without its
// toasts. After an import with failed rows, "Save the list of failed rows"
// writes every failure into a text file.

#include <app/catalog/catalogue_exchange.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>

namespace ui {
class BusyOverlay;
}  // namespace ui

namespace catalog_pages {

class ExchangeEntry;

class CombinedCategoryItemImportExportPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit CombinedCategoryItemImportExportPage(QWidget* parent = nullptr);

  QCoro::Task<> exportCombined();
  QCoro::Task<> importCombined();
  QCoro::Task<> saveFailures();

  bool busy() const { return busy_; }
  QWidget* exportEntry() const;
  QWidget* importEntry() const;
  QWidget* saveFailuresEntry() const;
  ui::BusyOverlay* overlay() const { return overlay_; }
  // The counts of the last import that ended with its summary.
  const catalog::ImportCounts& lastImport() const { return lastImport_; }
  // The confirmation dialog of the last export while it shows.
  ui::DialogBox* exportDialog() const { return dialog_; }
  // The path the last export wrote.
  QString exportedPath() const { return exportedPath_; }

 Q_SIGNALS:
  void finished();  // an export or import ended (toast or dialog shown)

 private:
  void setBusyState(bool busy);
  void toast(const QString& text, bool error = false);
  void showFailuresEntry();
  QCoro::Task<> openFileLocation(QString path);

  bool busy_ = false;
  ExchangeEntry* export_ = nullptr;
  ExchangeEntry* import_ = nullptr;
  ExchangeEntry* saveFailures_ = nullptr;
  catalog::ImportCounts lastImport_;
  ui::BusyOverlay* overlay_ = nullptr;
  QPointer<ui::DialogBox> dialog_;
  QString exportedPath_;
};

}  // namespace catalog_pages
