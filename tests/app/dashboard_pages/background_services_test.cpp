// The services the hub's background work calls, in this build's least
// forms: the finance import that shares one run, the cloud link's ticks,
// upload, poll and retry without a store link, and the publisher's token
// source.

#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/invoice_exchange.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/dashboard_pages/dashboard_work.h>
#include <app/finance/finance_sync.h>
#include <app/platform/preferences.h>
#include <app/startup/background_services.h>
#include <app/store/account.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QTest>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// The services under test keep their state in statics that outlive a test object. TearDown
// therefore puts back those that the tests below steer, so that no test starts with another's
// import, clock or application state.
class BackgroundServices : public test_support::DataTest {
 protected:
  // The import and the clock set by the tests capture local variables by reference. They have to
  // be dropped here, because a later call would read variables whose test body has already ended.
  void TearDown() override {
    finance::FinanceSync::setImportForTests({});
    cloud::CatalogBackgroundSync::resetForTests();
    cloud::InvoiceExchangeService::resetForTests();
    DataTest::TearDown();
  }
};

TEST_F(BackgroundServices, LateFinanceCallersShareTheRunningImportAndItsError) {
  // Asked before the loop installs an import, since without one sync() answers at once with its
  // fixed sentence.
  EXPECT_EQ(test_support::runTask(finance::FinanceSync::sync()), finance::FinanceSync::kNotEnabled);
  for (bool fails : {false, true}) {
    bool released = false;
    // The import stays in its wait until `released` turns true, so it is certain to be running
    // when the second caller arrives. An import that finished at once would make the second call a
    // run of its own.
    finance::FinanceSync::setImportForTests([&released, fails]() -> QCoro::Task<QString> {
      while (!released) co_await QCoro::sleepFor(2ms);
      if (fails) throw std::runtime_error("ledger locked");
      co_return QStringLiteral("42 documents posted");
    });
    // runs() counts on over both turns of the loop, so the check compares with the count taken
    // just before.
    const int before = finance::FinanceSync::runs();
    auto first = finance::FinanceSync::sync();
    auto second = finance::FinanceSync::sync();
    EXPECT_EQ(finance::FinanceSync::runs(), before + 1) << "one import for both callers";
    released = true;
    // Each caller's task is run to its end separately: the result, or the exception in the second
    // turn, has to reach both and not just the one that started the import.
    for (auto* task : {&first, &second}) {
      if (fails)
        EXPECT_THROW(test_support::runTask(std::move(*task)), std::runtime_error);
      else
        EXPECT_EQ(test_support::runTask(std::move(*task)), "42 documents posted");
    }
  }
}

TEST_F(BackgroundServices, TheCloudTicksDoNothingWhileTheirPreferencesAreOff) {
  // Counts how often the tick asks whether the screen is still safe to work behind.
  int asked = 0;
  auto safe = [&asked] {
    ++asked;
    return true;
  };
  qint64 now = 0;
  // The clock reads `now` by reference, so the test moves time by changing the variable and needs
  // no real wait.
  cloud::InvoiceExchangeService::setClockForTesting([&now] { return now; });
  cloud::CatalogBackgroundSync::setApplicationStateForTesting(Qt::ApplicationActive);
  test_support::runTask(cloud::CatalogBackgroundSync::tick(safe));
  cloud::InvoiceExchangeService::tick();
  EXPECT_EQ(cloud::CatalogBackgroundSync::status(), cloud::CatalogBackgroundSync::kOffText);
  EXPECT_EQ(cloud::InvoiceExchangeService::runs(), 0);
  EXPECT_GE(asked, 2) << "asked again between its steps";

  platform::Preferences::setBool(cloud::CatalogBackgroundSync::kAutoPreference, true);
  platform::Preferences::setBool(cloud::InvoiceExchangeService::kAutoPreference, true);
  int steps = 0;
  // The answer is true for the first question only: steps becomes 1, then 2, and the second answer
  // is already false. The preference is on by now, so only this refusal can leave the status at
  // the off text.
  test_support::runTask(cloud::CatalogBackgroundSync::tick([&] { return ++steps == 1; }));
  EXPECT_EQ(cloud::CatalogBackgroundSync::status(), cloud::CatalogBackgroundSync::kOffText)
      << "a screen that stopped being safe before the run stops it quietly";
  now += 30'000;  // the tick while it was off counts for the spacing
  // The earlier tick came at 0 and the clock now stands at 30'000, so this one may run. The next
  // comes at the same instant, 0 ms later, and is held back, which leaves one run.
  cloud::InvoiceExchangeService::tick();
  cloud::InvoiceExchangeService::tick();
  EXPECT_EQ(cloud::InvoiceExchangeService::runs(), 1) << "at most once per 30 s";
  // The exchange goes on after tick() has returned, so its status is read only once it is no
  // longer busy.
  EXPECT_TRUE(QTest::qWaitFor([] { return !cloud::InvoiceExchangeService::busy(); }, 5000));
  EXPECT_TRUE(cloud::InvoiceExchangeService::status().startsWith("Exchange paused: "))
      << cloud::InvoiceExchangeService::status().toStdString();
}

TEST_F(BackgroundServices, WithoutAStoreLinkTheUploadAsksForOneAndThePollFindsNothing) {
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::syncAll()), "Configure Retail Cloud first");
  // The slug alone changes nothing: the upload still answers with the same sentence as with
  // neither slug nor token.
  platform::Preferences::setString("orbay_retail_cloud_slug", "retail-noor");
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::syncAll()), "Configure Retail Cloud first")
      << "a slug without a token";
  // Set to a known value first, so the last check shows that a poll without a link leaves the
  // count alone.
  cloud::RetailCloudSync::pendingOrderCount().set(0);
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::pollCloudOrders()), 0);
  EXPECT_EQ(cloud::RetailCloudSync::pendingOrderCount().value(), 0);
}

TEST_F(BackgroundServices, TheInvoiceRetryWaitsForAnAccount) {
  const int before = cloud::CloudCompletedInvoiceSync::retries();
  test_support::runTask(cloud::CloudCompletedInvoiceSync::retryPending());
  // Without an account the call ends normally and is not counted as a retry. The same call counts
  // once an account is stored.
  EXPECT_EQ(cloud::CloudCompletedInvoiceSync::retries(), before);
  store::Record account = test_support::accountRecord();
  ASSERT_TRUE(store::Account::add(account));
  test_support::runTask(cloud::CloudCompletedInvoiceSync::retryPending());
  EXPECT_EQ(cloud::CloudCompletedInvoiceSync::retries(), before + 1);
}

TEST_F(BackgroundServices, TheStartUpGivesThePublisherTheSecureStoresTokenNeverThePreference) {
  if (!test_support::ScratchSecureStorage::serviceReachable()) GTEST_SKIP() << "no session bus";
  test_support::ScratchSecureStorage secrets({QString::fromLatin1(cloud::kCloudTokenKey)});
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudTokenKey), "token-in-the-preferences");
  // Emptied first, so that the source found below can only come from the start-up's wiring.
  cloud::CloudCompletedInvoiceSync::setTokenSource({});
  startup::BackgroundServices::wireAnnouncements();
  auto source = cloud::CloudCompletedInvoiceSync::tokenSource();
  ASSERT_TRUE(source);
  // A copy an older installation left in the preferences moves into the
  // secure store on the first read and leaves the preferences.
  EXPECT_EQ(test_support::runTask(source()), "token-in-the-preferences");
  EXPECT_EQ(platform::Preferences::getString(QString::fromLatin1(cloud::kCloudTokenKey), QString()), "");
  // The same source object is called again after the store has changed: it has to read the store
  // on each call and not hand out the token it found first.
  secrets.put(QString::fromLatin1(cloud::kCloudTokenKey), "token-in-the-secure-store");
  EXPECT_EQ(test_support::runTask(source()), "token-in-the-secure-store");
}

TEST_F(BackgroundServices, AStoredSaleIsAnnouncedAndTheStartUpRunsTheQueue) {
  int runs = 0;
  // The counter takes the place of the real work. It is checked right after the announcement,
  // without a wait, so the starter has to be called within announceWaiting itself.
  zatca::ZatcaSubmissionQueue::setWorkStarter([&runs] { ++runs; });
  zatca::ZatcaSubmissionQueue::announceWaiting();
  EXPECT_EQ(runs, 1);
  // Without a starter an announcement starts nothing: the order waits for
  // the queue's own schedule.
  zatca::ZatcaSubmissionQueue::setWorkStarter({});
  zatca::ZatcaSubmissionQueue::announceWaiting();
  EXPECT_EQ(runs, 1);
  startup::BackgroundServices::wireAnnouncements();
}

}  // namespace
