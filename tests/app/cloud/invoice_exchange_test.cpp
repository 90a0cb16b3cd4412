// The invoice exchange between the store's devices, against a fake
// device-sync service: which invoices an automatic run pushes and when, what
// a pulled page must hold to be stored, and the status every run ends in.

#include <tests/support/fake_gateway.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/invoice_exchange.h>
#include <app/core/failure.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/database.h>
#include <app/store/order.h>

#include <QScopeGuard>
#include <QString>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace exchange_rules_test {

using cloud::InvoiceExchangeService;
using test_support::GatewayReply;

const QString kDeviceTokenKey = QString::fromLatin1(sales::numbering::kDeviceTokenKey);
const QString kStatus = QStringLiteral("/internal/v1/device-sync/status");
const QString kPush = QStringLiteral("/internal/v1/device-sync/invoices/push");
const QString kPull = QStringLiteral("/internal/v1/device-sync/invoices/pull");

nlohmann::ordered_json statusOf(const char* slug = "retail-101", const char* device = "retail-windows-101") {
  return {{"protocol", 1}, {"mode", "pilot-only"}, {"slug", slug}, {"device", device}};
}

store::Record row(qint64 seq, const std::string& id, qint64 timestamp,
                  const char* origin = "retail-android-101") {
  return {
      {"seq", seq},
      {"origin", origin},
      {"invoice", {{"id", id}, {"timestamp", timestamp}, {"finalTotal", 10.0}, {"paymentMethod", "Cash"}}}};
}

class InvoiceExchange : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{kDeviceTokenKey});
    secrets_->put(kDeviceTokenKey, QString(40, QLatin1Char('d')));
    gateway_ = std::make_unique<test_support::FakeGateway>();
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    gateway_->on("GET", kStatus, GatewayReply::json(statusOf()));
    gateway_->on("POST", kPush, GatewayReply::json({{"ok", true}}));
    pages({});
    InvoiceExchangeService::resetForTests();
    InvoiceExchangeService::setClockForTesting([this] { return clock_; });
  }
  void TearDown() override {
    InvoiceExchangeService::resetForTests();
    gateway_.reset();
    secrets_.reset();
    DataTest::TearDown();
  }
  // The pull answers page after page, the last with `more` false.
  void pages(std::vector<store::RecordList> list) {
    auto shared = std::make_shared<std::vector<store::RecordList>>(std::move(list));
    auto at = std::make_shared<size_t>(0);
    gateway_->on("GET", kPull, [shared, at](const test_support::GatewayRequest&) {
      nlohmann::ordered_json reply = {
          {"ok", true}, {"rows", nlohmann::ordered_json::array()}, {"more", false}};
      if (*at < shared->size()) {
        reply["rows"] = (*shared)[*at];
        reply["more"] = *at + 1 < shared->size();
        ++*at;
      }
      return GatewayReply::json(reply);
    });
  }
  static void addOrder(const QString& id, const store::Record& overrides = store::Record::object(),
                       qint64 timestamp = test_support::kOrderTime) {
    store::Record order = test_support::orderRecord({.id = id, .timestamp = timestamp}, overrides);
    ASSERT_TRUE(store::Order::add(order)) << id.toStdString();
  }
  static std::string run(bool automatic = true, std::optional<store::Record> send = std::nullopt) {
    test_support::runTask(InvoiceExchangeService::sync(automatic, std::move(send)));
    EXPECT_FALSE(InvoiceExchangeService::busy());
    return InvoiceExchangeService::status().toStdString();
  }
  std::vector<QString> pushedIds() const {
    std::vector<QString> ids;
    for (const test_support::GatewayRequest& r : gateway_->requestsTo(kPush))
      ids.push_back(
          QString::fromStdString(nlohmann::json::parse(r.body.toStdString())["id"].get<std::string>()));
    return ids;
  }
  static std::vector<qint64> cachedSeqs() {
    return store::Database::read([](SQLite::Database& db) {
      std::vector<qint64> seqs;
      SQLite::Statement q(db, "SELECT seq FROM invoice_exchange_cache_v5 ORDER BY seq");
      while (q.executeStep()) seqs.push_back(q.getColumn(0).getInt64());
      return seqs;
    });
  }
  static QString number(int n) { return QStringLiteral("INV-W101-%1").arg(n, 3, 10, QLatin1Char('0')); }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
  qint64 clock_ = 1'000'000;
};

TEST_F(InvoiceExchange, ARunPushesTwentyAndTheNextTheRest) {
  for (int i = 1; i <= 25; ++i) addOrder(number(i));
  EXPECT_EQ(run(), "Exchange refreshed: 20 uploaded, 0 upload errors.");
  EXPECT_EQ(pushedIds().size(), 20u);
  EXPECT_EQ(pushedIds().front(), number(1)) << "in table order";
  gateway_->clearRequests();
  EXPECT_EQ(run(), "Exchange refreshed: 5 uploaded, 0 upload errors.");
  EXPECT_EQ(pushedIds(), (std::vector<QString>{number(21), number(22), number(23), number(24), number(25)}));
  gateway_->clearRequests();
  EXPECT_EQ(run(), "Exchange refreshed: 0 uploaded, 0 upload errors.");
  EXPECT_TRUE(pushedIds().empty()) << "each (id, timestamp) once";

  store::Record changed = *store::Order::get(number(3));
  changed["timestamp"] = test_support::kOrderTime + 1;
  ASSERT_TRUE(store::Order::update(changed));
  EXPECT_EQ(run(), "Exchange refreshed: 1 uploaded, 0 upload errors.") << "a new timestamp is due again";
}

TEST_F(InvoiceExchange, ThreeFailedPushesEndThePushingAndWaitTwoMinutes) {
  for (int i = 1; i <= 5; ++i) addOrder(number(i));
  std::set<QString> refuse = {number(1), number(2), number(3)};
  gateway_->on("POST", kPush, [&refuse](const test_support::GatewayRequest& r) {
    const auto id =
        QString::fromStdString(nlohmann::json::parse(r.body.toStdString())["id"].get<std::string>());
    return refuse.count(id) ? GatewayReply::json({{"ok", false}}, 503) : GatewayReply::json({{"ok", true}});
  });
  EXPECT_EQ(run(), "Exchange refreshed: 0 uploaded, 3 upload errors.");
  EXPECT_EQ(pushedIds().size(), 3u) << "stops after the third error";
  EXPECT_EQ(gateway_->requestsTo(kPull).size(), 1u) << "the pull still runs";

  gateway_->clearRequests();
  refuse.clear();
  clock_ += 119'000;
  EXPECT_EQ(run(), "Exchange refreshed: 2 uploaded, 0 upload errors.");
  EXPECT_EQ(pushedIds(), (std::vector<QString>{number(4), number(5)})) << "the failed ones wait";
  gateway_->clearRequests();
  clock_ += 2'000;
  EXPECT_EQ(run(), "Exchange refreshed: 3 uploaded, 0 upload errors.");
  EXPECT_EQ(pushedIds(), (std::vector<QString>{number(1), number(2), number(3)}));
}

TEST_F(InvoiceExchange, OnlyThisDevicesWhollyPaidSalesGoByThemselves) {
  struct Case {
    const char* what;
    QString id;
    store::Record overrides;
    bool pushed;
  };
  const Case cases[] = {
      {"plain cash sale", number(1), store::Record::object(), true},
      {"split payment", number(2), {{"paymentMethod", "Split"}}, true},
      {"part on credit", number(3), {{"creditAmount", 5}}, false},
      {"another device's number", "INV-W102-004", store::Record::object(), false},
      {"a number with more after the digits", number(5) + "a", store::Record::object(), false},
      {"an online order", number(6), {{"cloudOrderId", "cloud-cash-1"}}, false},
      {"a web menu order", number(7), {{"cloudQrOrderId", "q-7"}}, false},
      {"paid by credit", number(8), {{"paymentMethod", "Credit"}}, false},
      {"payment status Credit", number(9), {{"paymentStatus", "Credit"}}, false},
      {"a credit note", number(10), {{"documentType", "creditNote"}}, false},
      {"deleted", number(11), {{"isDeleted", true}}, false},
      {"an empty cloud reference", number(12), {{"cloudOrderId", ""}}, true},
  };
  std::vector<QString> expected;
  for (const Case& c : cases) {
    addOrder(c.id, c.overrides);
    if (c.pushed) expected.push_back(c.id);
  }
  (void)run();
  EXPECT_EQ(pushedIds(), expected);

  gateway_->clearRequests();
  EXPECT_EQ(run(false, *store::Order::get(number(3))), "Exchange refreshed: 1 uploaded, 0 upload errors.")
      << "an eligible invoice with credit goes by hand";
  EXPECT_EQ(pushedIds(), std::vector<QString>{number(3)});
  gateway_->clearRequests();
  EXPECT_EQ(run(false), "Exchange refreshed: 0 uploaded, 0 upload errors.");
  EXPECT_TRUE(pushedIds().empty()) << "receiving by hand never pushes";
  EXPECT_EQ(gateway_->requestsTo(kPull).size(), 1u);
}

TEST_F(InvoiceExchange, TheScreensCountIsEveryEligibleOrderOfAnyDevice) {
  struct Case {
    const char* what;
    store::Record overrides;
    bool counted;
  };
  const Case cases[] = {
      {"plain cash sale", store::Record::object(), true},
      {"split payment", {{"paymentMethod", "Split"}}, true},
      {"part on credit", {{"creditAmount", 5}}, true},
      {"paid by credit", {{"paymentMethod", "Credit"}}, false},
      {"a method that is no text", {{"paymentMethod", 5}}, false},
      {"unpaid", {{"paymentStatus", "Unpaid"}}, false},
      {"no payment status", {{"paymentStatus", nullptr}}, false},
      {"a credit note", {{"documentType", "creditNote"}}, false},
      {"deleted", {{"isDeleted", true}}, false},
      {"deleted as text only", {{"isDeleted", "true"}}, true},
      {"an online order", {{"cloudOrderId", "cloud-cash-1"}}, false},
      {"an online order number 0", {{"cloudOrderId", 0}}, false},
      {"an empty cloud reference", {{"cloudOrderId", ""}}, true},
      {"a null cloud reference", {{"cloudOrderId", nullptr}}, true},
      {"a web menu order", {{"cloudQrOrderId", "q-7"}}, false},
      {"a web menu order false", {{"cloudQrOrderId", false}}, false},
      {"an empty web menu reference", {{"cloudQrOrderId", ""}}, true},
      {"a null web menu reference", {{"cloudQrOrderId", nullptr}}, true},
      {"a cart that is a list", {{"cart", store::Record::array()}}, false},
      {"no cart", {{"cart", nullptr}}, false},
  };
  int expected = 0;
  std::vector<QString> ids;
  for (const Case& c : cases) {
    // Another device's numbers count as well: the screen lists every one.
    ids.push_back(ids.size() % 2 ? number(int(ids.size())) : QStringLiteral("INV-W102-%1").arg(ids.size()));
    addOrder(ids.back(), c.overrides);
    expected += c.counted ? 1 : 0;
    int byRule = 0;
    for (const QString& id : ids) byRule += InvoiceExchangeService::eligible(*store::Order::get(id)) ? 1 : 0;
    EXPECT_EQ(InvoiceExchangeService::eligibleCount(), expected) << c.what;
    EXPECT_EQ(byRule, expected) << c.what << ": the rule itself";
  }
}

TEST_F(InvoiceExchange, AnInvoiceChangedSinceItWasListedIsNotSent) {
  addOrder(number(1));
  const store::Record listed = *store::Order::get(number(1));
  store::Record changed = listed;
  changed["finalTotal"] = 999;
  ASSERT_TRUE(store::Order::update(changed));
  EXPECT_EQ(run(false, listed), "Exchange paused: Invoice changed. Local sales unchanged.");
  EXPECT_TRUE(pushedIds().empty());
  EXPECT_TRUE(gateway_->requestsTo(kPull).empty()) << "a manual failure ends the run";
}

TEST_F(InvoiceExchange, TheSnapshotCarriesDecimalAmountsInItsKeyOrder) {
  addOrder(number(1),
           {{"customerName", "  " + std::string(300, 'n') + " "},
            {"cart", {{"a", {{"name", "Tea"}, {"quantity", "2"}, {"price", 50}}}}}},
           1735732800000123);
  (void)run();
  const auto pushes = gateway_->requestsTo(kPush);
  ASSERT_EQ(pushes.size(), 1u);
  const std::string body = pushes[0].body.toStdString();
  EXPECT_NE(body.find(R"("finalTotal":115.0)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("items":[{"name":"Tea","quantity":2.0,"price":50.0}])"), std::string::npos) << body;
  const auto sent = nlohmann::ordered_json::parse(body);
  std::vector<std::string> keys;
  for (const auto& [k, v] : sent.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "timestamp", "paymentMethod", "paymentStatus", "customerName",
                                      "customerPhone", "taxSeries", "waiter", "finalTotal", "taxableTotal",
                                      "taxTotal", "cashAmount", "cardAmount", "upiAmount", "creditAmount",
                                      "serviceCharge", "writeOffAmount", "roundOff", "items"}));
  EXPECT_EQ(sent["timestamp"], 1735732800000123);
  EXPECT_EQ(sent["customerName"].get<std::string>().size(), 250u);
  EXPECT_EQ(pushes[0].header("authorization"), QByteArray("Bearer ") + QByteArray(40, 'd'));

  addOrder(number(2), {{"taxTotal", "abc"}});
  EXPECT_EQ(run(false, *store::Order::get(number(2))),
            "Exchange paused: Invalid amount. Local sales unchanged.");
  gateway_->clearRequests();
  clock_ += 1;
  EXPECT_EQ(run(), "Exchange refreshed: 0 uploaded, 1 upload errors.") << "an automatic run counts it";
  EXPECT_TRUE(gateway_->requestsTo(kPush).empty());
}

TEST_F(InvoiceExchange, APulledPageIsStoredWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::vector<store::RecordList> pages;
    std::string status;
    std::vector<qint64> cached;
  };
  const Case cases[] = {
      {"two pages",
       {{row(1, "A-1", 5), row(2, "A-2", 5)}, {row(3, "A-3", 5)}},
       "Exchange refreshed: 0 uploaded, 0 upload errors.",
       {1, 2, 3}},
      {"seq 7 and 7",
       {{row(7, "A-1", 5), row(7, "A-2", 5)}},
       "Exchange paused: Invalid remote record. Local sales unchanged.",
       {}},
      {"a later page fails, the first stays",
       {{row(1, "A-1", 5)}, {row(2, "A-2", 5), row(2, "A-3", 5)}},
       "Exchange paused: Invalid remote record. Local sales unchanged.",
       {1}},
      {"another origin",
       {{row(1, "A-1", 5, "retail-android-999")}},
       "Exchange paused: Invalid remote record. Local sales unchanged.",
       {}},
      {"a seq as text",
       {{store::Record{{"seq", "1"}, {"origin", "retail-android-101"}, {"invoice", {{"id", "x"}}}}}},
       "Exchange paused: Invalid remote record. Local sales unchanged.",
       {}},
      {"no invoice object",
       {{store::Record{{"seq", 1}, {"origin", "retail-android-101"}, {"invoice", "x"}}}},
       "Exchange paused: Invalid remote record. Local sales unchanged.",
       {}},
      {"same origin, id and timestamp replaces; another timestamp stays",
       {{row(1, "A-1", 5), row(2, "A-1", 6)}, {row(3, "A-1", 5)}},
       "Exchange refreshed: 0 uploaded, 0 upload errors.",
       {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store::Database::write([](SQLite::Database& db) {
      db.exec(InvoiceExchangeService::kCacheCreate);
      db.exec("DELETE FROM invoice_exchange_cache_v5");
    });
    pages(c.pages);
    EXPECT_EQ(run(), c.status);
    EXPECT_EQ(cachedSeqs(), c.cached);
  }
  const store::RecordList received = test_support::runTask(InvoiceExchangeService::received());
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]["seq"], 3) << "highest seq first";
  EXPECT_EQ(received[1]["invoice"]["timestamp"], 6);
}

TEST_F(InvoiceExchange, EachFaultyReplyEndsInItsStatus) {
  struct Case {
    const char* what;
    QString path;
    GatewayReply reply;
    std::string status;
  };
  nlohmann::ordered_json emptyMore = {
      {"ok", true}, {"rows", nlohmann::ordered_json::array()}, {"more", true}};
  const Case cases[] = {
      {"another store", kStatus, GatewayReply::json(statusOf("retail-999")),
       "Exchange paused: Wrong store or device token. Local sales unchanged."},
      {"another device", kStatus, GatewayReply::json(statusOf("retail-101", "retail-windows-7")),
       "Exchange paused: Wrong store or device token. Local sales unchanged."},
      {"a refused token", kStatus, GatewayReply::json({{"error", "no"}}, 401),
       "Exchange paused: Server HTTP 401. Local sales unchanged."},
      {"a redirect", kStatus, GatewayReply::redirect(QUrl("https://elsewhere.test/")),
       "Exchange paused: Server HTTP 302. Local sales unchanged."},
      {"one byte over 4 MiB", kStatus, GatewayReply::oversized(4'194'305),
       "Exchange paused: Response too large. Local sales unchanged."},
      {"a list", kStatus, GatewayReply::raw("[1,2]"),
       "Exchange paused: The device sync service's answer is not a JSON object. Local sales unchanged."},
      {"invalid UTF-8", kStatus, GatewayReply::raw("{\"slug\":\"\xff\"}"), "Exchange paused: "},
      {"more with no rows", kPull, GatewayReply::json(emptyMore),
       "Exchange paused: Invalid page. Local sales unchanged."},
      {"ok missing", kPull, GatewayReply::json({{"rows", nlohmann::ordered_json::array()}}),
       "Exchange paused: Invalid response. Local sales unchanged."},
      {"rows not a list", kPull, GatewayReply::json({{"ok", true}, {"rows", 3}}),
       "Exchange paused: Invalid response. Local sales unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gateway_->on("GET", kStatus, GatewayReply::json(statusOf()));
    pages({});
    gateway_->on("GET", c.path, c.reply);
    const std::string shown = run();
    if (c.status == "Exchange paused: ")  // the request layer's own sentence follows
      EXPECT_TRUE(shown.rfind(c.status, 0) == 0 &&
                  shown.find(". Local sales unchanged.") != std::string::npos)
          << shown;
    else
      EXPECT_EQ(shown, c.status);
  }
}

TEST_F(InvoiceExchange, TheReceivedRowsAreEachPayloadDecodedInDescendingSeq) {
  // A cache of several parts, decoded side by side: the answer is each
  // payload decoded, in its place, whatever part it fell in.
  store::Database::write([](SQLite::Database& db) {
    db.exec(InvoiceExchangeService::kCacheCreate);
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2345) "
        "INSERT INTO invoice_exchange_cache_v5 SELECT 'retail-windows-101', i, json_object('seq', i, "
        "'origin', 'retail-android-101', 'invoice', json_object('id', 'A-' || i, 'timestamp', i * 7, "
        "'finalTotal', i * 0.5, 'items', json_array(json_object('name', 'Tea', 'quantity', 1))), 'extra', "
        "CASE WHEN i % 3 = 0 THEN json('[1,{\"k\":null}]') ELSE 'x' END) FROM n");
    db.exec("INSERT INTO invoice_exchange_cache_v5 VALUES('retail-windows-999', 1, '{}')");
  });
  const auto payloads = store::Database::read([](SQLite::Database& db) {
    std::vector<std::string> out;
    SQLite::Statement q(db,
                        "SELECT payload FROM invoice_exchange_cache_v5 WHERE device = 'retail-windows-101' "
                        "ORDER BY seq DESC");
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
  });
  const store::RecordList received = test_support::runTask(InvoiceExchangeService::received());
  ASSERT_EQ(received.size(), 2345u) << "this device's rows only";
  for (std::size_t i = 0; i < received.size(); ++i)
    ASSERT_EQ(received[i], store::Record::parse(payloads[i])) << i;
  EXPECT_EQ(received.front()["seq"], 2345);

  // One payload that is no object, in a later part, fails the whole read.
  store::Database::write([](SQLite::Database& db) {
    db.exec("UPDATE invoice_exchange_cache_v5 SET payload = '[1]' WHERE seq = 40");
  });
  try {
    (void)test_support::runTask(InvoiceExchangeService::received());
    ADD_FAILURE() << "no failure";
  } catch (const core::Failure& f) {
    EXPECT_EQ(f.message(), "Invalid remote record");
  }
}

TEST_F(InvoiceExchange, AHostilePullEndsInItsStatusAndKeepsWhatWasCommitted) {
  // The first page is good and committed; the second is the hostile one.
  // Limits a tenth of the real ones: short enough for the stalled cases, long
  // enough that a 1 MB row still passes on a loaded machine.
  platform::setGatewayTimeScaleForTesting(10);
  auto restore = qScopeGuard([] { platform::setGatewayTimeScaleForTesting(1); });
  const auto reply = [](const store::RecordList& rows, bool more) {
    return GatewayReply::json({{"ok", true}, {"rows", rows}, {"more", more}});
  };
  store::Record big = row(2, "A-2", 5);
  big["invoice"]["notes"] = std::string(1'000'000, 'n');
  store::Record bigger = row(3, "A-3", 5);
  bigger["invoice"]["items"] = {{{"name", std::string(1'000'000, 'i')}, {"quantity", 1}}};
  GatewayReply stalledChunk = GatewayReply::raw(reply({row(2, "A-2", 5)}, false).body);
  stalledChunk.trickleMs = 600;  // a gap between two chunks longer than allowed
  const struct {
    const char* what;
    GatewayReply second;
    std::string status;  // "" : the run pauses with the request layer's own sentence
    std::vector<qint64> cached;
  } cases[] = {
      {"rows of wrong types",
       reply({store::Record(7), store::Record(nullptr), store::Record("x")}, false),
       "Exchange paused: Invalid remote record. Local sales unchanged.",
       {1}},
      {"more as text",
       GatewayReply::json({{"ok", true}, {"rows", {row(2, "A-2", 5)}}, {"more", "yes"}}),
       "Exchange refreshed: 0 uploaded, 0 upload errors.",
       {1, 2}},
      {"ok as text",
       GatewayReply::json({{"ok", "true"}, {"rows", {row(2, "A-2", 5)}}, {"more", false}}),
       "Exchange paused: Invalid response. Local sales unchanged.",
       {1}},
      {"rows of 1 MB",
       reply({big, bigger}, false),
       "Exchange refreshed: 0 uploaded, 0 upload errors.",
       {1, 2, 3}},
      {"4 MiB + 1",
       GatewayReply::oversized(4'194'305),
       "Exchange paused: Response too large. Local sales unchanged.",
       {1}},
      {"a stalled chunk", stalledChunk, "", {1}},
      {"an answer that never comes", GatewayReply::hold(), "", {1}},
      {"invalid UTF-8", GatewayReply::raw("{\"ok\":true,\"rows\":[],\"more\":\"\xff\"}"), "", {1}},
      {"a reset mid-page", GatewayReply::resetMidBody(reply({row(2, "A-2", 5)}, false).body), "", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store::Database::write([](SQLite::Database& db) {
      db.exec(InvoiceExchangeService::kCacheCreate);
      db.exec("DELETE FROM invoice_exchange_cache_v5");
    });
    auto calls = std::make_shared<int>(0);
    gateway_->on("GET", kPull, [calls, c, reply](const test_support::GatewayRequest&) {
      return (*calls)++ == 0 ? reply({row(1, "A-1", 5)}, true) : c.second;
    });
    const std::string shown = run();  // asserts the busy flag is clear
    if (c.status.empty())
      EXPECT_TRUE(shown.rfind("Exchange paused: ", 0) == 0 &&
                  shown.find(". Local sales unchanged.") != std::string::npos)
          << shown;
    else
      EXPECT_EQ(shown, c.status);
    EXPECT_EQ(cachedSeqs(), c.cached) << "the committed page stays, the failing one leaves nothing";
  }
  // The next run after all of them works.
  pages({{row(9, "A-9", 5)}});
  EXPECT_EQ(run(), "Exchange refreshed: 0 uploaded, 0 upload errors.");
}

TEST_F(InvoiceExchange, BothTablesHaveTheirExactShape) {
  (void)run();
  const auto sql = store::Database::read([](SQLite::Database& db) {
    std::vector<std::string> out;
    SQLite::Statement q(db,
                        "SELECT sql FROM sqlite_master WHERE name IN ('invoice_exchange_cache_v5', "
                        "'invoice_exchange_sent_details_v5b5') ORDER BY name");
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
  });
  // SQLite keeps the text as written, less "IF NOT EXISTS".
  auto stored = [](std::string text) { return text.replace(text.find("IF NOT EXISTS "), 14, ""); };
  EXPECT_EQ(sql, (std::vector<std::string>{stored(InvoiceExchangeService::kCacheCreate),
                                           stored(InvoiceExchangeService::kSentCreate)}));
}

TEST_F(InvoiceExchange, TheTickRunsOnlyWhenSwitchedOnAndThirtySecondsApart) {
  test_support::runTask(InvoiceExchangeService::tickAwaited());
  EXPECT_EQ(InvoiceExchangeService::runs(), 0);
  EXPECT_EQ(InvoiceExchangeService::status().toStdString(), "Automatic exchange is off until enabled.");
  platform::Preferences::setBool(InvoiceExchangeService::kAutoPreference, true);
  clock_ += 30'000;
  test_support::runTask(InvoiceExchangeService::tickAwaited());
  EXPECT_EQ(InvoiceExchangeService::runs(), 1);
  clock_ += 29'999;
  test_support::runTask(InvoiceExchangeService::tickAwaited());
  EXPECT_EQ(InvoiceExchangeService::runs(), 1);
  clock_ += 1;
  test_support::runTask(InvoiceExchangeService::tickAwaited());
  EXPECT_EQ(InvoiceExchangeService::runs(), 2);
  EXPECT_EQ(InvoiceExchangeService::syncRuns(), 2);
}

}  // namespace exchange_rules_test
