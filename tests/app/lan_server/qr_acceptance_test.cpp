// A guest's QR order at the counter: which orders wait, the claim that only
// one device wins, the checkout's cart priced from our own catalogue and
// merged into the phone's open bill, and what follows a saved checkout.

#include <app/lan_server/qr_acceptance.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/store/order.h>
#include <tests/support/temp_data_root.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace lan_server;
using store::Record;

// The fixture stores two products and builds guests' orders whose prices, tax and stock figures
// disagree with them. A value that leaked from the phone into the checkout would therefore show up
// as a wrong number in the checks.
class QrAcceptance : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The price is text and differs from the dine-in price, so the tests can tell which of the two
    // was used and whether the text was turned into a number.
    store::Product::add(Record{{"id", "p-cake"},
                               {"name", "Cake"},
                               {"price", "10"},
                               {"dineInPrice", 12},
                               {"dineInDiscount", 1},
                               {"tax", 15},
                               {"taxType", "exclusive"},
                               {"stockRatio", 2},
                               {"kitchenName", "Bakery"},
                               {"purchasePrice", 3}});
    // Large has a dine-in price of its own and Small has none, and the product names no taxType,
    // which leaves room to check the fallbacks.
    store::Product::add(
        Record{{"id", "p-coffee"},
               {"name", "Coffee"},
               {"price", 5},
               {"tax", 5},
               {"variants", Record::array({Record{{"name", "Small"}, {"price", 4}, {"stockRatio", 1}},
                                           Record{{"name", "Large"}, {"price", 6}, {"dineInPrice", 7}}})}});
  }
  // Of what the guest's line carries, the quantity and the note are meant to survive. The 0.01
  // prices, the zero tax, the stock ratio of 9 and the kitchen name are decoys.
  static Record guestLine(const char* id, const char* base, double quantity, const char* note = "") {
    return Record{{"id", id},      {"baseProductId", base},  {"name", id},
                  {"price", 0.01}, {"dineInPrice", 0.01},    {"originalPrice", 0.01},
                  {"tax", 0},      {"taxType", "inclusive"}, {"quantity", quantity},
                  {"note", note},  {"stockRatio", 9},        {"kitchenName", "Guest's"}};
  }
  static Record qrOrder(const char* id, Record isPending, Record cart = Record::object()) {
    Record o = {{"id", id},
                {"tableName", "Patio A"},
                {"deviceId", "DEV-AB12CD"},
                {"customerName", "  Self Order "},
                {"customerPhone", " 0500 "},
                {"customerAddress", ""},
                {"cart", cart},
                {"timestamp", 1000}};
    // A discarded value stands for "no such field": the key is left out altogether, which is a
    // different case from storing null.
    if (!isPending.is_discarded()) o["isPending"] = isPending;
    return o;
  }
  // The row has a fixed id and is replaced on conflict, so a test can call this repeatedly and the
  // last value counts. The table is created here because a test may start without one.
  static void storeTaxSwitch(const char* data) {
    store::Database::write([&](SQLite::Database& db) {
      db.exec("CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, data TEXT)");
      SQLite::Statement q(db, "INSERT OR REPLACE INTO settings (id, data) VALUES ('setting-tax-toggle', ?)");
      q.bind(1, data);
      q.exec();
    });
  }
  // An order that is not stored reads as null, which equals neither 1 nor 2, so a check against a
  // state fails instead of throwing.
  static Record pendingOf(const char* id) {
    return store::QrOrder::get(id).value_or(Record::object())["isPending"];
  }
};

TEST_F(QrAcceptance, ListsTheWaitingOrdersNewestFirst) {
  struct Case {
    const char* id;
    Record isPending;
    bool waits;
  };
  // Waiting means true, the number 1 or the text "true". The text "1", 1.5 and a missing field do
  // not count, and 2 is the state of an order already claimed.
  const std::vector<Case> cases = {
      {"true", true, true},        {"one", 1, true},
      {"text", "true", true},      {"two", 2, false},
      {"zero", 0, false},          {"false", false, false},
      {"textOne", "1", false},     {"none", Record(Record::value_t::discarded), false},
      {"oneAndAHalf", 1.5, false},
  };
  for (const Case& c : cases) {
    Record o = qrOrder(c.id, c.isPending);
    EXPECT_EQ(isWaitingQrOrder(o), c.waits) << c.id;
    store::QrOrder::add(o);
  }
  store::QrOrder::add(Record{{"id", "late"}, {"isPending", 1}, {"timestamp", "5000"}});
  store::QrOrder::add(Record{{"id", "untimed"}, {"isPending", 1}});
  std::vector<std::string> ids;
  for (const Record& o : waitingQrOrders()) ids.push_back(o["id"]);
  // The text "5000" is read as a number and comes first. The three with timestamp 1000 keep the
  // order they were added in, and the order without a time sorts last.
  EXPECT_EQ(ids, (std::vector<std::string>{"late", "true", "one", "text", "untimed"}));
}

TEST_F(QrAcceptance, OnlyOneClaimantWinsAndNoneClaimsWhatDoesNotWait) {
  store::QrOrder::add(qrOrder("7", 1));
  store::QrOrder::add(qrOrder("8", 2));
  // An order in state 2 already belongs to a device, so the claim is refused and the state stays
  // as it was. An id that is not stored gets an answer of its own, Missing.
  EXPECT_EQ(claimQrOrder("8").outcome, ClaimOutcome::Taken);
  EXPECT_EQ(pendingOf("8"), 2);
  EXPECT_EQ(claimQrOrder("gone").outcome, ClaimOutcome::Missing);

  // Eight threads race for one order. The counters are atomic because the threads raise them at
  // the same time, and they are read after the joins.
  std::atomic<int> claimed = 0, taken = 0;
  std::vector<std::thread> devices;
  for (int i = 0; i < 8; ++i)
    devices.emplace_back([&] {
      const Claim c = claimQrOrder("7");
      (c.outcome == ClaimOutcome::Claimed ? claimed : taken)++;
    });
  for (auto& t : devices) t.join();
  EXPECT_EQ(claimed, 1);
  // Whatever is not Claimed lands in this counter, so together with the one winner it accounts for
  // the eight attempts.
  EXPECT_EQ(taken, 7);
  EXPECT_EQ(pendingOf("7"), 2);
  // Reverting turns 2 back into 1, so the order waits again. For an id that is not stored it must
  // not create a row.
  revertOrderLock("7");
  EXPECT_EQ(pendingOf("7"), 1);
  revertOrderLock("gone");
  EXPECT_FALSE(store::QrOrder::get("gone"));
}

TEST_F(QrAcceptance, AClaimThatCannotBeWrittenLeavesTheOrderWaiting) {
  store::QrOrder::add(qrOrder("7", 1));
  // The trigger aborts updates of the table, which stands in for a write that fails halfway
  // through a claim. The error has to reach the caller, and the order must still read 1 for
  // another attempt.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse_claims BEFORE UPDATE ON qr_orders BEGIN SELECT RAISE(ABORT, 'disk full'); "
        "END");
  });
  EXPECT_THROW(claimQrOrder("7"), std::exception);
  EXPECT_EQ(pendingOf("7"), 1);
}

TEST_F(QrAcceptance, PricesEveryLineFromTheCatalogue) {
  Record cart = Record::object();
  cart["p-cake"] = guestLine("p-cake", "p-cake", 2, "no nuts");
  cart["p-coffee_Large"] = guestLine("p-coffee_Large", "p-coffee", 1);
  // The order comes in as already claimed, state 2, and the last argument is the tax switch, here
  // on.
  const QrCheckout c = prepareQrCheckout(qrOrder("7", 2, cart), true);
  // The name a phone sends by default, "Self Order" with stray spaces, becomes the counter's
  // walk-in name. The phone number is merely trimmed.
  EXPECT_EQ(c.customerName, "Walk In Customer");
  EXPECT_EQ(c.customerPhone, "0500");
  EXPECT_EQ(c.tableName, "Patio A");
  EXPECT_FALSE(c.openBillId);
  const Record& cake = c.cart["p-cake"];
  // The dine-in price of 12 wins over the plain 10, which is kept as originalPrice. The discount
  // travels in its own field and is not taken off the price here.
  EXPECT_EQ(cake["price"], 12.0);
  EXPECT_EQ(cake["originalPrice"], 10.0);
  EXPECT_EQ(cake["dineInPrice"], 12.0);
  EXPECT_EQ(cake["dineInDiscount"], 1.0);
  EXPECT_EQ(cake["tax"], 15.0);
  EXPECT_EQ(cake["originalTax"], 15.0);
  EXPECT_EQ(cake["taxType"], "exclusive");
  EXPECT_EQ(cake["stockRatio"], 2.0);
  EXPECT_EQ(cake["kitchenName"], "Bakery");
  EXPECT_EQ(cake["name"], "Cake");
  EXPECT_EQ(cake["quantity"], 2.0);
  EXPECT_EQ(cake["note"], "no nuts");
  // The guest's note is written under both keys, note and itemNote.
  EXPECT_EQ(cake["itemNote"], "no nuts");
  EXPECT_EQ(cake["takeawayPrice"], 12.0);
  EXPECT_FALSE(cake.contains("purchasePrice"));
  const Record& large = c.cart["p-coffee_Large"];
  EXPECT_EQ(large["name"], "Coffee (Large)");
  // The variant's own dine-in price of 7 wins over its plain 6, and over the product's 5.
  EXPECT_EQ(large["price"], 7.0);
  EXPECT_EQ(large["isVariant"], true);
  EXPECT_EQ(large["baseProductId"], "p-coffee");
  EXPECT_EQ(large["taxType"], "inclusive");
}

TEST_F(QrAcceptance, StopsAtAProductNoLongerOnTheMenu) {
  struct Case {
    const char* key;
    const char* base;
  };
  // Three ways to be gone: an unknown product, an unknown variant of a known product, and a
  // variant of a product that has none.
  for (const Case& c :
       {Case{"p-gone", "p-gone"}, Case{"p-coffee_Medium", "p-coffee"}, Case{"p-cake_Small", "p-cake"}}) {
    Record cart = Record::object();
    cart[c.key] = guestLine(c.key, c.base, 1);
    try {
      prepareQrCheckout(qrOrder("7", 2, cart), true);
      // Reaching this line means that nothing was thrown and the line would have been sold.
      ADD_FAILURE() << c.key << " was sold";
    } catch (const ProductGone& gone) {
      // The name reported is the one on the guest's line, since the catalogue may have none left
      // to give. guestLine() uses the id as the name, hence the comparison with the key.
      EXPECT_EQ(gone.name(), QString::fromLatin1(c.key));
    }
  }
}

TEST_F(QrAcceptance, TheTaxSwitchOffKeepsTheRateAside) {
  EXPECT_TRUE(qrTaxSwitch());  // no settings table at all
  storeTaxSwitch(R"({"isTaxEnabled": false})");
  EXPECT_FALSE(qrTaxSwitch());
  // Only a real false turns the tax off. Text, null and a missing table leave it on.
  storeTaxSwitch(R"({"isTaxEnabled": "no"})");
  EXPECT_TRUE(qrTaxSwitch());
  storeTaxSwitch(R"({"isTaxEnabled": null})");
  EXPECT_TRUE(qrTaxSwitch());

  Record billCart = Record::object();
  // The bill's line has a tax of 15 and no originalTax, so a rate found there afterwards must have
  // been put aside by the checkout.
  billCart["p-cake"] = Record{{"name", "Cake"}, {"price", 12}, {"quantity", 1}, {"tax", 15}};
  store::Order::add(Record{{"id", "INV-1"},
                           {"tableName", "Patio_A"},
                           {"deviceId", "DEV-AB12CD"},
                           {"paymentStatus", "Unpaid"},
                           {"cart", billCart}});
  Record cart = Record::object();
  cart["p-coffee_Small"] = guestLine("p-coffee_Small", "p-coffee", 1);
  // The switch is passed in as off, whatever the settings row says. It has to reach the line
  // already on the bill as well as the new one: tax becomes 0 and the rate moves to originalTax.
  const QrCheckout c = prepareQrCheckout(qrOrder("7", 2, cart), false);
  for (const char* key : {"p-cake", "p-coffee_Small"}) {
    EXPECT_EQ(c.cart[key]["tax"], 0.0) << key;
    EXPECT_GT(c.cart[key]["originalTax"].get<double>(), 0) << key;
  }
}

TEST_F(QrAcceptance, MergesIntoThePhonesOwnUnpaidBillOnly) {
  Record billCart = Record::object();
  billCart["p-cake"] =
      Record{{"name", "Cake"}, {"price", 12}, {"quantity", 1}, {"itemNote", "warm"}, {"note", "warm"}};
  billCart["p-other"] = Record{{"name", "Juice"}, {"price", 3}, {"quantity", 2}};
  // The default of null means that the field is left out of the bill, as opposed to being stored
  // as 0 or 1.
  auto bill = [&](const char* id, const char* device, const char* status, Record isPending = nullptr) {
    Record b = {{"id", id},
                {"tableName", "Patio_A"},
                {"deviceId", device},
                {"paymentStatus", status},
                {"cart", billCart}};
    if (!isPending.is_null()) b["isPending"] = isPending;
    store::Order::add(b);
  };
  // Each of these five misses on one point: paid, on credit, another device, the device id in
  // lower case, or still pending. With just these stored, the checkout must find no open bill.
  bill("INV-paid", "DEV-AB12CD", "Paid");
  bill("INV-credit", "DEV-AB12CD", "Credit");
  bill("INV-other", "DEV-ZZ99", "Unpaid");
  bill("INV-lower", "dev-ab12cd", "Unpaid");
  bill("INV-pending", "DEV-AB12CD", "Unpaid", 1);
  Record cart = Record::object();
  cart["p-cake"] = guestLine("p-cake", "p-cake", 2, "extra cream");
  cart["p-coffee_Small"] = guestLine("p-coffee_Small", "p-coffee", 1);
  EXPECT_FALSE(prepareQrCheckout(qrOrder("7", 2, cart), true).openBillId);

  // This bill matches on every point. Its table is written "Patio_A" while the order says "Patio
  // A", and an isPending of 0 counts as not pending.
  bill("INV-open", "DEV-AB12CD", "Unpaid", 0);
  const QrCheckout c = prepareQrCheckout(qrOrder("7", 2, cart), true);
  ASSERT_TRUE(c.openBillId);
  EXPECT_EQ(*c.openBillId, "INV-open");
  std::vector<std::string> keys;
  for (auto it = c.cart.begin(); it != c.cart.end(); ++it) keys.push_back(it.key());
  // The bill's lines keep their places and new ones go to the end. Sorted keys would have put the
  // coffee before p-other.
  EXPECT_EQ(keys, (std::vector<std::string>{"p-cake", "p-other", "p-coffee_Small"}));
  // One on the bill and two in the order make three. The two notes are joined with a slash, so the
  // kitchen loses neither.
  EXPECT_EQ(c.cart["p-cake"]["quantity"], 3.0);
  EXPECT_EQ(c.cart["p-cake"]["price"], 12);  // the bill's line keeps its own values
  EXPECT_EQ(c.cart["p-cake"]["note"], "warm / extra cream");
  EXPECT_EQ(c.cart["p-cake"]["itemNote"], "warm / extra cream");
  EXPECT_EQ(c.cart["p-other"]["quantity"], 2);
}

TEST_F(QrAcceptance, ASavedCheckoutStampsTheOrderAndRemovesTheQrOrder) {
  store::QrOrder::add(qrOrder("7", 2));
  store::Order::add(
      Record{{"id", "INV-9"}, {"paymentStatus", "Unpaid"}, {"customerName", "Walk In Customer"}});
  // The checkout is filled in by hand with what the completion needs: the QR order's id and the
  // guest's details.
  QrCheckout c;
  c.orderId = "7";
  c.deviceId = "DEV-AB12CD";
  c.customerName = "Sara";
  c.customerPhone = "0500";
  c.customerAddress = "Street 1";
  completeQrCheckout("INV-9", c);
  const Record saved = store::Order::get("INV-9").value_or(Record::object());
  EXPECT_EQ(saved["deviceId"], "DEV-AB12CD");
  // The guest's name replaces the walk-in name that the order was saved with.
  EXPECT_EQ(saved["customerName"], "Sara");
  EXPECT_EQ(saved["customerAddress"], "Street 1");
  EXPECT_FALSE(store::QrOrder::get("7"));
  // A saved order that is not there still lets the QR order go.
  store::QrOrder::add(qrOrder("8", 2));
  c.orderId = "8";
  // With no saved order to stamp, the QR order is still removed, so it does not linger in state 2,
  // where no device could claim it.
  completeQrCheckout("INV-missing", c);
  EXPECT_FALSE(store::QrOrder::get("8"));
}

}  // namespace
