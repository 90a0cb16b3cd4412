#pragma once
// The pricing dialogs of the gold, construction and car-service pages and
// the construction page's retention question: what the typed texts read as,
// the price they make, when the confirm button is live, and the note the
// line carries. Amounts here always carry the word "SAR", whatever the
// account's currency.

#include <app/store/record.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace shop_pos {

// A dialog's number field: trimmed and read as a number; none when it does
// not read, is not finite or is negative. The gold and construction fields
// take "," as the decimal point; the car-service and retention fields do not.
std::optional<double> fieldNumber(const QString& text, bool commaIsPoint);

// What confirming a priced dialog puts on the line.
struct PricedLine {
  double price = 0;  // rounded to 2 decimals
  double quantity = 1;
  QString note;
};

// A dialog's state after each change: the amount line and whether confirm
// is live. `amount` is none while a number field has no value.
struct Quote {
  std::optional<double> amount;
  bool canConfirm = false;
  QString amountText;  // two decimals, or "—"
  PricedLine line;     // meaningful only when canConfirm
};

// Gold: purity, weight, rate per gram and making charge.
struct GoldInputs {
  QString purity = QStringLiteral("21");
  QString weight;
  QString rate;
  bool makingPerGram = true;
  QString making = QStringLiteral("0");
  QString other = QStringLiteral("0");
};
QStringList goldPurities();
Quote goldQuote(const GoldInputs& in);

// Construction: one priced job of a measured quantity.
struct WorkInputs {
  QString project;
  QString site;
  QString unit = QStringLiteral("m²");
  QString quantity = QStringLiteral("1");
  QString material = QStringLiteral("0");
  QString labour = QStringLiteral("0");
  QString other = QStringLiteral("0");
};
QStringList workUnits();
Quote workQuote(const WorkInputs& in);

// Car service: the vehicle (remembered between lines) and one job.
struct Vehicle {
  QString plate, model, vin, odometer, jobCard;
  bool operator==(const Vehicle&) const = default;
};
struct JobInputs {
  Vehicle vehicle;
  QString work;
  QString unit = QStringLiteral("piece");
  QString quantity = QStringLiteral("1");
  QString rate;
};
QStringList jobUnits();
Quote jobQuote(const JobInputs& in);
// The rate a job dialog starts with: the product's price, two decimals.
QString startingRate(const store::Record& product);

// The construction checkout's retention.
struct RetentionInputs {
  bool percent = true;
  QString value = QStringLiteral("0");
  double base = 0;   // the work value before VAT, never below 0
  double total = 0;  // the invoice estimate
};
struct Retention {
  bool valid = false;
  double amount = 0;  // the retention (2 decimals); 0 when not valid
  double collectNow = 0;
};
double retentionBase(double total, double tax);
Retention retentionOf(const RetentionInputs& in);

// The 2-decimal text read back as a number, as the dialogs hand prices on.
double twoDecimals(double v);

// Writes a priced line onto the unit line the page just added: the five
// price keys, the three discounts at 0, the note and quantity.
void applyPricedLine(store::Record& line, const PricedLine& priced, bool markCalculated);
// A line that came from the work price dialog keeps quantity 1.
bool quantityLocked(const store::Record& line);

}  // namespace shop_pos
