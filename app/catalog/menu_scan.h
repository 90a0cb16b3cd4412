#pragma once
// The menu scanner's rules below its screen: its text table, the sizes PDF
// pages are drawn at, the text reader (Tesseract, English and Arabic), the
// checks of the reviewed rows and the product record each saved row
// becomes.
//
// Pages and pictures are read on one worker thread (menuScanThread()), one
// image at a time: a PDF document is opened, drawn and closed on the thread
// that opened it, and the reader's engine is not shared between threads.

#include <app/catalog/menu_text.h>
#include <app/store/record.h>

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QThreadPool;

namespace catalog {

// The screen's own six-language table (menu_scanner_texts.json) in the
// current language, with "@arg0".. filled in the given order.
QString menuScannerText(const QString& english, const QStringList& values = {});

// A reason of ours, as a translation key; the screen puts it into its
// "… failed: @arg0" messages.
namespace menu_reason {
inline constexpr const char* noCamera = "No camera found";
inline constexpr const char* unreadablePicture = "The picture could not be read";
inline constexpr const char* noReader =
    "Text recognition for English and Arabic is not available on this computer";
inline constexpr const char* noPdfPages = "PDF pages cannot be drawn on this computer";
inline constexpr const char* unreadableFile = "The file could not be read";
inline constexpr const char* pageNotSaved = "The page picture could not be saved";
}  // namespace menu_reason

// A scan step failed; what() is a reason key of menu_reason or a text of
// the PDF renderer.
class MenuScanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A PDF scan reads at most this many pages.
inline constexpr int kMaxMenuPages = 20;
// The pages a scan reads of a document of `pageCount` pages: 1 to 20.
int menuPagesToRead(int pageCount);
// The picture size of a page of `points`: twice its size, halves rounded
// away from zero, the width kept within 1200..2400 and the height within
// 1200..3200, each by itself.
QSize menuPageRenderSize(const QSizeF& points);

// The one thread that draws pages and reads text.
QThreadPool& menuScanThread();

// Reads the text of picture files: the lines found, each followed by a line
// break. Made and used on one thread.
class MenuTextReader {
 public:
  virtual ~MenuTextReader() = default;
  // Throws MenuScanError for a file that is no readable picture.
  virtual QString read(const QString& imagePath) = 0;
};
// Tesseract with English and Arabic, interword spaces kept, 300 dpi
// assumed. Throws MenuScanError when the engine or its languages are
// missing.
std::unique_ptr<MenuTextReader> makeTesseractReader();

// One review row as typed.
struct MenuRowInput {
  QString name;
  QString price;
  bool selected = true;
};
struct ValidMenuRow {
  QString name;  // trimmed
  double price = 0;
};
struct MenuSavePlan {
  std::vector<ValidMenuRow> valid;
  QStringList notes;  // skip notes in row order, in the current language
};
// The ticked rows' verdicts: a name is needed, the price is a finite number
// not below 0 ("," read as "."), and a name (ignoring case) comes once per
// save. Unticked rows keep their number but are not looked at.
MenuSavePlan planMenuSave(const std::vector<MenuRowInput>& rows);
// The message of a save without a valid row: the first three notes, or
// "Select at least one valid item.".
QString noValidRowMessage(const MenuSavePlan& plan);
// The result dialog's text.
QString menuSaveSummary(int saved, int failed, const QStringList& notes);

// The new product of one saved row, with exactly the scanner's keys.
store::Record menuProductRecord(const ValidMenuRow& row, const std::optional<QString>& category,
                                double taxRate);

}  // namespace catalog
