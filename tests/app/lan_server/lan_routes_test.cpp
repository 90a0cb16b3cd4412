// The LAN server's routes from the devices' side, over real sockets: who may
// call which route, what guests' phones may order and read, and what the
// waiter devices read and change.

#include <app/lan_server/device_key.h>
#include <app/lan_server/guarded_tcp_server.h>
#include <app/lan_server/lan_routes.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/dining_models.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <tests/support/lan_server_test.h>
#include <tests/support/raw_http_client.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using lan_server::DeviceKey;
using lan_server::LocalPOSServer;
using store::Record;
using test_support::RawHttpClient;
using namespace std::chrono_literals;

// Sends hand-written HTTP to a running LAN server and compares the answers with what the store
// then holds. ask opens a connection for one request, and json and text take the reply apart
// without throwing. A caller is told apart by the bearer key and by its source address: this
// loopback address plays another device, while a request with no address given comes from this
// computer. Records are prepared through the store's models or, where their raw text matters,
// through a second database connection. The clock and the order caps lie outside the fixture, so
// TearDown puts them back.
const QHostAddress kOtherDevice("127.0.0.2");

class LanRoutes : public test_support::LanServerTest {
 protected:
  // The clock and the caps are set through free functions and would carry over into the next test.
  // The caps go back to 500 waiting orders in all and 20 for one device.
  void TearDown() override {
    lan_server::setClockForTesting(0);
    lan_server::setQrOrderCapsForTesting(500, 20);
    LanServerTest::TearDown();
  }

  // Leaving out the address means a request from this computer, and leaving out the authorization
  // means one without the key. Several tests rest on these two defaults.
  static RawHttpClient::Answer ask(const QByteArray& method, const QByteArray& path,
                                   const QByteArray& body = {}, const QByteArray& authorization = {},
                                   const QHostAddress& from = {}) {
    RawHttpClient client(LocalPOSServer::port(), from);
    QByteArray request = method + " " + path + " HTTP/1.1\r\nHost: till\r\n";
    if (!authorization.isEmpty()) request += "Authorization: " + authorization + "\r\n";
    // Null and empty differ here: the default body sends no length header, while an empty but
    // non-null body is announced with a length of 0.
    if (!body.isNull())
      request +=
          "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    client.send(request + "\r\n" + body);
    // An answer to HEAD has no body even if its head states a length, so the reader must be told
    // not to wait for one.
    auto answer = client.readAnswer(method == "HEAD");
    EXPECT_TRUE(answer) << method.toStdString() << " " << path.toStdString();
    // A missing answer is recorded as a failure above and replaced by an empty one, so that the
    // caller can go on to its other checks.
    return answer.value_or(RawHttpClient::Answer{});
  }
  // With exceptions switched off, a body that is not JSON gives a discarded value. text turns that
  // into an empty string, so the test fails on a comparison instead of an exception.
  static Record json(const RawHttpClient::Answer& a) {
    return Record::parse(a.body.toStdString(), nullptr, false);
  }
  static std::string text(const Record& r, const char* key) {
    return r.is_object() && r.contains(key) && r[key].is_string() ? r[key].get<std::string>() : std::string();
  }
};

// The same words come back under "error" from the table and print routes and under "message" from
// the ordering and waiter-call routes.
const char* kNeedKey =
    "Device key required. Enter the LAN device key shown on the POS under Admin Server IP.";

// ---- who may call what

TEST_F(LanRoutes, DeviceRoutesAnswerOnlyTheKey) {
  store::Account::add(Record{{"id", "1"}, {"name", "Cafe"}, {"pin", "digest"}});
  // The later position goes in first, so that it does not move the earlier one: abcdefghijkl
  // becomes abcdefgh-ijkl and then abcd efgh-ijkl.
  const QByteArray lowerGrouped = [&] {
    QByteArray k = key_.toLower();
    k.insert(8, '-');
    k.insert(4, ' ');
    return k;
  }();
  struct Case {
    const char* what;
    QByteArray path;
    QByteArray authorization;
    int status;
  };
  // The wrong key has the right length of 26, so it must fail on its content. The cut and the
  // lengthened key show that a matching beginning is not enough, and the last case that a key in
  // the query does not count.
  const std::vector<Case> cases = {
      {"no key", "/accounts.json", "", 401},
      {"the key", "/accounts.json", bearer(), 200},
      {"the key in lower case with blanks and hyphens", "/accounts.json", "bearer " + lowerGrouped, 200},
      {"a wrong key", "/accounts.json", "Bearer " + QByteArray(26, 'A'), 401},
      {"the key cut short", "/accounts.json", bearer().chopped(1), 401},
      {"the key with more after it", "/accounts.json", bearer() + "A", 401},
      {"the key without Bearer", "/accounts.json", key_, 401},
      {"the key in the query", "/accounts.json?key=" + key_, "", 401},
  };
  for (const Case& c : cases) {
    const auto a = ask("GET", c.path, {}, c.authorization);
    EXPECT_EQ(a.status, c.status) << c.what;
    // What needs the key is never readable by another site's page.
    EXPECT_FALSE(a.head.contains("Access-Control-Allow-Origin")) << c.what;
    // A refusal names the scheme to use in WWW-Authenticate, so a client can tell a missing key
    // from other errors.
    if (c.status == 401) {
      EXPECT_EQ(text(json(a), "error"), kNeedKey) << c.what;
      EXPECT_TRUE(a.head.contains("WWW-Authenticate: Bearer")) << c.what;
    } else {
      const Record list = json(a);
      ASSERT_TRUE(list.is_array()) << c.what;
      ASSERT_EQ(list.size(), 1u) << c.what;
      EXPECT_EQ(text(list[0], "name"), "Cafe") << c.what;
    }
  }
}

TEST_F(LanRoutes, EveryDeviceRouteIsRefusedWithoutTheKeyAndChangesNothing) {
  // The record that both DELETE calls below aim at; it has to be there still when they have been
  // refused.
  store::QrOrder::add(Record{{"id", "q1"}, {"isPending", 1}});
  struct Case {
    QByteArray method, path, body;
    // True for a route that answers in the status and message form, as the guests' ordering does;
    // the others put the text under "error".
    bool orderingShape;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", "/customers.json", {}, false},
           {"GET", "/qr_order.json", {}, false},
           {"POST", "/products.json", R"({"name": "x"})", false},
           {"PUT", "/products/p1.json", R"({"name": "x"})", false},
           {"DELETE", "/qr_order/q1.json", {}, false},
           {"DELETE", "/qr_order.json?id=q1", {}, false},
           {"POST", "/print_receipt", "{}", false},
           {"POST", "/accept_order", R"({"orderId": "o1"})", true},
       }) {
    // No address is given, so these calls come from this computer. Being local does not open a
    // device route; only the key does.
    const auto a = ask(c.method, c.path, c.body);
    EXPECT_EQ(a.status, 401) << c.path.toStdString();
    const Record body = json(a);
    EXPECT_EQ(text(body, c.orderingShape ? "message" : "error"), kNeedKey) << c.path.toStdString();
  }
  // The status alone would not show that a handler ran before it refused, so the store is read
  // too: the order is still there and no product was made.
  EXPECT_TRUE(store::QrOrder::get("q1"));
  EXPECT_TRUE(store::Product::getAll().empty());
}

TEST_F(LanRoutes, WaiterCallsAnswerThisComputerOrTheKeyOnly) {
  // Placed directly in the server's list, so that the test does not depend on the guests' call
  // route.
  LocalPOSServer::addTableCall("Patio_A");
  auto a = ask("GET", "/get_waiter_calls", {}, {}, kOtherDevice);
  EXPECT_EQ(a.status, 401);
  a = ask("POST", "/clear_waiter_call", R"({"tableName": "Patio_A"})", {}, kOtherDevice);
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(text(json(a), "message"), kNeedKey);
  // The refused clearing must have left the call standing; the size is also what gives the last
  // check of this test its meaning.
  ASSERT_EQ(LocalPOSServer::activeTableCalls().size(), 1u);

  a = ask("GET", "/get_waiter_calls", {}, bearer(), kOtherDevice);
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(a.head.contains("Access-Control-Allow-Origin"));
  // No key this time: for waiter calls, unlike the table routes, a request from this computer is
  // enough.
  a = ask("GET", "/get_waiter_calls");
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(a.head.contains("Access-Control-Allow-Origin"));
  a = ask("POST", "/clear_waiter_call", R"({"tableName": "Patio_A"})");
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(LocalPOSServer::activeTableCalls().empty());
}

TEST_F(LanRoutes, TheSwitchForUnpairedDevicesOpensTheDeviceRoutes) {
  // The preference is changed while the server runs and no restart follows, so it has to be read
  // anew for the requests. It is put back before the checks, and the last request shows the routes
  // closed again.
  platform::Preferences::setBool(lan_server::kAllowUnpairedPreference, true);
  const auto a = ask("GET", "/accounts.json", {}, {}, kOtherDevice);
  platform::Preferences::setBool(lan_server::kAllowUnpairedPreference, false);
  EXPECT_EQ(a.status, 200);
  // With the switch on, the answer may be read by pages of other origins, a header that answers
  // given for the key do not carry.
  EXPECT_TRUE(a.head.contains("Access-Control-Allow-Origin: *"));
  EXPECT_EQ(ask("GET", "/accounts.json", {}, {}, kOtherDevice).status, 401);
}

TEST_F(LanRoutes, ANewKeyTurnsTheOldOneAwayAtOnce) {
  const QByteArray old = bearer();
  // Waiting for the worker with join makes the new key final before the requests below are sent.
  const QString renewed = [] {
    QString made;
    std::thread worker([&] { made = DeviceKey::renew(); });  // blocking: off this thread
    worker.join();
    return made;
  }();
  ASSERT_EQ(renewed.size(), 26);
  ASSERT_NE(renewed.toLatin1(), key_);
  // The server was not restarted, so the old key must stop working through the renewal alone.
  EXPECT_EQ(ask("GET", "/accounts.json", {}, old).status, 401);
  EXPECT_EQ(ask("GET", "/accounts.json", {}, "Bearer " + renewed.toLatin1()).status, 200);
  // The new key must also reach the secure storage, or the next start would bring back the old
  // one.
  EXPECT_EQ(secrets_->get(lan_server::kDeviceKeyName), renewed);
}

TEST_F(LanRoutes, TheKeyIsKeptAcrossStartsAndNeverLogged) {
  // Set up before the restart, so that lines written while the server loads its key are searched
  // as well.
  test_support::LogCapture log;
  // Drops the key held in memory, so that start has to find it in the secure storage. An equal key
  // afterwards means it was read back and not made anew.
  DeviceKey::resetForTesting();
  start();
  EXPECT_EQ(DeviceKey::current().toLatin1(), key_);
  ask("GET", "/accounts.json", {}, bearer());
  // A key put in the query would get into the log with any line that prints the whole request
  // path.
  ask("GET", "/accounts.json?key=" + key_);
  for (const QString& line : log.lines())
    EXPECT_FALSE(line.contains(QString::fromLatin1(key_))) << line.toStdString();
}

TEST_F(LanRoutes, WithoutTheSecureStoreDeviceRoutesSayItIsMissing) {
  // The order matters: the storage goes first and the key in memory second, as a key still
  // remembered would let the restarted server answer as usual.
  secrets_.reset();  // no secure storage from here
  DeviceKey::resetForTesting();
  start();
  const auto a = ask("GET", "/accounts.json", {}, bearer());
  // 503 and not 401, because the key sent is the right one and the server has nothing to compare
  // it with.
  EXPECT_EQ(a.status, 503);
  EXPECT_FALSE(text(json(a), "error").empty());
  // Guests still order.
  EXPECT_EQ(ask("POST", "/submit_order", R"({"tableName": "T1"})").status, 200);
}

// ---- the frame

TEST_F(LanRoutes, TheRouterAnswersByMethodAndPath) {
  struct Case {
    QByteArray method, path;
    int status;
    QByteArray body;  // empty: not checked
  };
  // Table names in a path are matched exactly: qr_orders is the database's name for what the route
  // calls qr_order, and a capital letter makes Products unknown. OPTIONS is answered for the
  // guests' routes and not for /print_receipt, which pages of other origins are not meant to call.
  for (const Case& c : std::vector<Case>{
           {"GET", "/qr_orders.json", 404, R"({"error":"Table \"qr_orders\" not mapped in server."})"},
           {"GET", "/Products.json", 404, R"({"error":"Table \"Products\" not mapped in server."})"},
           {"GET", "/qr_order.json", 200, "[]"},
           {"OPTIONS", "/submit_order", 200, "OK"},
           {"OPTIONS", "/get_table_bill", 200, "OK"},
           {"OPTIONS", "/print_receipt", 404, "Route not found"},
           {"PATCH", "/products/a.json", 404, "Route not found"},
           {"GET", "/images/..", 404, "Image not found"},
           {"GET", "/image", 404, "Image not found"},
       }) {
    // The key goes along with each request, so a 404 here speaks of the route and not of a refused
    // caller.
    const auto a = ask(c.method, c.path, {}, bearer());
    EXPECT_EQ(a.status, c.status) << c.method.toStdString() << " " << c.path.toStdString();
    if (!c.body.isEmpty()) {
      EXPECT_EQ(a.body, c.body) << c.path.toStdString();
    }
  }
  // Asked without the key, since a browser sends its preflight request without the Authorization
  // header.
  const auto options = ask("OPTIONS", "/submit_order");
  EXPECT_TRUE(options.head.contains("Access-Control-Allow-Origin: *"));
  EXPECT_TRUE(options.head.contains("Access-Control-Allow-Headers: Origin, Content-Type, Authorization"));
  const auto head = ask("HEAD", "/qr_order.json", {}, bearer());
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(LanRoutes, GuestsReadTheMenuPartOfProductsAndTheKeyReadsAll) {
  store::Product::add(
      Record{{"id", "p1"},
             {"name", "Tea"},
             {"price", 10},
             {"purchasePrice", 4},
             {"quantity", 80},
             {"variants", Record::array({Record{{"name", "Small"}, {"price", 8}, {"cost", 3}}})}});
  // The same path answers with a reduced record when the key is missing: name and price stay,
  // while purchase price and stock are left out.
  const Record open = json(ask("GET", "/products.json", {}, {}, kOtherDevice));
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]["name"], "Tea");
  EXPECT_EQ(open[0]["price"], 10);
  EXPECT_FALSE(open[0].contains("purchasePrice"));
  EXPECT_FALSE(open[0].contains("quantity"));
  EXPECT_EQ(open[0]["variants"][0]["price"], 8);
  // The reduction has to reach into the variants too, where the cost lies one level deeper.
  EXPECT_FALSE(open[0]["variants"][0].contains("cost"));
  const Record whole = json(ask("GET", "/products.json", {}, bearer()));
  EXPECT_EQ(whole[0]["purchasePrice"], 4);
}

TEST_F(LanRoutes, TheMenuShowsEveryEntryAtThePriceTheTillCharges) {
  // With tax on, 10 plus 15 percent is 11.50; with tax off it stays 10. The plain discount of 2
  // must not show in either price.
  store::Product::add(Record{{"id", "p-karak"},
                             {"name", "Karak Tea"},
                             {"price", 10},
                             {"discount", 2},  // no till reads it
                             {"tax", 15},
                             {"taxType", "exclusive"}});
  // The price is text and still counts as 10. The dine-in discount is a percentage, so 10 less 10
  // percent is 9, and an inclusive tax adds nothing: 9 with tax on or off.
  store::Product::add(Record{{"id", "p-cake"},
                             {"name", "Cake"},
                             {"price", "10"},
                             {"dineInDiscount", 10},
                             {"tax", 15},
                             {"taxType", "inclusive"}});
  // The spreadsheet import's variants: {name, price}.
  store::Product::add(Record{{"id", "p-juice"},
                             {"name", "Juice"},
                             {"price", 80.0},
                             {"dineInPrice", 80.0},
                             {"tax", 0.0},
                             {"variants", Record::array({Record{{"name", "Small"}, {"price", 75.0}},
                                                         Record{{"name", "Large"}, {"price", 90.0}}})}});
  struct Case {
    std::string key;
    double taxOn, taxOff;
  };
  const Case cases[] = {{"p-karak", 11.50, 10.00},
                        {"p-cake", 9.00, 9.00},
                        {"p-juice_Small", 75, 75},
                        {"p-juice_Large", 90, 90}};
  for (bool taxOn : {true, false}) {
    test_support::SecondConnection db;
    // The settings table may not exist yet in a fresh database, so it is made here before the row
    // is written.
    db.db().exec("CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, data TEXT)");
    // Replaces the row on the second turn. The server is not restarted between the two, so the tax
    // switch must take effect on the next request.
    db.db().exec(std::string("INSERT OR REPLACE INTO settings (id, data) VALUES ('setting-tax-toggle', "
                             "'{\"isTaxEnabled\":") +
                 (taxOn ? "true" : "false") + "}')");
    // The key holder's menu page asks for the same view as a guest's.
    for (const QByteArray& auth : {QByteArray(), bearer()}) {
      const Record menu = json(ask("GET", "/products.json?menu=1", {}, auth, kOtherDevice));
      // Products are filed by id and variants by id and name, so the small juice is found as
      // p-juice_Small, the form that the expected keys use.
      std::map<std::string, double> shown;
      for (const Record& p : menu) {
        shown[p["id"].get<std::string>()] = p["finalPrice"].get<double>();
        for (const Record& v : p.value("variants", Record::array()))
          shown[p["id"].get<std::string>() + "_" + v["name"].get<std::string>()] =
              v["finalPrice"].get<double>();
        EXPECT_FALSE(p.contains("purchasePrice"));
      }
      // A price missing from the answer reads as 0 from the map and fails, as none of the expected
      // prices is 0.
      for (const Case& c : cases) {
        const double expected = taxOn ? c.taxOn : c.taxOff;
        EXPECT_DOUBLE_EQ(shown[c.key], expected) << c.key << (taxOn ? " tax on" : " tax off");
      }
    }
  }
}

TEST_F(LanRoutes, OrdersListTheLiveInvoicesAsStored) {
  test_support::SecondConnection db;
  // Written as raw text because of 1.50: a record that was parsed and written out again would come
  // back as 1.5.
  db.db().exec(
      "INSERT INTO orders(id, data) VALUES ('a', '{\"id\":\"a\",\"total\":1.50}'),"
      "('b', '{\"id\":\"b\",\"isDeleted\":true}'), ('CN-a', "
      "'{\"id\":\"CN-a\",\"documentType\":\"creditNote\"}')");
  const auto a = ask("GET", "/orders.json", {}, bearer());
  // The whole body is compared, so this holds the stored text byte for byte and also the absence
  // of the deleted order and the credit note.
  EXPECT_EQ(a.body, R"([{"id":"a","total":1.50}])");
}

TEST_F(LanRoutes, AListLargerThanAPageGoesInChunksWholeAndInTheOrderOfTheIds) {
  test_support::SecondConnection db;
  // About 900 KiB of orders: several pages of the answer.
  db.db().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO orders(id, data) SELECT printf('o%05d', 3001 - i), json_object('id', printf('o%05d', "
      "3001 - i), 'note', printf('%.300c', 'x')) FROM n");
  // Of these three rows only the one with the empty id belongs in the list. The credit note and
  // the row without data are left out, which makes 3000 + 1 = 3001 entries.
  db.db().exec(
      "INSERT INTO orders(id, data) VALUES ('CN-o00001', "
      "'{\"id\":\"CN-o00001\",\"documentType\":\"creditNote\"}'), ('', '{\"id\":\"\"}'), ('n', NULL)");
  const auto a = ask("GET", "/orders.json", {}, bearer());
  EXPECT_TRUE(a.head.contains("Transfer-Encoding: chunked")) << a.head.toStdString();
  // A chunked answer must not state a length as well; HTTP forbids the two together.
  EXPECT_FALSE(a.head.toLower().contains("content-length"));
  EXPECT_FALSE(a.head.contains("Access-Control-Allow-Origin"));
  const Record list = json(a);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 3001u);
  EXPECT_EQ(list[0]["id"], "");
  // The rows went in from o03000 down to o00001, so the order of insertion would fail here. The
  // empty id sorts first at index 0, which puts o00001 at index 1 and o03000 at index 3000.
  for (std::size_t i = 1; i < list.size(); ++i) {
    const QString id = QStringLiteral("o%1").arg(i, 5, 10, QChar('0'));
    ASSERT_EQ(list[i]["id"], id.toStdString());
  }
  // HEAD: the head alone; the connection serves the next request.
  RawHttpClient client(LocalPOSServer::port());
  client.send("HEAD /orders.json HTTP/1.1\r\nAuthorization: " + bearer() + "\r\n\r\n");
  const auto head = client.readAnswer(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // Sent on the same connection: if a body had followed the HEAD answer, its bytes would be read
  // here as the start of this reply.
  client.send("GET /waiters.json HTTP/1.1\r\nAuthorization: " + bearer() + "\r\n\r\n");
  const auto next = client.readAnswer();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "[]");
  // Nothing may be left over, which also rules out stray chunks after the second answer.
  EXPECT_TRUE(client.unread().isEmpty());
}

TEST_F(LanRoutes, TheMenuGoesGzipCompressedToAPhoneThatTakesIt) {
  // ask sends no Accept-Encoding header, so this is the uncompressed page to compare with.
  const auto plain = ask("GET", "/menu?table=Patio_A");
  RawHttpClient client(LocalPOSServer::port(), kOtherDevice);
  client.send("GET /menu?table=Patio_A HTTP/1.1\r\nAccept-Encoding: gzip, deflate, br\r\n\r\n");
  const auto packed = client.readAnswer();
  ASSERT_TRUE(packed);
  EXPECT_TRUE(packed->head.contains("Content-Encoding: gzip"));
  EXPECT_TRUE(packed->head.contains("Vary: Accept-Encoding"));
  EXPECT_FALSE(plain.head.contains("Content-Encoding"));
  // The plain answer needs Vary too; without it a cache could hand one stored form to clients that
  // asked for the other.
  EXPECT_TRUE(plain.head.contains("Vary: Accept-Encoding"));
  EXPECT_TRUE(plain.body.contains("Patio_A"));
  EXPECT_LT(packed->body.size() * 3, plain.body.size());
  // The two bytes that open a gzip stream, which shows that the body itself is packed and not just
  // labelled so.
  EXPECT_TRUE(packed->body.startsWith("\x1f\x8b"));
}

TEST_F(LanRoutes, ARecordThatCannotBeStoredIsAnErrorNotASuccess) {
  // The trigger below can only be put on a table that exists, and no customer has been stored yet.
  store::Customer::ensureTable();
  test_support::SecondConnection db;
  // The trigger is part of the database, so the server's own connection meets it as well. Its
  // insert fails as a real storage error would, without a test hook in the server.
  db.db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON customers BEGIN SELECT RAISE(FAIL, 'disk is full'); END");
  const auto a = ask("POST", "/customers.json", R"({"name": "Sara"})", bearer());
  EXPECT_EQ(a.status, 500);
  EXPECT_FALSE(text(json(a), "error").empty());
  // A list is not a record, so the update fails before there is anything to set an id on.
  const auto put = ask("PUT", "/customers/x.json", "[1]", bearer());
  EXPECT_EQ(put.status, 500);
}

TEST_F(LanRoutes, PutSetsThePathsIdAndDeleteOfAnOrderCancelsIt) {
  store::Product::add(Record{{"id", "abc"}, {"name", "Old"}});
  // The two ids disagree on purpose. The one in the path decides, so abc is changed and no record
  // xyz appears.
  auto a = ask("PUT", "/products/abc.json", R"({"id": "xyz", "name": "New"})", bearer());
  EXPECT_EQ(json(a)["updated"], true);
  EXPECT_EQ(store::Product::get("abc").value()["name"], "New");
  EXPECT_FALSE(store::Product::get("xyz"));
  // An unknown id is answered with updated set to false; PUT does not create the record.
  a = ask("PUT", "/products/none.json", R"({"name": "New"})", bearer());
  EXPECT_EQ(json(a)["updated"], false);

  store::Order::add(Record{{"id", "X"}, {"finalTotal", 10}, {"timestamp", 1}});
  // An order is not erased: it stays with isDeleted set, and a second record under its id with CN-
  // in front is added. Code that lists orders has to leave both out.
  a = ask("DELETE", "/orders/X.json", {}, bearer());
  EXPECT_EQ(json(a)["deleted"], true);
  EXPECT_EQ(store::Order::get("X").value()["isDeleted"], true);
  EXPECT_TRUE(store::Order::get("CN-X"));
}

TEST_F(LanRoutes, ImagesComeFromTheImagesFolderOnly) {
  QDir(data().root()).mkpath("images");
  QFile f(data().path("images/tea.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("JPEGDATA");
  f.close();
  // Lies one level above the images folder, just where the two paths with ../ would lead if they
  // were followed.
  QFile outside(data().path("secret.txt"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("secret");
  outside.close();
  struct Case {
    QByteArray path;
    int status;
    QByteArray body;
  };
  // For /image only the last part of the path counts, after a slash or a backslash (%5C), so a
  // path from another computer still finds tea.jpg. By the same rule ../secret.txt cannot leave
  // the folder, and the encoded form of it is refused too.
  for (const Case& c : std::vector<Case>{{"/images/tea.jpg", 200, "JPEGDATA"},
                                         {"/image?path=/any/folder/tea.jpg", 200, "JPEGDATA"},
                                         {"/image?path=C:%5Cpics%5Ctea.jpg", 200, "JPEGDATA"},
                                         {"/image?path=../secret.txt", 404, "Image not found"},
                                         {"/images/%2E%2E%2Fsecret.txt", 404, "Image not found"},
                                         {"/images/none.jpg", 404, "Image not found"}}) {
    // Asked from another device without the key, as the guests' menu has to show its pictures.
    const auto a = ask("GET", c.path, {}, {}, kOtherDevice);
    EXPECT_EQ(a.status, c.status) << c.path.toStdString();
    EXPECT_EQ(a.body, c.body) << c.path.toStdString();
  }
}

// ---- guests' orders

TEST_F(LanRoutes, AGuestsOrderIsStoredAsAWaitingQrOrder) {
  const auto a = ask("POST", "/submit_order",
                     R"({"tableName": "Patio_A", "deviceId": "DEV-AB12CD", "customerPhone": "0551234567",)"
                     R"( "cart": {"p1": {"id": "p1", "price": 5, "quantity": 2}}, "finalTotal": 10})",
                     {}, kOtherDevice);
  ASSERT_EQ(a.status, 200);
  const Record reply = json(a);
  EXPECT_EQ(text(reply, "status"), "success");
  const auto stored = store::QrOrder::get(QString::fromStdString(text(reply, "orderId")));
  ASSERT_TRUE(stored);
  const Record& o = *stored;
  // The underscore of the menu address becomes a blank in the stored table name.
  EXPECT_EQ(o["tableName"], "Patio A");
  // 1 marks an order that still waits; the tests further down use 2 for one that has been claimed.
  EXPECT_EQ(o["isPending"], 1);
  EXPECT_EQ(o["customerName"], "Walk In Customer");
  EXPECT_EQ(o["customerPhone"], "0551234567");
  EXPECT_EQ(o["waiterName"], "Self Order");
  // The phone sent no subtotal and no tax. The stored 10 agrees with the line, 5 times 2, and with
  // the total sent; the tax is filled in as 0.
  EXPECT_EQ(o["subTotal"], 10);
  EXPECT_EQ(o["taxTotal"], 0.0);
  EXPECT_TRUE(
      QRegularExpression("^\\d\\d-\\d\\d-\\d{4}$").match(QString::fromStdString(o["date"])).hasMatch());
  EXPECT_TRUE(
      QRegularExpression("^\\d\\d:\\d\\d (AM|PM)$").match(QString::fromStdString(o["time"])).hasMatch());
}

TEST_F(LanRoutes, TwoOrdersInOneMillisecondBothStay) {
  // An order's id is the clock's time in milliseconds. With the clock standing still both orders
  // want the same id, and the second has to take the next number instead of replacing the first.
  lan_server::setClockForTesting(1'700'000'000'000);
  const auto first = json(ask("POST", "/submit_order", R"({"tableName": "T1"})"));
  // Another table name makes this a different order and not a repeat of the one before.
  const auto second = json(ask("POST", "/submit_order", R"({"tableName": "T2"})"));
  EXPECT_EQ(text(first, "orderId"), "1700000000000");
  EXPECT_EQ(text(second, "orderId"), "1700000000001");
  EXPECT_EQ(store::QrOrder::getAll().size(), 2u);
  EXPECT_EQ(store::QrOrder::get("1700000000000").value()["tableName"], "T1");
}

TEST_F(LanRoutes, AnOrderSentByAClientThatShutsItsSendingIsAnsweredAndStoredOnce) {
  std::vector<std::string> ids;
  for (int table = 1; table <= 5; ++table) {
    // Each round names another table, so the five bodies differ and none can pass for a resend.
    const QByteArray body = R"({"deviceId": "DEV-1", "tableName": "T)" + QByteArray::number(table) + "\"}";
    RawHttpClient client(LocalPOSServer::port(), kOtherDevice);
    client.send(
        "POST /submit_order HTTP/1.1\r\nHost: till\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes the sending half only. The server sees the end of the input while the client still
    // waits, and must not drop the order or the answer for it.
    client.shutdownSending();
    const auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << "table " << table;
    EXPECT_EQ(answer->status, 200);
    ids.push_back(text(json(*answer), "orderId"));
    // With the client's half already shut, the server has to close its own side once it has
    // answered, or the connection would stay half open.
    EXPECT_TRUE(client.waitClosed()) << "closed once answered";
  }
  EXPECT_EQ(store::QrOrder::getAll().size(), 5u);
  for (const std::string& id : ids) EXPECT_TRUE(store::QrOrder::get(QString::fromStdString(id)));
}

TEST_F(LanRoutes, AResentOrderIsStoredOnceAndAnsweredAsTheFirst) {
  const qint64 start = 1'700'000'000'000;
  lan_server::setClockForTesting(start);
  const QByteArray order = R"({"deviceId": "DEV-1", "tableName": "T1", "finalTotal": 10})";
  const auto first = ask("POST", "/submit_order", order, {}, kOtherDevice);
  ASSERT_EQ(first.status, 200);
  struct Case {
    const char* what;
    qint64 at;  // ms after the first
    QByteArray deviceId;
    bool same;  // answered as the first, nothing stored
  };
  // A repeat is known by device and content within a time window. At 29 s it still counts as one,
  // while the same order from DEV-2 is a second guest's and is stored.
  const Case cases[] = {
      {"the same, at once", 0, "DEV-1", true},
      {"the same, 29 s later", 29'000, "DEV-1", true},
      {"another device's", 29'000, "DEV-2", false},
  };
  std::size_t stored = 1;
  for (const Case& c : cases) {
    lan_server::setClockForTesting(start + c.at);
    QByteArray body = order;
    body.replace("DEV-1", c.deviceId);
    const auto again = ask("POST", "/submit_order", body, {}, kOtherDevice);
    EXPECT_EQ(again.status, 200) << c.what;
    // The whole body is compared, so a recognised repeat must bring back the first order's id and
    // not merely a success.
    EXPECT_EQ(again.body == first.body, c.same) << c.what;
    if (!c.same) ++stored;
    EXPECT_EQ(store::QrOrder::getAll().size(), stored) << c.what;
  }
  // Past the window the same body is a new order of that phone.
  lan_server::setClockForTesting(start + 31'000);
  const auto later = ask("POST", "/submit_order", order, {}, kOtherDevice);
  EXPECT_NE(later.body, first.body);
  EXPECT_EQ(store::QrOrder::getAll().size(), stored + 1);
}

TEST_F(LanRoutes, AnOrderThatCannotBeStoredIsAnError) {
  // Creates the table the trigger is put on, as no order has been stored before it.
  store::QrOrder::ensureTable();
  test_support::SecondConnection db;
  db.db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON qr_orders BEGIN SELECT RAISE(FAIL, 'disk is full'); END");
  const auto a = ask("POST", "/submit_order", R"({"tableName": "T1"})");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(text(json(a), "status"), "error");
}

TEST_F(LanRoutes, GuestInputPastItsBoundsIsRefusedAndNothingStored) {
  // Wraps the fields of one cart line into a whole order, so a case states just the value that is
  // wrong.
  auto line = [](const std::string& fields) { return R"({"cart": {"p1": {"id": "p1", )" + fields + "}}}"; };
  std::string hundredAndOne = R"({"cart": {)";
  // The loop includes both 0 and 100, which makes 101 lines; each has a valid quantity, so only
  // their number can be refused.
  for (int i = 0; i <= 100; ++i)
    hundredAndOne += (i ? "," : "") + ("\"p" + std::to_string(i) + "\": {\"quantity\": 1}");
  hundredAndOne += "}}";
  struct Case {
    const char* what;
    std::string body;
  };
  // Quantities must be whole numbers from 1 up and below 1000, given as numbers. 1e999 is beyond
  // what a double can hold, and the text fields are each tried at a length that is refused. The
  // last cases are bodies that fail before any field is looked at.
  for (const Case& c : std::vector<Case>{
           {"a quantity of 0", line(R"("quantity": 0)")},
           {"a quantity of 1000", line(R"("quantity": 1000)")},
           {"half a quantity", line(R"("quantity": 1.5)")},
           {"a quantity as text", line(R"("quantity": "2")")},
           {"no quantity", line(R"("price": 1)")},
           {"a negative price", line(R"("quantity": 1, "price": -1)")},
           {"a price past any number", line(R"("quantity": 1, "price": 1e999)")},
           {"a price as an object", line(R"("quantity": 1, "price": {"a": 1})")},
           {"a note of 501 characters", line(R"("quantity": 1, "note": ")" + std::string(501, 'n') + "\"")},
           {"101 lines", hundredAndOne},
           {"a table name of 65 characters", R"({"tableName": ")" + std::string(65, 't') + "\"}"},
           {"a table name as a number", R"({"tableName": 5})"},
           {"a device id of 65 characters", R"({"deviceId": ")" + std::string(65, 'd') + "\"}"},
           {"a customer name of 101 characters", R"({"customerName": ")" + std::string(101, 'c') + "\"}"},
           {"a phone of 33 characters", R"({"customerPhone": ")" + std::string(33, '5') + "\"}"},
           {"an address of 301 characters", R"({"customerAddress": ")" + std::string(301, 'a') + "\"}"},
           {"a cart that is a list", R"({"cart": [1]})"},
           {"a negative total", R"({"finalTotal": -5})"},
           {"invalid UTF-8", "{\"tableName\": \"T\xff\"}"},
           {"deep JSON", std::string(300, '[') + std::string(300, ']')},
           {"not JSON", "tableName=T1"},
       }) {
    // Sent from this computer, which shows that the bounds hold for local callers as well as for
    // phones.
    const auto a = ask("POST", "/submit_order", QByteArray::fromStdString(c.body));
    EXPECT_EQ(a.status, 400) << c.what;
    EXPECT_EQ(text(json(a), "status"), "error") << c.what;
    EXPECT_FALSE(text(json(a), "message").empty()) << c.what;
  }
  EXPECT_TRUE(store::QrOrder::getAll().empty());

  // A body over the guests' cap is refused before it is read.
  const auto big = ask("POST", "/submit_order", QByteArray(300 * 1024, ' '));
  EXPECT_EQ(big.status, 413);
  EXPECT_TRUE(store::QrOrder::getAll().empty());
}

TEST_F(LanRoutes, BodyCapsFollowTheRoute) {
  const lan_server::ConnectionLimits limits;
  const auto cap = lan_server::bodyCapRule(limits);
  struct Case {
    QByteArrayView method, target;
    qint64 cap;
  };
  // The cap depends on the path without its query, as /get_table_bill?x=1 shows. A path that
  // matches no route gets the general limit.
  for (const Case& c : std::vector<Case>{{"POST", "/submit_order", limits.guestBodyBytes},
                                         {"POST", "/get_table_bill?x=1", limits.guestBodyBytes},
                                         {"POST", "/products.json", limits.deviceBodyBytes},
                                         {"PUT", "/products/a.json", limits.deviceBodyBytes},
                                         {"POST", "/print_receipt", limits.deviceBodyBytes},
                                         {"POST", "/nowhere", limits.maxBodyBytes}})
    EXPECT_EQ(cap(c.method, c.target), c.cap) << c.target.toByteArray().toStdString();
  EXPECT_EQ(limits.guestBodyBytes, 256 * 1024);
  EXPECT_EQ(limits.deviceBodyBytes, 8 * 1024 * 1024);
  // A device's record of 2 MB passes the guard; 9 MB does not.
  const auto record =
      ask("POST", "/products.json",
          R"({"name": "big", "imageBase64": ")" + QByteArray(2 * 1024 * 1024, 'A') + "\"}", bearer());
  EXPECT_EQ(record.status, 200);
  RawHttpClient client(LocalPOSServer::port());
  // Announces 9 MiB (9437184 bytes) and sends none of it, so the refusal has to come from the
  // stated length alone. It also comes before any question of the key, which is not sent.
  client.send("POST /products.json HTTP/1.1\r\nContent-Length: 9437184\r\n\r\n");
  const auto refused = client.readAnswer();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
}

TEST_F(LanRoutes, WaitingOrdersAreBoundedInAllAndPerDevice) {
  // Three waiting orders in all and two for one device. "a" and "A" count as the same device, so
  // its third order is refused; then "b" fills the total, and "c" is turned away although it has
  // none waiting.
  lan_server::setQrOrderCapsForTesting(3, 2);
  EXPECT_EQ(ask("POST", "/submit_order", R"({"deviceId": "a"})").status, 200);
  EXPECT_EQ(ask("POST", "/submit_order", R"({"deviceId": "A"})").status, 200);
  // The table name keeps this from being taken for a resend of the first order, which would be
  // answered with 200.
  EXPECT_EQ(ask("POST", "/submit_order", R"({"deviceId": "a", "tableName": "T2"})").status, 429);
  EXPECT_EQ(ask("POST", "/submit_order", R"({"deviceId": "b"})").status, 200);
  EXPECT_EQ(ask("POST", "/submit_order", R"({"deviceId": "c"})").status, 429);
  EXPECT_EQ(store::QrOrder::getAll().size(), 3u);
}

// ---- the table bill and line removal

class TableBills : public LanRoutes {
 protected:
  void SetUp() override {
    LanRoutes::SetUp();
    // A skip inside the base SetUp returns from that function only, so this one has to stop by
    // itself before it touches a database that may not be there.
    if (IsSkipped()) return;
    test_support::SecondConnection db;
    // For the device DEV-AB12CD at Patio A only o1 is an open bill. o2 belongs to another device,
    // o3 is paid despite the blanks around the word, o4 still waits, o5 is deleted and o6 is at
    // another table. o1 also keeps its total and its cart as text.
    db.db().exec(
        "INSERT INTO orders(id, data) VALUES"
        " ('o1', "
        "'{\"id\":\"o1\",\"tableName\":\"PATIO-A\",\"deviceId\":\"DEV-AB12CD\",\"paymentStatus\":\"Unpaid\","
        "\"finalTotal\":\"12.5\",\"cart\":\"{\\\"c\\\":{\\\"name\\\":\\\"Tea\\\"}}\"}'),"
        " ('o2', '{\"id\":\"o2\",\"tableName\":\"Patio "
        "A\",\"deviceId\":\"other\",\"paymentStatus\":\"Unpaid\"}'),"
        " ('o3', '{\"id\":\"o3\",\"tableName\":\"Patio A\",\"deviceId\":\"DEV-AB12CD\",\"paymentStatus\":\" "
        "Paid \"}'),"
        " ('o4', '{\"id\":\"o4\",\"tableName\":\"Patio "
        "A\",\"deviceId\":\"DEV-AB12CD\",\"isPending\":\"1\"}'),"
        " ('o5', '{\"id\":\"o5\",\"tableName\":\"Patio A\",\"deviceId\":\"DEV-AB12CD\",\"isDeleted\":true}'),"
        " ('o6', '{\"id\":\"o6\",\"tableName\":\"Patio B\",\"deviceId\":\"DEV-AB12CD\"}')");
    // Claimed already (2) and with the device id in small letters: it still belongs on the bill,
    // but its lines can no longer be removed.
    store::QrOrder::add(Record{{"id", "q1"},
                               {"tableName", "Patio A"},
                               {"deviceId", "dev-ab12cd"},
                               {"isPending", 2},
                               {"finalTotal", 3},
                               {"cart", {{"x", {{"price", 3}, {"quantity", 1}}}}}});
    store::QrOrder::add(
        Record{{"id", "q2"}, {"tableName", "Patio A"}, {"deviceId", "other"}, {"isPending", 1}});
    // This name and the next differ in their Arabic digit alone, so a comparison that dropped such
    // digits would mix the two tables.
    store::QrOrder::add(Record{{"id", "q3"}, {"tableName", "طاولة ١"}, {"deviceId", "d"}, {"isPending", 1}});
    store::QrOrder::add(Record{{"id", "q4"}, {"tableName", "طاولة ٢"}, {"deviceId", "d"}, {"isPending", 1}});
    // A name without a letter or digit, and below it an order with no table name. Neither may turn
    // up for a request whose own name comes to nothing.
    store::QrOrder::add(Record{{"id", "q5"}, {"tableName", "***"}, {"deviceId", "d"}, {"isPending", 1}});
    store::QrOrder::add(Record{{"id", "q6"}, {"deviceId", "d"}, {"isPending", 1}});
  }
  // Asks from another device, so what is seen depends on the device id in the body or on the key
  // passed in.
  std::vector<std::string> billIds(const QByteArray& body, const QByteArray& auth = {}) {
    const Record reply = json(ask("POST", "/get_table_bill", body, auth, kOtherDevice));
    std::vector<std::string> ids;
    for (const Record& b : reply["orders"]) ids.push_back(b["id"]);
    return ids;
  }
};

TEST_F(TableBills, APhoneSeesItsOwnOpenBillsOfTheTable) {
  const Record reply = json(ask("POST", "/get_table_bill",
                                R"({"tableName": "patio_a", "deviceId": "dev-ab12cd"})", {}, kOtherDevice));
  EXPECT_EQ(text(reply, "status"), "success");
  ASSERT_EQ(reply["orders"].size(), 2u);
  EXPECT_EQ(reply["orders"][0]["id"], "o1");
  // Stored as the text "12.5" and answered as a number.
  EXPECT_EQ(reply["orders"][0]["total"], 12.5);
  // The stored line has no status; it comes from the kind of order: Accepted for an invoice,
  // Pending for a guest's order, even one that is already claimed.
  EXPECT_EQ(reply["orders"][0]["cart"]["c"]["status"], "Accepted");
  // The prefix tells a guest's order from an invoice; the route that removes a line takes the id
  // in this form.
  EXPECT_EQ(reply["orders"][1]["id"], "Pending-q1");
  EXPECT_EQ(reply["orders"][1]["cart"]["x"]["status"], "Pending");
  // 12.5 from the invoice and 3 from the waiting order.
  EXPECT_EQ(reply["total"], 15.5);
}

TEST_F(TableBills, TablesAreComparedByTheirLettersAndDigitsInAnyScript) {
  struct Case {
    QByteArray body, auth;
    std::vector<std::string> ids;
  };
  // Case, blanks and punctuation are dropped, so patio_a finds both PATIO-A and Patio A. Without a
  // device id or the key nothing is shown. "!!!" leaves nothing to compare and must not match
  // "***", and a body that is not JSON gives an empty list.
  for (const Case& c : std::vector<Case>{
           {R"({"tableName": "patio_a", "deviceId": "other"})", {}, {"o2", "Pending-q2"}},
           {R"({"tableName": "patio_a"})", {}, {}},
           {R"({"tableName": "طاولة_١", "deviceId": "d"})", {}, {"Pending-q3"}},
           {R"({"tableName": "طاولة ٢", "deviceId": "D"})", {}, {"Pending-q4"}},
           {R"({"tableName": "!!!", "deviceId": "d"})", {}, {}},
           {R"({"deviceId": "d"})", {}, {}},
           {"not json", {}, {}},
       })
    EXPECT_EQ(billIds(c.body, c.auth), c.ids) << c.body.toStdString();
  const auto tooLong = ask("POST", "/get_table_bill", R"({"tableName": ")" + QByteArray(65, 't') + "\"}");
  EXPECT_EQ(tooLong.status, 400);
  // A paired device sees every device's bills.
  EXPECT_EQ(billIds(R"({"tableName": "patio_a"})", bearer()),
            (std::vector<std::string>{"o1", "o2", "Pending-q1", "Pending-q2"}));
}

TEST_F(TableBills, RemovingALineNeedsTheOrdersDeviceAndAWaitingOrder) {
  // The totals of 9 come from 2 × 3 for line a and 1.5 × 2 for line b, whose price is text. The
  // recount after a removal has to read that text as a number.
  store::QrOrder::add(
      Record{{"id", "q7"},
             {"deviceId", "DEV-1"},
             {"isPending", true},
             {"finalTotal", 9},
             {"subTotal", 9},
             {"grandTotal", 9},
             {"taxableTotal", 9},
             {"cart", {{"a", {{"price", 2}, {"quantity", 3}}}, {"b", {{"price", "1.5"}, {"quantity", 2}}}}}});
  struct Case {
    QByteArray body;
    std::string message;  // empty: success
  };
  // The refused cases come first, so that the order is still whole when the last one removes line
  // a. A wrong or missing device gets the same answer as an unknown order, which does not reveal
  // that the order exists.
  for (const Case& c : std::vector<Case>{
           {R"({"billId": "Pending-q7", "itemId": "a", "deviceId": "DEV-2"})", "Order not found."},
           {R"({"billId": "Pending-q7", "itemId": "a"})", "Order not found."},
           {R"({"billId": "Pending-nothing", "itemId": "a", "deviceId": "DEV-1"})", "Order not found."},
           {R"({"billId": "Pending-q1", "itemId": "x", "deviceId": "dev-ab12cd"})",
            "Order is already accepted by waiter."},
           {R"({"billId": "Pending-q7", "itemId": "z", "deviceId": "dev-1"})", "Item not found in order."},
           {R"({"billId": "Pending-q7", "itemId": "a", "deviceId": "dev-1"})", ""},
       }) {
    const Record reply = json(ask("POST", "/delete_pending_item", c.body, {}, kOtherDevice));
    if (c.message.empty())
      EXPECT_EQ(text(reply, "status"), "success") << c.body.toStdString();
    else
      EXPECT_EQ(text(reply, "message"), c.message) << c.body.toStdString();
  }
  const Record left = store::QrOrder::get("q7").value();
  EXPECT_FALSE(left["cart"].contains("a"));
  // Line b alone is left, 1.5 × 2 = 3, and the four totals must follow it together.
  for (const char* total : {"finalTotal", "subTotal", "grandTotal", "taxableTotal"})
    EXPECT_EQ(left[total], 3.0) << total;

  // The last line takes the order with it; a paired device names any order.
  const Record reply =
      json(ask("POST", "/delete_pending_item", R"({"billId": "q7", "itemId": "b"})", bearer()));
  EXPECT_EQ(text(reply, "status"), "success");
  // An order without lines is deleted and not kept as an empty one still waiting.
  EXPECT_FALSE(store::QrOrder::get("q7"));
}

// ---- accepting an order, waiter calls

TEST_F(LanRoutes, AcceptingAnOrderMarksItAndNamesWhatIsWrong) {
  store::Order::add(Record{{"id", "o1"}, {"isPending", 1}});
  struct Case {
    QByteArray body;
    int status;
    std::string message;
  };
  // An id given as a number and an id that is not in the store both end in 500, the second with a
  // fixed wording that is compared in full. The valid id comes last.
  for (const Case& c : std::vector<Case>{{R"({"orderId": 5})", 500, ""},
                                         {R"({"orderId": "nope"})", 500, "Bad state: No element"},
                                         {R"({"orderId": "o1"})", 200, ""}}) {
    const auto a = ask("POST", "/accept_order", c.body, bearer());
    EXPECT_EQ(a.status, c.status) << c.body.toStdString();
    if (!c.message.empty()) {
      EXPECT_EQ(text(json(a), "message"), c.message);
    }
  }
  // 0 means accepted: the order no longer waits.
  EXPECT_EQ(store::Order::get("o1").value()["isPending"], 0);
}

TEST_F(LanRoutes, WaiterCallsKeepTheFirstAndAreBounded) {
  EXPECT_EQ(ask("POST", "/call_waiter", R"({"tableName": "Patio_A"})", {}, kOtherDevice).status, 200);
  const qint64 first = LocalPOSServer::activeTableCalls().at(0).time;
  // Lets the clock move on, so that a second call which replaced the first would show a later
  // time.
  QTest::qWait(5);
  EXPECT_EQ(ask("POST", "/call_waiter", R"({"tableName": "Patio_A"})", {}, kOtherDevice).status, 200);
  ASSERT_EQ(LocalPOSServer::activeTableCalls().size(), 1u);
  EXPECT_EQ(LocalPOSServer::activeTableCalls().at(0).time, first);

  EXPECT_EQ(ask("POST", "/call_waiter", R"({"tableName": ")" + QByteArray(65, 'x') + "\"}").status, 400);
  // Patio_A is already in the list, so T1 to T199 bring it to exactly 200.
  for (int i = 1; i < 200; ++i) LocalPOSServer::addTableCall(QString("T%1").arg(i));
  EXPECT_EQ(ask("POST", "/call_waiter", R"({"tableName": "one more"})").status, 429);
  // A table already in the list may call again when the list is full, since that adds no entry.
  EXPECT_EQ(ask("POST", "/call_waiter", R"({"tableName": "Patio_A"})").status, 200);
  EXPECT_EQ(LocalPOSServer::activeTableCalls().size(), 200u);
}

TEST_F(LanRoutes, OrdersLeftClaimedWaitAgainAtStart) {
  store::QrOrder::add(Record{{"id", "q1"}, {"isPending", 2}});
  store::QrOrder::add(Record{{"id", "q2"}, {"isPending", 1}});
  // The same number as text. The return to waiting applies to the number 2 only, so this one must
  // come through the restart unchanged.
  store::QrOrder::add(Record{{"id", "q3"}, {"isPending", "2"}});
  // The return happens when the server starts, so the records are written first and the server is
  // then stopped and started over them.
  LocalPOSServer::stopServer();
  start();
  EXPECT_EQ(store::QrOrder::get("q1").value()["isPending"], 1);
  EXPECT_EQ(store::QrOrder::get("q2").value()["isPending"], 1);
  EXPECT_EQ(store::QrOrder::get("q3").value()["isPending"], "2");
}

// ---- connections

TEST_F(LanRoutes, OneAddressCannotTakeEveryConnection) {
  test_support::LogCapture log;
  std::vector<std::unique_ptr<RawHttpClient>> theirs;
  // More than twice the 16 allowed for one address. The clients are kept in the list because a
  // destroyed one would close its connection and free its place.
  for (int i = 0; i < 40; ++i)
    theirs.push_back(std::make_unique<RawHttpClient>(LocalPOSServer::port(), kOtherDevice));
  // A refused client has connected already and is closed by the server afterwards, so the closing
  // needs a moment to arrive.
  RawHttpClient::pause(300ms);
  int open = 0;
  for (auto& c : theirs) open += c->closed() ? 0 : 1;
  EXPECT_EQ(open, 16);
  // Comes from this computer's own address, which must still be served while the other one holds
  // its full share.
  const auto mine = ask("GET", "/get_waiter_calls");
  EXPECT_EQ(mine.status, 200);
  EXPECT_FALSE(
      log.startingWith("LAN server refused a connection from 127.0.0.2: 16 connections from that address")
          .isEmpty());
}

TEST_F(LanRoutes, AFailedAcceptRestsInsteadOfSpinningAndRecovers) {
  lan_server::ConnectionLimits limits;
  limits.acceptPause = 200ms;
  start(limits);
  test_support::LogCapture log;
  // Far more failures than the pause allows in the time waited, so the number left shows how often
  // the server tried.
  lan_server::GuardedTcpServer::failAcceptsForTesting(1000);
  // The system completes the connection before the server accepts it, so the client can connect
  // and send while the accepts fail.
  RawHttpClient client(LocalPOSServer::port());  // waits in the backlog
  client.send("GET /get_waiter_calls HTTP/1.1\r\nHost: till\r\n\r\n");
  RawHttpClient::pause(500ms);
  // A retry every 200 ms, not one per turn of the server's loop.
  EXPECT_GE(lan_server::GuardedTcpServer::acceptFailuresLeftForTesting(), 1000 - 5);
  lan_server::GuardedTcpServer::failAcceptsForTesting(0);
  // The request sent during the failures is answered on the same connection, so the pause delays a
  // waiting client without losing it.
  const auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // One line for the whole run of failures and one for the recovery, however many tries lay
  // between them.
  EXPECT_EQ(log.startingWith("LAN server could not accept a connection (Too many open files)").size(), 1);
  EXPECT_EQ(log.startingWith("LAN server accepts connections again").size(), 1);
}

}  // namespace
