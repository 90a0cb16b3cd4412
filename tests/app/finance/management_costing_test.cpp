// The management tools over posted vouchers (cost centres and their tags,
// budgets, month-end aging reviews, cash-flow classes) and the weighted
// stock cost register with its import of posted sales and purchases and the
// restoring of a fully returned sale's cost.

#include <tests/support/party_records.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/finance/finance_advanced.h>
#include <app/finance/finance_engine.h>
#include <app/finance/finance_sync.h>
#include <app/sales/order_rules.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QDate>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace management_costing_test {

using finance::FinanceAdvanced;
using finance::FinanceEngine;
using finance::ViewRow;
using finance::VoucherLine;

// Turns a thrown std::exception into its message and a passing call into an empty string, so a
// table of cases can compare success and refusal in the same way.
QString caught(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return finance::failureText(e);
  }
  return {};
}

// Adds the prefix that a refusal carries, so the cases below hold just the sentence itself.
QString said(const char* sentence) { return QStringLiteral("Bad state: ") + QString::fromUtf8(sentence); }

// Amounts are whole hundredths, so 100 stands for 1.00. The other side is set to zero because a
// line may fill only one of them.
VoucherLine debitLine(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), cents, 0}; }
VoucherLine creditLine(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), 0, cents}; }

// Posts through the engine with all its checks, unlike autoVoucher below. A refused voucher throws
// out of this helper and fails the test that called it.
std::int64_t posted(const char* day, std::vector<VoucherLine> lines, const char* kind = "Journal") {
  return FinanceEngine::postNow(QStringLiteral("primary"), QString::fromLatin1(day),
                                QString::fromLatin1(kind), lines, QStringLiteral("entry"));
}

// A voucher written as the import writes one, of any kind.
std::int64_t autoVoucher(const char* day, const char* kind,
                         const std::vector<std::pair<const char*, std::int64_t>>& lines,
                         const char* source = nullptr) {
  // One signed amount per line picks the side: 10000 becomes a debit, and -10000 becomes debit 0
  // and credit 10000. The rows go in by plain SQL without the engine's checks, so the caller must
  // pass lines that balance.
  return store::Database::write([&](SQLite::Database& db) {
    SQLite::Statement j(
        db,
        "INSERT INTO op_fin_journal (day, kind, memo, actor, created) VALUES (?, ?, ?, 'POS import', "
        "'2024-01-01T00:00:00.000Z')");
    j.bind(1, day);
    j.bind(2, kind);
    j.bind(3, source ? source : "auto");
    j.exec();
    // Read right after the voucher is inserted. The line inserts below move the last row id on, so
    // a later read would give a different number.
    const std::int64_t id = db.getLastInsertRowid();
    for (const auto& [code, amount] : lines) {
      SQLite::Statement l(db,
                          "INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES (?, ?, ?, ?)");
      l.bind(1, id);
      l.bind(2, code);
      l.bind(3, static_cast<std::int64_t>(amount > 0 ? amount : 0));
      l.bind(4, static_cast<std::int64_t>(amount < 0 ? -amount : 0));
      l.exec();
    }
    // The source row ties the voucher to an order or purchase key such as orders:INV-1. The aging
    // tests select invoices by that key, so vouchers made without a source cannot be addressed
    // there.
    if (source) {
      SQLite::Statement s(db,
                          "INSERT INTO op_fin_sources (source, journal_id, signature) VALUES (?, ?, 'x')");
      s.bind(1, source);
      s.bind(2, id);
      s.exec();
    }
    return id;
  });
}

// Takes a std::string so that ids can be joined into the query. A NULL result reads as 0, so a
// query that must tell "nothing found" from zero needs its own COALESCE.
std::int64_t number(const std::string& sql) {
  return store::Database::read([&](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); });
}

// Collects one named column of a report, in row order. An invalid value is written as "null",
// while a row without that column adds nothing, so a misspelt name gives an empty list and not an
// error.
QStringList columnOf(const char* key, const char* month, const char* name) {
  QStringList out;
  for (const ViewRow& row : FinanceAdvanced::reportNow(QString::fromLatin1(key), QString::fromLatin1(month)))
    for (const auto& [c, value] : row)
      if (c == QLatin1String(name)) out << (value.isValid() ? value.toString() : QStringLiteral("null"));
  return out;
}

class Management : public test_support::DataTest {
 protected:
  // The base goes first because readyNow works on the store that it prepares. The tests then use
  // the management calls without any setup of their own.
  void SetUp() override {
    DataTest::SetUp();
    FinanceAdvanced::readyNow();
  }
};

// ---------------------------------------------------------------- centres

TEST_F(Management, CentreCodesAreExactAndTagsNeedAnActiveUnlockedVoucher) {
  FinanceAdvanced::centerNow(QStringLiteral("SHOP-1"), QStringLiteral(" Shop one "));
  FinanceAdvanced::centerNow(QStringLiteral("shop_1"), QStringLiteral("Kitchen"));
  EXPECT_EQ(columnOf("Cost Centers", "2024-01", "code"), (QStringList{"SHOP-1", "shop_1"}));
  EXPECT_EQ(columnOf("Cost Centers", "2024-01", "name"), (QStringList{"Shop one", "Kitchen"}));
  // Refused codes: 21 letters, nothing, a blank inside and a dot. The two codes accepted above
  // show that hyphen, underscore and both letter cases are allowed.
  for (const QString& code :
       {QString(21, QLatin1Char('A')), QString(), QStringLiteral("A B"), QStringLiteral("A.1")})
    EXPECT_EQ(caught([&] { FinanceAdvanced::centerNow(code, QStringLiteral("Name")); }),
              said("Enter unique center code and name."))
        << code.toStdString();
  EXPECT_EQ(caught([] { FinanceAdvanced::centerNow(QStringLiteral("X"), QStringLiteral("  ")); }),
            said("Enter unique center code and name."));
  // The code is well formed, so this failure comes from the database's unique key and carries its
  // wording instead of the sentence above.
  EXPECT_TRUE(caught([] {
                FinanceAdvanced::centerNow(QStringLiteral("SHOP-1"), QStringLiteral("Again"));
              }).contains("UNIQUE"));

  const std::int64_t kept = posted("2024-03-02", {debitLine("1000", 100), creditLine("4000", 100)});
  const std::int64_t reversed = posted("2024-03-03", {debitLine("1000", 100), creditLine("4000", 100)});
  FinanceEngine::reverseNow(reversed, QStringLiteral("primary"));
  // reverseNow gives no id back here, so the reversal is found by the one column that just a
  // reversal fills.
  const std::int64_t reversal = number("SELECT id FROM op_fin_journal WHERE reversal_of IS NOT NULL");
  const std::int64_t locked = posted("2024-01-10", {debitLine("1000", 100), creditLine("4000", 100)});
  // The lock has to follow the posting of the January voucher, which would itself be refused once
  // January is closed.
  FinanceEngine::lockNow(QStringLiteral("2024-01-31"));
  struct Case {
    std::int64_t voucher;
    const char* center;
    const char* message;
  };
  // The lower-case shop-1 is unknown although SHOP-1 exists, because codes are matched exactly.
  // The last two cases tag the same voucher twice, which is allowed.
  const Case cases[] = {{reversed, "SHOP-1", "Voucher missing or reversed."},
                        {reversal, "SHOP-1", "Voucher missing or reversed."},
                        {locked, "SHOP-1", "Accounting period is locked."},
                        {kept, "shop-1", "Unknown cost center."},
                        {kept, "SHOP-1", ""},
                        {kept, "shop_1", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(caught([&] { FinanceAdvanced::tagNow(c.voucher, QString::fromLatin1(c.center)); }),
              *c.message ? said(c.message) : QString())
        << c.voucher << " " << c.center;
  // Two successful taggings leave one row: the second centre replaces the first, so a voucher
  // belongs to at most one centre.
  EXPECT_EQ(number("SELECT count(*) FROM op_fin_center_tags"), 1);
  // The kept voucher now counts for shop_1. The other March voucher could not be tagged because it
  // was reversed, and it appears as Unassigned. Its reversal is dated today and so lies outside
  // this month.
  EXPECT_EQ(columnOf("Center Results", "2024-03", "center"), (QStringList{"Unassigned", "shop_1"}));
}

TEST_F(Management, TheRuleTagsTheMonthsUntaggedActiveVouchersOfExactlyThatKind) {
  FinanceAdvanced::centerNow(QStringLiteral("A"), QStringLiteral("Branch A"));
  FinanceAdvanced::centerNow(QStringLiteral("B"), QStringLiteral("Branch B"));
  // The rule should reach only the second of these four vouchers: the first gets a tag by hand,
  // the third falls in February and the fourth has another kind.
  const std::int64_t first = autoVoucher("2024-03-05", "Auto orders", {{"1000", 100}, {"4000", -100}});
  const std::int64_t second = autoVoucher("2024-03-06", "Auto orders", {{"1000", 200}, {"4000", -200}});
  autoVoucher("2024-02-28", "Auto orders", {{"1000", 300}, {"4000", -300}});
  autoVoucher("2024-03-07", "Receipt", {{"1000", 400}, {"4000", -400}});
  FinanceAdvanced::tagNow(first, QStringLiteral("B"));
  // The lower-case kind matches no voucher and raises no error, so the tag count stays at 1. A
  // mistyped kind therefore shows up only in the result.
  FinanceAdvanced::applyCenterRuleNow(QStringLiteral("2024-03"), QStringLiteral("auto orders"),
                                      QStringLiteral("A"));
  EXPECT_EQ(number("SELECT count(*) FROM op_fin_center_tags"), 1) << "the kind is matched exactly";
  FinanceAdvanced::applyCenterRuleNow(QStringLiteral("2024-03"), QStringLiteral("Auto orders"),
                                      QStringLiteral("A"));
  // The comparison is done in SQL and gives 1 when true. The tag set by hand survives the rule,
  // while the second voucher receives A.
  EXPECT_EQ(number("SELECT center = 'B' FROM op_fin_center_tags WHERE journal = " + std::to_string(first)),
            1);
  EXPECT_EQ(number("SELECT center = 'A' FROM op_fin_center_tags WHERE journal = " + std::to_string(second)),
            1);
  EXPECT_EQ(number("SELECT count(*) FROM op_fin_center_tags"), 2);
  // This report lists what still lacks a centre. The Receipt voucher is all that remains for
  // March, since both order vouchers are tagged.
  EXPECT_EQ(columnOf("Center Allocation", "2024-03", "kind"), (QStringList{"Receipt"}));
  EXPECT_EQ(caught([] { FinanceAdvanced::applyCenterRuleNow("2024-03", " ", "A"); }),
            said("Exact journal type required."));
  EXPECT_EQ(caught([] { FinanceAdvanced::applyCenterRuleNow("2024-03", "Receipt", "C"); }),
            said("Unknown center"));
  EXPECT_EQ(caught([] { FinanceAdvanced::applyCenterRuleNow("2024-3", "Receipt", "A"); }),
            said("Use YYYY-MM."));
}

// ---------------------------------------------------------------- budgets

TEST_F(Management, BudgetsTakeIncomeOrExpenseAccountsOfOpenMonthsAndShowTheirActual) {
  FinanceAdvanced::centerNow(QStringLiteral("K"), QStringLiteral("Kitchen"));
  const std::int64_t rent = posted("2024-03-05", {debitLine("5100", 45000), creditLine("1000", 45000)});
  posted("2024-03-06", {debitLine("1000", 50000), creditLine("4000", 50000)});
  FinanceAdvanced::tagNow(rent, QStringLiteral("K"));
  // A budget is keyed by month, account and centre, and an empty centre is a key of its own.
  // Setting K twice for the same account keeps the later amount, 30000, and does not touch the
  // 50000 without a centre.
  FinanceAdvanced::budgetNow("2024-03", "5100", "", 50000);
  FinanceAdvanced::budgetNow("2024-03", "4000", "", 55000);
  FinanceAdvanced::budgetNow("2024-03", "5100", "K", 40000);
  FinanceAdvanced::budgetNow("2024-03", "5100", "K", 30000);
  const std::vector<ViewRow> rows =
      FinanceAdvanced::reportNow(QStringLiteral("Budgets"), QStringLiteral("2024-03"));
  // Each row is flattened to name=value pairs, so the comparison also pins the order of columns
  // and rows. Income shows its credit and expense its debit as a positive actual. The rent is
  // tagged K and therefore counts in both rent rows.
  QStringList shown;
  for (const ViewRow& r : rows) {
    QStringList cells;
    for (const auto& [c, v] : r) cells << c + "=" + v.toString();
    shown << cells.join(',');
  }
  EXPECT_EQ(shown, (QStringList{
                       "month=2024-03,code=4000,center=,amount=55000,name=Sales,kind=Income,actual=50000",
                       "month=2024-03,code=5100,center=,amount=50000,name=Rent,kind=Expense,actual=45000",
                       "month=2024-03,code=5100,center=K,amount=30000,name=Rent,kind=Expense,actual=45000"}));
  // An account that exists but is neither income nor expense gets the same answer as an unknown
  // one. A month far ahead is fine, since budgets are made in advance.
  struct Case {
    const char* month;
    const char* code;
    const char* center;
    std::int64_t amount;
    const char* message;
  };
  const Case cases[] = {{"2024-03", "1000", "", 1, "Select income or expense account code."},
                        {"2024-03", "9999", "", 1, "Select income or expense account code."},
                        {"2024-03", "5100", "Z", 1, "Unknown cost center."},
                        {"2024-03", "5100", "", -1, "Budget cannot be negative."},
                        {"2024-13", "5100", "", 1, "Use YYYY-MM."},
                        {"2099-01", "5100", "", 1, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(caught([&] { FinanceAdvanced::budgetNow(c.month, c.code, c.center, c.amount); }),
              *c.message ? said(c.message) : QString())
        << c.code;
  // The lock covers just the first day of April, and that is enough to close the whole month for
  // budgets.
  FinanceEngine::lockNow(QStringLiteral("2024-04-01"));
  EXPECT_EQ(caught([] { FinanceAdvanced::budgetNow("2024-04", "5100", "", 1); }),
            said("Budget month overlaps locked period."));
}

// ---------------------------------------------------------------- aging

TEST_F(Management, AReviewPutsACreditInvoiceIntoItsBucketForThatMonthOnly) {
  // Both invoices debit the receivable 1100 with 10000. The second is dated after March, so it
  // must be absent from every March check and turn up in the April report.
  autoVoucher("2024-01-10", "Auto orders", {{"1100", 10000}, {"4000", -10000}}, "orders:INV-1");
  autoVoucher("2024-04-10", "Auto orders", {{"1100", 10000}, {"4000", -10000}}, "orders:INV-LATE");
  struct Case {
    const char* due;
    std::int64_t outstanding;
    const char* bucket;
  };
  // Days are counted from the due date to the month's end, here 31 March 2024. 31 January gives 29
  // + 31 = 60 days and 1 January gives 90, the upper edges of their buckets. 31 March gives 0 and
  // is not yet due. Nothing outstanding means Settled, however old the due date.
  const Case cases[] = {{"2024-01-31", 5000, "31\u201360"}, {"2024-03-31", 5000, "Not due"},
                        {"2024-03-01", 5000, "1\u201330"},  {"2024-01-01", 5000, "61\u201390"},
                        {"2023-12-01", 5000, "Over 90"},    {"2024-01-31", 0, "Settled"},
                        {"2025-01-31", 10000, "Not due"}};
  for (const Case& c : cases) {
    // Repeated for the same month and invoice on purpose: a new review replaces the one before, so
    // the report keeps a single row whose bucket changes.
    FinanceAdvanced::agingReviewNow("2024-03", "orders:INV-1", c.due, c.outstanding, "primary");
    EXPECT_EQ(columnOf("Customer Aging", "2024-03", "aging_bucket"),
              (QStringList{QString::fromUtf8(c.bucket)}))
        << c.due;
  }
  // Reviews now exist for February and March, yet April asks for a fresh one: a review is not
  // carried into another month. The later invoice is in this report too, hence two entries.
  FinanceAdvanced::agingReviewNow("2024-02", "orders:INV-1", "2024-01-31", 5000, "primary");
  EXPECT_EQ(columnOf("Customer Aging", "2024-04", "aging_bucket"),
            (QStringList{"Needs review", "Needs review"}));
  EXPECT_EQ(caught([] {
              FinanceAdvanced::agingReviewNow("2024-03", "orders:INV-1", "2024-01-31", 10001, "primary");
            }),
            said("Outstanding cannot exceed original invoice amount."));
  // The invoice is real but dated 10 April, so it does not exist yet from the point of view of a
  // March review.
  EXPECT_EQ(caught([] {
              FinanceAdvanced::agingReviewNow("2024-03", "orders:INV-LATE", "2024-04-30", 1, "primary");
            }),
            said("Select an unreversed posted credit invoice from the report."));
  EXPECT_EQ(caught([] {
              FinanceAdvanced::agingReviewNow("2024-03", "purchases:INV-1", "2024-04-30", 1, "primary");
            }),
            said("Select an unreversed posted credit invoice from the report."));
  // One fault at a time: a due date without zero padding, a blank accountant and a negative
  // amount. All three give the same sentence.
  for (const auto& [due, actor, amount] :
       {std::tuple{"2024-1-31", "primary", 1}, std::tuple{"2024-01-31", " ", 1},
        std::tuple{"2024-01-31", "primary", -1}})
    EXPECT_EQ(caught([&] { FinanceAdvanced::agingReviewNow("2024-03", "orders:INV-1", due, amount, actor); }),
              said("Invalid due date, amount or accountant."));
  const QString thisMonth = FinanceEngine::today().left(7);
  // A month can be reviewed once its last day is reached. On that very day the call would be
  // accepted, so the check runs on other days only.
  if (FinanceEngine::today() != FinanceAdvanced::monthEnd(thisMonth)) {
    EXPECT_EQ(caught([&] {
                FinanceAdvanced::agingReviewNow(thisMonth, "orders:INV-1", "2024-01-31", 1, "primary");
              }),
              said("Enter a valid date, not in the future."));
  }
}

TEST_F(Management, SupplierInvoicesAgeByTheirPayableCredit) {
  // The first purchase credits the payable 2000 and is still owed; the second credits cash and is
  // already paid. Only the first may appear, with its original amount taken from the payable
  // credit of 20000. From 15 to 31 March is 16 days, which gives the first overdue bucket.
  autoVoucher("2024-02-01", "Auto purchases", {{"1200", 20000}, {"2000", -20000}}, "purchases:P-1");
  autoVoucher("2024-02-02", "Auto purchases", {{"1200", 300}, {"1000", -300}}, "purchases:P-CASH");
  FinanceAdvanced::agingReviewNow("2024-03", "purchases:P-1", "2024-03-15", 2050, "primary");
  EXPECT_EQ(columnOf("Supplier Aging", "2024-03", "source"), (QStringList{"purchases:P-1"}));
  EXPECT_EQ(columnOf("Supplier Aging", "2024-03", "original_amount"), (QStringList{"20000"}));
  EXPECT_EQ(columnOf("Supplier Aging", "2024-03", "aging_bucket"), (QStringList{"1\u201330"}));
}

// ---------------------------------------------------------------- cash flow

TEST_F(Management, ClassesFollowTheVoucherAndAReversalShowsUnderItsVouchersClass) {
  const std::int64_t loan = posted("2024-03-05", {debitLine("1010", 100000), creditLine("2200", 100000)});
  // Both sides of this voucher are cash accounts, so it nets to zero and needs no class.
  posted("2024-03-06", {debitLine("1010", 5000), creditLine("1000", 5000)});
  // Classified before it is reversed, because a reversed voucher no longer accepts a class, as the
  // later check shows.
  FinanceAdvanced::classifyNow(loan, QStringLiteral("Financing"));
  FinanceEngine::reverseNow(loan, QStringLiteral("primary"));
  const QString month = FinanceEngine::today().left(7);
  EXPECT_EQ(columnOf("Cash Flow", "2024-03", "category"), (QStringList{"Financing"}))
      << "the transfer between cash and bank moves no cash";
  // The reversal was never classified itself and takes the class of the voucher it undoes. It is
  // dated today, so the 100000 that came in during March leaves in the current month, and March
  // stays as it was.
  EXPECT_EQ(columnOf("Cash Flow", month.toLatin1().constData(), "category"), (QStringList{"Financing"}));
  EXPECT_EQ(columnOf("Cash Flow", month.toLatin1().constData(), "amount"), (QStringList{"-100000"}));
  EXPECT_EQ(caught([&] { FinanceAdvanced::classifyNow(loan, QStringLiteral("Investing")); }),
            said("Voucher missing or reversed."));
  // The voucher is reversed by now, yet the answer concerns the class name, so the name is checked
  // before the voucher. Lower case is not accepted.
  EXPECT_EQ(caught([&] { FinanceAdvanced::classifyNow(loan, QStringLiteral("operating")); }),
            said("Choose Operating, Investing or Financing."));
}

// ---------------------------------------------------------------- weighted cost

TEST(CostQuantity, BaseQuantitiesAreDigitsWithUpToThreeDecimals) {
  // Quantities are held in whole thousandths: 2.5 becomes 2500 and 0.001 becomes 1. One million is
  // the highest value and is itself allowed.
  const std::pair<const char*, std::int64_t> good[] = {
      {"2.5", 2500}, {" 3 ", 3000}, {"0.001", 1}, {"0.125", 125}, {"1000000", 1000000000}, {"0001.5", 1500}};
  for (const auto& [text, qty] : good)
    EXPECT_EQ(FinanceAdvanced::costQty(QString::fromLatin1(text)), qty) << text;
  // These are well-formed numbers outside the range. The twenty-digit one does not fit in 64 bits
  // and must be refused like the others instead of wrapping round to something that looks valid.
  for (const char* text : {"1000000.001", "0", "0.000", "99999999999999999999"})
    EXPECT_EQ(caught([&] { FinanceAdvanced::costQty(QString::fromLatin1(text)); }),
              said("Quantity out of range"))
        << text;
  // These fail on their form, before any range is considered, and so get the other sentence. A
  // fourth decimal is refused and not rounded away.
  for (const char* text : {"1.2345", "-1", ".5", "1,", "", "1e3", "+1", "1."})
    EXPECT_EQ(caught([&] { FinanceAdvanced::costQty(QString::fromLatin1(text)); }),
              said("Positive base quantity, maximum three decimals."))
        << text;
}

class Costing : public Management {
 protected:
  // A receipt voucher debiting inventory, costed with `items`.
  std::int64_t receipt(const char* day, std::int64_t value, const char* items) {
    // The value in hundredths must equal the sum of the item amounts, which are written as
    // SKU,quantity,amount with decimals. "A,3,10.00" therefore needs a value of 1000. The false
    // flag marks stock coming in.
    const std::int64_t v = posted(day, {debitLine("1200", value), creditLine("1000", value)});
    FinanceAdvanced::costMovementNow(v, QString::fromLatin1(items), false, QStringLiteral("primary"));
    return v;
  }
  // Balanced as 11500 = 10000 + 1500, with a kind that the costing accepts as a sale. It is a
  // plain voucher and takes no stock until sell is called on it.
  std::int64_t sale(const char* day, const char* source = nullptr) {
    return autoVoucher(day, "Auto orders", {{"1000", 11500}, {"4000", -10000}, {"2100", -1500}}, source);
  }
  // Finds the cost voucher by the sale id in its memo and adds up the debits on 5000. The -1
  // stands for a sale without a cost voucher, because the sum over no rows is NULL and would read
  // as 0.
  static std::int64_t cogsOf(std::int64_t saleVoucher) {
    return number(
        "SELECT COALESCE(SUM(l.debit), -1) FROM op_fin_journal j JOIN op_fin_lines l ON l.journal_id = j.id "
        "AND l.code = '5000' WHERE j.kind = 'Auto reviewed COGS' AND j.memo = 'Verified cost for sale " +
        std::to_string(saleVoucher) + "'");
  }
  // Sale items carry no amount, just SKU and quantity; the cost is worked out from the register.
  // The failure text is returned, empty on success, so tests can assert either outcome.
  static QString sell(std::int64_t voucher, const char* items) {
    return caught(
        [&] { FinanceAdvanced::costMovementNow(voucher, QString::fromLatin1(items), true, "primary"); });
  }
  // Joins the number of cost movements and of vouchers. Equal text before and after a refused call
  // shows that neither a movement nor a cost voucher was left behind.
  static std::string ledgerState() {
    return std::to_string(number("SELECT count(*) FROM op_fin_cost_moves")) + "/" +
           std::to_string(number("SELECT count(*) FROM op_fin_journal"));
  }
};

TEST_F(Costing, SalesTakeTheWeightedAverageAndTheLastUnitsTheRest) {
  receipt("2024-03-01", 1000, "A,3,10.00");
  // Three units cost 1000, so one costs 333.33, rounded to 333. The register keeps 2 units worth
  // 667, and selling both takes the full 667. Letting the last units take the rest brings quantity
  // and value to zero together, with no odd cent stranded.
  const std::int64_t one = sale("2024-03-02");
  ASSERT_EQ(sell(one, "A,1"), "");
  EXPECT_EQ(cogsOf(one), 333);
  const std::int64_t two = sale("2024-03-03");
  ASSERT_EQ(sell(two, "A,2"), "");
  EXPECT_EQ(cogsOf(two), 667);
  EXPECT_EQ(columnOf("Weighted Cost", "2024-03", "base_quantity"), (QStringList{"0"}));
  EXPECT_EQ(columnOf("Weighted Cost", "2024-03", "amount"), (QStringList{"0"}));
  // The limit of 2 picks the lines of the first cost voucher: a debit on 5000 and a credit on the
  // inventory 1200 for the same 333. It carries the day of the sale, not the day on which the cost
  // was entered.
  const std::string cogs = store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(
        db,
        "SELECT j.day, l.code, l.debit, l.credit FROM op_fin_journal j JOIN op_fin_lines l ON "
        "l.journal_id = j.id WHERE j.kind = 'Auto reviewed COGS' ORDER BY j.id, l.rowid LIMIT 2");
    std::string out;
    while (q.executeStep())
      out += q.getColumn(0).getString() + " " + q.getColumn(1).getString() + " " +
             q.getColumn(2).getString() + "/" + q.getColumn(3).getString() + ";";
    return out;
  });
  EXPECT_EQ(cogs, "2024-03-02 5000 333/0;2024-03-02 1200 0/333;");
  EXPECT_EQ(columnOf("Reviewed COGS", "2024-03", "amount"), (QStringList{"333", "667"}));
}

TEST_F(Costing, HalvesRoundUpAndAZeroCostIsLeftForReview) {
  // For A, 5 over 2 units is 2.5 per unit and rounds up to 3. For B, 1 over 3 units is 0.33 and
  // rounds to 0, which must not be posted as a free sale.
  receipt("2024-03-01", 5, "A,2,0.05");
  receipt("2024-03-01", 1, "B,3,0.01");
  const std::int64_t first = sale("2024-03-02");
  ASSERT_EQ(sell(first, "A,1"), "");
  EXPECT_EQ(cogsOf(first), 3);
  const std::int64_t second = sale("2024-03-03");
  const std::string before = ledgerState();
  EXPECT_EQ(sell(second, "B,1"), said("Zero cost requires review."));
  EXPECT_EQ(ledgerState(), before);
  // The refused attempt did not mark the voucher as costed, so it can be used again. Selling all 3
  // units takes the whole remaining value of 1.
  ASSERT_EQ(sell(second, "B,3"), "");
  EXPECT_EQ(cogsOf(second), 1);
}

TEST_F(Costing, AMovementIsRefusedWholeWithItsSentence) {
  receipt("2024-03-01", 1000, "A,1.5,10.00");
  // An inventory debit of 2000 that stays uncosted. The receipt cases use it, and it also serves
  // as the earlier voucher in the check on order at the end.
  const std::int64_t stock = posted("2024-03-01", {debitLine("1200", 2000), creditLine("1000", 2000)});
  const std::int64_t later = sale("2024-03-05");
  const std::int64_t manual = posted("2024-03-05", {debitLine("1000", 100), creditLine("4000", 100)});
  // It has the kind of a sale, but its sales account is debited, so the check on kind lets it
  // through and the direction of the amount stops it.
  const std::int64_t note = autoVoucher("2024-03-05", "Auto orders", {{"4000", 100}, {"1000", -100}});
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // In the first case both items are short, and B is named because items are taken in the order
  // given. In the second, A alone would be possible, but the shortage of A2 must undo it too. A
  // trailing semicolon counts as one more, empty item, and a receipt item needs three fields.
  const Case cases[] = {
      {"short stock", [&] { FinanceAdvanced::costMovementNow(later, "B,1;A,2", true, "primary"); },
       "Insufficient costed stock for B"},
      {"short stock of the second item",
       [&] { FinanceAdvanced::costMovementNow(later, "A,1;A2,1", true, "primary"); },
       "Insufficient costed stock for A2"},
      {"not a POS sale", [&] { FinanceAdvanced::costMovementNow(manual, "A,1", true, "primary"); },
       "Select posted POS sale."},
      {"a credit note", [&] { FinanceAdvanced::costMovementNow(note, "A,1", true, "primary"); },
       "Not a sales voucher."},
      {"a receipt that misses the inventory debit",
       [&] { FinanceAdvanced::costMovementNow(stock, "C,1,10.00", false, "primary"); },
       "All receipt items must total the inventory debit of the existing voucher."},
      {"a receipt of no value", [&] { FinanceAdvanced::costMovementNow(stock, "C,1,0", false, "primary"); },
       "Positive receipt value required."},
      {"a trailing semicolon",
       [&] { FinanceAdvanced::costMovementNow(stock, "A,3,10.00;", false, "primary"); },
       "Invalid or duplicate SKU."},
      {"a repeated item", [&] { FinanceAdvanced::costMovementNow(later, "A,1;A,2", true, "primary"); },
       "Invalid or duplicate SKU."},
      {"a receipt item of two fields",
       [&] { FinanceAdvanced::costMovementNow(stock, "C,1", false, "primary"); },
       "Invalid or duplicate SKU."},
      {"no items", [&] { FinanceAdvanced::costMovementNow(stock, "", false, "primary"); },
       "Invalid or duplicate SKU."},
      {"no accountant", [&] { FinanceAdvanced::costMovementNow(stock, "C,1,20.00", false, " "); },
       "Accountant required."},
      {"a missing voucher", [&] { FinanceAdvanced::costMovementNow(9999, "A,1", true, "primary"); },
       "Voucher missing or reversed."},
  };
  // Taken after the setup and compared after all the cases, so a movement half written by one of
  // them would be seen.
  const std::string before = ledgerState();
  for (const Case& c : cases) EXPECT_EQ(caught(c.call), said(c.message)) << c.name;
  EXPECT_EQ(ledgerState(), before);

  // The register grows only at its end, in day and voucher order.
  ASSERT_EQ(sell(later, "A,1"), "");
  // This receipt is valid in itself, since 20.00 matches the debit of 2000. It is refused because
  // its voucher is dated 1 March and the register has already reached 5 March. Inserting it would
  // change averages that posted costs were based on.
  EXPECT_EQ(caught([&] { FinanceAdvanced::costMovementNow(stock, "C,1,20.00", false, "primary"); }),
            said("Enter costing vouchers in chronological date and voucher ID order."));
  // Half a unit of A is still in stock, so the quantity is no obstacle; a voucher may be costed
  // just once.
  EXPECT_EQ(sell(later, "A,0.5"), said("Voucher already costed."));
}

TEST_F(Costing, AVerifiedCostNeedsTheInventoryOfTheSaleDay) {
  // Only 4999 of inventory is recorded up to the sale on 10 May. The large purchase of 20 May must
  // not help, so a cost of 5000 fails by one and 4999 passes.
  posted("2024-05-01", {debitLine("1200", 4999), creditLine("1000", 4999)});
  posted("2024-05-20", {debitLine("1200", 100000), creditLine("1000", 100000)});
  const std::int64_t s = sale("2024-05-10");
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s, 5000, "primary"); }),
            said("Insufficient recorded inventory value. Review purchases and opening inventory."));
  ASSERT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s, 4999, "primary"); }), "");
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s, 1, "primary"); }),
            said("Cost already posted for this sale; review journal."));
  // The amount is checked first: this sale already has its cost, yet the answer concerns the zero.
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s, 0, "primary"); }),
            said("Positive verified cost and accountant required."));
}

TEST_F(Costing, TheSaleDaysOwnInventoryCountsAndALaterDaysDoesNot) {
  // The 3000 booked on the sale day is available in full. Of the later vouchers, neither the large
  // debit raises the limit nor the credit of 2000 lowers it.
  posted("2024-05-10", {debitLine("1200", 3000), creditLine("1000", 3000)});
  posted("2024-05-11", {debitLine("1200", 100000), creditLine("1000", 100000)});
  posted("2024-05-12", {creditLine("1200", 2000), debitLine("5400", 2000)});
  const std::int64_t s = sale("2024-05-10");
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s, 3001, "primary"); }),
            said("Insufficient recorded inventory value. Review purchases and opening inventory."));
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s, 3000, "primary"); }), "");
}

// The balance a check read before is carried forward by the lines posted
// since (a voucher by hand, the cost it posted itself), and not past a new
// open of the file, whose lines may be other ones.
TEST_F(Costing, TheInventoryReadBeforeFollowsTheLinesPostedSince) {
  // The balance runs 3000, less 1000 for the first sale, less 1500 by hand, which leaves 500. So
  // 501 is refused and 500 passes, bringing it to 0. A balance remembered from the first check
  // would still show 2000 and let 501 through.
  posted("2024-05-10", {debitLine("1200", 3000), creditLine("1000", 3000)});
  const std::int64_t s1 = sale("2024-05-10"), s2 = sale("2024-05-10"), s3 = sale("2024-05-10");
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s1, 1000, "primary"); }), "");
  posted("2024-05-10", {creditLine("1200", 1500), debitLine("5400", 1500)});
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s2, 501, "primary"); }),
            said("Insufficient recorded inventory value. Review purchases and opening inventory."));
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s2, 500, "primary"); }), "");
  // Closed so that the file can be edited by a separate connection, without the store seeing the
  // new lines as its own.
  store::Database::closeForTesting();
  {
    SQLite::Database raw(data().databaseFile().toStdString(), SQLite::OPEN_READWRITE);
    raw.exec(
        "INSERT INTO op_fin_journal (day, kind, memo, actor, created) VALUES ('2024-05-09', 'Journal', "
        "'opening', 'primary', 'now')");
    // Without a column list the values follow the table's order: journal, code, debit, credit. The
    // new 700 and the deleted 3000 leave the inventory at 700 - 1000 - 1500 - 500 = -2300.
    // Carrying the old balance of 0 forward by the new line would give 700 instead.
    raw.exec("INSERT INTO op_fin_lines VALUES (last_insert_rowid(), '1200', 700, 0)");
    raw.exec("DELETE FROM op_fin_lines WHERE code = '1200' AND debit = 3000");
  }
  // The block above ends first, which closes the raw connection. After this open the balance must
  // be summed afresh, so even a cost of 1 is refused.
  store::Database::open();
  EXPECT_EQ(caught([&] { FinanceAdvanced::reviewedCostNow(s3, 1, "primary"); }),
            said("Insufficient recorded inventory value. Review purchases and opening inventory."));
}

// ---------------------------------------------------------------- the import

constexpr std::int64_t kMarch5Micros = 1709640000000000;  // 2024-03-05 12:00 UTC
// Milliseconds for the purchase, while the order time above is in microseconds. Swapping the two
// constants would move the records by a factor of a thousand in time. Noon keeps both well away
// from the day's edge.
constexpr std::int64_t kMarch1Ms = 1709294400000;         // 2024-03-01 12:00 UTC

// Builds one sold item. The stock taken is quantity times stockRatio, so 3 at a ratio of 0.333 is
// 0.999 base units.
store::Record cartLine(const char* sku, double quantity, double ratio, bool variant = false) {
  return store::Record{{"baseProductId", sku},
                       {"isVariant", variant},
                       {"as", "product"},
                       {"quantity", quantity},
                       {"stockRatio", ratio}};
}

class CostImport : public Management {
 protected:
  // Every import test starts with synchronisation enabled from 1 March and a cash purchase of 3
  // units of A for 30.00. The purchase is just a record so far; it gets its voucher when the test
  // runs sync.
  void SetUp() override {
    Management::SetUp();
    test_support::runTask(finance::FinanceSync::enable(QStringLiteral("2024-03-01")));
    store::Record items = store::Record::array();
    items.push_back(store::Record{{"id", "A"}, {"baseQty", 3}, {"taxableAmount", 30}});
    store::Purchase::add(test_support::purchaseRecord(
        {.id = "PUR-1", .billDate = kMarch1Ms, .paymentMethod = "Cash", .finalTotal = 30, .taxTotal = 0},
        {{"items", items}}));
  }
  // Stores the order without posting it, so a sync has to follow before its cost can be imported.
  // The offset is in microseconds, like the timestamp it is added to.
  void addSale(const char* id, store::Record cart, std::int64_t offset = 0) {
    store::Order::add(test_support::orderRecord(
        {.id = id, .timestamp = kMarch5Micros + offset, .finalTotal = 20, .taxTotal = 0},
        {{"cart", std::move(cart)}}));
  }
  static QString importCosts() { return FinanceAdvanced::importCostsNow(QStringLiteral("primary")); }
};

TEST_F(CostImport, PostedSalesAndPurchasesAreCostedOnceInOrder) {
  addSale("INV-1", store::Record{{"l1", cartLine("A", 1, 1)}});
  // The import works on posted vouchers, so the sync must come first. It then costs two: the
  // purchase brings 3 units worth 3000 and the sale takes 1 for 1000, leaving 2 units worth 2000.
  test_support::runTask(finance::FinanceSync::sync());
  EXPECT_EQ(importCosts(), "Posted: 2 | Already costed: 0. Review inventory reconciliation.");
  // A second run finds both vouchers in the register and skips them, so the import can be repeated
  // without counting stock twice.
  EXPECT_EQ(importCosts(), "Posted: 0 | Already costed: 2. Review inventory reconciliation.");
  EXPECT_EQ(columnOf("Weighted Cost", "2024-03", "base_quantity"), (QStringList{"2"}));
  EXPECT_EQ(columnOf("Weighted Cost", "2024-03", "amount"), (QStringList{"2000"}));
  EXPECT_EQ(caught([] { FinanceAdvanced::importCostsNow(QStringLiteral("  ")); }),
            said("Accountant required"));
}

TEST_F(CostImport, TheImportStopsAtTheFirstVoucherItCannotCost) {
  struct Case {
    const char* name;
    store::Record cart;
    const char* failure;
  };
  // Each cart breaks one rule. 3 times 0.3333 is 0.9999, which is no whole number of thousandths.
  // The third cart has no baseProductId at all, and the fourth asks for 4 units where 3 were
  // bought.
  const Case cases[] = {
      {"a variant", store::Record{{"l1", cartLine("A", 1, 1, true)}},
       "Bad state: Variant, recipe or unclassified product needs review"},
      {"a fraction of a thousandth", store::Record{{"l1", cartLine("A", 3, 0.3333)}},
       "Bad state: Unsupported base quantity precision"},
      {"no product id",
       store::Record{
           {"l1",
            store::Record{{"isVariant", false}, {"as", "product"}, {"quantity", 1}, {"stockRatio", 1}}}},
       "Bad state: Missing or unsupported product ID"},
      {"more than the stock", store::Record{{"l1", cartLine("A", 4, 1)}},
       "Bad state: Insufficient costed stock for A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop renews the fixture by hand, since the framework does so only between tests. Without
    // it the purchase would be added again and a second INV-1 would meet the one from the case
    // before.
    test_support::DataTest::TearDown();
    SetUp();
    addSale("INV-1", c.cart);
    test_support::runTask(finance::FinanceSync::sync());
    const std::int64_t voucher =
        number("SELECT journal_id FROM op_fin_sources WHERE source = 'orders:INV-1'");
    // A stopped import reports normally instead of throwing: the counts, then the voucher and its
    // reason, then advice. The size is asserted first because the lines are read by index.
    const QStringList lines = importCosts().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The purchase came first and stays costed. Stopping does not take back what was posted before
    // the failing voucher.
    EXPECT_EQ(lines[0], "Posted: 1 | Already costed: 0");
    EXPECT_EQ(lines[1], QStringLiteral("Stopped at orders:INV-1 (voucher %1): ").arg(voucher) + c.failure);
    EXPECT_EQ(lines[2], "Resolve this transaction before continuing; later vouchers were not imported.");
  }
}

TEST_F(CostImport, ASoldQuantityIsTheCartQuantityTimesItsStockRatio) {
  // 0.333 has no exact binary form, so the product is only close to 0.999. The import must still
  // accept it as 999 thousandths, unlike the 0.9999 above, which is a real fourth decimal.
  addSale("INV-1", store::Record{{"l1", cartLine("A", 3, 0.333)}});
  test_support::runTask(finance::FinanceSync::sync());
  EXPECT_EQ(importCosts(), "Posted: 2 | Already costed: 0. Review inventory reconciliation.");
  // Stock going out is stored as a negative quantity, so the sum of all movements gives what is
  // left.
  EXPECT_EQ(
      number("SELECT qty FROM op_fin_cost_moves WHERE voucher = (SELECT journal_id FROM op_fin_sources WHERE "
             "source = 'orders:INV-1')"),
      -999);
}

TEST_F(CostImport, AConfirmedFullReturnRestoresTheCostAtWhichTheStockLeft) {
  addSale("INV-1", store::Record{{"l1", cartLine("A", 1, 1)}});
  test_support::runTask(finance::FinanceSync::sync());
  ASSERT_EQ(importCosts(), "Posted: 2 | Already costed: 0. Review inventory reconciliation.");
  // The order of steps matters: the sale is costed, then cancelled, then its refund is confirmed,
  // and the next sync posts the credit note's voucher. Only then is there something to restore the
  // cost against.
  ASSERT_TRUE(test_support::runTask(sales::Order::remove(QStringLiteral("INV-1"))));
  finance::FinanceSync::confirmRefundNow(QStringLiteral("CN-INV-1"), QStringLiteral("primary"));
  test_support::runTask(finance::FinanceSync::sync());
  ASSERT_EQ(number("SELECT count(*) FROM op_fin_sources WHERE source = 'orders:CN-INV-1'"), 1);
  // An unknown number and a number that belongs to the sale itself are told apart, so the caller
  // learns whether the note is missing or of the wrong sort.
  EXPECT_EQ(caught([] { FinanceAdvanced::restoreReturnCostNow(QStringLiteral("CN-NONE"), "primary"); }),
            said("Credit note not found"));
  EXPECT_EQ(caught([] { FinanceAdvanced::restoreReturnCostNow(QStringLiteral("INV-1"), "primary"); }),
            said("Only linked full cancellations supported"));
  // The unit returns at the 1000 it left with: 2 units worth 2000 become 3 worth 3000, the state
  // before the sale.
  ASSERT_EQ(caught([] { FinanceAdvanced::restoreReturnCostNow(QStringLiteral("CN-INV-1"), "primary"); }), "");
  EXPECT_EQ(columnOf("Weighted Cost", "2024-03", "base_quantity"), (QStringList{"3"}));
  EXPECT_EQ(columnOf("Weighted Cost", "2024-03", "amount"), (QStringList{"3000"}));
  EXPECT_EQ(caught([] { FinanceAdvanced::restoreReturnCostNow(QStringLiteral("CN-INV-1"), "primary"); }),
            said("Return already costed"));
  // The return voucher now counts as costed along with the purchase and the sale, so a later
  // import does not process it again.
  EXPECT_EQ(importCosts(), "Posted: 0 | Already costed: 3. Review inventory reconciliation.");
}

TEST_F(CostImport, AReturnCannotBeRestoredBehindALaterCostedMovement) {
  addSale("INV-1", store::Record{{"l1", cartLine("A", 1, 1)}});
  test_support::runTask(finance::FinanceSync::sync());
  ASSERT_EQ(importCosts(), "Posted: 2 | Already costed: 0. Review inventory reconciliation.");
  ASSERT_TRUE(test_support::runTask(sales::Order::remove(QStringLiteral("INV-1"))));
  finance::FinanceSync::confirmRefundNow(QStringLiteral("CN-INV-1"), QStringLiteral("primary"));
  test_support::runTask(finance::FinanceSync::sync());
  // Despite its name this holds today's date. The register is ordered by day and then by voucher
  // id, and the voucher posted next gets a higher id than the credit note, so it ranks behind the
  // note even on the same day.
  const QString tomorrowOfNote = FinanceEngine::today();
  const std::int64_t later =
      posted(tomorrowOfNote.toLatin1().constData(), {debitLine("1200", 500), creditLine("1000", 500)});
  // The later movement concerns B while the return concerns A, and it still blocks the return: the
  // order applies to the register as a whole, not item by item.
  FinanceAdvanced::costMovementNow(later, QStringLiteral("B,1,5.00"), false, QStringLiteral("primary"));
  EXPECT_EQ(caught([] { FinanceAdvanced::restoreReturnCostNow(QStringLiteral("CN-INV-1"), "primary"); }),
            said("Later cost movements exist; controlled recosting required"));
}

}  // namespace management_costing_test
