#pragma once
// The purchase entry: the bill number and dates, the supplier chosen on the
// suppliers page, the lines added through the line dialog, the sundry
// charges and the write-off with the bill's running totals, the payment,
// the narration, and the save, which stores the bill in one transaction off
// the UI thread and replaces the page by its voucher. Narrow below 600
// pixels, the pairs of fields and the sundry card stacked.

#include <app/purchasing/purchase_bill.h>
#include <app/purchasing/purchase_save.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <optional>

class QBoxLayout;
class QStackedWidget;
class QPushButton;
class QTableWidget;

namespace ui {
class CustomTextFromField;
class FormDropDown;
class PrimaryButton;
class TapSurface;
class Text;
}  // namespace ui

namespace purchasing {

class PurchaseLineDialog;

inline constexpr int kNarrowBelow = 600;

class PurchaseEntryPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit PurchaseEntryPage(store::Record account, Clock clock = systemClock(), QWidget* parent = nullptr);

  const store::Record& account() const { return account_; }
  const QString& currency() const { return currency_; }
  const QString& taxLabel() const { return taxLabel_; }
  QString billNumber() const;
  const store::RecordList& lines() const { return lines_; }
  const BillTotals& totals() const { return totals_; }
  const std::optional<store::Record>& supplier() const { return supplier_; }
  bool isSaving() const { return saving_; }
  bool isNarrow() const { return narrow_; }
  bool isNumbering() const { return numbering_; }
  // The state the save reads.
  BillEntry entry() const;

  // The texts the tests and screenshots read.
  QString roundOffShown() const;
  QString grandTotalShown() const;
  QString splitIndicatorShown() const;
  QString taxRowsShown() const;
  bool showsEmptyLines() const;
  QTableWidget* lineTable() const { return table_; }

  // The fields, by their purpose.
  enum class Field { invoiceNo, labour, transport, freight, service, writeOff, cash, upi, card, narration };
  ui::CustomTextFromField* field(Field f) const;

  // The page's operations, also driven by tests.
  QCoro::Task<> _generateAndSetBillNumber();
  void _calculateGrandTotals();
  QCoro::Task<> _showAddItemDialog(bool narrow);
  QCoro::Task<> _selectSupplier();
  QCoro::Task<> _selectDate(bool billDate);
  QCoro::Task<> save();
  void setSupplier(store::Record supplier);
  void setPaymentStatus(const QString& status);
  void setPaymentMethod(const QString& method);
  void removeLine(int row);
  // The dialog while it is open.
  PurchaseLineDialog* lineDialog() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildDetails();
  QWidget* buildLines();
  QWidget* buildSundry();
  QWidget* buildPayment();
  QWidget* buildNarration();
  void arrange();
  void showSupplier();
  void showLines();
  void showTotals();
  void showPayment();
  void showSplit();
  void showDates();

  store::Record account_;
  Clock clock_;
  QString currency_, taxLabel_;
  std::optional<store::Record> supplier_;
  store::RecordList lines_;
  BillTotals totals_;
  QDateTime billDate_, invoiceDate_;
  QString status_ = QString::fromLatin1(kCredit);
  QString method_ = QStringLiteral("Cash");
  bool saving_ = false, numbering_ = false, narrow_ = false;

  QBoxLayout* pairs_[2] = {nullptr, nullptr};
  QBoxLayout* sundryRow_ = nullptr;
  QWidget* sundrySpace_ = nullptr;
  ui::CustomTextFromField* billNo_ = nullptr;
  ui::CustomTextFromField* fields_[10] = {};
  QPushButton* supplierPick_ = nullptr;
  ui::Text *supplierName_ = nullptr, *supplierInfo_ = nullptr, *billDateText_ = nullptr,
           *invoiceDateText_ = nullptr;
  QStackedWidget* lineStates_ = nullptr;
  QTableWidget* table_ = nullptr;
  ui::Text *taxableText_ = nullptr, *taxRows_ = nullptr, *roundOff_ = nullptr, *grand_ = nullptr,
           *split_ = nullptr;
  ui::FormDropDown *statusChoice_ = nullptr, *methodChoice_ = nullptr;
  QWidget *methodBox_ = nullptr, *splitBox_ = nullptr;
  QPointer<PurchaseLineDialog> dialog_;
};

}  // namespace purchasing
