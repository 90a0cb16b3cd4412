// The device sync pilot screen over a fake device-sync service: the token
// it keeps and never shows, the queue of test records and the cursor of
// the pulled pages, the status each reply ends in, and the switches.

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud_pages/device_sync_pilot_page.h>
#include <app/cloud_pages/sync_status_chip.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/users_widgets.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace pilot_screen_test {

using test_support::GatewayReply;

// Runs the pilot screen's tasks against a fake gateway and checks the status line, the counters,
// the stored state and the requests sent. The PilotScreen fixture sets up the secret storage, the
// static background-sync state and a set of accepting replies; a test then replaces single replies
// before it runs the next task. The page keeps its queue and cursor in one preference, so
// successive syncs in a test build on each other and their order matters. PilotScreenPublish adds
// a small catalogue for the publishing tests, where the page and the background sync share one
// busy flag.
const QString kDeviceTokenKey = QString::fromLatin1(sales::numbering::kDeviceTokenKey);
const QString kBase = QStringLiteral("/internal/v1/device-sync/");
// The values are the positions passed to infoValue(), so their order must follow the order of the
// page's information rows.
enum Info { Device, Status, Pending, Received, Last };

// The reply the page accepts. Tests change the device or the slug in it to get a refusal.
nlohmann::ordered_json pilotStatus(const char* device = "retail-windows-101") {
  return {{"protocol", 1}, {"mode", "pilot-only"}, {"slug", "retail-101"}, {"device", device}};
}

// Builds a well-formed pulled record. The label comes from the id, so change("pilot-x", 2) is
// shown as "Label pilot-x".
nlohmann::ordered_json change(const std::string& id, int revision) {
  return {{"id", id}, {"deleted", false}, {"revision", revision}, {"value", {{"label", "Label " + id}}}};
}

class PilotScreen : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip leaves secrets_ and gateway_ null, and serve() is not reached. TearDown still runs
    // and copes with both being null.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(
        QStringList{kDeviceTokenKey, QString::fromLatin1(sales::numbering::kRegisteredStateKey)});
    // The background sync keeps its state in statics that outlive a test, so it is reset here as
    // well as in TearDown.
    cloud::CatalogBackgroundSync::resetForTests();
    // A fixed active state keeps the results from depending on whether the test window has the
    // focus.
    cloud::CatalogBackgroundSync::setApplicationStateForTesting(Qt::ApplicationActive);
    gateway_ = std::make_unique<test_support::FakeGateway>();
    serve();
  }
  void TearDown() override {
    // The background sync is reset first, while the gateway and the secret storage it works with
    // still exist.
    cloud::CatalogBackgroundSync::resetForTests();
    gateway_.reset();
    secrets_.reset();
    ScreenTest::TearDown();
  }
  // Puts back every default reply and the gateway address. Tests also call it halfway to undo
  // their refusals, and because it resets the pull reply too, a custom pull() has to follow it.
  void serve() {
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    gateway_->on("GET", kBase + "status", GatewayReply::json(pilotStatus()));
    // Each push carries one record, and the reply names that record's id back to the page.
    gateway_->on("POST", kBase + "push", [](const test_support::GatewayRequest& r) {
      const auto record = nlohmann::json::parse(r.body.toStdString());
      return GatewayReply::json({{"ok", true}, {"id", record["id"]}});
    });
    // By default the page gets back the cursor it asked with, no changes and no further page, so a
    // sync ends after one pull.
    pull([](qint64 after) {
      return nlohmann::ordered_json{
          {"cursor", after}, {"changes", nlohmann::ordered_json::array()}, {"more", false}};
    });
  }
  // Replaces the pull reply with one computed from the cursor in the request's "after" value; a
  // missing or unreadable value counts as 0. The handler keeps a copy of the function, so whatever
  // that function captures by reference must live as long as pulls can arrive.
  void pull(std::function<nlohmann::ordered_json(qint64)> answer) {
    gateway_->on("GET", kBase + "pull", [answer](const test_support::GatewayRequest& r) {
      return GatewayReply::json(answer(r.query.queryItemValue("after").toLongLong()));
    });
  }
  cloud::DeviceSyncPilotPage* open() {
    auto* page = qobject_cast<cloud::DeviceSyncPilotPage*>(ui::Routes::make(ui::routes::kDeviceSyncPilot));
    EXPECT_NE(page, nullptr) << "the route opens the screen";
    (void)nav->push(page);
    // The stored state and token are loaded through the event loop, so values read before this
    // wait could be the initial ones.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    test_support::settle();
    return page;
  }
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
};

TEST_F(PilotScreen, TheTokenIsKeptWithinItsLengthsAndNeverShown) {
  auto* page = open();
  EXPECT_EQ(page->statusText(), "Ready");
  struct Case {
    int length;
    const char* status;
    bool stored;
  };
  // Lengths from 32 to 256 are stored, and 31 and 257 lie just outside. The refused lengths 0 and
  // 257 each follow a stored one, so the check also shows that a refusal leaves the earlier token
  // in place.
  for (const Case& c : {Case{31, "Authentication failed", false}, Case{32, "Saved", true},
                        Case{0, "Authentication failed", false}, Case{256, "Saved", true},
                        Case{257, "Authentication failed", false}}) {
    SCOPED_TRACE(c.length);
    const QString before = secrets_->get(kDeviceTokenKey).value_or(QString());
    // The letter depends on the length, so one token cannot pass for another: 32 gives 'g', 256
    // gives 'w' and 257 gives 'x'.
    const QString typed = QString(c.length, QLatin1Char('a' + c.length % 26));
    // The three spaces do not count towards the length. The 31-letter token is 34 characters as
    // typed and is still refused, and the stored value has no spaces.
    page->tokenField()->setText("  " + typed + " ");
    test_support::runTask(page->saveToken());
    EXPECT_EQ(page->statusText(), c.status);
    EXPECT_EQ(secrets_->get(kDeviceTokenKey).value_or(QString()), c.stored ? typed : before);
  }
  // A new page is opened because only a fresh one shows what is loaded from storage.
  nav->pop();
  test_support::settle();
  page = open();
  EXPECT_TRUE(page->tokenField()->text().isEmpty()) << "the saved token is not put back";
  EXPECT_TRUE(page->tokenRow()->hintLine()->shownText().contains("device token is saved"));
  // The 256 letters 'w' are the last token that was stored.
  EXPECT_FALSE(test_support::showsText(page, QString(256, QLatin1Char('a' + 256 % 26))));
}

TEST_F(PilotScreen, OfflineRecordsGoOutOldestFirstOnTheNextSync) {
  secrets_->put(kDeviceTokenKey, QString(40, 'd'));
  auto* page = open();
  EXPECT_EQ(page->infoValue(Last), "—");
  for (int i = 0; i < 3; ++i) test_support::runTask(page->newRecord());
  EXPECT_EQ(page->infoValue(Pending), "3");
  EXPECT_TRUE(gateway_->requests().empty()) << "creating a record is offline";
  std::vector<std::string> queued;
  // The ids are noted in queue order before the sync, since the accepted records leave the queue.
  for (const auto& r : page->state()["pending"]) queued.push_back(r["id"]);
  EXPECT_TRUE(queued[0].rfind("pilot-", 0) == 0);

  // One change at cursor 4, whatever cursor the page asks with.
  pull([](qint64) {
    return nlohmann::ordered_json{{"cursor", 4}, {"changes", {change("pilot-x", 2)}}, {"more", false}};
  });
  test_support::runTask(page->sync());
  std::vector<std::string> pushed;
  for (const auto& r : gateway_->requestsTo(kBase + "push"))
    pushed.push_back(nlohmann::json::parse(r.body.toStdString())["id"]);
  // Comparing whole lists checks the order, and also that no record was sent twice or left out.
  EXPECT_EQ(pushed, queued);
  EXPECT_EQ(page->infoValue(Pending), "0");
  EXPECT_EQ(page->statusText(), "Connected (HTTP 200)");
  EXPECT_EQ(page->infoValue(Device), "retail-windows-101");
  EXPECT_EQ(page->infoValue(Received), "1");
  EXPECT_NE(page->infoValue(Last), "—");
  test_support::settle();
  EXPECT_TRUE(test_support::showsText(page, "Label pilot-x"));
  EXPECT_EQ(page->state()["cursor"], 4);
  // Read from the preference and not from the page's memory, so this shows that a reopened page
  // would find the new cursor and the empty queue.
  const auto stored = nlohmann::json::parse(
      platform::Preferences::getString(cloud::DeviceSyncPilotPage::kStateKey).value_or("{}").toStdString());
  EXPECT_EQ(stored["cursor"], 4) << "the state is in its preference";
  EXPECT_TRUE(stored["pending"].empty());
}

TEST_F(PilotScreen, EachRefusalEndsInItsStatusAndKeepsWhatWasStored) {
  secrets_->put(kDeviceTokenKey, QString(40, 'd'));
  auto* page = open();
  test_support::runTask(page->newRecord());
  // The server refuses the record with a conflict. It must stay queued, or a record the server
  // never took would be lost.
  gateway_->on("POST", kBase + "push", GatewayReply::json({{"ok", false}}, 409));
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Conflict — pending record retained (HTTP 409)");
  EXPECT_EQ(page->infoValue(Pending), "1") << "the record stays first";

  // The status request now fails, so the sync ends with the server's 503 and not with the conflict
  // from the push.
  gateway_->on("GET", kBase + "status", GatewayReply::json({{"error", "off"}}, 503));
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Pilot disabled on server (HTTP 503)");

  // Brings back the accepting replies, and the record retained above can now be delivered. The
  // custom pull must come after this call.
  serve();
  // Nothing has been pulled yet, so "after" is 0: the page gets cursor 5 and the record pilot-0.
  pull([](qint64 after) {
    return nlohmann::ordered_json{
        {"cursor", after + 5}, {"changes", {change("pilot-" + std::to_string(after), 1)}}, {"more", false}};
  });
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Connected (HTTP 200)");
  EXPECT_EQ(page->state()["cursor"], 5);

  // The page asks with 5 and is answered with 4. The whole reply is refused: the cursor stays 5
  // and pilot-late is not counted.
  pull([](qint64 after) {
    return nlohmann::ordered_json{
        {"cursor", after - 1}, {"changes", {change("pilot-late", 1)}}, {"more", false}};
  });
  test_support::runTask(page->sync());
  // The code is still 200 because the request itself worked; it is the content of the reply that
  // was refused.
  EXPECT_EQ(page->statusText(), "Offline or request failed (HTTP 200)") << "a lower cursor";
  EXPECT_EQ(page->state()["cursor"], 5);
  EXPECT_EQ(page->infoValue(Received), "1");

  pull([](qint64 after) {
    return nlohmann::ordered_json{{"cursor", after}, {"changes", {{{"id", "other-1"}}}}, {"more", false}};
  });
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Offline or request failed (HTTP 200)") << "an id without pilot-";

  // This server always promises another page and moves the cursor by one. The sync gives up after
  // 20 pages, so the cursor goes from 5 to 25, and the pages already taken are kept although the
  // run ends as a failure.
  int pages = 0;
  pull([&pages](qint64 after) {
    ++pages;
    return nlohmann::ordered_json{
        {"cursor", after + 1}, {"changes", nlohmann::ordered_json::array()}, {"more", true}};
  });
  test_support::runTask(page->sync());
  EXPECT_EQ(pages, 20);
  EXPECT_EQ(page->statusText(), "Offline or request failed (HTTP 200)");
  EXPECT_EQ(page->state()["cursor"], 25) << "the twenty pages stay stored";
  // Cleared so that the first pull found below belongs to the new sync.
  gateway_->clearRequests();
  test_support::runTask(page->sync());
  EXPECT_EQ(gateway_->requestsTo(kBase + "pull").front().query.queryItemValue("after"), "25")
      << "the next sync goes on from the stored cursor";

  // The earlier syncs made the page remember retail-windows-101. Another device name is treated as
  // an authentication failure even though the reply is a 200.
  gateway_->on("GET", kBase + "status", GatewayReply::json(pilotStatus("retail-windows-999")));
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Authentication failed (HTTP 200)")
      << "another device than the remembered one";

  secrets_->remove(kDeviceTokenKey);
  gateway_->clearRequests();
  test_support::runTask(page->sync());
  // No HTTP code follows the text, because no request was made.
  EXPECT_EQ(page->statusText(), "Authentication failed");
  EXPECT_TRUE(gateway_->requests().empty()) << "no token, no request";
}

TEST_F(PilotScreen, APageOfTenThousandChangesWithBadIdsStoresNoneOfThem) {
  secrets_->put(kDeviceTokenKey, QString(40, 'd'));
  auto* page = open();
  // A good first sync sets the baseline: cursor 3 and one received record.
  pull([](qint64 after) {
    return nlohmann::ordered_json{
        {"cursor", after + 3}, {"changes", {change("pilot-kept", 1)}}, {"more", false}};
  });
  test_support::runTask(page->sync());
  ASSERT_EQ(page->statusText(), "Connected (HTTP 200)");
  // The stored text is kept as it is, so the comparison below notices any change in it, not only a
  // moved cursor.
  const std::string before =
      platform::Preferences::getString(cloud::DeviceSyncPilotPage::kStateKey).value_or("{}").toStdString();

  // Good changes, then bad ones of every shape: none of the page may land.
  struct Case {
    const char* name;
    nlohmann::ordered_json bad;
  };
  // An id must be text that starts with "pilot-", inside an object. Each case breaks this in one
  // way: a wrong prefix, a number, no id, a bare string, an empty id.
  const Case cases[] = {
      {"another prefix", change("other-1", 1)},
      {"a number", {{"id", 7}, {"revision", 1}}},
      {"no id", {{"revision", 1}}},
      {"not a map", "pilot-1"},
      {"empty", change("", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pull([&c](qint64 after) {
      nlohmann::ordered_json changes = nlohmann::ordered_json::array();
      // The 5000 good records come first on purpose. A page that stored records while still
      // checking them would have kept these before it met the first bad one.
      for (int i = 0; i < 5000; ++i) changes.push_back(change("pilot-new-" + std::to_string(i), 1));
      for (int i = 0; i < 5000; ++i) changes.push_back(c.bad);
      return nlohmann::ordered_json{{"cursor", after + 10000}, {"changes", changes}, {"more", false}};
    });
    test_support::runTask(page->sync());
    EXPECT_EQ(page->statusText(), "Offline or request failed (HTTP 200)");
    EXPECT_FALSE(page->isBusy()) << "the busy flag is clear";
    // The cursor stays at 3 and does not become 10003. Moving it would skip the refused records on
    // later syncs.
    EXPECT_EQ(page->state()["cursor"], 3);
    EXPECT_EQ(page->infoValue(Received), "1");
    EXPECT_EQ(
        platform::Preferences::getString(cloud::DeviceSyncPilotPage::kStateKey).value_or("{}").toStdString(),
        before)
        << "the stored state is as it was";
  }
  // A normal sync must succeed now, which shows that the refused pages left neither a lock nor a
  // damaged state behind.
  serve();
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Connected (HTTP 200)") << "the next sync works";
}

TEST_F(PilotScreen, TheTimerRunsOnlyWhileASwitchIsOn) {
  auto* page = open();
  EXPECT_FALSE(page->timerRunning());
  const bool before = platform::Preferences::getBool(cloud::CatalogBackgroundSync::kAutoPreference, false);
  // The task stops at its confirmation dialog, so it is held in a variable until the button is
  // clicked and only then run to its end. Running it to completion here would wait for an answer
  // that nobody gives.
  auto asking = page->setCatalogAutomatic(true);
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleText()->shownText(), "Enable automatic catalog sync?");
  qobject_cast<QPushButton*>(box->actions()[0])->click();  // Cancel
  test_support::runTask(std::move(asking));
  // Cancel puts the switch back to off and leaves the timer stopped.
  EXPECT_FALSE(page->catalogSwitch()->isChecked());
  EXPECT_EQ(platform::Preferences::contains(cloud::CatalogBackgroundSync::kAutoPreference), before);
  EXPECT_FALSE(page->timerRunning());

  test_support::runTask(page->setInterval(15));
  test_support::runTask(page->setAutomatic(true));
  EXPECT_TRUE(page->timerRunning());
  // The interval is set in seconds and the timer counts in milliseconds, so 15 becomes 15'000.
  EXPECT_EQ(page->timerInterval(), 15'000);
  EXPECT_EQ(platform::Preferences::getInt(cloud::DeviceSyncPilotPage::kCatalogIntervalKey, 0), 15);
  test_support::runTask(page->setAutomatic(false));
  EXPECT_FALSE(page->timerRunning());

  // The pilot's own switch is off by now, so the timer started below runs for the catalog switch
  // alone. Either switch is enough to keep it going.
  asking = page->setCatalogAutomatic(true);
  box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  qobject_cast<QPushButton*>(box->actions()[1])->click();  // Enable
  test_support::runTask(std::move(asking));
  EXPECT_TRUE(page->catalogSwitch()->isChecked());
  EXPECT_TRUE(platform::Preferences::getBool(cloud::CatalogBackgroundSync::kAutoPreference, false));
  EXPECT_TRUE(page->timerRunning());
  // Switching off needs no confirmation, so the task runs straight through.
  test_support::runTask(page->setCatalogAutomatic(false));
  EXPECT_FALSE(page->timerRunning());
}

TEST_F(PilotScreen, AStateThatCannotBeReadLeavesEveryControlDisabled) {
  // Written before open(), because the page reads its state while loading.
  platform::Preferences::setString(cloud::DeviceSyncPilotPage::kStateKey, "{not json");
  auto* page = open();
  EXPECT_EQ(page->statusText(), "Storage error");
  // Loading has ended, yet the page stays busy. Here the flag is a lasting lock and not a sign of
  // running work, and it goes with every control being disabled.
  EXPECT_TRUE(page->isBusy());
  for (QWidget* control : page->controls())
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(PilotScreen, TheExchangeScreenOpensFromHere) {
  auto* page = open();
  page->exchangeButton()->click();
  // The new screen is recognised by its object name, so this test needs no header of that page.
  EXPECT_TRUE(QTest::qWaitFor([&] { return nav->top()->objectName() == "InvoiceExchangePage"; }, 3000));
}

// Inserts one raw JSON row. A table name cannot be bound as a parameter, so it is joined into the
// statement and must be a fixed name from the test; the id and the data are bound.
void catalogueRow(const char* table, const std::string& id, const std::string& data) {
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db, std::string("INSERT INTO ") + table + " (id, data) VALUES (?, ?)");
    q.bind(1, id);
    q.bind(2, data);
    q.exec();
  });
}

class PilotScreenPublish : public PilotScreen {
 protected:
  void SetUp() override {
    PilotScreen::SetUp();
    // The skip in the base SetUp only leaves that function. Without this check the lines below
    // would use the null secrets_ and gateway_.
    if (IsSkipped()) return;
    // The tables must exist before the rows are inserted. Both products point to the category by
    // its id, c1.
    store::Product::ensureTable();
    store::ProductCategory::ensureTable();
    catalogueRow("product_categories", "c1", R"({"id":"c1","name":"Drinks"})");
    catalogueRow("products", "p1", R"({"id":"p1","name":"Tea","category":"c1","price":5})");
    catalogueRow("products", "p2", R"({"id":"p2","name":"Coffee","category":"c1","price":7})");
    secrets_->put(kDeviceTokenKey, QString(40, 'd'));
    gateway_->on("POST", kBase + "master-catalog", GatewayReply::json({{"ok", true}}));
  }
  // Starts the manual publish and answers its confirmation.
  void publish(cloud::DeviceSyncPilotPage* page, bool confirm) {
    auto publishing = page->masterCatalog();
    ui::DialogBox* box = test_support::waitForDialog();
    // ASSERT returns from this helper only, so the calling test goes on after a missing dialog.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->titleText()->shownText(), "Publish Windows master catalog");
    // The first action cancels and the second confirms. Only after the click can the task run to
    // its end.
    qobject_cast<QPushButton*>(box->actions()[confirm ? 1 : 0])->click();
    test_support::runTask(std::move(publishing));
  }
};

TEST_F(PilotScreenPublish, WaitsForAnAutomaticRunThatHoldsThePublisher) {
  platform::Preferences::setBool(cloud::CatalogBackgroundSync::kAutoPreference, true);
  auto* page = open();
  // The run stops at its first wait (the token's read), holding the flag.
  auto automatic = cloud::CatalogBackgroundSync::tick([] { return true; });
  ASSERT_TRUE(cloud::CatalogBackgroundSync::busy());
  // No dialog is answered here: the busy flag is checked before the confirmation, so the manual
  // publish ends at once with its message.
  test_support::runTask(page->masterCatalog());
  EXPECT_EQ(page->catalogMessage(), "Catalog sync already running; retry shortly");
  EXPECT_TRUE(cloud::CatalogBackgroundSync::busy()) << "the run's flag is not taken from it";
  EXPECT_FALSE(page->isBusy());

  // The automatic run goes on from where it stopped, publishes the two products from SetUp and
  // releases the flag itself.
  test_support::runTask(std::move(automatic));
  EXPECT_FALSE(cloud::CatalogBackgroundSync::busy());
  EXPECT_EQ(cloud::CatalogBackgroundSync::status(), "Windows catalog ready · 2 products");
  EXPECT_EQ(gateway_->requestsTo(kBase + "master-catalog").size(), 1u) << "only the run published";
  // The chip learns of the new status through the event loop, so events are handled before its
  // text is read.
  test_support::settle();
  EXPECT_EQ(page->syncChip()->firstLineText(), "Windows catalog ready · 2 products")
      << "the chip on the screen follows the run";
}

TEST_F(PilotScreenPublish, ContinuePublishesTheExportedCatalogueAndCancelSendsNothing) {
  auto* page = open();
  // Collects every change of the writing flag in order. The page is the connection's context
  // object, so the connection ends when the page is destroyed.
  std::vector<bool> writing;
  QObject::connect(&cloud::CatalogBackgroundSync::changes(), &cloud::CatalogSyncSignals::writingChanged, page,
                   [&](bool w) { writing.push_back(w); });

  publish(page, false);
  EXPECT_TRUE(gateway_->requestsTo(kBase + "master-catalog").empty());
  EXPECT_TRUE(writing.empty()) << "nothing is exported before the confirmation";
  EXPECT_TRUE(page->catalogMessage().isEmpty());
  EXPECT_FALSE(cloud::CatalogBackgroundSync::busy());

  publish(page, true);
  // Exactly one true and then one false: the export ran once, and the flag was cleared again.
  EXPECT_EQ(writing, (std::vector<bool>{true, false})) << "writing spans the export";
  EXPECT_FALSE(cloud::CatalogBackgroundSync::busy());
  // The message ends with a line break, which is part of the expected text. The test products have
  // no pictures, hence 0 images.
  EXPECT_EQ(page->catalogMessage(), "Published 2 products and 1 categories. Images: 0.\n");
  const auto posts = gateway_->requestsTo(kBase + "master-catalog");
  ASSERT_EQ(posts.size(), 1u);
  // The saved device token is sent as the bearer token of the publish request.
  EXPECT_EQ(posts.front().header("authorization"), "Bearer " + QString(40, 'd').toUtf8());
  const auto body = nlohmann::json::parse(posts.front().body.toStdString());
  EXPECT_EQ(body["products"][0]["name"], "Tea");
  EXPECT_EQ(body["products"][1]["name"], "Coffee");
  EXPECT_EQ(body["categories"][0]["name"], "Drinks");

  struct Case {
    const char* why;
    nlohmann::ordered_json status;
    const char* message;
  };
  // Each case starts from the accepted status and changes a single field, so the message can only
  // come from that field.
  auto other = pilotStatus();
  other["device"] = "retail-windows-999";
  auto store = pilotStatus();
  store["slug"] = "retail-202";
  for (const Case& c : {Case{"another device", other, "Catalog sync stopped: Unsupported device"},
                        Case{"another store", store, "Catalog sync stopped: Wrong store"}}) {
    SCOPED_TRACE(c.why);
    gateway_->on("GET", kBase + "status", GatewayReply::json(c.status));
    // No dialog is answered, so the wrong device or store must stop the publish before its
    // confirmation, and the busy flag must be released on this path too.
    test_support::runTask(page->masterCatalog());
    EXPECT_EQ(page->catalogMessage(), c.message);
    EXPECT_FALSE(cloud::CatalogBackgroundSync::busy());
  }
  // The status is good again, so the failure below comes from the publish reply. That reply is a
  // 200 with ok set to false, which shows that the body decides and not the HTTP code alone.
  gateway_->on("GET", kBase + "status", GatewayReply::json(pilotStatus()));
  gateway_->on("POST", kBase + "master-catalog", GatewayReply::json({{"ok", false}}));
  publish(page, true);
  EXPECT_EQ(page->catalogMessage(), "Catalog sync stopped: Publish failed");
  EXPECT_FALSE(cloud::CatalogBackgroundSync::busy());
  EXPECT_FALSE(cloud::CatalogBackgroundSync::writing());
}

TEST_F(PilotScreen, InEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    // The language scope has its own preferences file, so the gateway address must be written
    // again in each pass.
    serve();
    secrets_->put(kDeviceTokenKey, QString(40, 'd'));
    pull([](qint64) {
      return nlohmann::ordered_json{
          {"cursor", 3}, {"changes", {change("pilot-a", 1), change("pilot-b", 4)}}, {"more", false}};
    });
    auto* page = open();
    // This record goes out with the sync, and the one created afterwards stays queued. The picture
    // therefore shows a pending record beside the two received ones.
    test_support::runTask(page->newRecord());
    test_support::runTask(page->sync());
    test_support::runTask(page->newRecord());
    EXPECT_EQ(page->menuTitle().isEmpty(), false);
    takeScreenshot(nav.get(), QStringLiteral("device_sync_pilot_%1").arg(code));
    // Sets the chip's text directly, without a background run.
    cloud::CatalogBackgroundSync::report(QStringLiteral("Windows catalog ready · 2 products"));
    page->syncChip()->toggleExpanded();
    // Expanding the chip changes the layout, so it has to settle before the page scrolls to the
    // chip's new position. The 200 is the vertical margin kept around it.
    test_support::settle();
    page->scrollArea()->ensureWidgetVisible(page->syncChip(), 0, 200);
    test_support::settle();
    EXPECT_TRUE(page->syncChip()->isVisible());
    takeScreenshot(nav.get(), QStringLiteral("device_sync_pilot_chip_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace pilot_screen_test
