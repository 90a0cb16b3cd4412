#pragma once
// The sundry debtors and creditors: the customers (suppliers) that still
// hold an open balance or an advance with the shop, optionally only those
// active in a period, in name order; the search over them and the three
// totals of the rows shown; and their A4 report.
//
// The two sides are twins: debtors read customers and sale orders with the
// balance debit - credit, creditors suppliers and purchases with credit -
// debit. A listed balance is always the party's whole balance; the period
// only chooses who is listed, matched by name.

#include <app/accounting/book_reading.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace accounting {

enum class SundrySide { debtors, creditors };

// At most one of the two is set; neither lists every open balance.
struct SundryFilter {
  std::optional<QDate> day;
  std::optional<std::pair<QDate, QDate>> range;
  bool isSet() const { return day || range; }
  bool operator==(const SundryFilter&) const = default;
};

struct SundryParty {
  store::Record record;  // id, name, phone, debit, credit as stored
  QString name, phone;   // "" when missing
  QString lowerName, lowerPhone;
  Money balance;  // the side's sign: above 0 open, below 0 an advance
};

// A stored time of any unit, as microseconds since the epoch: its text form
// read as a whole number (anything else 0, the epoch); below ten billion
// seconds, above one hundred trillion microseconds, else milliseconds.
std::int64_t sundryDateMicros(const store::Record& value);

// The filter's inclusive bounds: the first day's midnight to 23:59:59.000
// of the last day, in local time.
struct SundryBounds {
  std::int64_t from = 0, to = 0;
  bool contains(std::int64_t micros) const { return micros >= from && micros <= to; }
};
SundryBounds sundryBounds(const SundryFilter& filter);

// The parties with a balance other than 0 that pass the filter, in row
// order: `documents` are the side's sale orders or purchases, read only
// when the filter is set.
std::vector<SundryParty> sundryPartiesOf(SundrySide side, const store::RecordList& parties,
                                         const store::RecordList& documents, const SundryFilter& filter);
// Reads the side's parties (and, with a filter, the period's documents) and
// lists them. A table that cannot be read counts as empty. Runs on any
// thread.
std::vector<SundryParty> loadSundryParties(SundrySide side, const SundryFilter& filter);

// The rows a search shows (indexes into `parties`): name or phone, lower
// case, containing the search lower-cased; an empty search shows all.
std::vector<int> sundryVisible(const std::vector<SundryParty>& parties, const QString& search);

struct SundryTotals {
  double open = 0;     // dues (creditors: payables)
  double advance = 0;  // the advances, as a positive sum
  double net = 0;      // open - advance
};
SundryTotals sundryTotals(const std::vector<SundryParty>& parties, const std::vector<int>& visible);

// The mark of an amount: debtors "Dr." for an open amount (or a net of 0 or
// more) and "Cr." for an advance; creditors the other way round.
QString sundryMark(SundrySide side, bool open);

// The report of the rows shown with their totals; `company` none: no
// account record. Throws std::runtime_error when it cannot be made.
struct SundryReport {
  SundrySide side = SundrySide::debtors;
  std::vector<SundryParty> rows;
  SundryTotals totals;
  std::optional<BookCompany> company;
  SundryFilter filter;
  QDate today;
};
QByteArray sundryReportPdf(const SundryReport& report);
// "Customer_Balances_Report.pdf" or "Supplier_Balances_Report.pdf".
QString sundryReportFileName(SundrySide side);

}  // namespace accounting
