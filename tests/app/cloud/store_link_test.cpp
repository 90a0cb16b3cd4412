// The store link: what configure accepts and stores, where the token lives
// (the secure store only, an older copy in the preferences moved there on
// first read), and the rules that decide whether the link is configured.

#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/core/failure.h>
#include <app/platform/preferences.h>

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how the store link is saved and read back, using a scratch secret store and a fresh data
// root. Most tests go through configure or readCloudToken and then look at both places a token
// could be, the secure store and the preferences. The slug patterns are tested as plain functions,
// and the unconfigured case has its own fixture that needs no secret service.
const QString kTokenKey = QString::fromLatin1(cloud::kCloudTokenKey);
const QString kSlugKey = QString::fromLatin1(cloud::kCloudSlugPreference);

class StoreLink : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    // Created only after the skip check; on a skipped test the pointer stays empty and TearDown
    // has nothing to release.
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{kTokenKey});
  }
  void TearDown() override {
    // A stored link starts a receiving run; it reads the secure store, so it
    // ends before the scratch secrets go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !cloud::RetailCloudSync::pollRunning(); }, 5000));
    secrets_.reset();
    DataTest::TearDown();
  }
  // The message configure raised; empty when it stored.
  static QString configure(const QString& slug, const QString& token) {
    try {
      test_support::runTask(cloud::RetailCloudSync::configure(slug, token));
    } catch (const core::Failure& f) {
      // A failure of another kind is reported here, but its message is still returned, so the
      // caller's comparison runs as well.
      EXPECT_EQ(f.kind(), core::FailureKind::BadInput);
      return f.message();
    }
    return {};
  }
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
};

TEST_F(StoreLink, ConfigureStoresOnlyAValidLink) {
  const QString bad = QStringLiteral("Enter a valid Retail store slug and private token.");
  // The rows sit on both sides of each limit: 32 to 256 characters for the token after trimming,
  // and at most 40 for the slug, since retail- and 34 letters make 41. A slug without the prefix
  // gets a message of its own.
  const struct {
    const char* what;
    QString slug;
    QString token;
    QString refusal;
    QString storedSlug;
  } cases[] = {
      {"mixed case with blanks", "  Retail-Shop1 ", QString(40, 'k'), "", "retail-shop1"},
      {"32 characters", "retail-a", QString(32, 'k'), "", "retail-a"},
      {"256 characters after trimming", "retail-b", " " + QString(256, 'k') + " ", "", "retail-b"},
      {"31 characters", "retail-c", QString(31, 'k'), bad, ""},
      {"257 characters", "retail-d", QString(257, 'k'), bad, ""},
      {"a slug of one character", "r", QString(40, 'k'), bad, ""},
      {"a slug of 41 characters", "retail-" + QString(34, 'a'), QString(40, 'k'), bad, ""},
      {"a slug starting with a dash", "-retail", QString(40, 'k'), bad, ""},
      {"no retail- prefix", "shop1", QString(40, 'k'), "Use a separate Retail slug, such as retail-101.", ""},
  };
  for (const auto& c : cases) {
    // Slug and token are cleared before each row. Otherwise a refused row would find the values of
    // the row before it, and the check that nothing was stored would fail.
    platform::Preferences::remove(kSlugKey);
    secrets_->remove(kTokenKey);
    EXPECT_EQ(configure(c.slug, c.token), c.refusal) << c.what;
    EXPECT_EQ(cloud::RetailCloudSync::slug(), c.storedSlug) << c.what;
    // A missing token reads as an empty text, so one comparison covers both outcomes: the trimmed
    // token after success and nothing after a refusal.
    EXPECT_EQ(secrets_->get(kTokenKey).value_or(QString()),
              c.refusal.isEmpty() ? c.token.trimmed() : QString())
        << c.what;
    EXPECT_FALSE(platform::Preferences::contains(kTokenKey)) << c.what << ": the token is never a preference";
  }
}

// With a device sync slug stored, the refusal names that one as its example instead of the fixed
// retail-101.
TEST_F(StoreLink, TheExampleSlugIsTheDeviceSyncStore) {
  platform::Preferences::setString("orbay_retail_device_sync_slug", "retail-777");
  EXPECT_EQ(configure("shop1", QString(40, 'k')), "Use a separate Retail slug, such as retail-777.");
}

TEST_F(StoreLink, ATokenLeftInThePreferencesMovesToTheSecureStore) {
  const QString token = QString(48, 'p');
  // The blanks around the old copy show that the token is trimmed on its way to the secure store.
  platform::Preferences::setString(kTokenKey, " " + token + " ");
  EXPECT_EQ(test_support::runTask(cloud::readCloudToken()), token);
  EXPECT_FALSE(platform::Preferences::contains(kTokenKey));
  EXPECT_EQ(secrets_->get(kTokenKey).value_or(QString()), token);
  // The plain copy is gone by now, so this read can succeed only from the secure store.
  EXPECT_EQ(test_support::runTask(cloud::readCloudToken()), token) << "read again from the secure store";
}

// With a token in both places, the older copy must not overwrite the newer one; different letters
// show which was returned.
TEST_F(StoreLink, TheSecureStoreWinsOverAnOlderPlainCopy) {
  secrets_->put(kTokenKey, QString(40, 's'));
  platform::Preferences::setString(kTokenKey, QString(40, 'p'));
  EXPECT_EQ(test_support::runTask(cloud::readCloudToken()), QString(40, 's'));
}

// A store slug must be a valid slug that also starts with retail-. Capitals fail here although
// configure accepts them, because configure lowers the case first. The last two rows differ by one
// letter, on either side of the length limit.
TEST(StoreLinkSlugs, PatternsAsEachOperationAppliesThem) {
  const struct {
    const char* slug;
    bool valid;
    bool store;
  } cases[] = {{"ab", true, false},
               {"a", false, false},
               {"retail-1", true, true},
               {"Retail-1", false, false},
               {"-ab", false, false},
               {"retail-", true, true},
               {"retail_1", false, false},
               {"shop-1", true, false},
               {"retail-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true, true},
               {"retail-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(cloud::isValidSlug(c.slug), c.valid) << c.slug;
    EXPECT_EQ(cloud::isStoreSlug(c.slug), c.store) << c.slug;
  }
}

// A separate fixture without scratch secrets, so this test is not skipped where no secret service
// can be reached.
class StoreLinkUnconfigured : public test_support::DataTest {};

TEST_F(StoreLinkUnconfigured, AReceivingRunSaysSoAndFetchesNothing) {
  // A run that an earlier save started ends first: a run meanwhile returns at once.
  QTest::qWait(200);
  // shop-1 is a valid slug but lacks the retail- prefix, so the link counts as not configured.
  platform::Preferences::setString(kSlugKey, "shop-1");
  // The run reports zero orders instead of raising a failure; the reason is left in lastOrderError
  // for the caller to show.
  EXPECT_EQ(test_support::runTask(cloud::RetailCloudSync::pollCloudOrders()), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(),
            "Retail Cloud is not configured. Set the Retail slug and private token.");
  EXPECT_TRUE(test_support::runTask(cloud::RetailCloudSync::getCloudInbox()).empty());
}

}  // namespace
