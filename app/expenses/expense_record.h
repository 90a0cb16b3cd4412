#pragma once
// An expense: one record of the expenses table, its row id the voucher
// number "EXP-<sequence>-<financial year>". The register's own rules: the
// categories and payment methods it offers, the voucher numbering, the
// amount an entry is read as, and how a stored record is read back (its
// moment, its amount) for the lists, the totals and the documents.

#include <app/store/record.h>

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace expenses {

// In the order offered; the first is a new expense's default.
inline constexpr std::array<const char*, 24> kCategories = {"Rent",
                                                            "Electricity",
                                                            "Water",
                                                            "Telephone Charges",
                                                            "Internet & WiFi",
                                                            "Salary & Wages",
                                                            "Staff Meals & Welfare",
                                                            "Groceries & Raw Materials",
                                                            "Packaging Materials",
                                                            "Kitchen Equipment & Tools",
                                                            "Cleaning Supplies",
                                                            "Maintenance & Repairs",
                                                            "Fuel & Transport",
                                                            "Travel & Accommodation",
                                                            "Stationery & Printing",
                                                            "Marketing & Ads",
                                                            "Software Subscriptions",
                                                            "Licenses & Permits",
                                                            "Legal & Professional Fees",
                                                            "Insurance",
                                                            "Bank Charges & Fees",
                                                            "Taxes",
                                                            "Waste Disposal",
                                                            "Miscellaneous / Other"};
inline constexpr std::array<const char*, 3> kPaymentMethods = {"Cash", "Card", "Bank Transfer"};

// The list symbol of each category, in the order above; any other text
// has the long receipt.
enum class CategoryIcon {
  house,
  lightningBolt,
  waterDrop,
  telephone,
  wirelessSignal,
  people,
  knifeAndFork,
  shoppingBasket,
  takeAwayBox,
  kitchenAppliance,
  cleaningSpray,
  wrench,
  fuelPump,
  aeroplane,
  printer,
  megaphone,
  computer,
  clipboard,
  gavel,
  shield,
  bank,
  priceDocument,
  wasteBin,
  receipt,
  longReceipt,
};

// The category compared exactly.
CategoryIcon _getCategoryIcon(const QString& category);

// The financial year (from 1 April) of a local date and time: "2024-25".
QString _getFinancialYearSuffix(const QDateTime& when);

// The sequence of a voucher id of the year `suffix`: an id that starts
// with "EXP-", ends with the suffix and has at least four parts split at
// "-", whose second part is a whole number. None for any other id.
std::optional<std::int64_t> voucherSequence(const QString& id, const QString& suffix);
// The voucher number after the largest sequence of the year among `ids`:
// "EXP-" + at least three digits + "-" + suffix.
QString nextVoucherNumber(const std::vector<QString>& ids, const QString& suffix);

// What the amount field reads as: a finite number above 0, blanks around
// it ignored; none for anything else.
std::optional<double> parseExpenseAmount(const QString& typed);

// What the add sheet holds when "Save Expense" is pressed.
struct ExpenseEntry {
  double amount = 0;
  QString category = QString::fromLatin1(kCategories[0]);
  QString paymentMethod = QString::fromLatin1(kPaymentMethods[0]);
  QDateTime date;
  QString note;
  QString enteredBy;  // the signed-in record's `name`; "Admin" when blank
};
// The record under voucher number `id`, keys in their stored order.
store::Record expenseRecord(const QString& id, const ExpenseEntry& entry);
// `enteredBy` of a signed-in record: its `name`, "Admin" when it has none.
QString enteredByOf(const store::Record& user);

// The moment of a stored expense in milliseconds: its `timestamp` when
// that is a finite whole number, else 0 (missing, a text, a fraction). The
// first such record of the process is logged.
std::int64_t expenseMillis(const store::Record& expense);
// The amount as a decimal number; 0 when missing or unreadable.
double expenseAmount(const store::Record& expense);

// The shown period: a day (start alone), a range (both days whole), or
// all time (no start).
struct ExpensePeriod {
  std::optional<QDate> start, end;
  static ExpensePeriod day(const QDate& d) { return {d, std::nullopt}; }
  static ExpensePeriod range(const QDate& from, const QDate& to) { return {from, to}; }
  bool allTime() const { return !start.has_value(); }
  QDate lastDay() const { return end.value_or(start.value_or(QDate())); }
  // Milliseconds of the first and the last moment admitted (local time).
  std::pair<std::int64_t, std::int64_t> millisRange() const;
  bool admits(std::int64_t millis) const;
  // The strip's text: "dd MMM yyyy", "dd MMM - dd MMM yyyy"; empty for all
  // time (the caller shows "All Time").
  QString stripText() const;
  // The report's: "dd/MM/yyyy", "dd/MM/yyyy  To  dd/MM/yyyy"; empty for
  // all time.
  QString reportText() const;
};

// Newest first, or oldest first; equal moments keep their order.
void sortExpenses(store::RecordList& list, bool oldestFirst);

struct ExpenseView {
  store::RecordList shown;
  double total = 0;
};
// The expenses of the period, in the order of `sorted`, and their total.
ExpenseView filterExpenses(const store::RecordList& sorted, const ExpensePeriod& period);

// Money as shown and printed: two decimals, no grouping.
QString money(double amount);

// The register's currency symbol from the first account record: its
// `currencySymbol` trimmed, "₹" when that key is missing.
QString currencySymbolOf(const store::Record& firstAccount);
inline constexpr const char* kDefaultSymbol = "₹";

}  // namespace expenses
