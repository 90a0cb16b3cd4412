// The older books read a year of sales from the order table's list index
// and an opening balance from its sums; these tests hold them to the same
// figures as reading every sale's whole document through the order view.

#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <app/accounting/book_documents.h>
#include <app/accounting/book_figures.h>
#include <app/accounting/book_reading.h>
#include <app/accounting/cash_book.h>
#include <app/accounting/sale_rows.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/order_view.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

// A named namespace: the test binary compiles its files together.
namespace book_sales_test {

using accounting::BookPeriod;
using accounting::Money;
using accounting::SaleRow;
using store::Record;

// The wall-clock time is taken in the machine's own zone. Qt gives milliseconds, so the last three
// digits of the result are zero; sale timestamps use this unit.
std::int64_t localMicros(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch() * 1000; }
// Purchases, expenses and party entries below are dated in milliseconds, unlike sales. Mixing the
// two helpers would shift a date by a factor of 1000.
std::int64_t localMillis(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); }

// The three dates are fixed once at program start, so stored rows and the periods asked for keep
// to one day even if a run crosses midnight. They initialise in this order, which the two lines
// after it need.
const QDate kToday = QDate::currentDate();
const QDate kYesterday = kToday.addDays(-1);
const QDate kLastWeek = kToday.addDays(-7);

// A sale with `keys` merged over it; a null value takes the key away.
Record sale(const char* id, std::int64_t micros, const Record& keys) {
  // The shared order record supplies every key a case does not mention, so each case below lists
  // only what it changes.
  Record o = test_support::orderRecord({.id = QString::fromLatin1(id), .timestamp = micros});
  for (const auto& [k, v] : keys.items()) {
    // Since null erases, a sale that really holds a JSON null cannot be made through `keys`; the
    // tax test assigns its null to the record directly.
    if (v.is_null())
      o.erase(k);
    else
      o[k] = v;
  }
  return o;
}

// Sales whose keys are stored in every form a document may hold them.
std::vector<Record> oddSales() {
  // Each time sits well inside its day, so the day periods used by the tests place these sales
  // without edge effects. The one sale near a day's end, S-TIME-FRACTION, sets its own time.
  const std::int64_t today = localMicros(kToday, QTime(9, 0));
  const std::int64_t yesterday = localMicros(kYesterday, QTime(15, 30));
  const std::int64_t lastWeek = localMicros(kLastWeek, QTime(11, 0));
  // Other tests lean on this list. The last two sales must be the only ones that do not count,
  // S-TIME-JUNK the only one that reads as time 0, and S-SAME-TIME-B must come before
  // S-SAME-TIME-A. S-TIME-FRACTION lies three quarters of a microsecond past a whole one; at this
  // size a double steps by a quarter, so the fraction survives.
  return {
      sale("S-NUM", today, {{"finalTotal", 115}, {"taxTotal", 15}, {"cashAmount", 115}}),
      sale("S-FRACTION", today,
           {{"finalTotal", 99.995}, {"taxTotal", 13.043478260869565}, {"cashAmount", 99.995}}),
      sale("S-TEXT", yesterday,
           {{"finalTotal", "1150"}, {"taxTotal", " 150.50 "}, {"cashAmount", 0}, {"cardAmount", "1e2"}}),
      sale("S-JUNK", yesterday,
           {{"finalTotal", "abc"},
            {"taxTotal", true},
            {"cashAmount", Record::array({1})},
            {"upiAmount", "x"}}),
      sale("S-BARE", lastWeek,
           {{"paymentStatus", nullptr},
            {"paymentMethod", nullptr},
            {"cashAmount", nullptr},
            {"finalTotal", 40},
            {"customerName", nullptr}}),
      sale("S-STATUS-NUMBER", lastWeek, {{"paymentStatus", 1}, {"finalTotal", 12}}),
      sale("S-SPLIT", today,
           {{"paymentStatus", "Credit"},
            {"paymentMethod", "Split"},
            {"finalTotal", 100},
            {"taxTotal", 0},
            {"cashAmount", 40},
            {"cardAmount", 30},
            {"customerName", "Ali"}}),
      sale("S-UPI", today, {{"paymentMethod", "UPI"}, {"cashAmount", 0}, {"finalTotal", 60}}),
      sale("CARD-7", today, {{"paymentMethod", "Cash"}, {"cashAmount", 0}, {"finalTotal", 25}}),
      sale("S-NAME-NUMBER", yesterday, {{"customerName", 42}, {"finalTotal", 8}, {"cashAmount", 8}}),
      sale("S-TIME-TEXT", 0,
           {{"timestamp", std::to_string(yesterday)}, {"finalTotal", 9}, {"cashAmount", 9}}),
      sale("S-TIME-FRACTION", 0,
           {{"timestamp", double(localMicros(kYesterday, QTime(23, 59, 59))) + 0.75}, {"finalTotal", 3}}),
      sale("S-TIME-JUNK", 0, {{"timestamp", "abc"}, {"finalTotal", 5}, {"cashAmount", 5}}),
      sale("S-SAME-TIME-B", today, {{"finalTotal", 2}, {"cashAmount", 2}}),
      sale("S-SAME-TIME-A", today, {{"finalTotal", 4}, {"cashAmount", 4}}),
      sale("CN-S-NUM", today, {{"documentType", "creditNote"}, {"finalTotal", 115}}),
      sale("S-CANCELLED", today, {{"isDeleted", true}, {"finalTotal", 70}}),
  };
}

// Builds one line of a customer's or supplier's `transactions`. The given keys override the
// defaults, and unlike in sale() a null would be stored as null, not erase the key.
Record entry(std::int64_t millis, Record keys) {
  Record e = {{"date", millis}, {"debit", 0}, {"credit", 0}, {"voucher", ""}, {"ref", ""}};
  for (const auto& [k, v] : keys.items()) e[k] = v;
  return e;
}

// Storing is left to each test rather than done in a set-up step, because the tax test counts its
// own orders and must not find the shop's among them.
class BookSaleReads : public test_support::DataTest {
 protected:
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this function, so the
  // calling test still runs on.
  void storeShop() {
    // Sales go in by list order, which the test on sales of one moment depends on.
    for (Record o : oddSales()) ASSERT_TRUE(store::Order::add(o)) << o.dump();
    const std::int64_t today = localMillis(kToday, QTime(10, 0));
    const std::int64_t yesterday = localMillis(kYesterday, QTime(10, 0));
    // The purchase of 59 has its counterpart in the supplier's credit entry for P1 below, dated at
    // the same moment.
    ASSERT_TRUE(store::Purchase::add(Record{{"id", "P1"},
                                            {"timestamp", yesterday},
                                            {"finalTotal", 59},
                                            {"taxTotal", 9},
                                            {"paymentStatus", "Paid"},
                                            {"paymentMethod", "Cash"},
                                            {"supplierName", "Noor"}}));
    ASSERT_TRUE(store::Expense::add(
        Record{{"id", "E1"}, {"timestamp", today}, {"amount", 20}, {"paymentMethod", "Bank Transfer"}}));
    // The debit of 30 is what S-SPLIT leaves unpaid: 100 less 40 in cash and 30 by card. The
    // credit of 10 is a later receipt against it.
    ASSERT_TRUE(store::Customer::add(
        Record{{"id", "C1"},
               {"name", "Mona"},
               {"transactions", Record::array({entry(yesterday, {{"debit", 30}, {"ref", "S-SPLIT"}}),
                                               entry(today, {{"credit", 10}, {"ref", "RCPT-1 | Cash"}})})}}));
    // Mirrors the customer with the sides swapped: the supplier is credited 59 for the purchase,
    // then debited 15 for a payment.
    ASSERT_TRUE(store::Supplier::add(
        Record{{"id", "V1"},
               {"name", "Noor"},
               {"transactions", Record::array({entry(yesterday, {{"credit", 59}, {"ref", "P1"}}),
                                               entry(today, {{"debit", 15}, {"ref", "PAY-1 | Bank"}})})}}));
  }
};

// ------------------------------------------------------------ one sale

TEST(BookSaleReading, AStoredNumberReadsAsTheDecimalOfItsText) {
  // Money::ofNumber takes the double directly while moneyOf goes through a Record, and the two
  // must agree exactly. The hand-picked values cover signed zero, tiny and huge exponents, and
  // 9007199254740993, which no double can hold and which becomes the even neighbour below it.
  std::vector<double> values = {0,     -0.0, 0.1,  99.995,     1150,   -3.25, 13.043478260869565, 1e-7, 1e-10,
                                5e-10, 1e20, 1e25, 123456.789, 0.3333, 2.675, 9007199254740993.0};
  // The fixed seed repeats the same sequence on every run, so a failing value can be found again.
  std::mt19937_64 rnd(11);
  std::uniform_real_distribution<double> amounts(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) values.push_back(amounts(rnd));
  // Amounts with two decimals, from 0.00 to 999999.99.
  for (int i = 0; i < 200; ++i) values.push_back(double(rnd() % 100000000) / 100);
  // Whole billionths and their neighbours, up to and past 2^21.
  for (int i = 0; i < 2000; ++i) {
    // The remainder is made signed before the subtraction so that it can go below zero. Divided by
    // 1e9 it spans -2,100,000 to just under 2,100,000, a little beyond 2^21 = 2,097,152 on both
    // sides. The whole number stays below 2^53, so it converts to double exactly before the
    // division.
    const double v = double(std::int64_t(rnd() % 4'200'000'000'000'000ULL) - 2'100'000'000'000'000LL) / 1e9;
    values.insert(values.end(), {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300)});
  }
  // These pin the edges random draws would miss: 2^21 with a billionth to either side, and 4e-10
  // and 6e-10, which straddle half a billionth.
  for (double v : {2097152.0, 2097151.999999999, 2097152.000000001, 0.1 + 0.2, 1e-9, 4e-10, 6e-10, -1e-9})
    values.insert(values.end(), {v, -v});
  for (const double v : values)
    EXPECT_EQ(Money::ofNumber(v), accounting::moneyOf(Record(v))) << Record(v).dump();
}

// Both sides start from the same stored orders. One filters and converts whole documents, the
// other asks readSales for all time, and the rows are then matched by id since their order is not
// under test here.
TEST_F(BookSaleReads, TheListIndexReadsEverySaleAsItsDocumentDoes) {
  storeShop();
  std::map<QString, SaleRow> fromDocuments;
  for (const Record& o : store::Order::getAll())
    if (accounting::isCountedSale(o)) fromDocuments.emplace(store::text(o, "id"), accounting::saleRowOf(o));
  // Tax and customer names are asked for explicitly because both are compared below.
  const std::vector<SaleRow> read =
      accounting::readSales(accounting::boundsOf(BookPeriod::allTime()), {.tax = true, .names = true});
  ASSERT_EQ(read.size(), fromDocuments.size());
  // Equal sizes alone would also hold if both sides wrongly let in the credit note or the
  // cancelled sale, so their absence is checked by itself.
  EXPECT_EQ(fromDocuments.count("CN-S-NUM") + fromDocuments.count("S-CANCELLED"), 0u);
  for (const SaleRow& r : read) {
    // This must stop the test on an unknown id, as at() on the next line would throw.
    ASSERT_TRUE(fromDocuments.count(r.id)) << r.id.toStdString();
    const SaleRow& d = fromDocuments.at(r.id);
    const std::string what = r.id.toStdString();
    EXPECT_EQ(r.micros, d.micros) << what;
    EXPECT_EQ(r.status, d.status) << what;
    EXPECT_EQ(r.customerName, d.customerName) << what;
    EXPECT_EQ(r.total, d.total) << what;
    EXPECT_EQ(r.tax, d.tax) << what;
    EXPECT_EQ(r.cash, d.cash) << what;
    EXPECT_EQ(r.upi, d.upi) << what;
    EXPECT_EQ(r.card, d.card) << what;
    // The method is read for what it decides.
    EXPECT_EQ(r.isCreditSplit(), d.isCreditSplit()) << what;
    EXPECT_EQ(accounting::methodMode(r.method), accounting::methodMode(d.method)) << what;
    // The id is passed along with the method, so a sale like CARD-7, whose method is Cash, is
    // checked on the pair and not on the method alone.
    EXPECT_EQ(accounting::isBankMode(r.method, r.id), accounting::isBankMode(d.method, d.id)) << what;
  }
  // A time that is not a number reads as the epoch: before every day.
  const std::vector<SaleRow> through = accounting::readSalesThrough(0, {});
  // With 0 as the last moment, only S-TIME-JUNK may come back. S-TIME-TEXT would appear here too
  // if its digits stored as text were not read as a number.
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through.front().id, "S-TIME-JUNK");
}

// The tax the books read from the list index, for every form a stored
// `taxTotal` may take, is the order view's (store::num) of the stored
// document: stored by the writer, and by SQL alone (the table's triggers
// compute the row's keys).
TEST_F(BookSaleReads, TheTaxOfEveryStoredFormReadsAsTheOrderViewReadsIt) {
  // Each entry is JSON source as it would stand in a document, so the raw literals keep their
  // inner quotes and escapes: "15" in quotes is a text, 15 without them a number. The empty entry
  // stands for a document with no `taxTotal` at all.
  const char* const forms[] = {
      // numbers
      "0", "-0", "-0.0", "15", "-15", "13.043478260869565", "99.995", "0.1", "1e-7", "5e-324", "1e20",
      "9007199254740993", "12345678901234567", "9223372036854775807", "-9223372036854775808",
      "18446744073709551615", "123456789012345678901234567890", "1.7976931348623157e308",
      // texts that read as numbers
      R"("15")", R"(" 150.50 ")", R"("\t7\n")", R"("+1")", R"("-2.5")", R"("1e3")", R"("1E+3")", R"(".5")",
      R"("5.")", R"("00012")", R"("12345678901234567")", R"("1e-400")", R"("-1e-400")",
      // texts that do not
      R"("1e400")", R"("-1e400")", R"("inf")", R"("nan")", R"("Infinity")", R"("0x10")", R"("1e")", R"(".")",
      R"("")", R"("  ")", R"("abc")", R"("12abc")", R"("1 2")", R"("١٢")", R"("\u00a012")", R"("12\u0000")",
      R"("\u00001")", R"("12\\u0000")",
      // neither
      "null", "true", "false", "[15]", R"({"a":15})", ""};
  std::string raw;
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    const std::string form = forms[i];
    const std::string id = std::to_string(i);
    Record o = sale("", localMicros(kToday, QTime(9, 0)), {});
    // The default tax has to go first, or the empty form would test that default instead of a
    // missing key.
    o.erase("taxTotal");
    o["id"] = "W-" + id;
    // Parsing gives the value the JSON type its text has, which a C++ literal of one fixed type
    // could not do for the whole list.
    if (!form.empty()) o["taxTotal"] = Record::parse(form);
    ASSERT_TRUE(store::Order::add(o)) << form;
    // The same record is used again under an R- id, so every form is stored twice, for instance
    // W-3 through Order::add and R-3 through the INSERT below.
    o["id"] = "R-" + id;
    std::string text = o.dump();
    // Doubles each single quote for the SQL literal. The search resumes two places on, past the
    // pair just made: in it's the quote at 2 becomes two, and the search goes on from 4. Resuming
    // any earlier would find the second quote again and never end.
    for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2))
      text.insert(at, 1, '\'');
    raw += std::string(raw.empty() ? "" : ", ") + "('R-" + id + "', '" + text + "')";
  }
  store::Database::write(
      [&](SQLite::Database& db) { db.exec("INSERT INTO orders (id, data) VALUES " + raw); });
  // The expected side: each whole document goes through OrderView, and the number it gives is
  // turned into Money, the type the rows carry.
  std::map<QString, Money> viewed;
  for (const Record& o : store::Order::getAll())
    viewed.emplace(store::text(o, "id"), Money::ofNumber(store::OrderView(o).taxTotal()));
  const std::vector<SaleRow> read =
      accounting::readSales(accounting::boundsOf(BookPeriod::allTime()), {.tax = true});
  // Two rows per form, so every unreadable tax must still yield a row rather than drop the sale.
  // The count also relies on no other orders being stored.
  ASSERT_EQ(read.size(), 2 * std::size(forms));
  for (const SaleRow& r : read) {
    ASSERT_TRUE(viewed.count(r.id)) << r.id.toStdString();
    EXPECT_EQ(r.tax, viewed.at(r.id))
        << r.id.toStdString() << ": "
        << store::Order::get(r.id).value_or(Record()).value("taxTotal", Record()).dump();
  }
}

// ------------------------------------------------------------ the books

void expectSameSheet(const accounting::BalanceSheet& a, const accounting::BalanceSheet& b, const char* what) {
  // Non-fatal checks let one run report every part that differs, with `what` naming the period.
  EXPECT_EQ(a.liabilities, b.liabilities) << what;
  EXPECT_EQ(a.assets, b.assets) << what;
  EXPECT_EQ(a.totalLiabilities, b.totalLiabilities) << what;
  EXPECT_EQ(a.totalAssets, b.totalAssets) << what;
}

// For each period, the compute functions, which do their own reading, are set against the same
// books built from readBookDocuments.
TEST_F(BookSaleReads, EachBookGivesTheFiguresOfTheWholeDocuments) {
  storeShop();
  // Nothing in the shop is dated three days back, but last week's sales lie before that day, so it
  // tests a period with earlier history and no movement of its own.
  const struct {
    const char* what;
    BookPeriod period;
  } periods[] = {
      {"all time", BookPeriod::allTime()},
      {"today", BookPeriod::day(kToday)},
      {"yesterday", BookPeriod::day(kYesterday)},
      {"the week", BookPeriod::range(kLastWeek, kToday)},
      {"a day of nothing", BookPeriod::day(kToday.addDays(-3))},
  };
  for (const auto& p : periods) {
    const accounting::BookDocuments docs = accounting::readBookDocuments(p.period);
    // One set of sums feeds both the balance sheet and the trial balance on the expected side.
    const accounting::LedgerSums sums = accounting::ledgerSums(docs, p.period);
    expectSameSheet(accounting::computeBalanceSheet(p.period), accounting::balanceSheet(sums), p.what);
    const accounting::TrialBalance trial = accounting::computeTrialBalance(p.period);
    const accounting::TrialBalance whole = accounting::trialBalance(sums);
    EXPECT_EQ(trial.entries, whole.entries) << p.what;
    EXPECT_EQ(trial.totalDebit, whole.totalDebit) << p.what;

    // The profit and loss account is compared with a separate read, made without parties and with
    // document times taken as milliseconds, instead of the default read used above.
    accounting::BookReads millis;
    millis.parties = false;
    millis.documentTime = accounting::StoredTime::millis;
    const accounting::ProfitAndLoss account = accounting::computeProfitAndLoss(p.period);
    const accounting::ProfitAndLoss wholeAccount =
        accounting::profitAndLoss(accounting::readBookDocuments(p.period, millis));
    EXPECT_EQ(account.debitRows, wholeAccount.debitRows) << p.what;
    EXPECT_EQ(account.creditRows, wholeAccount.creditRows) << p.what;
    EXPECT_EQ(account.grandTotal, wholeAccount.grandTotal) << p.what;
  }
  // The sales of all time count: 2 of them are no sale.
  EXPECT_EQ(accounting::readBookDocuments(BookPeriod::allTime()).orders.size(), oddSales().size() - 2);
}

// The all-time book serves as the reference: for any day, the opening and the rows are derived
// from it and compared with the book made for that day alone.
TEST_F(BookSaleReads, ADaysRunningBookOpensOnTheRowsBeforeIt) {
  storeShop();
  // The wrapper gives cash books and ledgers one call shape, so the book or account name is bound
  // here and only the period varies.
  struct Book {
    const char* what;
    std::function<accounting::CashBook(const BookPeriod&)> make;
  };
  const std::vector<Book> books = {
      {"cash book",
       [](const BookPeriod& p) { return accounting::computeCashBook(accounting::kCashBook, p); }},
      {"bank book",
       [](const BookPeriod& p) { return accounting::computeCashBook(accounting::kBankBook, p); }},
      {"both",
       [](const BookPeriod& p) { return accounting::computeCashBook(accounting::kAllCashAndBank, p); }},
      {"ledger", [](const BookPeriod& p) { return accounting::computeGeneralLedger("All", p); }},
      {"sales ledger", [](const BookPeriod& p) { return accounting::computeGeneralLedger("Sales", p); }},
  };
  for (const Book& book : books) {
    const accounting::CashBook all = book.make(BookPeriod::allTime());
    // An empty reference would let every comparison below pass without showing anything.
    ASSERT_FALSE(all.rows.empty()) << book.what;
    for (const QDate day : {kLastWeek, kYesterday, kToday}) {
      const accounting::CashBook one = book.make(BookPeriod::day(day));
      const accounting::CashBookBounds b = accounting::cashBookBounds(BookPeriod::day(day));
      // The balance all time has reached before the day opens it, and its
      // rows of the day are the day's, in the same order and balances.
      double opening = all.opening;
      std::vector<accounting::CashBookRow> rows;
      for (const auto& r : all.rows) {
        // Each earlier row overwrites the last, so the final one before the day wins; this needs
        // the rows in time order. With balances of 40 and then 60 before the day, it opens on 60.
        // If there is no earlier row, the all-time opening stands.
        if (r.timestamp < b.from) opening = r.balance;
        // Both bounds belong to the day.
        if (r.timestamp >= b.from && r.timestamp <= b.to) rows.push_back(r);
      }
      const std::string what = std::string(book.what) + " " + day.toString(Qt::ISODate).toStdString();
      // The doubles are compared exactly, without a tolerance, so a rounding difference between
      // the two ways of reaching the opening also fails.
      EXPECT_EQ(one.opening, opening) << what;
      EXPECT_EQ(one.rows, rows) << what;
    }
  }
}

TEST_F(BookSaleReads, SalesOfOneMomentKeepTheTablesOrder) {
  storeShop();
  QStringList refs;
  for (const auto& r : accounting::computeCashBook(accounting::kCashBook, BookPeriod::day(kToday)).rows)
    if (r.ref.startsWith("S-SAME-TIME")) refs << r.ref;
  // Both sales are at 9:00 today and B was stored first, so sorting ties by id would reverse them.
  // Comparing the whole list also fails if either is missing or appears twice.
  EXPECT_EQ(refs, (QStringList{"S-SAME-TIME-B", "S-SAME-TIME-A"}));
}

}  // namespace book_sales_test
