#pragma once
// The full-window view of the bill for the customer, which the checkout
// pushes over itself with its "CDS" button: the lines with quantity, price
// and amount, the summary down to the grand total, and "Awaiting Payment".
// It holds a copy of what the checkout showed at one moment and computes
// nothing but display texts; its one control is the way back where the
// window is the only screen.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QString>
#include <QStringList>

#include <cstdint>

class QBoxLayout;
class QGridLayout;
class QVBoxLayout;

namespace pos {

struct CustomerDisplayData {
  store::Record account = store::Record::object();     // currencySymbol, taxName
  store::Record cart = store::Record::object();        // in cart order
  store::Record linePrices = store::Record::object();  // per cart key
  double taxableTotal = 0;
  double taxTotal = 0;
  double serviceCharge = 0;
  double writeOffAmount = 0;
  double roundOff = 0;
  std::int64_t finalTotal = 0;
};

class CustomerDisplayScreen : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit CustomerDisplayScreen(CustomerDisplayData data, QWidget* parent = nullptr);

  const CustomerDisplayData& data() const { return data_; }
  // The account's currencySymbol, "₹" without one.
  QString currencySymbol() const;
  // The account's taxName when not blank, else "Tax".
  QString taxName() const;
  bool isNarrow() const { return narrow_; }

  // Where this window is the only screen the cashier who showed the bill to
  // the customer faces it too, and needs a way back to the checkout: a small
  // back control in the bar then. Escape (or a Back key) returns on any
  // setup. Follows the screens the system reports.
  void setSingleScreen(bool single);
  bool isSingleScreen() const { return singleScreen_; }

  // "x" and the quantity: whole numbers without decimals, else two.
  static QString quantityText(double quantity);
  // A percent or rate with two decimals and a trailing ".00" removed.
  static QString rateText(double rate);
  // The small grey lines under a line's name: its discount, its tax and the
  // pieces of its description that do not repeat those.
  static QStringList detailLines(const store::Record& line, const store::Record& pricing,
                                 const QString& taxName);

  static constexpr int kNarrowBelow = 600;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void returnToCheckout();
  void arrange();
  QWidget* buildItems();
  QWidget* buildSummary();
  void addLine(QGridLayout* grid, int row, int number, const std::string& key, const store::Record& line);

  CustomerDisplayData data_;
  bool narrow_ = false;
  bool singleScreen_ = true;
  bool arranged_ = false;
  QBoxLayout* panels_ = nullptr;
  QWidget* items_ = nullptr;
  QWidget* summary_ = nullptr;
};

}  // namespace pos
