// The day book and the sundry balances: which documents make a row and what
// it says, the order of the rows and the totals, how stored dates read, who
// is listed and how the search and the totals follow, and their PDFs.

#include <tests/support/outside_tool.h>
#include <tests/support/records.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/accounting/day_book.h>
#include <app/accounting/sundry_balances.h>
#include <app/store/models.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace ledger_books_test {

using accounting::BookPeriod;
using accounting::DayBookKind;
using accounting::SundryFilter;
using accounting::SundrySide;
using store::Record;

// Reads day and time on the machine's local clock and gives microseconds, the unit orders carry
// here; QTime stops at milliseconds, so the last three digits are 0.
std::int64_t localMicros(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch() * 1000; }
std::int64_t localMillis(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); }

// Taken once when the program starts. The tests build both their records and their period from it,
// so a run that passes midnight still compares like with like.
const QDate kToday = QDate::currentDate();
// The same instant in two units: orders store microseconds, while purchases, expenses and ledger
// entries store milliseconds. Ten in the morning leaves room for small offsets on either side
// without leaving the day.
const std::int64_t kTenMicros = localMicros(kToday, QTime(10, 0));
const std::int64_t kTenMillis = localMillis(kToday, QTime(10, 0));

// Starts from the shared order record, whose total shows as 115.00 in the rows below, and lets
// keys replace any field. A null in keys is written too, which is how a missing status is tested.
Record sale(const char* id, Record keys) {
  Record o = test_support::orderRecord({.id = QString::fromLatin1(id), .timestamp = kTenMicros});
  for (auto& [k, v] : keys.items()) o[k] = v;
  return o;
}

// The total is 0 unless keys gives one, and the supplier is Noor, a name the sundry tests rely on
// to match a purchase to its party.
Record purchase(const char* id, Record keys) {
  Record p = {{"id", id},
              {"timestamp", kTenMillis},
              {"finalTotal", 0},
              {"paymentStatus", "Paid"},
              {"paymentMethod", "Cash"},
              {"supplierName", "Noor"}};
  for (auto& [k, v] : keys.items()) p[k] = v;
  return p;
}

// Both sides start at 0, so a test sets just the side it is about; the date is in milliseconds.
Record entry(const char* ref, Record keys) {
  Record e = {{"date", kTenMillis}, {"debit", 0}, {"credit", 0}, {"ref", ref}};
  for (auto& [k, v] : keys.items()) e[k] = v;
  return e;
}

// Flattens each row to one text, so a single list comparison checks content and order together and
// a failure prints whole rows. The texts go to one arg call, which fills all the places in one
// pass, so a percent sign in a name is not taken for a place.
QStringList dayRows(const accounting::DayBook& book) {
  QStringList out;
  for (const auto& r : book.rows)
    out << QString("%1|%2|%3|%4|%5")
               .arg(r.isDebit ? "Dr" : "Cr", r.particulars, r.displayRef, r.type,
                    accounting::amountText(r.amount));
  return out;
}

// ------------------------------------------------------------ the day book

class DayBookRules : public test_support::DataTest {};

// An empty name, cash and walk in customer, whatever their capitals or outer blanks, all read as
// Walk In Customer. The text after the bullet is the payment method for a paid sale and otherwise
// the status, with a null status read as Unpaid. S6 shows that a sale of 0 still makes a row.
TEST_F(DayBookRules, EachDocumentNamesItsPartyAndItsPaymentOrStatus) {
  struct Case {
    const char* id;
    Record keys;
    const char* row;
  } sales[] = {
      {"S1",
       {{"customerName", " CASH "}, {"paymentMethod", "UPI"}},
       "Dr|Sale - Walk In Customer|S1 • Bank Transfer|Sale|115.00"},
      {"S2",
       {{"customerName", ""}, {"paymentMethod", "Card"}},
       "Dr|Sale - Walk In Customer|S2 • Card|Sale|115.00"},
      {"S3", {{"customerName", "walk in customer"}}, "Dr|Sale - Walk In Customer|S3 • Cash|Sale|115.00"},
      {"S4",
       {{"customerName", " Omar "}, {"paymentStatus", "Credit"}},
       "Dr|Sale - Omar|S4 • Credit|Sale|115.00"},
      {"S5",
       {{"customerName", "Omar"}, {"paymentStatus", nullptr}},
       "Dr|Sale - Omar|S5 • Unpaid|Sale|115.00"},
      {"S6", {{"customerName", "Omar"}, {"finalTotal", 0}}, "Dr|Sale - Omar|S6 • Cash|Sale|0.00"},
  };
  QStringList expected;
  int i = 0;
  for (const Case& c : sales) {
    Record keys = c.keys;
    // One microsecond apart, so the rows have a definite order, that of the table.
    keys["timestamp"] = kTenMicros + i++;
    ASSERT_TRUE(store::Order::add(sale(c.id, keys)));
    expected << QString::fromUtf8(c.row);
  }
  EXPECT_EQ(dayRows(accounting::computeDayBook(BookPeriod::day(kToday))), expected);
}

// The offsets of 1 to 12 milliseconds fix the order of the rows, so the expected list can be
// compared as a whole. Purchases are the exception to the amount rule: P0 has a total of 0 and
// still gets a row.
TEST_F(DayBookRules, ReceiptsPaymentsAndExpensesNeedAnAmountAboveZero) {
  ASSERT_TRUE(store::Purchase::add(purchase("P0", {{"timestamp", kTenMillis + 1}})));
  ASSERT_TRUE(store::Purchase::add(
      purchase("P1", {{"timestamp", kTenMillis + 2}, {"finalTotal", 90}, {"paymentStatus", "Credit"}})));
  ASSERT_TRUE(store::Purchase::add(purchase("P2", {{"timestamp", kTenMillis + 3}, {"finalTotal", 5}})));
  // Of these four entries only RCPT-4 becomes a receipt: RCPT-5 has no credit, rcpt-6 is in small
  // letters although its credit is 30, and INV-9 is a bill on the debit side.
  ASSERT_TRUE(store::Customer::add(Record{
      {"id", "C1"},
      {"name", "Mona"},
      {"transactions", Record::array({entry("RCPT-4 | By Cash", {{"date", kTenMillis + 4}, {"credit", 40}}),
                                      entry("RCPT-5", {{"date", kTenMillis + 5}, {"credit", 0}}),
                                      entry("rcpt-6 | Cash", {{"date", kTenMillis + 6}, {"credit", 30}}),
                                      entry("INV-9", {{"date", kTenMillis + 7}, {"debit", 99}})})}}));
  // A payment to a supplier counts by its debit. PAY-2 carries the right kind of reference but
  // only a credit of 70, so it makes no row.
  ASSERT_TRUE(store::Supplier::add(
      Record{{"id", "S1"},
             {"name", "Noor"},
             {"transactions", Record::array({entry("PAY-1 | Cash", {{"date", kTenMillis + 8}, {"debit", 15}}),
                                             entry("PAY-2", {{"date", kTenMillis + 9}, {"credit", 70}})})}}));
  // Has neither category nor payment method, which the book prints as Other and Cash.
  ASSERT_TRUE(store::Expense::add(Record{{"id", "E1"}, {"timestamp", kTenMillis + 10}, {"amount", 25}}));
  ASSERT_TRUE(store::Expense::add(Record{{"id", "E2"},
                                         {"timestamp", kTenMillis + 11},
                                         {"amount", 0},
                                         {"category", "Rent"},
                                         {"paymentMethod", "Card"}}));
  // An amount that is not a number counts as nothing above zero: the expense is left out and the
  // book does not fail.
  ASSERT_TRUE(store::Expense::add(
      Record{{"id", "E3"}, {"timestamp", kTenMillis + 12}, {"amount", "abc"}, {"category", "Rent"}}));
  const auto book = accounting::computeDayBook(BookPeriod::day(kToday));
  EXPECT_EQ(
      dayRows(book),
      (QStringList{
          "Cr|Purchase - Noor|P0 • Cash|Purchase|0.00", "Cr|Purchase - Noor|P1 • Credit|Purchase|90.00",
          "Cr|Purchase - Noor|P2 • Cash|Purchase|5.00", "Dr|Receipt - Mona|RCPT-4 | By Cash|Receipt|40.00",
          "Cr|Payment - Noor|PAY-1 | Cash|Payment|15.00", "Cr|Expense - Other|E1 • Cash|Expense|25.00"}));
  // The receipt of 40 is the only debit. The credits are 0 + 90 + 5 + 15 + 25 = 135, and the net
  // is debit less credit, 40 - 135 = -95.
  EXPECT_EQ(book.totalDebit, 40);
  EXPECT_EQ(book.totalCredit, 135);
  EXPECT_EQ(book.net, -95);
}

TEST_F(DayBookRules, RowsFollowTheirInstantAcrossUnitsAndTheTotalsAreExact) {
  // A purchase at 09:59:59.999 comes before a sale at 10:00:00, whatever the
  // order they were stored in.
  ASSERT_TRUE(store::Order::add(sale("S1", {{"finalTotal", 0.1}})));
  // One millisecond before S1 but stored after it, so neither the order of storing nor the table a
  // document comes from can explain its place as the first row.
  ASSERT_TRUE(store::Purchase::add(purchase("P1", {{"timestamp", kTenMillis - 1}, {"finalTotal", 0.2}})));
  // With S1 these make ten sales of 0.1. Adding 0.1 ten times in plain doubles gives
  // 0.9999999999999999, so the check for exactly 1.0 below fails if the totals are summed that
  // way.
  for (int i = 0; i < 9; ++i)
    ASSERT_TRUE(store::Order::add(sale(QString("S%1").arg(i + 2).toUtf8().constData(),
                                       {{"finalTotal", 0.1}, {"timestamp", kTenMicros + 1 + i}})));
  // An order stored in milliseconds dates from January 1970.
  ASSERT_TRUE(store::Order::add(sale("OLD", {{"timestamp", kTenMillis}, {"finalTotal", 7}})));
  const auto book = accounting::computeDayBook(BookPeriod::day(kToday));
  // Ten sales and one purchase; OLD is outside today and appears only in the book of all time,
  // where it comes first.
  ASSERT_EQ(book.rows.size(), 11u);
  EXPECT_EQ(book.rows[0].kind, DayBookKind::purchase);
  EXPECT_EQ(book.rows[1].displayRef, QString::fromUtf8("S1 • Cash"));
  EXPECT_EQ(book.totalDebit, 1.0) << "ten tenths make exactly one";
  EXPECT_EQ(book.net, 0.8);
  const auto all = accounting::computeDayBook(BookPeriod::allTime());
  ASSERT_EQ(all.rows.size(), 12u);
  EXPECT_EQ(all.rows[0].displayRef, QString::fromUtf8("OLD • Cash"));
}

// The store accepts the text as a ledger, and the failure comes when the book is computed. A
// ledger quietly read as empty would leave receipts out of the totals with no sign of it.
TEST_F(DayBookRules, ALedgerThatIsNotAListFailsTheBook) {
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", "x"}}));
  EXPECT_THROW(accounting::computeDayBook(BookPeriod::day(kToday)), std::runtime_error);
}

// What the two PDF tools print for one file: the page text, and the document facts such as the
// page size. Both are empty if the file could not be written.
struct PdfText {
  QString text, info;
};

// The tools read from a path, so the bytes are first put in a file. Each call needs its own name,
// since a second call with the same name overwrites the first file.
PdfText readPdf(const QByteArray& bytes, const QString& name) {
  const QString dir = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".pdf";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  // Closing flushes the bytes; the tools are separate processes and would otherwise read a file
  // that may be incomplete.
  f.close();
  // The layout option keeps the cells of a table row on one line, which the row pattern below
  // depends on; the dash sends the text to standard output.
  return {test_support::runTool("pdftotext", {"-layout", path, "-"}).text(),
          test_support::runTool("pdfinfo", {path}).text()};
}

// The book is filled by hand and no store is involved, so this checks printing alone.
TEST(DayBookPdf, TheStatementPrintsItsRowsTotalsAndNetBalance) {
  accounting::BookCompany company;
  company.name = "Noor Trading";
  company.phone = "0551234567";
  accounting::DayBook book;
  const std::int64_t t = localMicros(QDate(2025, 3, 5), QTime(14, 5));
  book.rows = {{t, DayBookKind::sale, QString::fromUtf8("INV-1 • Cash"), "Sale - Omar", "Sale", 300, true},
               {t + 1, DayBookKind::expense, QString::fromUtf8("E1 • Cash"), "Expense - Rent", "Expense",
                120.5, false}};
  // The totals and the net are fields the PDF prints as given. They must agree with the rows
  // above: 300 - 120.5 = 179.5.
  book.totalDebit = 300;
  book.totalCredit = 120.5;
  book.net = 179.5;
  const PdfText pdf =
      readPdf(accounting::dayBookPdf(book, company, BookPeriod::range(QDate(2025, 3, 1), QDate(2025, 3, 31)),
                                     QDate(2025, 4, 2)),
              "day_book");
  // A4 upright, in points.
  EXPECT_TRUE(pdf.info.contains("595.28 x 841.89 pts")) << pdf.info.toStdString();
  for (const char* line :
       {"Noor Trading", "Contact: 0551234567", "DAY BOOK", "Report Date: 02/04/2025", "Date & Time",
        "Ref / Status", "Debit (\u20B9)", "TOTAL", "300.00", "120.50", "NET BALANCE : \u20B9 179.50 (+)"})
    EXPECT_TRUE(pdf.text.contains(QString::fromUtf8(line))) << line << "\n" << pdf.text.toStdString();
  // The date cell may wrap, which puts PM on a later line with text of other columns between. The
  // pattern therefore allows up to 200 characters of any kind, line breaks included. 14:05 prints
  // as 02:05 PM.
  EXPECT_TRUE(pdf.text.contains(QRegularExpression("05/03/2025 02:05\\s[\\s\\S]{0,200}?PM")))
      << "dd/MM/yyyy hh:mm a";
  // The period's two blanks each side (the text extraction keeps one).
  EXPECT_EQ(accounting::dayBookPeriodText(BookPeriod::range(QDate(2025, 3, 1), QDate(2025, 3, 31))),
            "01/03/2025  To  31/03/2025");
  EXPECT_TRUE(pdf.text.contains(QRegularExpression("STATEMENT PERIOD: 01/03/2025\\s+To\\s+31/03/2025")));
  // A sale fills the debit column, and a dash stands in its credit column.
  EXPECT_TRUE(pdf.text.contains(QRegularExpression("Sale - Omar\\s+INV-1 • Cash\\s+Sale\\s+300\\.00\\s+-")))
      << pdf.text.toStdString();

  // Only the net changes while the rows and totals stay, so the sign comes from this field: it
  // prints as 10.00 with (-) after it. The empty company also brings out the placeholder name.
  book.net = -10;
  const PdfText minus =
      readPdf(accounting::dayBookPdf(book, {}, BookPeriod::allTime(), QDate(2025, 4, 2)), "day_book_minus");
  EXPECT_TRUE(minus.text.contains(QString::fromUtf8("NET BALANCE : \u20B9 10.00 (-)")))
      << minus.text.toStdString();
  EXPECT_TRUE(minus.text.contains("Your Company Name"));
  EXPECT_TRUE(minus.text.contains("STATEMENT PERIOD: All Time"));

  // With no rows the message takes the place of both the table and the net balance, while the
  // period is still printed.
  const PdfText empty =
      readPdf(accounting::dayBookPdf({}, company, BookPeriod::day(QDate(2025, 3, 5)), QDate(2025, 4, 2)),
              "day_book_empty");
  EXPECT_TRUE(empty.text.contains("No transactions found for this period."));
  EXPECT_TRUE(empty.text.contains("STATEMENT PERIOD: 05/03/2025"));
  EXPECT_FALSE(empty.text.contains("Date & Time")) << "no table";
  EXPECT_FALSE(empty.text.contains("NET BALANCE"));
}

// ------------------------------------------------------------ sundry balances

TEST(SundryDates, EveryUnitReadsTheSameInstant) {
  // In microseconds; the first four cases give the same instant as seconds, milliseconds,
  // microseconds and text. The size of a whole number picks its unit: 9999999999 is still seconds
  // (times 1000000), 10000000000 is milliseconds (times 1000), and so is 100000000000000, while
  // one more is taken as microseconds unchanged. Text is trimmed and must be a whole number. ISO
  // text, exponents, floating values and null give 0.
  const std::int64_t instant = 1'700'000'000'000'000;
  struct Case {
    Record stored;
    std::int64_t micros;
  } cases[] = {
      {1700000000, instant},
      {1700000000000, instant},
      {1700000000000000, instant},
      {"1700000000000", instant},
      {" -5 ", -5'000'000},
      {"2023-11-14T22:13:20Z", 0},
      {"1.7e12", 0},
      {1700000000000.0, 0},
      {nullptr, 0},
      {9999999999, 9'999'999'999'000'000},
      {10000000000, 10'000'000'000'000},
      {100000000000000, 100'000'000'000'000'000},
      {100000000000001, 100'000'000'000'001},
  };
  for (const Case& c : cases) EXPECT_EQ(accounting::sundryDateMicros(c.stored), c.micros) << c.stored.dump();
}

// Serves for suppliers as well, as both kinds of party have the same fields here. The name doubles
// as the id, and there is no transactions field unless keys adds one.
Record customer(const char* name, Record keys) {
  Record c = {{"id", name}, {"name", name}, {"phone", ""}, {"debit", 0}, {"credit", 0}};
  for (auto& [k, v] : keys.items()) c[k] = v;
  return c;
}

// The balance keeps its sign, so an advance shows as a negative amount.
QStringList listed(const std::vector<accounting::SundryParty>& parties) {
  QStringList out;
  for (const auto& p : parties) out << p.name + "=" + accounting::amountText(p.balance.toDouble());
  return out;
}

// A debtor's balance is debit less credit: Alpha gives 500 - 650 = -150 and stays listed, as an
// advance is open too. For gamma the text abc counts as 0 and the text 20 as 20, giving -20. A
// party without a name is kept and comes first.
TEST(SundryParties, OnlyOpenBalancesAreListedInNameOrder) {
  store::RecordList customers = {
      customer("beta", {{"debit", 500}, {"credit", 500}}),   // settled
      customer("Alpha", {{"debit", 500}, {"credit", 650}}),  // an advance
      customer("gamma", {{"debit", "abc"}, {"credit", "20"}}),
      customer("beta", {{"debit", 10}}),
      {{"id", "x"}, {"debit", 3}},  // no name
  };
  EXPECT_EQ(listed(accounting::sundryPartiesOf(SundrySide::debtors, customers, {}, {})),
            (QStringList{"=3.00", "Alpha=-150.00", "beta=10.00", "gamma=-20.00"}));
  // For creditors the subtraction turns round: credit less debit, 900 - 400 = 500.
  store::RecordList suppliers = {customer("Noor", {{"credit", 900}, {"debit", 400}})};
  const auto creditors = accounting::sundryPartiesOf(SundrySide::creditors, suppliers, {}, {});
  EXPECT_EQ(listed(creditors), (QStringList{"Noor=500.00"}));
  // Cr. marks a creditor's open balance but a debtor's advance, so the flag has a meaning only
  // together with the side.
  EXPECT_EQ(accounting::sundryMark(SundrySide::creditors, true), "Cr.");
  EXPECT_EQ(accounting::sundryMark(SundrySide::debtors, false), "Cr.");
}

// The period runs from midnight to 23:59:59.000 inclusive, so 23:59:59.500 already falls outside.
// Names match without regard to capitals or outer blanks, and a timestamp may be in any of the
// three units, but not ISO text.
TEST(SundryParties, AFilterKeepsThePartiesActiveByNameUpToTheDaysLastWholeSecond) {
  const QDate march5(2025, 3, 5);
  const SundryFilter day{.day = march5, .range = std::nullopt};
  auto order = [](const char* name, std::int64_t micros) {
    return Record{{"customerName", name}, {"timestamp", micros}};
  };
  struct Case {
    const char* what;
    Record document;
    bool active;
  } cases[] = {
      {"23:59:59.000", order("Alpha", localMicros(march5, QTime(23, 59, 59))), true},
      {"00:00:00.000", order("Alpha", localMicros(march5, QTime(0, 0))), true},
      {"23:59:59.500", order("Alpha", localMicros(march5, QTime(23, 59, 59, 500))), false},
      {"the next midnight", order("Alpha", localMicros(march5.addDays(1), QTime(0, 0))), false},
      {"the name in capitals with blanks", order(" ALPHA ", localMicros(march5, QTime(12, 0))), true},
      {"in milliseconds", order("alpha", localMillis(march5, QTime(12, 0))), true},
      {"in seconds", order("alpha", localMillis(march5, QTime(12, 0)) / 1000), true},
      {"an ISO text", Record{{"customerName", "alpha"}, {"timestamp", "2025-03-05T12:00:00"}}, false},
  };
  // The customer has a balance of 100 and no ledger, so whether it is listed depends on the one
  // document alone.
  for (Case& c : cases) {
    const store::RecordList customers = {customer("alpha", {{"debit", 100}})};
    const store::RecordList documents = {c.document};
    EXPECT_EQ(accounting::sundryPartiesOf(SundrySide::debtors, customers, documents, day).size(),
              c.active ? 1u : 0u)
        << c.what;
  }
  // A ledger entry in the period makes its party active too; none lists nobody.
  const store::RecordList customers = {
      customer("Mona", {{"debit", 100},
                        {"transactions", Record::array({{{"date", localMillis(march5, QTime(9, 0))}}})}}),
      customer("Omar", {{"debit", 100}, {"transactions", Record::array({{{"date", "2025-03-05"}}})}}),
      customer("Zed", {{"debit", 0},
                       {"transactions", Record::array({{{"date", localMillis(march5, QTime(9, 0))}}})}})};
  // From 2 to 5 March, both days included. Mona's entry falls on the last day; Omar's date is ISO
  // text and does not count; Zed is active but has a balance of 0, which keeps him out.
  const SundryFilter range{.day = std::nullopt, .range = std::pair{march5.addDays(-3), march5}};
  EXPECT_EQ(listed(accounting::sundryPartiesOf(SundrySide::debtors, customers, {}, range)),
            (QStringList{"Mona=100.00"}));
  // Omar returns once activity is no longer asked for, while Zed stays out because his balance is
  // settled.
  EXPECT_EQ(listed(accounting::sundryPartiesOf(SundrySide::debtors, customers, {}, {})),
            (QStringList{"Mona=100.00", "Omar=100.00"}))
      << "without the filter every open balance";
}

// The search looks in the name and the phone, ignoring capitals: 055 finds Alpha and Gamma by
// phone, and BET finds Beta by name. Open amounts and advances are summed apart, and net is the
// first less the second, as in 350.25 - 300 = 50.25.
TEST(SundryParties, TheSearchNarrowsTheRowsAndTheirTotals) {
  const store::RecordList customers = {customer("Alpha", {{"debit", 300}, {"phone", "0551234"}}),
                                       customer("Beta", {{"credit", 300}, {"phone", "0569999"}}),
                                       customer("Gamma", {{"debit", 50.25}, {"phone", "0551000"}})};
  const auto parties = accounting::sundryPartiesOf(SundrySide::debtors, customers, {}, {});
  struct Case {
    const char* search;
    size_t rows;
    double open, advance, net;
  } cases[] = {{"", 3, 350.25, 300, 50.25},
               {"055", 2, 350.25, 0, 350.25},
               {"BET", 1, 0, 300, -300},
               {"a", 3, 350.25, 300, 50.25},
               {"nobody", 0, 0, 0, 0}};
  for (const Case& c : cases) {
    // The result holds positions in parties, not copies, so the totals must be given the same list
    // in the same order.
    const auto shown = accounting::sundryVisible(parties, c.search);
    const auto t = accounting::sundryTotals(parties, shown);
    EXPECT_EQ(shown.size(), c.rows) << c.search;
    EXPECT_EQ(t.open, c.open) << c.search;
    EXPECT_EQ(t.advance, c.advance) << c.search;
    EXPECT_EQ(t.net, c.net) << c.search;
  }
}

class SundryLoad : public test_support::DataTest {};

// Here the activity is found by reading stored documents, not lists handed in, and must follow the
// same rules for names, units and the last second.
TEST_F(SundryLoad, TheStoreReadFindsTheSameActivityAsTheRules) {
  const QDate march5(2025, 3, 5);
  ASSERT_TRUE(store::Customer::add(customer("alpha", {{"debit", 100}})));
  ASSERT_TRUE(store::Customer::add(customer("beta", {{"debit", 100}})));
  ASSERT_TRUE(store::Customer::add(customer("gamma", {{"debit", 100}})));
  ASSERT_TRUE(store::Customer::add(customer("delta", {{"debit", 100}})));
  ASSERT_TRUE(store::Order::add(
      sale("O1", {{"customerName", " ALPHA "}, {"timestamp", localMicros(march5, QTime(23, 59, 59))}})));
  // Stored in milliseconds although orders normally hold microseconds. Comparing the raw number
  // with bounds in microseconds would miss it, as it is a thousand times too small.
  ASSERT_TRUE(store::Order::add(
      sale("O2", {{"customerName", "beta"}, {"timestamp", localMillis(march5, QTime(8, 0))}})));
  ASSERT_TRUE(store::Order::add(
      sale("O3", {{"customerName", "gamma"}, {"timestamp", localMicros(march5, QTime(23, 59, 59, 500))}})));
  // Its time and name would make delta active; only its document type keeps it from counting.
  ASSERT_TRUE(store::Order::add(sale("O4", {{"customerName", "delta"},
                                            {"timestamp", localMicros(march5, QTime(9, 0))},
                                            {"documentType", store::kCreditNoteType}})));
  // Names no supplier itself: the default of purchase() is Noor, which makes the creditor below
  // active.
  ASSERT_TRUE(store::Purchase::add(purchase("P1", {{"timestamp", localMillis(march5, QTime(9, 0))}})));
  ASSERT_TRUE(store::Supplier::add(customer("Noor", {{"credit", 10}})));
  const SundryFilter day{.day = march5, .range = std::nullopt};
  EXPECT_EQ(listed(accounting::loadSundryParties(SundrySide::debtors, day)),
            (QStringList{"alpha=100.00", "beta=100.00"}))
      << "a credit note and a time after the last whole second make nobody active";
  // Without a filter gamma and delta are back, so it was the filter that left them out and not
  // their balances.
  EXPECT_EQ(listed(accounting::loadSundryParties(SundrySide::debtors, {})).size(), 4);
  EXPECT_EQ(listed(accounting::loadSundryParties(SundrySide::creditors, day)), (QStringList{"Noor=10.00"}));
}

TEST(SundryReport, TheReportPrintsTheRowsShownAndTheTotalsAfterTheLastRow) {
  store::RecordList customers;
  // Odd numbers owe 1250.50 and even ones have an advance of 80. The number is padded to three
  // digits so that name order is also number order, which makes Customer 199 the last row.
  for (int i = 0; i < 200; ++i)
    customers.push_back(
        customer(QString("Customer %1").arg(i, 3, 10, QChar('0')).toUtf8().constData(),
                 {{"debit", i % 2 ? 1250.5 : 0}, {"credit", i % 2 ? 0 : 80}, {"phone", "055"}}));
  // No name and no phone, which print as Unknown and N/A. Its 1 brings the amount due to 100 x
  // 1250.50 + 1 = 125051; the advances are 100 x 80 = 8000, and the net is 117051.
  customers.push_back({{"id", "n"}, {"debit", 1}});
  accounting::SundryReport report;
  report.rows = accounting::sundryPartiesOf(SundrySide::debtors, customers, {}, {});
  // Every position, as if no search had narrowed the rows.
  std::vector<int> all(report.rows.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
  report.totals = accounting::sundryTotals(report.rows, all);
  report.today = QDate(2025, 4, 2);
  const PdfText pdf = readPdf(accounting::sundryReportPdf(report), "sundry_debtors");
  for (const char* line :
       {"Company Name", "Customer Balances (Sundry Debtors) Report", "Date: As of 02 Apr 2025", "S.No",
        "Amount Due (Dr.)", "Advance (Cr.)", "1250.50 Dr.", "80.00 Cr.", "Unknown", "N/A",
        "Total Amount Due (Dr.):", "125051.00 Dr.", "Total Advances (Cr.):", "8000.00 Cr.",
        "NET OUTSTANDING BALANCE:", "117051.00 Dr."})
    EXPECT_TRUE(pdf.text.contains(QString::fromUtf8(line))) << line;
  EXPECT_FALSE(pdf.text.contains("Phone:")) << "no account, no phone line";
  // The extracted text ends each page with a form feed, so the empty piece after the last one has
  // to be dropped for last() to be the real last page.
  const QStringList pages = pdf.text.split('\f', Qt::SkipEmptyParts);
  // Stops the test here if there are too few pages, as the checks on the first and last page need
  // them to be different pages.
  ASSERT_GE(pages.size(), 3) << "200 parties flow over several pages";
  EXPECT_TRUE(pages.last().contains("NET OUTSTANDING BALANCE:"));
  EXPECT_FALSE(pages.first().contains("Total Amount Due")) << "the totals follow the last row";
  EXPECT_TRUE(pages.last().indexOf("Customer 199") < pages.last().indexOf("Total Amount Due"));

  accounting::SundryReport creditors;
  // The side is set in the report as well as in the call that picks the rows; the report takes its
  // titles and marks from its own field.
  creditors.side = SundrySide::creditors;
  creditors.rows = accounting::sundryPartiesOf(
      SundrySide::creditors, {customer("Noor", {{"credit", 300}}), customer("Zaid", {{"debit", 300}})}, {},
      {});
  // Noor is owed 300 and Zaid holds an advance of 300, so the net is exactly 0, which prints with
  // the side's own mark, Cr.
  creditors.totals = accounting::sundryTotals(creditors.rows, {0, 1});
  creditors.company = accounting::BookCompany{
      .currencySymbol = "SAR", .name = "Noor Trading", .address = "Riyadh", .phone = "0551"};
  // Here the filter only supplies the period printed under the title, because the rows were
  // already picked with an empty one.
  creditors.filter = {.day = std::nullopt, .range = std::pair{QDate(2025, 3, 1), QDate(2025, 3, 31)}};
  creditors.today = QDate(2025, 4, 2);
  const PdfText c = readPdf(accounting::sundryReportPdf(creditors), "sundry_creditors");
  for (const char* line :
       {"Noor Trading", "Riyadh", "Phone: 0551", "Supplier Balances (Sundry Creditors) Report",
        "Date: 01 Mar 2025 to 31 Mar 2025", "Amount Payable (Cr.)", "300.00 Cr.", "300.00 Dr.",
        "NET OUTSTANDING PAYABLE:", "0.00 Cr."})
    EXPECT_TRUE(c.text.contains(QString::fromUtf8(line))) << line << "\n" << c.text.toStdString();
  EXPECT_FALSE(c.text.contains("SAR")) << "no currency symbol in the report";
  EXPECT_EQ(accounting::sundryReportFileName(SundrySide::creditors), "Supplier_Balances_Report.pdf");
}

}  // namespace ledger_books_test
