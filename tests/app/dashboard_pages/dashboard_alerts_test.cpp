// The hub's alerts as the cashier meets them: the banners atop a section in
// English and Arabic, the mute switch over bell and voice across a restart,
// and the end of all background work at logout.

#include <tests/support/dialog_wait.h>
#include <tests/support/fake_sound.h>
#include <tests/support/fake_waiter_server.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/retail_cloud_sync.h>
#include <app/dashboard_pages/alert_banners.h>
#include <app/dashboard_pages/dashboard_page.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/preferences.h>
#include <app/store/dining_models.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using dashboard::AlertBanner;
using dashboard::DashboardPage;
using dashboard::DashboardWorkOptions;
using lan_server::LocalPOSServer;

// Gives each test a shown navigator of fixed size, recorders in place of bell and voice, and empty
// alert sources. The cloud count, the table calls, the server's port and the language are
// process-wide, so they are reset around each test.
class DashboardAlerts : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    cloud::RetailCloudSync::pendingOrderCount().set(0);
    LocalPOSServer::clearAllTableCalls();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    nav->show();
  }
  // The order matters: the navigator and its pages go first, and deletions they only posted are
  // delivered by hand, so that no page still polls when the server stops. The port is put back
  // because startServer and the logout test change it.
  void TearDown() override {
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(LocalPOSServer::kPort);
    LocalPOSServer::clearAllTableCalls();
    cloud::RetailCloudSync::pendingOrderCount().set(0);
    DataTest::TearDown();
  }

  // Periods of one hour keep the repeating timers from firing again during a test, so what a test
  // sees comes from the work done on opening. The short pause lets an announcement follow within
  // milliseconds.
  static DashboardWorkOptions options() {
    DashboardWorkOptions o;
    o.financePeriod = o.catalogPeriod = o.cloudSyncPeriod = o.pollPeriod = 1h;
    o.announcementPause = 10ms;
    return o;
  }
  // Returns only when the user's rights have loaded, since a section tapped earlier would be
  // refused. The navigator takes the page over, so the pointer holds only until the page is
  // replaced or the navigator goes.
  DashboardPage* open(DashboardWorkOptions o = options()) {
    auto* page = new DashboardPage(test_support::accountRecord(), std::move(o));
    nav->replaceAll(page);
    test_support::runTask(page->rightsReady());
    return page;
  }
  // Port 0 lets the system pick a free port, so a server already running on the machine cannot get
  // in the way. The old server is stopped first, because a port is chosen when the server starts.
  void startServer() {
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(0);
    test_support::runTask(LocalPOSServer::startServer());
  }
  static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // Pending events are handled first, so banners just added or hidden are counted as they stand.
  // Hidden ones are left out, and the tests rely on the order of the children: waiter, cloud, then
  // QR.
  static QList<AlertBanner*> banners(QWidget* page) {
    QCoreApplication::processEvents();
    QList<AlertBanner*> shown;
    for (AlertBanner* b : page->findChildren<AlertBanner*>())
      if (b->isVisible()) shown << b;
    return shown;
  }

  test_support::FakeWindowManagerScope wm;
  test_support::RecordingSound sound;
  std::unique_ptr<ui::Navigator> nav;
};

// All three banners: a waiter call, two new cloud orders (which the QR
// banner then speaks of too) and a pending QR order.
TEST_F(DashboardAlerts, TheBannersStandAtopASectionInEveryLanguage) {
  struct Case {
    const char* code;
    const char* cloudLine;
    const char* tableLine;
  };
  // Stored once for both languages; it is the single order the QR banner counts further down.
  ASSERT_TRUE(store::QrOrder::add(store::Record{{"isPending", true}}));
  for (const Case& c : {Case{"en", "New Retail Cloud Orders: 2", "Table: Table 1"},
                        Case{"ar", "طلبات المتجر الإلكترونية الجديدة: 2", "الطاولة: Table 1"}}) {
    // Set before the page is built and held until the end of this turn, so page and expected texts
    // share one language.
    test_support::InLanguage language(c.code);
    startServer();
    // The call is made with an underscore and shown with a blank: "Table_1" becomes "Table 1" in
    // the subtitle, and the name stays so in Arabic.
    LocalPOSServer::addTableCall("Table_1");
    cloud::RetailCloudSync::pendingOrderCount().set(2);
    DashboardPage* page = open();
    EXPECT_TRUE(banners(page).isEmpty()) << "the home grid shows none";
    page->onSectionTap("transaction");
    // Waited for, because the waiter's call reaches the page through a poll of the server and not
    // at once.
    ASSERT_TRUE(waitFor([&] { return banners(page).size() == 3; })) << c.code;
    const auto shown = banners(page);
    EXPECT_EQ(shown[0]->objectName(), "waiterBanner");
    EXPECT_EQ(shown[0]->subtitleText(), QString::fromUtf8(c.tableLine));
    ASSERT_NE(shown[0]->findChild<QWidget*>("resolve"), nullptr);
    EXPECT_EQ(shown[1]->objectName(), "cloudBanner");
    EXPECT_EQ(shown[1]->titleText(), QString::fromUtf8(c.cloudLine));
    EXPECT_EQ(shown[2]->objectName(), "qrBanner");
    EXPECT_EQ(shown[2]->titleText(), shown[1]->titleText()) << "while cloud orders wait";
    // Both positions are mapped to the page, as banner and tile may have different parents and
    // their own coordinates would not compare.
    EXPECT_LT(shown[2]->mapTo(page, QPoint()).y(),
              page->findChild<QWidget*>("tile_transaction_1")->mapTo(page, QPoint()).y());
    QTest::qWait(350);  // the section has grown into place
    takeScreenshot(nav.get(), QStringLiteral("dashboard_alert_banners_") + c.code);

    // Without cloud orders the QR banner tells its own count.
    cloud::RetailCloudSync::pendingOrderCount().set(0);
    // The cloud banner goes and two remain, so the QR banner moves from index 2 to index 1.
    ASSERT_TRUE(waitFor([&] { return banners(page).size() == 2; }));
    EXPECT_EQ(banners(page)[1]->titleText(), ui::translate("pending_qr_orders", {{"count", "1"}}));
    // The page is closed while its language is still set, and a new navigator starts the next
    // turn. The calls are cleared too, or Table_1 would already be waiting when the next turn adds
    // it.
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    nav->show();
    LocalPOSServer::clearAllTableCalls();
  }
}

TEST_F(DashboardAlerts, ResolveClearsTheCallAndItsBanner) {
  startServer();
  LocalPOSServer::addTableCall("Table_1");
  DashboardPage* page = open();
  page->onSectionTap("transaction");
  ASSERT_TRUE(waitFor([&] { return banners(page).size() == 1; }));
  auto* resolve = qobject_cast<QAbstractButton*>(banners(page)[0]->findChild<QWidget*>("resolve"));
  ASSERT_NE(resolve, nullptr);
  resolve->click();
  ASSERT_TRUE(waitFor([&] { return banners(page).isEmpty(); }));
  // The banner's end alone could be a matter of the view; the server's own list has to be empty as
  // well.
  EXPECT_TRUE(LocalPOSServer::activeTableCalls().empty());
}

TEST_F(DashboardAlerts, MutingStopsBellAndVoiceAndHoldsAcrossARestart) {
  startServer();
  LocalPOSServer::addTableCall("T2");
  cloud::RetailCloudSync::pendingOrderCount().set(1);
  DashboardPage* page = open();
  test_support::RecordingPlayer* player = sound.player();
  test_support::RecordingVoice* voice = sound.voice();
  // One utterance and one bell show that both were at work before the switch. Without that,
  // silence after muting would prove nothing.
  ASSERT_TRUE(waitFor([&] { return voice->utterances.size() == 1; }));
  ASSERT_EQ(player->plays.size(), 1);

  // The checks below follow without a wait, so muting has to stop player, voice and announcement
  // within this call.
  page->_toggleMute();
  EXPECT_TRUE(page->muted());
  EXPECT_FALSE(player->playing);
  EXPECT_FALSE(voice->speaking);
  EXPECT_FALSE(page->work()->soundPlaying());
  EXPECT_FALSE(page->work()->announcing());
  // Read without a default, so a preference that was never written would come back empty and fail
  // here.
  EXPECT_EQ(platform::Preferences::getBool(DashboardPage::kMutePreference), std::optional<bool>(true));

  // A new session reads the switch back: nothing sounds.
  nav->replaceAll(new QWidget);
  // Ends the first page now instead of at some later turn of the event loop, so that its work
  // cannot sound into the second session.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  page = open();
  EXPECT_TRUE(page->muted());
  // Asked for again after the new page has opened: the earlier recorders already hold one play and
  // one utterance, and the checks below need lists that begin empty.
  player = sound.player();
  voice = sound.voice();
  // The server answers from its own thread, so the first poll may already
  // have come back while the page opened: wait for what it brought.
  ASSERT_TRUE(waitFor([&] { return !page->work()->waiterCalls().isEmpty(); }));
  EXPECT_TRUE(player->plays.isEmpty());
  EXPECT_TRUE(voice->utterances.isEmpty());

  // Unmuted with the order and the call still pending: both start again.
  page->_toggleMute();
  EXPECT_FALSE(page->muted());
  // Again without a wait: unmuting itself starts the bell and the voice for what is still pending,
  // not the next poll.
  EXPECT_EQ(player->plays.size(), 1);
  EXPECT_EQ(voice->utterances, QStringList{"T2 is calling."});
}

TEST_F(DashboardAlerts, AfterYesLogoutNothingRunsAndTheServerHearsNoMore) {
  // Stands in for the local server and records its requests, so the test can tell whether anyone
  // still asks after logout.
  test_support::FakeWaiterServer server;
  server.calls = {{"Table_1", 1}};
  LocalPOSServer::setPort(server.port());
  cloud::RetailCloudSync::pendingOrderCount().set(1);
  DashboardWorkOptions o = options();
  // Short enough for several polls within the test; the quiet 300 ms at the end would have held
  // about three of them.
  o.pollPeriod = 100ms;
  DashboardPage* page = open(std::move(o));
  // Logout may delete the page together with its work. The guarded pointer then turns null, and
  // the timers are checked only if the object is still there.
  QPointer<dashboard::DashboardWork> work = page->work();
  // A second list request shows that the poll repeats, so its later silence means that it was
  // stopped.
  ASSERT_TRUE(waitFor([&] { return server.listRequests() >= 2 && sound.voice()->utterances.size() == 1; }));

  auto asking = page->_confirmLogout();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QPushButton*>("yesLogout")->click();
  test_support::runTask(std::move(asking));
  if (work) {
    EXPECT_FALSE(work->timersActive());
  }
  EXPECT_FALSE(sound.player()->playing);
  EXPECT_FALSE(sound.voice()->speaking);
  // Counted only after the logout has run to its end, so a request sent while the dialog was open
  // does not matter.
  const auto asked = server.requests().size();
  QTest::qWait(300);
  EXPECT_EQ(server.requests().size(), asked);
}

}  // namespace
