// The online order receiver against a fake gateway: which listed orders the
// inbox keeps, that each is stored once and acknowledged on every run, and
// that every failing reply ends the run with its text and the flag clear.

#include <tests/app/cloud_orders/cloud_orders_fixture.h>

#include <QThread>

namespace cloud_orders_test {
namespace {

class OrderReceiver : public CloudOrdersTest {};

TEST_F(OrderReceiver, KeepsCashAndVerifiedPaidOrdersOnceAndAcknowledgesThemEachRun) {
  // Right in length and prefix, but with capital hex digits, which the receiver does not take.
  Record upper = cashOrder("cloud-cash-0123456789ABCDEF0123456789abcdef");
  Record listCart = cashOrder("cloud-cash-ffffffffffffffffffffffffffffffff");
  // The lines come as a list here, and the receiver wants a map of lines.
  listCart["cart"] = Record::array({{{"id", "p1"}, {"qty", 1}}});
  Record paidCash = cashOrder("cloud-cash-eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
  // A cash order that already claims to be paid contradicts itself and is not taken.
  paidCash["paymentStatus"] = "Paid";
  Record textFlag = paidOrder(oneLine(), 11500, "cloud-pay-dddddddddddddddddddddddddddddddd");
  // The text "true" is not the JSON value true. A payment counts as verified only with the real
  // boolean.
  textFlag["cloudMoyasarVerified"] = "true";
  // Eight entries, of which the first two are to be kept. The last two are not even objects and
  // must not end the run for the others.
  lists(Record::array({cashOrder(), paidOrder(oneLine()), upper, listCart, paidCash, textFlag, 42, "x"}));

  test_support::LogCapture log;
  EXPECT_EQ(poll(), 2);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "");
  const std::vector<InboxRow> first = inboxRows();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].id, kCashId);
  EXPECT_EQ(first[1].id, kPaidId);

  const auto get = gateway().requestsTo("/internal/v1/orders");
  ASSERT_EQ(get.size(), 1u);
  EXPECT_EQ(get[0].method, "GET");
  EXPECT_EQ(get[0].header("authorization"), "Bearer " + kToken.toUtf8());
  EXPECT_TRUE(get[0].header("content-type").startsWith("application/json"));
  auto acks = gateway().requestsTo("/internal/v1/orders/ack");
  ASSERT_EQ(acks.size(), 2u);
  // The body is compared byte for byte, and the acknowledgements go out in the order of the list.
  EXPECT_EQ(acks[0].body, QByteArray::fromStdString(R"({"id":")" + kCashId + R"(","saved":true})"));
  EXPECT_EQ(acks[1].body, QByteArray::fromStdString(R"({"id":")" + kPaidId + R"(","saved":true})"));
  // Each of the four refused orders leaves one line with its id, so that a shop can find out why
  // an order never arrived.
  for (const char* skipped :
       {"cloud-cash-0123456789ABCDEF0123456789abcdef", "cloud-cash-ffffffffffffffffffffffffffffffff",
        "cloud-cash-eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", "cloud-pay-dddddddddddddddddddddddddddddddd"})
    EXPECT_EQ(log.startingWith(QStringLiteral("Retail Cloud: skipped unsupported order ") + skipped).size(),
              1)
        << skipped;
  EXPECT_EQ(cloud::RetailCloudSync::pendingOrderCount().value(), 1)
      << "the paid order was settled and reviewed";

  // Lets the clock move on, so that a second storing would show as a different time in the check
  // below.
  QThread::msleep(5);
  gateway().clearRequests();
  // The gateway lists the same orders again. None is new, so the count is 0, yet both are
  // acknowledged once more in case the first acknowledgement was lost.
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(gateway().requestsTo("/internal/v1/orders/ack").size(), 2u) << "acknowledged again";
  const std::vector<InboxRow> second = inboxRows();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].receivedAt, first[0].receivedAt) << "the first storing time is kept";
  EXPECT_EQ(second[0].status, "new");
  for (const QString& line : log.lines())
    EXPECT_FALSE(line.contains(kToken)) << "the token never reaches the log";
}

TEST_F(OrderReceiver, AFailingReplyEndsTheRunWithItsTextAndTheNextRunWorks) {
  const std::string longBody(1000, 'e');
  std::string numbered;
  // A running alphabet and not one repeated letter, so that the check can tell the first 200
  // characters from any other stretch: they end with "r", as 199 % 26 is 17.
  for (int i = 0; i < 1000; ++i) numbered += char('a' + i % 26);
  // A second gateway as the target of the redirect: if the app followed it, the request would be
  // recorded there.
  test_support::FakeGateway elsewhere;
  // Status 201 is a failure although its body holds a proper list, since the status is judged
  // before the content. Error bodies are quoted in the message, cut to 200 characters.
  const struct {
    const char* what;
    GatewayReply reply;
    QString error;
  } cases[] = {
      {"orders not a list", GatewayReply::json({{"orders", Record::object()}}), "Orders list missing"},
      {"no orders key", GatewayReply::json(Record::object()), "Orders list missing"},
      {"a list for a reply", GatewayReply::json(Record::array()), "Invalid cloud response"},
      {"not JSON", GatewayReply::raw("{nope"), "Invalid cloud response"},
      {"status 201", GatewayReply::json({{"orders", Record::array()}}, 201),
       "Retail order sync HTTP 201: {\"orders\":[]}"},
      {"status 500", GatewayReply::raw(QByteArray::fromStdString(numbered), 500),
       QString::fromStdString("Retail order sync HTTP 500: " + numbered.substr(0, 200))},
      {"status 401", GatewayReply::raw("denied", 401), "Retail order sync HTTP 401: denied"},
      {"a redirect", GatewayReply::redirect(elsewhere.url("/internal/v1/orders")),
       "Retail order sync HTTP 302: {}"},
      {"invalid UTF-8", GatewayReply::raw("{\"orders\":[\"\xff\"]}"),
       "The cloud gateway's answer is not valid UTF-8 text."},
  };
  for (const auto& c : cases) {
    gateway().on("GET", "/internal/v1/orders", c.reply);
    // Each round also proves the one before: a flag left set would keep this run from fetching,
    // and the error text would not be the one expected.
    EXPECT_EQ(poll(), 0) << c.what;
    EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), c.error) << c.what;
  }
  EXPECT_TRUE(elsewhere.requests().empty()) << "the redirect is not followed";
  lists(Record::array({cashOrder()}));
  EXPECT_EQ(poll(), 1) << "the flag is clear after every failure";
  // A good run clears the text of the failure before it.
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "");
}

TEST_F(OrderReceiver, AStalledReplyNoLongerHoldsTheReceivingFlag) {
  platform::setGatewayTimeScaleForTesting(100);
  // The gateway takes the request and never answers, so only the app's own time limit can end the
  // run.
  gateway().on("GET", "/internal/v1/orders", GatewayReply::hold());
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(),
            "The cloud gateway did not answer in time. Try again later.");
  // Back to normal before the next poll, and for the tests after this one too: the scale is
  // process-wide and CloudOrdersTest does not put it back.
  platform::setGatewayTimeScaleForTesting(1);
  lists(Record::array({cashOrder()}));
  EXPECT_EQ(poll(), 1);
}

TEST_F(OrderReceiver, AFailedAcknowledgementKeepsTheOrderForTheNextRun) {
  lists(Record::array({cashOrder()}));
  // The list arrives and the order is stored, and only the acknowledgement fails.
  gateway().on("POST", "/internal/v1/orders/ack", GatewayReply::raw("busy", 503));
  // The count stands for orders stored, not for orders acknowledged, so it is 1 although the run
  // ends with an error.
  EXPECT_EQ(poll(), 1) << "stored before the acknowledgement failed";
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "Retail order sync HTTP 503: busy");
  gateway().on("POST", "/internal/v1/orders/ack", GatewayReply::json({{"ok", true}}));
  // Nothing new is stored, but the run has acknowledged the kept order with success, which clears
  // the error.
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "");
}

TEST_F(OrderReceiver, HostileListsEndWithNothingHalfWritten) {
  Record list = Record::array();
  Record deep = Record::array();
  // 300 lists, one inside the other, around an empty one.
  for (int i = 0; i < 300; ++i) deep = Record::array({deep});
  for (int i = 0; i < 10000; ++i) {
    // Four kinds of bad entry, 2,500 of each: a bare number, an object with a number as id and a
    // text as cart, an id of 1,000 characters with a text as flag, and a list.
    switch (i % 4) {
      case 0:
        list.push_back(i);
        break;
      case 1:
        list.push_back({{"id", i}, {"cart", "x"}});
        break;
      case 2:
        list.push_back({{"id", std::string(1000, 'z')}, {"retailOnlineOrder", "yes"}});
        break;
      default:
        list.push_back(Record::array({1, 2}));
        break;
    }
  }
  // One more entry, with an id of 1,048,576 characters.
  list.push_back({{"id", std::string(1 << 20, 'y')}});
  lists(list);
  // Bad entries are passed over one by one. They make no error of the run, so a good order among
  // them would still get through.
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "");
  EXPECT_TRUE(inboxRows().empty());

  gateway().on("GET", "/internal/v1/orders",
               GatewayReply::raw(QByteArray::fromStdString("{\"orders\":" + deep.dump() + "}")));
  EXPECT_EQ(poll(), 0);
  // The wording for this failure is left open; it is enough that one is reported and the run ends.
  EXPECT_FALSE(cloud::RetailCloudSync::lastOrderError().isEmpty()) << "too deep to read";
  gateway().on("GET", "/internal/v1/orders", GatewayReply::oversized(200LL * 1024 * 1024));
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "The cloud gateway's answer is too large.");
  // After the refused replies the receiver must still work, with the flag clear.
  lists(Record::array({cashOrder()}));
  EXPECT_EQ(poll(), 1);
}

TEST_F(OrderReceiver, InboxReadsFollowTheStoredSlug) {
  lists(Record::array({cashOrder()}));
  ASSERT_EQ(poll(), 1);
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::getCloudInbox()).size(), 1u);
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::countPending()), 1);
  // An id that was never stored. Marking it must not fail and must not touch the other row.
  test_support::runTask(cloud::RetailCloudSync::markReviewed("cloud-cash-nothere"));
  EXPECT_EQ(cloud::RetailCloudSync::pendingOrderCount().value(), 1)
      << "no row: nothing changes, the count refreshes";
  test_support::runTask(cloud::RetailCloudSync::markReviewed(QString::fromStdString(kCashId)));
  EXPECT_EQ(cloud::RetailCloudSync::pendingOrderCount().value(), 0);
  // A reviewed order stays in the inbox list and merely stops counting as pending.
  const auto entries = test_support::runTask(cloud::RetailCloudSync::getCloudInbox());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].reviewStatus, "reviewed");
  EXPECT_EQ(store::text(entries[0].order, "customerName"), "Huda");

  // The row is still in the table, but it was stored under "retail-shop1". Reads go by the slug of
  // the moment, so after this change both the list and the count come out empty.
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "shop-1");
  EXPECT_TRUE(test_support::runTask(cloud::RetailCloudSync::getCloudInbox()).empty());
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::countPending()), 0) << "another store's rows";
}

}  // namespace
}  // namespace cloud_orders_test
