// The selling screen's cloud badge: who sees it, the count pill, the reads
// it makes, the slug check before the scanner, and the flow from a scanned
// code to the cloud orders screen with that order.

#include <app/capture/camera.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/cloud_pages/cash_order_scanner.h>
#include <app/platform/preferences.h>
#include <app/platform/tasks.h>
#include <app/pos_pages/cloud_badge.h>
#include <app/store/models.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

using store::Record;

// Drives the badge as a child of a plain page on the test navigator, so a test can compare what
// stands on top before and after the flow. Each test sets its preferences first, builds a
// refreshed badge, then either runs open() to its end or leaves it running while it acts on the
// scanner. The pending order count and the order receiver belong to the class RetailCloudSync, not
// to a badge, so both are reset after each test.
class CloudBadge : public test_support::ScreenTest {
 protected:
  void TearDown() override {
    cloud::RetailCloudSync::pendingOrderCount().set(0);
    cloud::RetailCloudSync::stopOrderReceiver();
    ScreenTest::TearDown();
  }
  pos::OrbayPosCloudBadge* badge(const Record& user, std::function<void()> onEnd = {}) {
    auto* holder = new QWidget;
    auto* b = new pos::OrbayPosCloudBadge(user, std::move(onEnd), holder);
    (void)nav->push(holder);
    // The badge is refreshed to the end here, so callers can read its permission, size and count
    // at once.
    test_support::runTask(b->refresh());
    test_support::settle();
    return b;
  }
  static Record staff(const char* id, Record rights) {
    store::Waiter::add(Record{{"id", id}, {"name", "Sam"}, {"retailUserRightsV1", rights}});
    // The returned user carries no rights of its own. They stand only in the stored waiter with
    // the same id, so the badge has to read them from there.
    return {{"id", id}, {"role", "waiter"}};
  }
};

TEST_F(CloudBadge, ThePrimaryUserAlwaysSeesItAStaffUserOnlyWithBothRights) {
  const struct {
    const char* what;
    Record user;
    bool shown;
  } cases[] = {
      {"the primary user", {{"id", "acc1"}, {"name", "Owner"}}, true},
      {"both rights", staff("w1", {{"retail_cloud_scan_cash", true}, {"retail_cloud_4", true}}), true},
      {"only the scan right", staff("w2", {{"retail_cloud_scan_cash", true}}), false},
      {"only the orders right", staff("w3", {{"retail_cloud_4", true}, {"retail_cloud_scan_cash", "true"}}),
       false},
  };
  for (const auto& c : cases) {
    auto* b = badge(c.user);
    EXPECT_EQ(b->permitted(), c.shown) << c.what;
    EXPECT_EQ(b->sizeHint().isEmpty(), !c.shown) << c.what;
    // The right side is true for the staff cases only: they must cost at least one read of the
    // rights, the primary user none.
    EXPECT_EQ(b->rightsReads() > 0, QString(c.what) != "the primary user") << "no read for the primary user";
    nav->pop();
  }
}

TEST_F(CloudBadge, ThePillShowsTheCountUpTo99) {
  auto* b = badge({{"id", "acc1"}});
  const struct {
    int count;
    const char* pill;
  } cases[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {2500, "99+"}};
  // One badge serves all counts, so each refresh must replace the pill of the one before: 99 is
  // still written out, 100 turns into 99+, and 0 leaves the pill empty.
  for (const auto& c : cases) {
    cloud::RetailCloudSync::pendingOrderCount().set(c.count);
    test_support::runTask(b->refresh());
    EXPECT_EQ(b->pillText(), c.pill) << c.count;
  }
  takeScreenshot(b, "cloud_badge_99plus");
}

TEST_F(CloudBadge, ASlugThatIsNoStoreSlugOpensNothing) {
  for (const char* slug : {"retail-", "", "Retail-Shop1"}) {
    platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), slug);
    int ended = 0;
    auto* b = badge({{"id", "acc1"}}, [&] { ++ended; });
    // Taken after the badge's own page was pushed, so an equal depth later means that open()
    // pushed nothing.
    const int depth = nav->depth();
    test_support::runTask(b->open());
    EXPECT_EQ(nav->depth(), depth) << slug;
    ASSERT_NE(ui::MessageBar::current(b), nullptr) << slug;
    EXPECT_EQ(ui::MessageBar::current(b)->message(), "Configure Cloud Settings first.") << slug;
    EXPECT_EQ(ended, 1) << "the flow's end runs the callback";
    ui::MessageBar::clear(b);
    nav->pop();
  }
}

TEST_F(CloudBadge, AScannedCodeOpensTheCloudOrdersWithThatOrder) {
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-shop1");
  int ended = 0;
  auto* b = badge({{"id", "acc1"}}, [&] { ++ended; });
  // Started without waiting, because open() does not finish until the test has answered the
  // scanner and closed the orders screen.
  platform::fireAndForget(b->open(), "badge");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<cloud::CloudCashOrderQrScanner*>(nav->top()); }, 3000));
  auto* scanner = qobject_cast<cloud::CloudCashOrderQrScanner*>(nav->top());
  EXPECT_TRUE(b->opening());
  const QString id = "cloud-cash-" + QString(32, 'a');
  // The code has three parts divided by bars, and the middle one is the same slug that was stored
  // above.
  scanner->scanner()->takeCodes({"OR-CASH-1|retail-shop1|" + id});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return nav->top() && QString(nav->top()->metaObject()->className()) == "cloud::RetailCloudOrdersPage";
      },
      3000));
  EXPECT_EQ(ended, 0) << "the flow lasts until the orders screen closes";
  nav->pop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b->opening(); }, 3000));
  EXPECT_EQ(ended, 1);
}

TEST_F(CloudBadge, LeavingTheScannerOpensNothing) {
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-shop1");
  int ended = 0;
  auto* b = badge({{"id", "acc1"}}, [&] { ++ended; });
  QWidget* holder = nav->top();
  platform::fireAndForget(b->open(), "badge");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<cloud::CloudCashOrderQrScanner*>(nav->top()); }, 3000));
  // Closing the scanner without a code has to end the flow: opening() turns false, the badge's
  // page is on top again and the callback has run once.
  nav->pop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b->opening(); }, 3000));
  EXPECT_EQ(nav->top(), holder);
  EXPECT_EQ(ended, 1);
}

}  // namespace
