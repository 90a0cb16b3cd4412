#pragma once
// A summary receipt: a short ticket of title lines and label/value rows in a
// receipt language, printed by PrintInvoice::printSummaryOverview. The work
// periods screen builds the closing report of a period with
// buildWorkPeriodReceipt; the sales summary and the reports build their own.

#include <app/store/record.h>

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace printing {

class ReceiptTicket;

struct SummaryReceiptLine {
  bool centered = false;         // a title line: centred (a rule above it on Bluetooth paper)
  QString label;                 // the line's text, already in the receipt's language
  std::optional<QString> value;  // printed on its own line, right-aligned, after the label
  bool bold = false;

  static SummaryReceiptLine title(QString label) { return {true, std::move(label), std::nullopt, true}; }
  static SummaryReceiptLine row(QString label, std::optional<QString> value = std::nullopt) {
    return {false, std::move(label), std::move(value), false};
  }
  static SummaryReceiptLine boldRow(QString label, QString value) {
    return {false, std::move(label), std::move(value), true};
  }
  bool operator==(const SummaryReceiptLine&) const = default;
};

// Fixed once made.
class SummaryReceipt {
 public:
  SummaryReceipt(std::vector<SummaryReceiptLine> lines, QString language)
      : lines_(std::move(lines)), language_(std::move(language)) {}

  const std::vector<SummaryReceiptLine>& lines() const { return lines_; }
  // The language code the renderings paint by (any code, "en" by default).
  const QString& language() const { return language_; }

  // The USB or network ticket for 58 or 80 mm paper: a reset, then above
  // every line a separator, the label (centred for a title) and the value
  // on its own line at the right; after the last line one more separator,
  // three feeds and the driver's cut. Throws what painting throws.
  std::unique_ptr<ReceiptTicket> buildTicket(int paperWidthMm) const;

 private:
  std::vector<SummaryReceiptLine> lines_;
  QString language_;
};

// The figures of a work period's orders, as the closing report and the
// work periods screen show them. Amounts are read as num() reads them (a
// missing or unreadable one is 0); a missing payment status is "Unpaid".
struct WorkPeriodFigures {
  int invoices = 0;
  double sales = 0;   // finalTotal
  double tax = 0;     // taxTotal
  double paid = 0;    // finalTotal of the "Paid" orders
  double unpaid = 0;  // finalTotal of the "Unpaid" orders
  double credit = 0;  // finalTotal of the "Credit" orders
  // Money received, over every order whatever its status: a paid split with
  // a credit part is stored "Credit", yet its cash is in the drawer.
  double cash = 0;      // cashAmount
  double card = 0;      // cardAmount
  double transfer = 0;  // upiAmount
};
WorkPeriodFigures workPeriodFigures(const store::RecordList& orders);

// The sum of `key` over the orders, or over those whose payment status
// (missing reads "Unpaid") is exactly `status`.
double sumOf(const store::RecordList& orders, std::string_view key,
             const std::optional<QString>& status = std::nullopt);

// An amount with two decimals after the trimmed currency symbol and a blank,
// or alone without a symbol: "SAR 1250.50", "1250.50".
QString receiptMoney(const QString& currencySymbol, double amount);

// The closing report of a work period: the account's name, the report's
// title, the period's id, start, end, opener, the number of invoices, the
// sales, tax, paid, unpaid and credit totals and the money received in cash,
// by card and by transfer; labels in the current language. Throws
// std::invalid_argument when the period has no text id or account_name, or a
// start or end that is not a whole number.
SummaryReceipt buildWorkPeriodReceipt(const store::Record& account, const store::RecordList& orders,
                                      const store::Record& period);

}  // namespace printing
