#pragma once
// The page every older book stands on: the top bar (back, PDF, the date
// menu, the reset), the period bar ("Selected Period", the period label,
// the "Filter" chip), the body (a progress ring while the book computes,
// the empty picture when it has no rows, else the book's own table), the
// banner under it, and the company header read from the first account.
//
// A book computes on the thread pool. Only the newest request may show:
// a computation that finishes after a later one was started is dropped,
// so the figures on screen are always those of the period the label
// shows. A failed computation clears the figures too, logs the book's
// error line and says so in a toast.

#include <app/accounting/book_reading.h>
#include <app/core/number_text.h>
#include <app/i18n/translations.h>
#include <app/ui/date_filter.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui {
class Text;
}

namespace accounting {

// A date or figure kept left to right inside a right-to-left line, so
// "17 Dec 2026" never reads "Dec 2026 17" in Arabic.
using core::leftToRight;

class BookPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  struct Settings {
    QString title;  // "Balance Sheet"
    QString rangeStartPattern = QStringLiteral("dd MMM yyyy");
    bool filterChip = true;
    QString resetTip = QStringLiteral("Reset to Today");
    QString errorLine;  // "Balance Sheet Error: "
    QString pdfTip = QStringLiteral("Share as PDF");
  };
  explicit BookPage(Settings settings, QWidget* parent = nullptr);

  const BookPeriod& period() const { return period_; }
  // What the period bar shows.
  QString periodLabel() const;
  bool isLoading() const { return loading_; }
  bool isExporting() const { return exporting_; }
  bool showsEmptyPicture() const;
  const BookCompany& company() const { return company_; }
  // The period as a picker leaves it, then the book computed again.
  void setPeriod(const BookPeriod& period);
  // The reset button's work (a book with a choice of its own puts it back too).
  virtual void resetToToday();
  // The date menu, as the calendar button and the chip open it.
  QCoro::Task<> showCalendarMenu();
  QCoro::Task<> sharePdf();

  // Called on the worker before each computation, with its period: a test
  // holds one there to finish it after a later one.
  static void setComputeHookForTesting(std::function<void(const BookPeriod&)> hook);
  static void runComputeHook(const BookPeriod& period);

 protected:
  // Starts the book's computation of the current period (through compute()).
  virtual void recompute() = 0;
  // The PDF of the figures shown, and the file's base name and share text.
  struct PdfJob {
    QByteArray bytes;
    QString base;                       // "Balance_Sheet_"
    QString shareText;                  // "Balance Sheet Report (@arg0)"
    i18n::TranslationValues shareArgs;  // its placeholders' values
    // A long document is made on the worker instead of `bytes`, from a
    // copy of the figures shown.
    std::function<QByteArray()> render = {};
  };
  virtual PdfJob makePdf() const = 0;
  virtual bool hasRows() const = 0;
  // Clears the figures (a failed computation).
  virtual void clearFigures() = 0;
  // Draws the figures held into the table and the banner.
  virtual void redraw() = 0;

  // Runs `work` on the thread pool; it reads only its period and returns
  // what puts its figures on the page, which runs on the UI thread when
  // this is still the newest request.
  using Apply = std::function<void()>;
  void compute(std::function<Apply(const BookPeriod&)> work);

  // The book's table in the body, or the empty picture.
  void setTable(QWidget* table);
  // The line under the body: text, and whether it is the good news.
  void setBanner(const QString& text, bool good, const QString& glyph);
  void hideBanner();
  // Shows the state: the ring while loading, else the table, or the picture.
  void refreshBody();
  QString currency() const { return company_.currencySymbol; }
  // A control of the book's own at the end of the period bar, and a band
  // of its own above the body.
  void addBarControl(QWidget* control);
  void addAboveBody(QWidget* band);

 private:
  QCoro::Task<> fetchAccountDetails();
  QCoro::Task<> computeTask(std::function<Apply(const BookPeriod&)> work);
  void failed(const QString& error);

  Settings settings_;
  BookPeriod period_;
  BookCompany company_;
  bool loading_ = true;
  bool exporting_ = false;
  quint64 generation_ = 0;
  ui::Text* label_ = nullptr;
  QHBoxLayout* barRow_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QToolButton* pdf_ = nullptr;
  QWidget* exportRing_ = nullptr;
  QStackedWidget* stage_ = nullptr;
  QWidget* ring_ = nullptr;
  QLabel* picture_ = nullptr;
  QWidget* table_ = nullptr;
  QWidget* banner_ = nullptr;
  ui::Text* bannerText_ = nullptr;
  QLabel* bannerGlyph_ = nullptr;
};

}  // namespace accounting
