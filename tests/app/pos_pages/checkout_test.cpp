// Completing a sale from the checkout's state: the order document as stored,
// stock and journal, the credit ledger of the right customer, a running bill
// saved again, the work-period gate, the busy flag, e-invoicing only for
// settled bills, and the printing the company profile asks for.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/source_language.h>

#include <app/core/time_util.h>
#include <app/pos/cart_lines.h>
#include <app/pos/checkout_totals.h>
#include <app/pos_pages/checkout.h>
#include <app/sales/order_rules.h>
#include <app/store/database.h>
#include <app/ui/toast.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sale_test::SaleTest;
using store::Record;

// Lists the keys in the order in which the record yields them, so one comparison catches a
// missing, an added and a moved key.
std::vector<std::string> keyOrder(const Record& r) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  return keys;
}

// Adds the lines in the order given, which tests rely on when they check the order of a stored
// cart. It starts from an empty object, so a cart without lines is an object and not null.
Record saleCart(std::initializer_list<std::pair<std::string, Record>> lines) {
  Record cart = Record::object();
  for (const auto& [k, l] : lines) cart[k] = l;
  return cart;
}

// Builds the line the way a tap on the product does and then sets the quantity. The product must
// already be in the store, since the result of the lookup is dereferenced unchecked.
Record tapped(const QString& id, double quantity = 1) {
  Record l = pos::tapLine(*store::Product::get(id), true);
  l["quantity"] = quantity;
  return l;
}

// Fixture with a company and an open work period, the two things each sale here builds on.
// Products are left to the tests, because their stock and price are part of what is checked. A
// typical test builds a state with checkout(), sets the fields it cares about, runs complete(),
// and then reads the order, stock, journal and toast.
class Checkout : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // Returning from the base SetUp after a skip does not end this one, so it is checked here.
    if (IsSkipped()) return;
    addCompany();
    openPeriod();
  }
};

TEST_F(Checkout, ACashSaleStoresTheDocumentInItsKeyOrder) {
  addProduct("A", "Tea", 100, {{"price", 50}, {"retailPrice", 50}});
  addProduct("B", "Biscuit", 100, {{"price", 7}, {"retailPrice", 7}});
  // B comes before A, against both the alphabet and the order in which the products were added, so
  // a cart that was sorted on the way would be noticed.
  auto s = checkout(saleCart({{"B", tapped("B")}, {"A", tapped("A")}}));
  const auto result = complete(s);
  ASSERT_TRUE(result) << toast().toStdString();
  EXPECT_EQ(result->status, "clear");
  const QString id = store::text(result->order, "id");
  EXPECT_TRUE(id.startsWith("INV-LW")) << id.toStdString();
  // Read back from the store and not taken from the result, so the checks below cover what was
  // really written.
  const Record order = *store::Order::get(id);
  // The complete list in its order: a new field in the order document has to be added here at the
  // right place.
  EXPECT_EQ(keyOrder(order), (std::vector<std::string>{"id",
                                                       "deviceId",
                                                       "orderType",
                                                       "orderTypeText",
                                                       "customerName",
                                                       "customerPhone",
                                                       "customerAddress",
                                                       "customerArabicName",
                                                       "customerBuildingNo",
                                                       "customerPlotNo",
                                                       "customerStreetName",
                                                       "customerDistrict",
                                                       "customerCity",
                                                       "customerCountry",
                                                       "customerPostalCode",
                                                       "customerVatNo",
                                                       "customerCrNo",
                                                       "billNote",
                                                       "timestamp",
                                                       "tableName",
                                                       "cart",
                                                       "waiter",
                                                       "taxableTotal",
                                                       "taxTotal",
                                                       "taxSeries",
                                                       "serviceCharge",
                                                       "writeOffAmount",
                                                       "roundOff",
                                                       "finalTotal",
                                                       "paymentStatus",
                                                       "paymentMethod",
                                                       "cashAmount",
                                                       "upiAmount",
                                                       "cardAmount",
                                                       "creditAmount",
                                                       "workPeriodId"}));
  // 50 + 7, with the 15% tax already inside the prices.
  EXPECT_EQ(order["finalTotal"], 57);
  EXPECT_EQ(order["paymentMethod"], "Cash");
  EXPECT_EQ(order["paymentStatus"], "Paid");
  // For a cash sale the whole total goes to the cash part, and the other three parts are written
  // as 0 instead of being left out.
  EXPECT_EQ(order["cashAmount"], 57.0);
  for (const char* k : {"upiAmount", "cardAmount", "creditAmount"}) EXPECT_EQ(order[k], 0.0) << k;
  EXPECT_EQ(store::text(order, "workPeriodId"), store::text(*sales::WorkPeriod::active(), "id"));
  // The time at which the checkout was opened, as fixed by the test data, not the time of saving.
  EXPECT_EQ(order["timestamp"], test_support::kOrderTime);
  EXPECT_EQ(order["waiter"], "Admin");
  EXPECT_EQ(order["deviceId"], nullptr);
  EXPECT_EQ(keyOrder(order["cart"]), (std::vector<std::string>{"B", "A"})) << "the lines in cart order";
  EXPECT_EQ(order["cart"]["A"]["description"], "VAT: 15% (Incl)");
  // A finished sale empties both the selling screen's cart and the checkout's own copy.
  EXPECT_TRUE(store::Cart::cart().empty());
  EXPECT_TRUE(s->cart.empty());
  EXPECT_FALSE(s->busy);
}

// A guest's QR order or a cloud order is sold over a cart of its own: the
// cashier's lines on the selling screen are another sale and stay.
TEST_F(Checkout, ASaleOverItsOwnCartLeavesTheSellingScreensCart) {
  addProduct("A", "Tea", 100, {{"price", 50}, {"retailPrice", 50}});
  addProduct("B", "Biscuit", 100, {{"price", 7}, {"retailPrice", 7}});
  // The cashier's unfinished sale, two of B, while the checkout sells one A.
  store::Cart::cart() = saleCart({{"B", tapped("B", 2)}});
  auto s = checkout(saleCart({{"A", tapped("A")}}));
  // This flag is the only thing that separates this sale from an ordinary one, which would clear
  // the shared cart.
  s->ownCart = true;
  const auto result = complete(s);
  ASSERT_TRUE(result) << toast().toStdString();
  EXPECT_EQ(store::Cart::cart(), saleCart({{"B", tapped("B", 2)}}));
  EXPECT_TRUE(s->cart.empty());
  // The shared cart outlives the test, so the lines left in it on purpose are removed.
  store::Cart::cart() = Record::object();
}

// Sells two boxes of 12: 24 pieces leave the stock of 100 and 76 remain. The line is keyed
// "R_retail_box", but stock and journal go by the product's id "R".
TEST_F(Checkout, ABoxLineTakesItsPiecesFromStockWithOneJournalRow) {
  addProduct("R", "Rice", 100, {{"boxUnits", 12}, {"boxRetailPrice", 50}});
  Record box = pos::boxLine(*store::Product::get("R"), true);
  box["quantity"] = 2;
  // A line without its ratio must still take pieces and not boxes. The sold line checked at the
  // end carries 12 again, the product's units per box.
  box.erase("stockRatio");
  const auto result = complete(checkout(saleCart({{"R_retail_box", box}})));
  ASSERT_TRUE(result) << toast().toStdString();
  EXPECT_EQ(stockOf("R"), 76);
  const auto rows = journal();
  // One row for the line with the total of 24, not one row per box.
  ASSERT_EQ(rows.size(), 1u);
  const QString id = store::text(result->order, "id");
  EXPECT_EQ(store::text(rows[0], "narration"), "Sale / Order Placed (Bill No: " + id + ")");
  EXPECT_EQ(rows[0]["minusQty"], 24.0);
  EXPECT_EQ(rows[0]["addQty"], 0.0);
  EXPECT_EQ(rows[0]["itemId"], "R");
  // The journal carries the order's time, written as local ISO text.
  EXPECT_EQ(rows[0]["date"], core::isoLocalFromMicros(test_support::kOrderTime).toStdString());
  EXPECT_EQ(result->order["cart"]["R_retail_box"]["stockRatio"], 12.0);
}

// Follows one bill through three saves: placed unpaid with two teas, settled with three, and then
// refused for a checkout that still believes the bill is open.
TEST_F(Checkout, ARunningBillSavedAgainMovesOnlyTheDifferenceAndIsQueuedWhenSettled) {
  // Switches the e-invoicing queue on for the simulation environment; the fields checked below are
  // written only for a settled bill.
  zatca::ZatcaSubmissionQueue::setPhaseTwoForTesting(QStringLiteral("simulation"));
  addProduct("T", "Tea", 10);
  auto first = checkout(saleCart({{"T", tapped("T", 2)}}));
  // An unpaid bill is placed, not cleared, yet its goods leave the stock at once: 10 less 2 is 8.
  first->paymentStatus = "Unpaid";
  first->tableName = "T4";
  const auto placed = complete(first);
  ASSERT_TRUE(placed) << toast().toStdString();
  EXPECT_EQ(placed->status, "order_placed");
  const QString id = store::text(placed->order, "id");
  for (const char* k : {"zatcaPhase", "zatcaEnvironment", "zatcaQueueStatus", "zatcaQueuedAt"})
    EXPECT_FALSE(store::Order::get(id)->contains(k)) << "an unpaid bill is not queued: " << k;
  EXPECT_EQ(stockOf("T"), 8);

  auto again = checkout(saleCart({{"T", tapped("T", 3)}}));
  // Saving under the same id makes this a change of the placed bill and not a new sale.
  again->id = id;
  again->openedAtMicros = test_support::kOrderTime + 1000;
  // Fills in what the stored bill says, including the status it had when opened, which the save
  // later compares with the store.
  test_support::runTask(pos::loadStoredBill(screen(), again));
  EXPECT_EQ(again->initialStatus, "Unpaid");
  const auto paid = complete(again);
  ASSERT_TRUE(paid) << toast().toStdString();
  EXPECT_EQ(paid->status, "clear");
  // The first save took 2 and this one sells 3, so only 1 more leaves: 8 becomes 7. Taking the
  // full 3 would give 5.
  EXPECT_EQ(stockOf("T"), 7);
  const auto rows = journal();
  // The first row belongs to the placing, the second holds only the difference.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(store::text(rows[1], "narration"), "Order Updated (Bill No: " + id + ")");
  EXPECT_EQ(rows[1]["minusQty"], 1.0);
  const Record stored = *store::Order::get(id);
  EXPECT_EQ(stored["tableName"], nullptr) << "the new document replaces the stored one whole";
  EXPECT_EQ(stored["zatcaPhase"], 2);
  EXPECT_EQ(stored["zatcaQueueStatus"], "pending");
  EXPECT_EQ(stored["zatcaEnvironment"], "simulation");
  EXPECT_TRUE(stored.contains("zatcaQueuedAt"));
  EXPECT_EQ(store::Order::count(), 1);

  // A bill that another device settled meanwhile is refused.
  auto stale = checkout(saleCart({{"T", tapped("T", 4)}}));
  stale->id = id;
  // Set by hand as if this checkout had loaded the bill before it was settled; the stored bill is
  // paid by now, and that mismatch is what gets it refused.
  stale->initialStatus = "Unpaid";
  EXPECT_FALSE(complete(stale));
  EXPECT_EQ(toast(), "⚠️ Error: Another waiter already settled this bill!");
  // The refused save of four teas moved no stock.
  EXPECT_EQ(stockOf("T"), 7);
}

// Two customers share a name and differ by phone, so the name alone cannot decide who owes the 30.
// The bill is then saved a second time to see that the debt is not booked twice.
TEST_F(Checkout, ASplitCreditGoesToTheCustomerWhosePhoneMatchesOnce) {
  addProduct("M", "Meal", 100, {{"price", 100}, {"retailPrice", 100}});
  Record other = {{"id", "C1"}, {"name", "Omar"}, {"phone", "0501"}, {"debit", 5.0}, {"credit", 0.0}};
  // Name and phone differ from what is typed below in letter case and outer spaces, so the match
  // has to ignore both.
  Record mine = {{"id", "C2"},   {"name", "omar"}, {"phone", " 0502 "},
                 {"debit", 0.0}, {"credit", 0.0},  {"city", "Jeddah"}};
  ASSERT_TRUE(store::Customer::add(other));
  ASSERT_TRUE(store::Customer::add(mine));
  auto s = checkout(saleCart({{"M", tapped("M")}}));
  s->paymentMethod = "Split";
  s->customerName = "Omar ";
  s->customerPhone = "0502";
  // 40 + 30 + 30 meets the bill of 100 exactly.
  s->cash = "40";
  s->card = "30";
  s->credit = "30";
  const auto result = complete(s);
  ASSERT_TRUE(result) << toast().toStdString();
  const QString id = store::text(result->order, "id");
  // One part on credit is enough to give the whole bill the status Credit, while the method
  // remains Split.
  EXPECT_EQ(result->order["paymentStatus"], "Credit");
  EXPECT_EQ(result->order["paymentMethod"], "Split");
  EXPECT_EQ(result->order["creditAmount"], 30.0);
  EXPECT_EQ(result->order["customerCity"], "Jeddah") << "the matching customer's details";

  auto ledgerOf = [](const char* customerId) { return *store::Customer::get(customerId); };
  // The other Omar keeps his old debit of 5 and gets no transaction list.
  EXPECT_EQ(store::num(ledgerOf("C1"), "debit"), 5);
  EXPECT_FALSE(ledgerOf("C1").contains("transactions"));
  // Used after the first save and again after the second. A bill booked twice would show a debit
  // of 60 or two transactions.
  auto expectOneEntry = [&] {
    const Record c = ledgerOf("C2");
    EXPECT_EQ(store::num(c, "debit"), 30);
    ASSERT_EQ(c["transactions"].size(), 1u);
    EXPECT_EQ(c["transactions"][0]["voucher"], "Bill");
    EXPECT_EQ(store::text(c["transactions"][0], "ref"), id);
    EXPECT_EQ(c["transactions"][0]["debit"], 30.0);
  };
  expectOneEntry();

  auto again = checkout(saleCart({{"M", tapped("M")}}));
  again->id = id;
  test_support::runTask(pos::loadStoredBill(screen(), again));
  // Typed as "Omar " at the sale, the name comes back without the trailing space.
  EXPECT_EQ(again->customerName, "Omar") << "the stored customer for a walk-in checkout";
  again->paymentMethod = "Split";
  again->cash = "40";
  again->card = "30";
  again->credit = "30";
  ASSERT_TRUE(complete(again)) << toast().toStdString();
  expectOneEntry();
  // Both saves found an existing customer, so no third one was created.
  EXPECT_EQ(store::Customer::count(), 2);
}

// With the work period ended, completion asks before it saves. The test turns the question down
// and checks that order, stock, number sequence and cart are as before.
TEST_F(Checkout, DecliningTheWorkPeriodGateWritesNothingAndUsesNoNumber) {
  addProduct("T", "Tea", 10);
  const QString period = store::text(*sales::WorkPeriod::active(), "id");
  (void)sales::WorkPeriod::end(period);
  bool asked = false;
  // complete() does not return while the question is open, so the answer has to come from a timer
  // that runs inside its event loop.
  QTimer decline;
  QObject::connect(&decline, &QTimer::timeout, [&] {
    // Fires every 20 ms and does nothing until the dialog is there.
    if (auto* box = test_support::visibleDialog()) {
      asked = true;
      box->reject();
    }
  });
  decline.start(20);
  auto s = checkout(saleCart({{"T", tapped("T")}}));
  EXPECT_FALSE(complete(s));
  // Shows that the sale stopped at the question and not for some other reason.
  EXPECT_TRUE(asked);
  EXPECT_FALSE(s->busy);
  EXPECT_EQ(store::Order::count(), 0);
  EXPECT_EQ(stockOf("T"), 10);
  // Counts the rows of the local number sequence directly, as a reserved number leaves no trace in
  // the orders.
  const auto numbers = store::Database::read([](SQLite::Database& db) {
    return db.execAndGet("SELECT count(*) FROM invoice_number_local_sequence_v1").getInt();
  });
  EXPECT_EQ(numbers, 0) << "no number reserved";
  EXPECT_FALSE(s->cart.empty()) << "the checkout keeps its cart";
}

// Starts one completion and, before it is finished, runs a second one on the same state. The busy
// flag turns the second away with an empty result, and the first still completes.
TEST_F(Checkout, ASecondTapWhileASaveRunsSavesNothingMore) {
  addProduct("T", "Tea", 10);
  auto s = checkout(saleCart({{"T", tapped("T")}}));
  // The task runs up to its first suspension as soon as it is created, so the flag can be checked
  // on the next line.
  auto first = pos::completeCheckout(screen(), s);
  EXPECT_TRUE(s->busy) << "set before the gate";
  // Run to its end while the first is held in a variable; both share the state and therefore the
  // flag.
  const auto second = test_support::runTask(pos::completeCheckout(screen(), s));
  EXPECT_FALSE(second);
  ASSERT_TRUE(test_support::runTask(std::move(first)));
  EXPECT_EQ(store::Order::count(), 1);
  EXPECT_EQ(stockOf("T"), 9);
  // Released at the end, so that the checkout could be used again.
  EXPECT_FALSE(s->busy);
}

TEST_F(Checkout, ACloudOrderWithAnInvoiceIsRefusedBeforeAnythingIsReserved) {
  addProduct("T", "Tea", 10);
  // An order that already carries the cloud order's id, which is what the check looks for.
  Record earlier = test_support::orderRecord({.id = "INV-W10-001"}, {{"cloudOrderId", "cloud-7"}});
  ASSERT_TRUE(sales::Order::add(earlier));
  auto s = checkout(saleCart({{"T", tapped("T")}}));
  s->cloudOrderId = "cloud-7";
  EXPECT_FALSE(complete(s));
  EXPECT_EQ(toast(), "This cloud order already has a POS invoice.");
  // Only the earlier order is there.
  EXPECT_EQ(store::Order::count(), 1);
  EXPECT_FALSE(s->busy);
}

// The refusal reads in the cashier's language, its kind included; the number
// it had reserved is not handed out again.
TEST_F(Checkout, ABoxLineOfADeletedProductFailsTheSaleWithItsNameInTheCashiersLanguage) {
  addProduct("R", "Rice", 100, {{"boxUnits", 12}});
  addProduct("T", "Tea", 10);
  // The line is built while the product exists; the product is removed afterwards, so the cart
  // refers to something the store no longer has.
  const Record box = pos::boxLine(*store::Product::get("R"), true);
  ASSERT_TRUE(store::Product::remove("R"));
  struct Case {
    const char* language;
    const char* toast;
  };
  // The product's name is repeated from the cart line and stays untranslated, while the sentence
  // and the kind of error around it change with the language.
  const Case cases[] = {
      {"en", "Checkout failed: Bad state: Stock product not found: Rice (Box)"},
      {"ar", "فشل الدفع: حالة مرفوضة: لم يتم العثور على منتج المخزون: Rice (Box)"},
  };
  for (const Case& c : cases) {
    test_support::InLanguage language(c.language);
    // Each round tries a new checkout and so uses up one more number.
    EXPECT_FALSE(complete(checkout(saleCart({{"R_retail_box", box}}))));
    EXPECT_EQ(toast(), QString::fromUtf8(c.toast)) << c.language;
  }
  // Neither an order nor a journal row may remain from a sale that failed halfway.
  EXPECT_EQ(store::Order::count(), 0);
  EXPECT_EQ(store::Invstock::count(), 0);
  platform::Preferences::setFile(data().preferencesFile());

  const auto sold = complete(checkout(saleCart({{"T", tapped("T")}})));
  ASSERT_TRUE(sold);
  // The failed sales took 001 and 002, so the first one that succeeds gets 003. Gaps are accepted;
  // handing a number out twice is not.
  EXPECT_TRUE(store::text(sold->order, "id").endsWith("-003"))
      << "the two failed sales left their numbers unused";
}

// A refused save is drawn as a failure (red, warning sign) in every
// language: the toast's own guess reads English words only, and none of
// these sentences holds one.
TEST_F(Checkout, ARefusedSaveIsDrawnAsAFailureInEveryLanguage) {
  addProduct("T", "Tea", 10);
  Record earlier = test_support::orderRecord({.id = "INV-W10-001"}, {{"cloudOrderId", "cloud-7"}});
  ASSERT_TRUE(sales::Order::add(earlier));
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(pos::CheckoutState&);
  };
  const Case cases[] = {
      {"split parts above the total",
       [](pos::CheckoutState& st) {
         st.paymentMethod = "Split";
         st.cash = "10";
         st.card = "5";
       }},
      {"cloud order already invoiced", [](pos::CheckoutState& st) { st.cloudOrderId = "cloud-7"; }},
      {"a credit part for the walk-in customer",
       [](pos::CheckoutState& st) {
         // Cash and card are zero, so the whole bill rests on the credit part.
         st.paymentMethod = "Split";
         st.cash = "0";
         st.card = "0";
         // Set to the exact total, so the split balances and the walk-in customer is the only
         // ground left for a refusal.
         st.credit = QString::number(pos::computeTotals(st.cart, st.totalsInput()).finalTotal);
       }},
  };
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    for (const Case& c : cases) {
      // A red toast from the case before would otherwise satisfy the checks of this one.
      ui::Toast::dismiss();
      auto st = checkout(saleCart({{"T", tapped("T")}}));
      c.set(*st);
      EXPECT_FALSE(complete(st)) << c.name;
      ASSERT_NE(ui::Toast::current(), nullptr) << c.name << " " << language;
      EXPECT_TRUE(ui::Toast::current()->isError()) << c.name << " " << language;
      // The message must not be one that the word guess recognises. Only then does the red above
      // prove that the caller marked the toast as an error itself.
      EXPECT_FALSE(ui::Toast::isErrorText(ui::Toast::current()->message()))
          << c.name << ": a sentence the word guess would already catch shows nothing";
    }
    test_support::resetLanguage();
  }
  // Only the order added at the start; none of the six attempts stored anything.
  EXPECT_EQ(store::Order::count(), 1);
}

}  // namespace
