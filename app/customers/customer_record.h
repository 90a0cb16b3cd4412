#pragma once
// A customer's account with the shop: its contact keys, its credit ledger
// (`transactions`, oldest first) and the running totals `debit` (billed on
// credit) and `credit` (received). The readers here are the one way every
// page, document and writer reads them, so a missing list, a total stored as
// text or an entry without a date reads the same everywhere.
//
// The matchers decide which customer an operation means: the sale's customer
// (the checkout's posting and the cancellation's reversal), a name already
// taken (the add and edit sheets, the shortcut page) and the page's search.

#include <app/store/record.h>

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace customers {

// ---------------------------------------------------------------- readers

// `debit` and `credit` of a record or an entry: numbers, or numeric texts;
// anything else reads 0.
double amountOf(const store::Record& r, const char* key);
// debit - credit of the record: above 0 due, below 0 an advance.
double balanceOf(const store::Record& customer);
// An entry's `date` in milliseconds: an integer, an integral number or an
// integer text; 0 for anything else (it sorts first and falls in no period).
std::int64_t entryMillis(const store::Record& entry);
// Whether the entry carries a readable date (a card shows "now" otherwise).
bool hasEntryDate(const store::Record& entry);
// The ledger as stored: a missing or null `transactions` is an empty list;
// none for a list of another kind, which no writer may overwrite.
std::optional<store::Record> ledgerOf(const store::Record& customer);

// ---------------------------------------------------------------- the form

// The thirteen text keys of the add and edit sheets, in their stored order.
inline constexpr std::array<const char*, 13> kFormKeys = {
    "name",     "phone", "address", "arabicName", "buildingNo", "additionalNo", "streetName",
    "district", "city",  "country", "postalCode", "vatNo",      "crNo"};

struct CustomerForm {
  std::array<QString, kFormKeys.size()> values;  // in kFormKeys order, as typed
  QString& operator[](const char* key);
  QString value(const char* key) const;  // trimmed
  static CustomerForm of(const store::Record& customer);
};

// The record the add sheet stores: the thirteen trimmed inputs, debit 0,
// credit 0, in this order (the store adds the id).
store::Record newCustomerRecord(const CustomerForm& form);
// The shortcut page's record: name, phone, address, arabicName, vatNo, crNo
// trimmed, debit 0, credit 0 and an empty ledger.
store::Record shortcutCustomerRecord(const CustomerForm& form);

// ---------------------------------------------------------------- the list

// Only the given keys of every customer (plain key names), each record's
// values read out of its document in one pass; a key the record does not
// hold, or holds as null, is left out. Raises a store failure, and on a
// stored text that is no JSON.
std::vector<store::Record> customerKeys(const std::vector<std::string>& keys);

// ---------------------------------------------------------------- matchers

// The customer of a sale: trimmed names equal ignoring case and trimmed
// phones equal (a missing phone reads empty). The sale posts to this
// customer and its cancellation reverses on the same one.
bool isSaleCustomer(const store::Record& customer, const QString& name, const QString& phone);
// The first such customer, read whole; only the deciding keys of the others
// are read. Raises a store failure.
std::optional<store::Record> findSaleCustomer(const QString& name, const QString& phone);

// The name is taken: the record's trimmed name equals the entered one
// trimmed, ignoring case. `exceptId` leaves out the record being edited.
bool nameTaken(const std::vector<store::Record>& list, const QString& name, const QString& exceptId = {});
// The customers page's search: `query` (trimmed, lower case) inside the
// name, phone or address in lower case; an empty query shows everyone.
bool matchesSearch(const store::Record& customer, const QString& query);
// The shortcut page's search: inside the name or the phone.
bool matchesNameOrPhone(const store::Record& customer, const QString& query);
// The list's order: by name in lower case, by character code, ties kept.
void sortByName(std::vector<store::Record>& list);
// The text a list compares and sorts by: the key's text in lower case.
QString foldedKey(const store::Record& r, const char* key);

// ---------------------------------------------------------------- entries

inline constexpr const char* kBill = "Bill";
inline constexpr const char* kReceipt = "Receipt";
inline constexpr const char* kReceivedBy = "Admin";
// The payment methods of the receive-payment dialog, in their order; the
// key is what a reference stores, whatever the language shown.
inline constexpr std::array<const char*, 6> kPaymentMethods = {"By Cash",   "By UPI",  "By Card",
                                                               "By Cheque", "By Bank", "By Wallet"};

// A Receipt entry: date, debit 0.0, credit, voucher, ref "RCPT-<n> | <method>",
// receivedBy, in this order.
store::Record receiptEntry(std::int64_t dateMillis, double amount, std::int64_t number,
                           const QString& method);
// A payment's allocation as the party's balance stood just before it: the
// debt first (`appliedToDebt`, at most what was due, never below 0), the
// rest as an advance (`depositAmount`), both to the cent and adding up to
// the amount. The finance ledger posts a receipt or a supplier payment from
// these two keys, so every writer of one adds them.
void addAllocation(store::Record& entry, double amount, double dueBefore);

// The receipt number a reference carries: the part before the first "|",
// every "RCPT-" removed, trimmed, as an integer. None when it is not one.
std::optional<std::int64_t> receiptNumberOf(const QString& ref);

// An amount typed into the payment dialog: a finite number above 0, else
// none ("0", "-5", "abc", "NaN", "inf").
std::optional<double> parsePaymentAmount(const QString& typed);

// ---------------------------------------------------------------- the ledger as shown

// How a card shows an entry's `ref`: the reference and the payment mode.
struct LedgerRef {
  QString reference;
  QString mode;  // empty: no mode line
  bool operator==(const LedgerRef&) const = default;
};
LedgerRef splitLedgerRef(const QString& ref);

// One entry as the page and the statement read it.
struct LedgerLine {
  store::Record entry;  // as stored, for the print and the delete
  std::int64_t millis = 0;
  bool dated = false;
  double debit = 0, credit = 0;
  QString voucher;  // "Bill" when missing
  QString ref;      // "-" when missing
  QString receivedBy;
  bool isReceipt() const { return voucher == QLatin1String(kReceipt); }
};

// The period: both ends set or neither; an entry is in when
// start <= date < end + 1 s, so a day's last moment counts.
struct LedgerPeriod {
  std::optional<std::int64_t> startMillis, endMillis;
  bool filtered() const { return startMillis && endMillis; }
  bool contains(std::int64_t millis) const;
  // The whole local days from `first` to `last`.
  static LedgerPeriod days(const QDate& first, const QDate& last);
};

struct LedgerView {
  std::vector<LedgerLine> lines;  // in the period, oldest first
  double debit = 0, credit = 0;
  double balance() const { return debit - credit; }
};

// All entries sorted by date (stable), once per change of the ledger.
std::vector<LedgerLine> sortedLines(const store::Record& customer);
// The lines of the period and their totals.
LedgerView viewOf(const std::vector<LedgerLine>& sorted, const LedgerPeriod& period);

// "dd/MM/yyyy hh:mm a" in English; the current time for an undated entry.
QString entryDateText(const LedgerLine& line);
// Two decimals, no grouping.
QString money(double amount);
// The shortest decimal form with at least one decimal: 50.0, 12.5.
QString shortAmount(double amount);

}  // namespace customers
