// A whole shop day through the real writers of every subsystem, then each
// figure read back by every reader that shows it: the receipt's document,
// the work-period report, the tax report, the finance ledger, the older
// books, the customers' and suppliers' balances, the sundry lists, the
// stock ledger and the guests' menu. Where two subsystems meet they must
// tell a shop one number.
//
// The day: an imported catalogue with variants; a cash sale of imported
// variants, a card sale, a split sale with a part on credit and a card sale
// cancelled again; a guest's QR order; a purchase on credit; a customer
// receipt larger than the debt; a supplier payment; an expense.

#include <tests/app/pos/sale_fixture.h>
#include <tests/app/purchasing/purchase_fixture.h>

#include <app/accounting/cash_book.h>
#include <app/accounting/sundry_balances.h>
#include <app/catalog/catalogue_exchange.h>
#include <app/catalog/workbook.h>
#include <app/customers/customer_writes.h>
#include <app/customers/ledger_statement.h>
#include <app/expenses/expense_writes.h>
#include <app/finance/finance_engine.h>
#include <app/finance/finance_sync.h>
#include <app/lan_server/qr_acceptance.h>
#include <app/platform/data_paths.h>
#include <app/pos/cart_lines.h>
#include <app/purchasing/purchase_save.h>
#include <app/purchasing/supplier_writes.h>
#include <app/records/records_query.h>
#include <app/reports/stock_ledger.h>
#include <app/reports/tax_report.h>
#include <app/reports/work_period_report_figures.h>
#include <app/sales/sale_cancellation_work.h>
#include <app/store/dining_models.h>
#include <app/store/order_view.h>

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using store::Record;

std::int64_t cents(double v) { return std::llround(v * 100); }

class ShopDay : public sale_test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    if (IsSkipped()) return;
    addCompany();
    openPeriod();
  }

  // The catalogue as the shop's spreadsheet brings it: two drinks, one with
  // a Small and a Large.
  void importCatalogue() {
    const QStringList header = {"productname",       "categoryname",
                                "description",       "hsncode",
                                "barcode",           "price",
                                "retailprice",       "wholesaleprice",
                                "purchaseprice",     "retaildiscount",
                                "wholesalediscount", "purchasediscount",
                                "taxtype",           "tax"};
    catalog::WorkbookData book;
    book.sheets.push_back({"Categories", {{"categoryname"}, {"Drinks"}}});
    book.sheets.push_back(
        {"Items",
         {header,
          {"Juice", "Drinks", "", "", "", "80", "", "", "30", "", "", "", "inclusive", "15"},
          {"Karak Tea", "Drinks", "", "", "", "10", "", "", "2", "", "", "", "exclusive", "15"}}});
    book.sheets.push_back(
        {"Variants",
         {{"itemname", "variantname", "variantprice"}, {"Juice", "Small", "75"}, {"Juice", "Large", "90"}}});
    const catalog::ImportCounts counts =
        catalog::importWorkbook(book, platform::AppFileSystem::getResourcesDir());
    ASSERT_EQ(counts.items, 2);
    for (const Record& p : store::Product::getAll()) products_[store::text(p, "name")] = p;
  }
  const Record& product(const char* name) { return products_.at(QString::fromUtf8(name)); }
  Record variant(const char* productName, const char* variantName) {
    for (const Record& v : product(productName)["variants"])
      if (store::text(v, "name") == QLatin1String(variantName)) return v;
    ADD_FAILURE() << variantName;
    return Record::object();
  }

  // A sale through the checkout.
  Record sell(const Record& cart, const std::function<void(pos::CheckoutState&)>& pay) {
    auto s = checkout(cart);
    s->ownCart = true;
    pay(*s);
    const auto result = complete(s);
    EXPECT_TRUE(result) << toast().toStdString();
    return result ? result->order : Record::object();
  }

  std::map<QString, Record> products_;
};

// The ledger's balance of one account, debit minus credit, in hundredths.
std::int64_t ledger(const std::vector<finance::BalanceRow>& rows, const char* code) {
  for (const finance::BalanceRow& r : rows)
    if (r.code == QLatin1String(code)) return r.debit - r.credit;
  return 0;
}

TEST_F(ShopDay, EveryReaderTellsTheSameFigures) {
  importCatalogue();
  const QString juice = store::text(product("Juice"), "id");
  const QString karak = store::text(product("Karak Tea"), "id");

  // ---- sales of each kind
  Record cashCart = Record::object();
  pos::addVariant(cashCart, product("Juice"), variant("Juice", "Small"),
                  pos::variantActivePrice(variant("Juice", "Small"), product("Juice")), true);
  pos::addVariant(cashCart, product("Juice"), variant("Juice", "Small"),
                  pos::variantActivePrice(variant("Juice", "Small"), product("Juice")), true);
  const Record cashSale = sell(cashCart, [](pos::CheckoutState&) {});
  EXPECT_EQ(store::num(cashSale, "finalTotal"), 150) << "the imported Small sells at the sheet's 75";

  Record teaCart = Record::object();
  pos::addByTap(teaCart, product("Karak Tea"), true);
  const Record cardSale = sell(teaCart, [](pos::CheckoutState& s) { s.paymentMethod = "Card"; });
  EXPECT_EQ(store::num(cardSale, "finalTotal"), 12) << "10 + 15% on top, rounded to the unit";

  Record huda = {{"id", "C-HUDA"}, {"name", "Huda"}, {"phone", "0501"}, {"debit", 0.0}, {"credit", 0.0}};
  ASSERT_TRUE(store::Customer::add(huda));
  Record largeCart = Record::object();
  pos::addVariant(largeCart, product("Juice"), variant("Juice", "Large"),
                  pos::variantActivePrice(variant("Juice", "Large"), product("Juice")), true);
  const Record splitSale = sell(largeCart, [](pos::CheckoutState& s) {
    s.paymentMethod = "Split";
    s.customerName = "Huda";
    s.customerPhone = "0501";
    s.cash = "20";
    s.card = "10";
    s.credit = "60";
  });
  EXPECT_EQ(store::num(splitSale, "finalTotal"), 90);

  const Record cancelled = sell(teaCart, [](pos::CheckoutState& s) { s.paymentMethod = "Card"; });
  const QString cancelledId = store::text(cancelled, "id");
  // The hub's import has posted the sale when it is cancelled; the
  // accountant confirms the refund before the credit note posts.
  finance::FinanceSync::enableNow(QStringLiteral("2000-01-01"));
  (void)finance::FinanceSync::runNow();
  ASSERT_TRUE(test_support::runTask(sales::cancelSale(cancelledId)).cancelled());
  finance::FinanceSync::confirmRefundNow("CN-" + cancelledId, QStringLiteral("owner"));

  // ---- the guest's QR order, priced on the phone as the menu shows it
  const double menuPrice = lan_server::guestUnitPrice(product("Karak Tea"), karak.toStdString(), true);
  const double phoneTotal = std::round(menuPrice * 2);
  Record guestCart = Record::object();
  guestCart[karak.toStdString()] = Record{{"id", karak.toStdString()}, {"quantity", 2}, {"price", menuPrice}};
  ASSERT_TRUE(store::QrOrder::add(Record{{"id", "QR-1"},
                                         {"tableName", "T_1"},
                                         {"deviceId", "DEV-1"},
                                         {"customerName", "Self Order"},
                                         {"cart", guestCart},
                                         {"isPending", true},
                                         {"timestamp", 1000}}));
  const lan_server::Claim claim = lan_server::claimQrOrder("QR-1");
  ASSERT_EQ(claim.outcome, lan_server::ClaimOutcome::Claimed);
  const lan_server::QrCheckout qr = lan_server::prepareQrCheckout(claim.order, true);
  const Record guestSale = sell(qr.cart, [&](pos::CheckoutState& s) {
    s.orderType = core::OrderType::dineIn;
    s.tableName = qr.tableName;
  });
  EXPECT_EQ(store::num(guestSale, "finalTotal"), phoneTotal) << "the phone's total is the till's";
  EXPECT_EQ(phoneTotal, 23);

  // ---- purchase on credit, payments, an expense
  purchase_test::storeBillWorld();
  purchasing::BillEntry bill = purchase_test::cardBill();
  bill.status = "Credit";
  ASSERT_TRUE(purchasing::savePurchase(bill, purchase_test::clockAt(QDateTime::currentDateTime())).saved());
  const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(customers::receivePayment("C-HUDA", 100, "By Cash", nowMs).done()) << "60 owed, 40 in advance";
  ASSERT_TRUE(purchasing::recordPayment("ACME", 100, "By Cash", nowMs).done());
  expenses::ExpenseEntry expense;
  expense.amount = 50;
  expense.paymentMethod = "Cash";
  expense.date = QDateTime::currentDateTime();
  ASSERT_TRUE(expenses::saveExpense(expense).saved);

  // ---- the ledger posts the rest of the day by itself: nothing waits for a person
  const QString report = finance::FinanceSync::runNow();
  EXPECT_TRUE(report.contains(QStringLiteral("Review: 0"))) << report.toStdString();
  const auto balances = finance::FinanceEngine::balancesNow(QStringLiteral("2100-01-01"));

  // ---- every reader, figure by figure
  std::int64_t invoiced = 0, tax = 0;
  for (const Record& o : store::Order::getAll()) {
    const store::OrderView v(o);
    if (v.isCreditNote() || v.isCancelled()) continue;
    invoiced += cents(v.finalTotal());
    tax += cents(v.taxTotal());
  }
  EXPECT_EQ(invoiced, cents(150 + 12 + 90 + 23));

  // The records page over every day: the same bills, totals and tax.
  records::Filters all;
  all.fromDate = QDate(2000, 1, 1);
  all.toDate = QDate(2100, 1, 1);
  const records::SummaryFigures shown = records::readLocalFigures(all);
  EXPECT_EQ(shown.bills, 4) << "records";
  EXPECT_EQ(cents(shown.finalTotal), invoiced) << "records";
  EXPECT_EQ(cents(shown.tax), tax) << "records";

  const reports::TaxReportView taxReport =
      reports::filterTaxReport(reports::loadSaleTaxReport(), reports::TaxReportFilter{});
  EXPECT_EQ(cents(taxReport.totalTax), tax) << "tax report";
  EXPECT_EQ(-ledger(balances, "2100"), tax) << "ledger output VAT";

  reports::WorkPeriodFigureCache cache;
  const auto periods = reports::loadWorkPeriodReport(cache);
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(cents(periods[0].figures.sales), invoiced) << "work-period report";
  EXPECT_EQ(cents(periods[0].figures.tax), tax) << "work-period report";

  const accounting::CashBook cashBook = accounting::computeCashBook(
      QString::fromLatin1(accounting::kCashBook), accounting::BookPeriod::allTime());
  const std::int64_t drawer = cents(150 + 20 + 23 + 100 - 100 - 50);
  EXPECT_EQ(cents(cashBook.closing), drawer) << "cash book";
  EXPECT_EQ(ledger(balances, "1000"), drawer) << "ledger cash";

  const Record customer = *store::Customer::get("C-HUDA");
  const std::int64_t owed = cents(store::num(customer, "debit") - store::num(customer, "credit"));
  EXPECT_EQ(owed, cents(-40)) << "customers page: 40 in advance";
  EXPECT_EQ(ledger(balances, "1100") + ledger(balances, "2300"), owed)
      << "ledger receivables net of advances";
  const customers::StatementFacts statement =
      customers::statementFacts(customer, customers::LedgerPeriod{}, company(), QStringLiteral("en"));
  EXPECT_EQ(cents(statement.debit - statement.credit), owed) << "statement";
  const auto debtors = accounting::loadSundryParties(accounting::SundrySide::debtors, {});
  const accounting::SundryTotals debtorTotals =
      accounting::sundryTotals(debtors, accounting::sundryVisible(debtors, QString()));
  EXPECT_EQ(cents(debtorTotals.net), owed) << "sundry debtors";

  const Record acme = *store::Supplier::get("ACME");
  const std::int64_t payable = cents(store::num(acme, "credit") - store::num(acme, "debit"));
  EXPECT_EQ(payable, cents(bill.totals().grand - 100));
  EXPECT_EQ(-ledger(balances, "2000"), payable) << "ledger payables";
  const auto creditors = accounting::loadSundryParties(accounting::SundrySide::creditors, {});
  EXPECT_EQ(cents(accounting::sundryTotals(creditors, accounting::sundryVisible(creditors, QString())).net),
            payable)
      << "sundry creditors";

  // The stock the imported variants moved: two Small and one Large sold;
  // the stock ledger's rows of the juice say the same.
  EXPECT_EQ(store::num(*store::Product::get(juice), "quantity"), -3);
  const reports::StockLedgerData journal = reports::loadStockLedger();
  reports::StockLedgerFilter juiceRows;
  juiceRows.search = QStringLiteral("Juice");
  const reports::StockLedgerView stock =
      reports::filterStockLedger(journal, juiceRows, QDateTime::currentDateTime());
  EXPECT_DOUBLE_EQ(stock.current(), -3) << "stock ledger";
}

}  // namespace
