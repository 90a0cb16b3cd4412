// What one sale, purchase, expense, receipt or payment posts: the entry in
// its key order, a skip, or the review sentence; and the readers of stored
// amounts, flags and days.

#include <tests/support/party_records.h>
#include <tests/support/records.h>

#include <app/finance/finance_sync.h>

#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using finance::Entry;
using finance::FinanceSync;
using store::Record;

// An entry as text, "1000:11500 4000:-10000 ...", "skip", or the failure.
std::string outcome(const char* table, const Record& r) {
  // Catching here turns a refused document into comparable text, so posted entries, skips and
  // failures all fit one expected column in the case tables.
  try {
    // An empty optional is a deliberate skip, such as an unpaid sale or an order with id "ORD-77".
    // It differs from a throw, which reports a document somebody has to look at.
    const std::optional<Entry> e = FinanceSync::entry(table, r);
    if (!e) return "skip";
    std::string out;
    // The entry is walked in its own order and nothing is sorted here, so the expected strings
    // also pin the order of the accounts: a cash purchase gives 1200, 1300, then 1000. Amounts are
    // whole cents, positive for debits and negative for credits.
    for (const auto& [code, amount] : *e)
      out += (out.empty() ? "" : " ") + code + ":" + std::to_string(amount);
    return out;
  } catch (const std::exception& e) {
    // The "Bad state: " prefix in the expected strings comes from failureText; the failure's own
    // message lacks it, as the amount test below shows.
    return finance::failureText(e).toStdString();
  }
}

// Counterpart of outcome for one receipt or payment row, the shape partyRowsOf puts in its data.
// partyEntry yields an entry or throws, so there is no "skip" result here.
std::string partyOutcome(const char* table, const Record& pseudo) {
  try {
    std::string out;
    for (const auto& [code, amount] : FinanceSync::partyEntry(table, pseudo))
      out += (out.empty() ? "" : " ") + code + ":" + std::to_string(amount);
    return out;
  } catch (const std::exception& e) {
    return finance::failureText(e).toStdString();
  }
}

Record sale(const Record& keys) { return test_support::orderRecord({.id = "INV-A1-001"}, keys); }

// Rounding works on the decimal value as written, with halves going up. 1.005 must give 101 and
// 2.675 must give 268, although the nearest doubles lie just below those halves and a plain
// multiply by 100 and round would give 100 and 267. The upper limit is tested before rounding:
// 1000000000 passes, while "1000000000.004" is refused even though it would round to the same
// cents.
TEST(PostingRules, StoredAmountsReadAsExactDecimals) {
  struct Case {
    Record value;
    // Empty means that cents must throw. Negative numbers, booleans, arrays, null and blank text
    // are all refused rather than read as zero, whereas "-0" is a valid zero.
    std::optional<std::int64_t> cents;
  } cases[] = {
      {115.5, 11550},
      {"115.5", 11550},
      {1.005, 101},
      {0.125, 13},
      {"0.125", 13},
      {" 12 ", 1200},
      {"1e3", 100000},
      {1000000000, 100000000000},
      {"1000000000.004", {}},
      {0, 0},
      {"-0", 0},
      {-5, {}},
      {"abc", {}},
      {"", {}},
      {nullptr, {}},
      {true, {}},
      {Record::array(), {}},
      {"NaN", {}},
      {2.675, 268},
  };
  for (const Case& c : cases) {
    // Stays empty when cents throws, so a refusal compares equal to a case that expects no value.
    // An exception of another type is not caught and fails the test.
    std::optional<std::int64_t> got;
    try {
      got = FinanceSync::cents(&c.value);
    } catch (const finance::LedgerFailure& f) {
      EXPECT_EQ(f.message(), "Missing or invalid amount");
    }
    EXPECT_EQ(got, c.cents) << c.value.dump();
  }
  // A null pointer stands for a key the record doesn't have. cents treats that as a failure, while
  // optional, on the next line, reads it as 0; required amounts therefore have to go through
  // cents.
  EXPECT_THROW(FinanceSync::cents(nullptr), finance::LedgerFailure) << "missing";
  EXPECT_EQ(FinanceSync::optional(nullptr), 0);
}

// Text is matched exactly, so "TRUE" and "yes" are false, while the numbers 1 and 1.0 both count
// as true. A stored null and an absent key are false too, without an exception.
TEST(PostingRules, FlagsAreTrueOnlyForTrueOneAndTheTextTrue) {
  struct Case {
    Record value;
    bool flag;
  } cases[] = {{true, true},   {1, true},  {1.0, true},    {"true", true},  {"TRUE", false},
               {"yes", false}, {0, false}, {false, false}, {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(FinanceSync::flag(&c.value), c.flag) << c.value.dump();
  EXPECT_FALSE(FinanceSync::flag(nullptr));
}

// Every posted sale sums to zero: the settlement equals the total, 4000 takes the total less tax,
// and 2100 takes the tax, kept as a 0 line when there is none. Methods are trimmed and compared
// without case (" UPI ", "split"), but the status is exact: "Unpaid" skips and "unpaid" fails.
TEST(PostingRules, SalesPostTheirSettlementThenNetSaleThenTax) {
  struct Case {
    const char* what;
    // Keys laid over the default sale. In "credit split" the stored creditAmount of 99 is ignored:
    // 100 less 40 cash and 30 card leaves 30, posted as 1100:3000. Without the Credit status,
    // parts that fall short, such as 40 + 35 against 100, are refused instead of being treated as
    // owed.
    Record keys;
    const char* expected;
  } cases[] = {
      {"paid cash", Record::object(), "1000:11500 4000:-10000 2100:-1500"},
      {"no tax",
       {{"finalTotal", 100}, {"taxTotal", 0}, {"cashAmount", 100}},
       "1000:10000 4000:-10000 2100:0"},
      {"tax as text", {{"taxTotal", "15.0"}}, "1000:11500 4000:-10000 2100:-1500"},
      {"card", {{"paymentMethod", "Card"}}, "1020:11500 4000:-10000 2100:-1500"},
      {"upi", {{"paymentMethod", " UPI "}}, "1010:11500 4000:-10000 2100:-1500"},
      {"bank transfer", {{"paymentMethod", "Bank Transfer"}}, "1010:11500 4000:-10000 2100:-1500"},
      {"split",
       {{"finalTotal", 100},
        {"taxTotal", 0},
        {"paymentMethod", "Split"},
        {"cashAmount", 40},
        {"cardAmount", 35},
        {"upiAmount", 25}},
       "1000:4000 1010:2500 1020:3500 4000:-10000 2100:0"},
      {"split short",
       {{"finalTotal", 100},
        {"taxTotal", 0},
        {"paymentMethod", "Split"},
        {"cashAmount", 40},
        {"cardAmount", 35},
        {"upiAmount", 0}},
       "Bad state: Split amounts do not match total"},
      {"credit",
       {{"paymentStatus", "Credit"}, {"paymentMethod", "Credit"}},
       "1100:11500 4000:-10000 2100:-1500"},
      // A split with a part on credit: the parts taken at the counter
      // settle, the rest is owed.
      {"credit split",
       {{"finalTotal", 100},
        {"taxTotal", 0},
        {"paymentStatus", "Credit"},
        {"paymentMethod", "Split"},
        {"cashAmount", 40},
        {"cardAmount", 30},
        {"upiAmount", 0},
        {"creditAmount", 99}},
       "1000:4000 1010:0 1020:3000 1100:3000 4000:-10000 2100:0"},
      {"credit split all taken",
       {{"finalTotal", 100},
        {"taxTotal", 0},
        {"paymentStatus", "Credit"},
        {"paymentMethod", "split"},
        {"cashAmount", 100}},
       "1000:10000 1010:0 1020:0 1100:0 4000:-10000 2100:0"},
      {"credit split above total",
       {{"finalTotal", 100},
        {"taxTotal", 0},
        {"paymentStatus", "Credit"},
        {"paymentMethod", "Split"},
        {"cashAmount", 60},
        {"cardAmount", 50}},
       "Bad state: Split amounts do not match total"},
      {"unpaid", {{"paymentStatus", "Unpaid"}}, "skip"},
      {"unpaid lower case", {{"paymentStatus", "unpaid"}}, "Bad state: Unsupported payment status"},
      {"pending", {{"isPending", "true"}}, "skip"},
      {"cloud order", {{"id", "ORD-77"}}, "skip"},
      {"cheque", {{"paymentMethod", "Cheque"}}, "Bad state: Payment method requires reconciliation: cheque"},
      {"no method", {{"paymentMethod", nullptr}}, "Bad state: Payment method requires reconciliation: null"},
      {"credit note",
       {{"documentType", "creditNote"}},
       "Bad state: Credit note: verify refund or receivable reversal manually"},
      {"cancelled", {{"isDeleted", 1}}, "Bad state: Cancelled invoice: review original and credit note"},
      {"tobacco fee", {{"tobaccoFeeTotal", 2}}, "Bad state: Tobacco fee requires separate liability mapping"},
      {"tobacco fee zero text", {{"tobaccoFeeTotal", "0"}}, "1000:11500 4000:-10000 2100:-1500"},
      {"tax above total", {{"taxTotal", 116}}, "Bad state: Invalid invoice totals"},
      {"zero total", {{"finalTotal", 0}, {"taxTotal", 0}}, "Bad state: Invalid invoice totals"},
      {"negative total", {{"finalTotal", -5}}, "Bad state: Missing or invalid amount"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome("orders", sale(c.keys)), c.expected) << c.what;
  // The key is erased so that it is truly absent, not zero or null. A missing tax total must stop
  // the posting, since assuming 0 would book the tax as sales; a stored 0 is accepted in the "no
  // tax" case.
  Record noTax = sale(Record::object());
  noTax.erase("taxTotal");
  EXPECT_EQ(outcome("orders", noTax), "Bad state: Missing or invalid amount");
}

// The default purchase is 230.00 including 30.00 tax, so 20000 goes to 1200 and 3000 to 1300.
// Unlike sales, an "Unpaid" purchase isn't skipped: it posts to 2000 just as "Credit" does. Card
// money leaves through 1010, not the 1020 used for card sales.
TEST(PostingRules, PurchasesPostInventoryAndInputTaxAgainstTheirSettlement) {
  using test_support::purchaseRecord;
  struct Case {
    const char* what;
    // In the split case the card part of 100 and the UPI part of 100 share account 1010, so they
    // must merge into a single line of -20000 beside the cash line of -3000.
    Record record;
    const char* expected;
  } cases[] = {
      {"paid card", purchaseRecord({.paymentMethod = "Card"}), "1200:20000 1300:3000 1010:-23000"},
      {"paid cash", purchaseRecord(), "1200:20000 1300:3000 1000:-23000"},
      {"credit", purchaseRecord({.paymentStatus = "Credit"}), "1200:20000 1300:3000 2000:-23000"},
      {"unpaid", purchaseRecord({.paymentStatus = "Unpaid"}), "1200:20000 1300:3000 2000:-23000"},
      {"split",
       purchaseRecord(
           {}, {{"paymentMethod", "Split"}, {"cashAmount", 30}, {"cardAmount", 100}, {"upiAmount", 100}}),
       "1200:20000 1300:3000 1000:-3000 1010:-20000"},
      {"tax above total", purchaseRecord({.finalTotal = 20, .taxTotal = 30}),
       "Bad state: Invalid purchase totals"},
      {"status none", purchaseRecord({}, {{"paymentStatus", "Draft"}}),
       "Bad state: Unsupported payment status"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome("purchases", c.record), c.expected) << c.what;
}

// The whole amount goes to 5400, with no tax line. A null or unknown method is refused rather than
// assumed to be cash, and a zero amount is an error, not a skip.
TEST(PostingRules, ExpensesPostOtherExpensesAgainstCashOrBank) {
  using test_support::expenseRecord;
  struct Case {
    Record record;
    const char* expected;
  } cases[] = {
      {expenseRecord(), "5400:5000 1000:-5000"},
      {expenseRecord({.paymentMethod = " Bank Transfer "}), "5400:5000 1010:-5000"},
      {expenseRecord({.paymentMethod = "UPI"}), "5400:5000 1010:-5000"},
      {expenseRecord({.paymentMethod = "wallet"}), "Bad state: Expense payment method requires review"},
      {expenseRecord({}, {{"paymentMethod", nullptr}}), "Bad state: Expense payment method requires review"},
      {expenseRecord({.amount = 0}), "Bad state: Zero expense"},
      {expenseRecord({}, {{"amount", "fifty"}}), "Bad state: Missing or invalid amount"},
  };
  // These rows have no label, so the dumped record identifies a failing one.
  for (const Case& c : cases) EXPECT_EQ(outcome("expenses", c.record), c.expected) << c.record.dump();
}

// Sales and expenses are dated by timestamp and purchases by billDate, with no fallback: a
// purchase holding just a timestamp is "Missing". Zero, negative, unreadable and absent values all
// count as missing, while a readable day outside the accepted range gives "Invalid date".
TEST(PostingRules, DocumentsPostOnTheLocalDayOfTheirTimestamp) {
  // Noon UTC keeps the expected day stable on machines in different zones: the local date is still
  // 5 March anywhere up to twelve hours behind UTC and less than twelve hours ahead. The first
  // case multiplies it by 1000 to show that microseconds are recognised and give the same day.
  const std::int64_t noonMarch5 = 1709640000000;  // 2024-03-05 12:00 UTC
  // The upper bound moves with the clock, so the future case is computed at run time; a fixed date
  // would one day become valid. The lower case is one day before 2000-01-01 UTC.
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  struct Case {
    const char* table;
    Record record;
    const char* expected;
  } cases[] = {
      {"orders", {{"timestamp", noonMarch5 * 1000}}, "2024-03-05"},
      {"purchases", {{"billDate", noonMarch5}, {"timestamp", 1}}, "2024-03-05"},
      {"expenses", {{"timestamp", std::to_string(noonMarch5)}}, "2024-03-05"},
      {"purchases", {{"timestamp", noonMarch5}}, "Bad state: Missing timestamp"},
      {"orders", {{"timestamp", 0}}, "Bad state: Missing timestamp"},
      {"orders", {{"timestamp", "abc"}}, "Bad state: Missing timestamp"},
      {"orders", {{"timestamp", -5}}, "Bad state: Missing timestamp"},
      {"orders", Record::object(), "Bad state: Missing timestamp"},
      {"orders", {{"timestamp", 946684800000 - 86400000}}, "Bad state: Invalid date"},
      {"orders", {{"timestamp", now + 2 * 86400000}}, "Bad state: Invalid date"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      got = FinanceSync::date(c.record, c.table).toStdString();
    } catch (const std::exception& e) {
      got = finance::failureText(e).toStdString();
    }
    EXPECT_EQ(got, c.expected) << c.record.dump();
  }
}

// ---------------------------------------------------------------- parties

TEST(PartySettlements, ReceiptsAndPaymentsBecomeDocumentsNamedByPartyAndSerial) {
  using test_support::ledgerEntry;
  // The voucher decides what becomes a row, after trimming and ignoring case, and "Customer
  // Receipt" counts as well. The serial is the part of the ref before the bar, trimmed, so "RCPT-5
  // | Cash" and "RCPT-5|Card" collide on RCPT-5.
  const Record customer = test_support::partyRecord(
      {.id = "c7Hq2LmA"}, {ledgerEntry({.voucher = "Sale", .ref = "INV-1", .debit = 50}),
                           ledgerEntry({.voucher = " receipt ", .ref = "RCPT-12 | Cash", .credit = 20}),
                           ledgerEntry({.voucher = "Receipt", .ref = "RCPT-5 | Cash", .credit = 5}),
                           ledgerEntry({.voucher = "Customer Receipt", .ref = "RCPT-5|Card", .credit = 6}),
                           ledgerEntry({.voucher = "Receipt", .ref = "", .credit = 7})});
  const auto rows = FinanceSync::partyRowsOf("customers", "c7Hq2LmA", customer);
  // An assertion that stops the test, because the lines below index four rows and would read past
  // the end of a shorter result.
  ASSERT_EQ(rows.size(), 4u) << "the sale is no receipt";
  // The id is a JSON array of party id and serial, which keeps the two parts distinct and
  // preserves the case of the party id.
  EXPECT_EQ(rows[0].id, R"(["c7Hq2LmA","RCPT-12"])");
  EXPECT_EQ(rows[0].data["timestamp"], test_support::kRecordTimeMs);
  EXPECT_EQ(rows[0].data["partyTable"], "customers");
  EXPECT_EQ(rows[0].data["serial"], "RCPT-12");
  // For a unique serial the flag is absent, not stored as false.
  EXPECT_FALSE(rows[0].data.contains("duplicateSerial"));
  // Both holders of a repeated serial are marked, not just the later one, since neither can be
  // told to be the right one.
  EXPECT_EQ(rows[1].data["duplicateSerial"], true);
  EXPECT_EQ(rows[2].data["duplicateSerial"], true);
  // A receipt without a reference still becomes a row, so it surfaces as a failure below instead
  // of silently vanishing from the books.
  EXPECT_EQ(rows[3].data["serial"], "");
  for (std::size_t i : {1u, 2u, 3u})
    EXPECT_EQ(partyOutcome("customers", rows[i].data), "Bad state: Missing or duplicate payment reference")
        << i;

  // Serials are compared within one party: RCPT-5 was a duplicate for the first customer but is
  // unique here.
  const Record other = test_support::partyRecord(
      {.id = "C2"}, {ledgerEntry({.voucher = "Receipt", .ref = "RCPT-5 | Cash", .credit = 5})});
  EXPECT_FALSE(FinanceSync::partyRowsOf("customers", "C2", other)[0].data.contains("duplicateSerial"))
      << "the same serial at another customer";
  // The accepted voucher depends on the table. A supplier's "Payment" becomes a row and its
  // "Receipt" doesn't, which leaves one row of the two.
  const Record supplier = test_support::partyRecord(
      {.id = "S1"}, {ledgerEntry({.voucher = "Payment", .ref = "PAY-1 | Cash", .debit = 40}),
                     ledgerEntry({.voucher = "Receipt", .ref = "RCPT-1 | Cash", .credit = 9})});
  EXPECT_EQ(FinanceSync::partyRowsOf("suppliers", "S1", supplier).size(), 1u);
  // The bare number 1 stands where a ledger entry belongs. It must throw, because passing over it
  // could hide a payment.
  EXPECT_THROW(FinanceSync::partyRowsOf("customers", "C3", Record{{"transactions", Record::array({1})}}),
               std::exception)
      << "an entry that is no record fails the run";
}

TEST(PartySettlements, OnlyFullyAllocatedReceiptsAndSupplierPaymentsPost) {
  // Builds a row by hand, without partyRowsOf, so the serial that function would take from the ref
  // is set explicitly. The base is a cash receipt of 100.00 with no allocation keys; a case has to
  // supply appliedToDebt and depositAmount before it can post.
  auto receipt = [](const Record& keys) {
    Record pseudo = test_support::ledgerEntry({.ref = "RCPT-7 | By Cash", .credit = 100});
    pseudo["serial"] = "RCPT-7";
    return test_support::mergedOver(pseudo, keys);
  };
  // The parts must add up to the amount: 60 + 40 posts 1100:-6000 and 2300:-4000, while 50 + 40
  // against 100 is refused. A missing or blank part is not read as 0. For suppliers both parts
  // land on 2000, so 25 + 15 gives one line of 4000.
  struct Case {
    const char* what;
    const char* table;
    // The method comes from paymentMethod if present, otherwise from the ref text after the bar,
    // where "By Cash" and "Cash" mean the same. The cheque rows carry no allocation yet report the
    // method, so the method is checked before the allocation. Supplier cards settle through 1010,
    // customer cards through 1020.
    Record pseudo;
    const char* expected;
  } cases[] = {
      {"debt and advance by card", "customers",
       receipt({{"paymentMethod", "Card"}, {"appliedToDebt", 60}, {"depositAmount", 40}}),
       "1020:10000 1100:-6000 2300:-4000"},
      {"method from the ref", "customers", receipt({{"appliedToDebt", 100}, {"depositAmount", 0}}),
       "1000:10000 1100:-10000 2300:0"},
      {"method key wins", "customers",
       receipt({{"paymentMethod", "UPI"}, {"appliedToDebt", 100}, {"depositAmount", 0}}),
       "1010:10000 1100:-10000 2300:0"},
      {"legacy receipt", "customers", receipt({{"appliedToDebt", 100}}),
       "Bad state: Legacy receipt: confirm debt/advance allocation manually"},
      {"empty allocation", "customers", receipt({{"appliedToDebt", ""}, {"depositAmount", 0}}),
       "Bad state: Legacy receipt: confirm debt/advance allocation manually"},
      {"allocation differs", "customers", receipt({{"appliedToDebt", 50}, {"depositAmount", 40}}),
       "Bad state: Receipt allocation differs from total"},
      {"cheque", "customers", receipt({{"paymentMethod", "Cheque"}}),
       "Bad state: Cheque/wallet or unknown settlement method requires review"},
      {"both sides", "customers", receipt({{"debit", 5}}), "Bad state: Invalid receipt/payment amount"},
      {"zero", "customers", receipt({{"credit", 0}}), "Bad state: Invalid receipt/payment amount"},
      {"other prefix", "customers", receipt({{"serial", "PAY-7"}}), "Bad state: Unknown payment reference"},
      {"supplier legacy payment", "suppliers",
       Record{{"debit", 40}, {"credit", 0}, {"ref", "PAY-3 | Cash"}, {"serial", "PAY-3"}},
       "Bad state: Supplier payment: confirm payable/advance allocation manually"},
      {"supplier debt and advance by bank", "suppliers",
       Record{{"debit", 40},
              {"credit", 0},
              {"ref", "PAY-3 | By Bank"},
              {"serial", "PAY-3"},
              {"appliedToDebt", 25},
              {"depositAmount", 15}},
       "2000:4000 1010:-4000"},
      {"supplier card", "suppliers",
       Record{{"debit", 40},
              {"credit", 0},
              {"ref", "PAY-3 | Card"},
              {"serial", "PAY-3"},
              {"appliedToDebt", 40},
              {"depositAmount", 0}},
       "2000:4000 1010:-4000"},
      {"supplier allocation differs", "suppliers",
       Record{{"debit", 40},
              {"credit", 0},
              {"ref", "PAY-3 | Cash"},
              {"serial", "PAY-3"},
              {"appliedToDebt", 40},
              {"depositAmount", 5}},
       "Bad state: Receipt allocation differs from total"},
      {"supplier cheque", "suppliers",
       Record{{"debit", 40}, {"credit", 0}, {"ref", "PAY-3 | Cheque"}, {"serial", "PAY-3"}},
       "Bad state: Cheque/wallet or unknown settlement method requires review"},
  };
  for (const Case& c : cases) EXPECT_EQ(partyOutcome(c.table, c.pseudo), c.expected) << c.what;
}

}  // namespace
