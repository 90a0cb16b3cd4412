// The hub's background work: its ticks and their guards, the polls and the
// rule that an older poll never overwrites a newer one, the bell and the
// spoken waiter calls, with recording sound and speech plug-ins and the
// LAN server (or a stand-in for it) on a free loopback port.

#include <tests/support/fake_sound.h>
#include <tests/support/fake_waiter_server.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/second_connection.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/retail_cloud_sync.h>
#include <app/dashboard_pages/dashboard_work.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server/local_pos_server.h>
#include <app/store/dining_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using dashboard::DashboardWork;
using dashboard::DashboardWorkOptions;
using lan_server::LocalPOSServer;

// Services that answer at once and count their calls.
struct CountingServices {
  // Counters go up when the service's coroutine body runs, so a test can tell a tick that was held
  // back from one that ran. The fixture owns the one instance, and the services reach it through a
  // pointer.
  int finance = 0;
  int syncAll = 0;
  int cloudPolls = 0;
  int retries = 0;
  // One catalogue tick appends "catalog" and then "exchange", so a size of 2 means one tick and 4
  // means two.
  QStringList ticks;
  // The test handed to the latest catalogue tick. It is kept so that a test can ask it again
  // later, as a long tick would between its steps.
  std::function<bool()> lastSafeTest;
};

// Each test gets a shown navigator with a plain widget as the hub, and starts the work itself
// through startWork(). Pending orders, table calls and the server port are static state shared by
// the whole process, so they are reset around each test. `counted` is declared before `work` and
// so outlives it, which matters because the services keep a pointer to it.
class DashboardWorkTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    cloud::RetailCloudSync::pendingOrderCount().set(0);
    LocalPOSServer::clearAllTableCalls();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(800, 600);
    hub = new QWidget;
    nav->replaceAll(hub);
    nav->show();
  }
  void TearDown() override {
    // The work goes first, while the hub it was given still exists. The posted deferred deletes
    // are then run by hand, so that nothing left over from this test is deleted in the middle of
    // the next one.
    work.reset();
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(LocalPOSServer::kPort);
    LocalPOSServer::clearAllTableCalls();
    cloud::RetailCloudSync::pendingOrderCount().set(0);
    DataTest::TearDown();
  }

  // Every period long enough never to come within a test, the services
  // counted.
  DashboardWorkOptions quiet() {
    // Only the first run after start() can happen by itself with these options. A test that needs
    // more either shortens one period or calls the tick directly. The 10 ms pause is the unit
    // behind the short waits in the voice tests.
    DashboardWorkOptions o;
    o.financePeriod = o.catalogPeriod = o.cloudSyncPeriod = o.pollPeriod = 1h;
    o.announcementPause = 10ms;
    o.waiterTimeout = 5s;
    // A pointer to the member rather than to anything in the options, so the services stay valid
    // after the options are moved into the work.
    auto* c = &counted;
    o.services.financeSync = [c]() -> QCoro::Task<QString> {
      ++c->finance;
      co_return QString();
    };
    o.services.catalogTick = [c](std::function<bool()> safe) {
      c->ticks << "catalog";
      c->lastSafeTest = std::move(safe);
    };
    o.services.exchangeTick = [c] { c->ticks << "exchange"; };
    o.services.cloudSyncAll = [c]() -> QCoro::Task<QString> {
      ++c->syncAll;
      co_return QString();
    };
    o.services.pollCloudOrders = [c]() -> QCoro::Task<int> {
      ++c->cloudPolls;
      co_return 0;
    };
    o.services.retryPendingInvoices = [c]() -> QCoro::Task<> {
      ++c->retries;
      co_return;
    };
    return o;
  }

  DashboardWork* startWork(DashboardWorkOptions options) {
    // Both lambdas read the fixture's flags at each call, so a test can flip posOpen or muted
    // after the start and the next check sees it.
    work = std::make_unique<DashboardWork>(
        hub, [this] { return posOpen; }, [this] { return muted; }, std::move(options));
    work->start();
    return work.get();
  }
  // Port 0 lets the system pick a free port, so tests never compete for a fixed one. The number is
  // read back once the server has started, and a caller can use it to aim at the same port later.
  quint16 startServer() {
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(0);
    test_support::runTask(LocalPOSServer::startServer());
    return LocalPOSServer::port();
  }
  // Runs the event loop until the condition holds and gives false after five seconds. Timers,
  // network answers and coroutines in these tests move on only while such a wait is running.
  static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // Lets a started poll of calls end, answered or not.
  void awaitWaiterPoll() {
    // The spy is made after the poll has started, which works because the poll ends later, in the
    // event loop. Six seconds is more than the five of waiterTimeout, so a poll that times out is
    // still seen to end. A failed assertion leaves only this helper; the calling test goes on.
    QSignalSpy ended(work.get(), &DashboardWork::waiterPollFinished);
    ASSERT_TRUE(ended.wait(6000));
  }

  test_support::RecordingSound sound;
  CountingServices counted;
  std::unique_ptr<ui::Navigator> nav;
  QWidget* hub = nullptr;
  std::unique_ptr<DashboardWork> work;
  bool posOpen = false;
  bool muted = false;
};

// ---- the finance import ----

TEST_F(DashboardWorkTest, TheFinanceImportRunsAfterTheFirstFrameAndAHeldOneIsNeverOverlapped) {
  DashboardWorkOptions o = quiet();
  o.financePeriod = 10ms;
  bool released = false;  // the held import answers once this is set
  o.services.financeSync = [this, &released]() -> QCoro::Task<QString> {
    // Counted on entry, before the hold, so the count shows imports started and not imports
    // finished.
    ++counted.finance;
    while (!released) co_await QCoro::sleepFor(2ms);
    co_return QStringLiteral("imported");
  };
  startWork(std::move(o));
  // Nothing has run the event loop since start(), so a count above zero here would mean the import
  // ran inside start() itself.
  EXPECT_EQ(counted.finance, 0) << "not before the first frame";
  ASSERT_TRUE(waitFor([&] { return counted.finance == 1; }));
  EXPECT_TRUE(work->financeImportBusy());
  QTest::qWait(80);  // eight periods go by while the import holds its answer
  EXPECT_EQ(counted.finance, 1);

  released = true;
  ASSERT_TRUE(waitFor([&] { return !work->financeImportBusy(); }));
  EXPECT_TRUE(waitFor([&] { return counted.finance >= 2; })) << "the next period starts the next import";
}

TEST_F(DashboardWorkTest, AFailedFinanceImportIsLoggedAndFreesTheNextTick) {
  test_support::LogCapture log;
  DashboardWorkOptions o = quiet();
  o.services.financeSync = [this]() -> QCoro::Task<QString> {
    ++counted.finance;
    throw std::runtime_error("ledger locked");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself instead of being kept in the task until the task is awaited.
    co_return QString();
  };
  startWork(std::move(o));
  // The count alone goes up before the throw. Waiting for the busy flag as well makes sure the
  // failure has been dealt with before the log is read.
  ASSERT_TRUE(waitFor([&] { return counted.finance == 1 && !work->financeImportBusy(); }));
  EXPECT_TRUE(log.contains("Accounting import: ledger locked"));
  // The period is an hour here, so the second import can come only from this call. It would be
  // turned away if the failure had left the busy flag set.
  work->_financeImportTick();
  EXPECT_TRUE(waitFor([&] { return counted.finance == 2; }));
}

// ---- the catalogue and exchange ticks ----

TEST_F(DashboardWorkTest, TheCatalogueThenTheExchangeTickRunOnlyWhileTheHubIsOnTop) {
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return counted.ticks.size() == 2; })) << "once after the first frame";
  EXPECT_EQ(counted.ticks, (QStringList{"catalog", "exchange"}));
  // Calling an empty std::function throws, so it is checked before use.
  ASSERT_TRUE(counted.lastSafeTest);
  EXPECT_TRUE(counted.lastSafeTest());

  // A page pushed over the hub: the tick in progress learns it at its next
  // step, and no new tick runs.
  auto* page = new QWidget;
  auto pushed = nav->push(page);
  EXPECT_FALSE(counted.lastSafeTest());
  // Called directly, so what keeps the count at 2 is the guard inside the tick and not a timer
  // that did not fire.
  work->_catalogV4Tick();
  EXPECT_EQ(counted.ticks.size(), 2);
  nav->pop();
  test_support::settle();
  EXPECT_TRUE(counted.lastSafeTest());
  work->_catalogV4Tick();
  EXPECT_EQ(counted.ticks.size(), 4) << "back on top: the next tick runs";

  // An open dialog, then a selling screen being opened.
  auto* dialog = new ui::DialogBox(QStringLiteral("Title"), QStringLiteral("Text"), {}, hub);
  auto asking = ui::Navigator::showDialog(dialog, hub);
  test_support::settle();
  // The dialog does not have to be a page of the navigator to count: the hub is still the page
  // below it, yet the tick must hold back.
  EXPECT_FALSE(work->_catalogSafe());
  work->_catalogV4Tick();
  EXPECT_EQ(counted.ticks.size(), 4);
  dialog->reject();
  test_support::settle();
  // Nothing is on top of the hub now, so this flag alone blocks the tick.
  posOpen = true;
  work->_catalogV4Tick();
  EXPECT_EQ(counted.ticks.size(), 4);
  posOpen = false;
  EXPECT_TRUE(work->_catalogSafe());
}

TEST_F(DashboardWorkTest, ThePausedTicksResumeOnTheirOwnAfterThePageReturns) {
  DashboardWorkOptions o = quiet();
  o.catalogPeriod = 10ms;
  // Pushed before the start, so the hub is already covered when the first tick comes due. The 60
  // ms below then cover about six periods of 10 ms.
  auto* page = new QWidget;
  auto pushed = nav->push(page);
  startWork(std::move(o));
  QTest::qWait(60);
  EXPECT_TRUE(counted.ticks.isEmpty()) << "neither the first tick nor the periodic ones";
  nav->pop();
  // No tick is called by hand after the pop: the timer has to have kept running through the
  // skipped ticks. One tick is enough, as it adds two entries.
  EXPECT_TRUE(waitFor([&] { return counted.ticks.size() >= 2; }));
}

// ---- pending QR orders ----

TEST_F(DashboardWorkTest, OnlyTrueOneAndTheTextTrueArePendingQrOrders) {
  // Six orders go in and three count: true, 1 and "true". The text "false", the number 0 and an
  // order without the field do not. A null flag leaves the key out altogether.
  for (store::Record flag : {store::Record(true), store::Record(1), store::Record("true"),
                             store::Record("false"), store::Record(0), store::Record()}) {
    store::Record order{{"tableName", "T1"}};
    if (!flag.is_null()) order["isPending"] = flag;
    ASSERT_TRUE(store::QrOrder::add(order));
  }
  // The store's own count is checked first, so a wrong number further down points at the poll and
  // not at the query.
  EXPECT_EQ(store::QrOrder::countPendingChecked().value, 3);
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return work->pendingQrCount() == 3; }));
  EXPECT_TRUE(work->soundPlaying()) << "orders are waiting";
}

TEST_F(DashboardWorkTest, AFailedQrCountIsLoggedAndKeepsTheLastCount) {
  ASSERT_TRUE(store::QrOrder::add(store::Record{{"isPending", true}}));
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return work->pendingQrCount() == 1; }));
  // The table is dropped through another connection, so the next count fails in the database
  // itself while the work knows nothing of it.
  test_support::SecondConnection other;
  other.db().exec("DROP TABLE qr_orders");
  test_support::LogCapture log;
  // Made before the poll is started, so its end cannot be missed.
  QSignalSpy ended(work.get(), &DashboardWork::qrPollFinished);
  work->_fetchPendingQrOrdersCount();
  ASSERT_TRUE(ended.wait(5000));
  // A failed count says nothing about the orders, so the last known number stays and is not
  // replaced by 0.
  EXPECT_EQ(work->pendingQrCount(), 1);
  EXPECT_FALSE(log.startingWith("Error fetching QR orders count: ").isEmpty())
      << log.lines().join("\n").toStdString();
}

// ---- the bell ----

TEST_F(DashboardWorkTest, OnePendingCloudOrderLoopsTheBellUntilTheCounterDrops) {
  // Set before the start, so the bell is expected to ring by the time start() returns, without
  // waiting for a poll.
  cloud::RetailCloudSync::pendingOrderCount().set(1);
  startWork(quiet());
  test_support::RecordingPlayer* player = sound.player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->mode, engine::AudioPlayer::ReleaseMode::Loop);
  ASSERT_EQ(player->plays.size(), 1);
  EXPECT_TRUE(player->plays[0].endsWith("/assets/audio/ding_dong.mp3")) << player->plays[0].toStdString();
  EXPECT_TRUE(QFile::exists(player->plays[0])) << "the chime ships with the assets";
  // This poll finds no QR orders while one cloud order is still waiting. The total stays above
  // zero, so the loop must go on without a second play.
  QSignalSpy polled(work.get(), &DashboardWork::qrPollFinished);
  ASSERT_TRUE(polled.wait(5000));
  EXPECT_EQ(player->plays.size(), 1) << "started once per change to waiting";

  // The player may have been stopped before now, so only the difference counts.
  const int stopsBefore = player->stops;
  cloud::RetailCloudSync::pendingOrderCount().set(0);
  EXPECT_EQ(work->pendingCloudCount(), 0);
  EXPECT_FALSE(work->soundPlaying());
  EXPECT_EQ(player->stops, stopsBefore + 1) << "at once, not at the next poll";
}

TEST_F(DashboardWorkTest, APlayerErrorClearsTheBellAndIsLogged) {
  cloud::RetailCloudSync::pendingOrderCount().set(2);
  startWork(quiet());
  ASSERT_TRUE(work->soundPlaying());
  test_support::LogCapture log;
  // Two orders are still pending, so it is the error and not an empty count that clears the flag.
  sound.player()->fail("Could not open file");
  EXPECT_FALSE(work->soundPlaying());
  EXPECT_TRUE(log.contains("Retail cloud order sound: Could not open file"));
}

// ---- waiter calls and the voice ----

TEST_F(DashboardWorkTest, CallingTablesAreAnnouncedInOneUtteranceAgainAfterEachEnd) {
  // The server has to listen before the work starts, because the first poll goes to its port and
  // the next is an hour away.
  startServer();
  LocalPOSServer::addTableCall("Table_1");
  LocalPOSServer::addTableCall("T2");
  startWork(quiet());
  test_support::RecordingVoice* voice = sound.voice();
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->rate, 0.0);
  EXPECT_EQ(voice->pitch, 0.0);
  ASSERT_TRUE(waitFor([&] { return voice->utterances.size() == 1; }));
  // The underscore is spoken as a space, so "Table_1" becomes "Table 1". The list below keeps the
  // raw name, which is the one that resolving a call has to send.
  EXPECT_EQ(voice->utterances[0], "Table 1 is calling. T2 is calling.");
  ASSERT_EQ(work->waiterCalls().size(), 2);
  EXPECT_EQ(work->waiterCalls()[0].tableName, "Table_1");

  voice->finishUtterance();
  EXPECT_EQ(voice->utterances.size(), 1) << "the pause comes first";
  ASSERT_TRUE(waitFor([&] { return voice->utterances.size() == 2; }));
  EXPECT_EQ(voice->utterances[1], voice->utterances[0]);

  // Both calls cleared: the next poll stops the voice.
  LocalPOSServer::clearTableCall("Table_1");
  LocalPOSServer::clearTableCall("T2");
  const int stopsBefore = voice->stops;
  work->_fetchWaiterCalls();
  awaitWaiterPoll();
  EXPECT_FALSE(work->announcing());
  EXPECT_GT(voice->stops, stopsBefore);
  // Four times the announcement pause, so a repeat still scheduled would have been heard by now.
  QTest::qWait(40);
  EXPECT_EQ(voice->utterances.size(), 2);
}

TEST_F(DashboardWorkTest, AFailedUtteranceKeepsTheAnnouncementOn) {
  startServer();
  LocalPOSServer::addTableCall("T9");
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return sound.voice()->utterances.size() == 1; }));
  // The call is still open, so an utterance that fails must not end the announcement the way an
  // emptied list does.
  sound.voice()->failUtterance();
  EXPECT_TRUE(work->announcing());
}

TEST_F(DashboardWorkTest, ResolvePostsTheTableAndTheNextListLacksIt) {
  test_support::FakeWaiterServer server;
  server.calls = {{"Table_1", 1}, {"T2", 2}};
  LocalPOSServer::setPort(server.port());
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().size() == 2; }));
  work->_resolveWaiterCall("Table_1");
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().size() == 1; }));
  EXPECT_EQ(work->waiterCalls()[0].tableName, "T2");
  // The list is asked for again after the POST, so the last request is that GET and the POST is
  // the one before it.
  const auto& posted = server.requests()[server.requests().size() - 2];
  EXPECT_EQ(posted.method, "POST");
  EXPECT_EQ(posted.path, "/clear_waiter_call");
  EXPECT_EQ(posted.contentType, "application/json");
  // Compared as parsed JSON, so spacing does not matter. The name goes out with its underscore.
  EXPECT_EQ(QJsonDocument::fromJson(posted.body).object(), (QJsonObject{{"tableName", "Table_1"}}));
}

TEST_F(DashboardWorkTest, ResolvingOnTheRealServerAnswersSuccessAndClearsTheCall) {
  startServer();
  LocalPOSServer::addTableCall("Table_1");
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().size() == 1; }));
  work->_resolveWaiterCall("Table_1");
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().isEmpty(); }));
  // The server's own state is checked too: an empty list in the work alone would not prove that
  // the call was cleared there.
  EXPECT_TRUE(LocalPOSServer::activeTableCalls().empty());
  EXPECT_FALSE(work->announcing());
}

TEST_F(DashboardWorkTest, ALateAnswerReadBeforeAResolveNeverBringsTheCallBack) {
  test_support::FakeWaiterServer server;
  server.calls = {{"Table_1", 1}};
  LocalPOSServer::setPort(server.port());
  startWork(quiet());
  ASSERT_TRUE(
      waitFor([&] { return work->waiterCalls().size() == 1 && sound.voice()->utterances.size() == 1; }));

  // The order matters: the first poll is held by the server, then the resolve fetches a newer list
  // that is empty, and only then does the held answer arrive. If the last answer to arrive won,
  // Table_1 would be back on the list and announced again.
  server.holdNextList = true;
  work->_fetchWaiterCalls();
  ASSERT_TRUE(waitFor([&] { return server.holding(); }));
  work->_resolveWaiterCall("Table_1");
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().isEmpty(); }));
  EXPECT_FALSE(work->announcing());

  QSignalSpy ended(work.get(), &DashboardWork::waiterPollFinished);
  server.releaseHeld();  // the list of before the resolve, still naming Table_1
  ASSERT_TRUE(ended.wait(5000));
  EXPECT_TRUE(work->waiterCalls().isEmpty());
  EXPECT_FALSE(work->announcing());
  // Three announcement pauses, enough for a wrongly restarted voice to speak.
  QTest::qWait(30);
  EXPECT_EQ(sound.voice()->utterances.size(), 1) << "no voice for a resolved call";
}

TEST_F(DashboardWorkTest, WithTheServerStoppedEveryPollFailsSilentlyAndTheListStays) {
  const quint16 port = startServer();
  LocalPOSServer::addTableCall("Table_1");
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().size() == 1; }));
  LocalPOSServer::stopServer();
  LocalPOSServer::setPort(port);  // the port nobody listens on any more
  test_support::LogCapture log;
  // An unreachable server does not mean that nobody is calling, so the one call has to survive
  // several failures in a row.
  for (int i = 0; i < 3; ++i) {
    work->_fetchWaiterCalls();
    awaitWaiterPoll();
  }
  EXPECT_EQ(work->waiterCalls().size(), 1);
  EXPECT_TRUE(log.lines().filter("waiter", Qt::CaseInsensitive).isEmpty());
}

TEST_F(DashboardWorkTest, AServerThatNeverAnswersIsLeftAfterTheTimeOutAndNothingPilesUp) {
  test_support::FakeWaiterServer server;
  server.silent = true;
  LocalPOSServer::setPort(server.port());
  DashboardWorkOptions o = quiet();
  // A poll is given up before the next one starts, so one is open at a time;
  // the bound below leaves room for a loaded machine noticing closes late.
  o.pollPeriod = 50ms;
  o.waiterTimeout = 30ms;
  startWork(std::move(o));
  // Qt keeps at most six connections to one server and queues the rest:
  // polls that were never given up would stop reaching the server.
  ASSERT_TRUE(waitFor([&] { return server.listRequests() >= 15; }));
  // Fifteen requests at one per 50 ms take about three quarters of a second, far more than the six
  // connections that could be stuck open.
  EXPECT_LE(server.mostOpenAtOnce(), 4) << "each unanswered poll is given up";
  // The work object stays alive here, so it is dispose() and not the destructor that has to close
  // the last connection.
  work->dispose();
  EXPECT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
}

TEST_F(DashboardWorkTest, OnlyAListIsUsedAndOnlyItsCallsWithATextName) {
  test_support::FakeWaiterServer server;
  // Two of the six entries are kept. The 5 and "x" are not objects, the name 7 is not text and one
  // object has no name. T2 stays although it has no time.
  server.rawList =
      R"([{"tableName":"T_1","time":1}, 5, {"tableName":7}, {"time":3}, "x", {"tableName":"T2"}])";
  LocalPOSServer::setPort(server.port());
  startWork(quiet());
  ASSERT_TRUE(waitFor([&] { return work->waiterCalls().size() == 2; }));
  EXPECT_EQ(work->waiterCalls()[0].tableName, "T_1");
  EXPECT_EQ(work->waiterCalls()[1].tableName, "T2");
  // An object instead of a list, plain text and broken JSON. The first holds a usable name, T3,
  // yet it must not be taken as a list of one. Each leaves the two earlier calls in place.
  for (const char* body : {R"({"tableName":"T3"})", "not json", "[[[["}) {
    server.rawList = body;
    work->_fetchWaiterCalls();
    awaitWaiterPoll();
    EXPECT_EQ(work->waiterCalls().size(), 2) << body;
  }
}

// ---- languages of the voice ----

TEST_F(DashboardWorkTest, TheVoiceSpeaksTheInterfaceLanguage) {
  struct Case {
    const char* code;
    const char* tag;
  };
  // A language outside the table, such as "de", falls back to the same tag as "en".
  for (const Case& c : {Case{"ar", "ar-SA"}, Case{"bn", "bn-BD"}, Case{"fr", "fr-FR"}, Case{"ur", "ur-PK"},
                        Case{"tr", "tr-TR"}, Case{"en", "en-IN"}, Case{"de", "en-IN"}, Case{"", "en-IN"}})
    EXPECT_EQ(DashboardWork::_ttsLanguageCode(c.code), c.tag) << c.code;

  test_support::InLanguage bangla("bn");
  startWork(quiet());
  EXPECT_EQ(sound.voice()->language(), "bn-BD");
  i18n::AppLocale::change("fr");
  EXPECT_EQ(sound.voice()->language(), "fr-FR") << "a language change reaches the voice";
  // The language scope above ends with the test body, before TearDown. The work is dropped first,
  // so a language change at that point finds no voice to set.
  work.reset();
}

// ---- the end ----

TEST_F(DashboardWorkTest, DisposeStopsTimersBellVoiceAndRequests) {
  cloud::RetailCloudSync::pendingOrderCount().set(1);
  test_support::FakeWaiterServer server;
  server.calls = {{"T2", 1}};
  LocalPOSServer::setPort(server.port());
  DashboardWorkOptions o = quiet();
  // Short enough that polls are really under way when the work is disposed of; the 250 ms wait
  // below covers two more periods.
  o.pollPeriod = 100ms;
  startWork(std::move(o));
  const bool running =
      waitFor([&] { return server.listRequests() >= 2 && sound.voice()->utterances.size() == 1; });
  ASSERT_TRUE(running) << server.listRequests() << " " << sound.voice()->utterances.size();
  work->dispose();
  EXPECT_FALSE(work->timersActive());
  EXPECT_FALSE(sound.player()->playing);
  EXPECT_FALSE(sound.voice()->speaking);
  const int asked = int(server.requests().size());
  QTest::qWait(250);
  EXPECT_EQ(int(server.requests().size()), asked);
  // The object still exists, so this shows that dispose() also stopped it listening to the
  // counter: a rise to 3 must not ring the bell again.
  cloud::RetailCloudSync::pendingOrderCount().set(3);
  EXPECT_EQ(sound.player()->plays.size(), 1);
}

}  // namespace
