#include <app/platform/secure_store.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_secure_store.h>
#include <engine/plugin_registry.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>
#include <tests/support/xml_oracle.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace zatca;
using test_support::runTask;
using Env = ZatcaEnvironment;

constexpr Env kAll[] = {Env::sandbox, Env::simulation, Env::production};

QStringList everyKey() {
  QStringList keys{ZatcaSecureStore::activeEnvironmentKey()};
  for (Env e : kAll)
    for (const QString& item : ZatcaSecureStore::items()) keys << ZatcaSecureStore::key(e, item);
  return keys;
}

ZatcaCredential credential(const QString& tag) {
  return {QStringLiteral("-----BEGIN CERTIFICATE-----\nMII") + tag +
              QStringLiteral("\n-----END CERTIFICATE-----"),
          QStringLiteral("secret-") + tag, QStringLiteral("request-") + tag};
}

// The real plug-in on the session's secret service, under a service name of
// this test's own: the fixed "zatca.v2." keys never meet an installation's.
class ZatcaSecureStoreTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(everyKey());
  }
  void TearDown() override {
    secrets_.reset();
    DataTest::TearDown();
  }
  test_support::ScratchSecureStorage& secrets() { return *secrets_; }

  // Fills one environment the way onboarding and reporting leave it.
  void onboard(Env e, const QString& tag) {
    runTask(ZatcaSecureStore::saveConfig(test_support::validConfig(), e));
    runTask(ZatcaSecureStore::savePrivateKey(QStringLiteral("-----BEGIN EC PRIVATE KEY-----") + tag, e));
    runTask(ZatcaSecureStore::saveCompliance(credential(tag), e));
    runTask(ZatcaSecureStore::saveProduction(credential(tag), e));
    runTask(ZatcaSecureStore::saveCredentialVat(QStringLiteral("399999999900003"), e));
    runTask(ZatcaSecureStore::setEnabled(true, e));
    runTask(ZatcaSecureStore::commitChain(e, 9, QStringLiteral("pih-") + tag));
  }

  ZatcaPhase2Status fullStatus() const { return {true, true, true, true, true, 9}; }

 private:
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
};

TEST_F(ZatcaSecureStoreTest, AFreshEnvironmentStartsTheChainAndACommitAdvancesIt) {
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::simulation)), 0);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::simulation)), QString::fromLatin1(kInitialPih));
  EXPECT_EQ(runTask(ZatcaSecureStore::status(Env::simulation)), ZatcaPhase2Status{});

  runTask(ZatcaSecureStore::commitChain(Env::simulation, 5, QStringLiteral("X")));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::simulation)), 5);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::simulation)), QStringLiteral("X"));
  EXPECT_EQ(secrets().get(QStringLiteral("zatca.v2.simulation.icv")), QStringLiteral("5"));
  // The chain of one environment is its own.
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::production)), 0);
}

TEST_F(ZatcaSecureStoreTest, StoredTextsReadByTheirRules) {
  struct Case {
    const char* item;
    QString stored;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"icv", QStringLiteral("abc"), [] { EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 0); }},
      {"icv", QStringLiteral("12"), [] { EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 12); }},
      {"pih", QString(), [] { EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), QString()); }},
      {"enabled", QStringLiteral("True"),
       [] { EXPECT_FALSE(runTask(ZatcaSecureStore::isEnabled(Env::sandbox))); }},
      {"enabled", QStringLiteral("true"),
       [] { EXPECT_TRUE(runTask(ZatcaSecureStore::isEnabled(Env::sandbox))); }},
      {"config", QString(), [] { EXPECT_FALSE(runTask(ZatcaSecureStore::loadConfig(Env::sandbox))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " = " + c.stored.toStdString());
    secrets().put(ZatcaSecureStore::key(Env::sandbox, QString::fromLatin1(c.item)), c.stored);
    c.check();
  }
}

TEST_F(ZatcaSecureStoreTest, TheActiveEnvironmentIsTheSandboxUnlessNamedExactly) {
  EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), Env::sandbox);  // nothing stored
  struct Case {
    const char* stored;
    Env env;
  };
  for (const Case& c : {Case{"Production", Env::sandbox}, Case{"", Env::sandbox},
                        Case{"production", Env::production}, Case{"simulation", Env::simulation}}) {
    secrets().put(ZatcaSecureStore::activeEnvironmentKey(), QString::fromLatin1(c.stored));
    EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), c.env) << c.stored;
  }
  runTask(ZatcaSecureStore::setEnvironment(Env::simulation));
  EXPECT_EQ(secrets().get(QStringLiteral("zatca.v2.active_environment")), QStringLiteral("simulation"));
}

TEST_F(ZatcaSecureStoreTest, ACredentialExistsOnlyWhenEveryItemIsStored) {
  runTask(ZatcaSecureStore::saveCompliance(credential("c"), Env::sandbox));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCompliance(Env::sandbox)), credential("c"));
  EXPECT_TRUE(runTask(ZatcaSecureStore::status(Env::sandbox)).hasCompliance);

  secrets().remove(QStringLiteral("zatca.v2.sandbox.compliance.request"));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCompliance(Env::sandbox)), std::nullopt);
  EXPECT_FALSE(runTask(ZatcaSecureStore::status(Env::sandbox)).hasCompliance);

  runTask(ZatcaSecureStore::saveProduction(credential("p"), Env::production));
  // Under its fixed key, with the word production twice.
  EXPECT_EQ(secrets().get(QStringLiteral("zatca.v2.production.production.cert")),
            credential("p").certificate);
  EXPECT_EQ(secrets().get(QStringLiteral("zatca.v2.production.production.secret")), credential("p").secret);
  const auto production = runTask(ZatcaSecureStore::loadProduction(Env::production));
  ASSERT_TRUE(production);
  EXPECT_EQ(production->certificate, credential("p").certificate);
  EXPECT_EQ(production->requestID, QString());
  secrets().remove(QStringLiteral("zatca.v2.production.production.secret"));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadProduction(Env::production)), std::nullopt);
}

TEST_F(ZatcaSecureStoreTest, ClearsTouchOnlyTheirEnvironment) {
  for (Env e : kAll) onboard(e, wireName(e));
  for (Env e : kAll)
    ASSERT_EQ(runTask(ZatcaSecureStore::status(e)), fullStatus()) << wireName(e).toStdString();

  runTask(ZatcaSecureStore::clearCredentials(Env::simulation));
  EXPECT_EQ(runTask(ZatcaSecureStore::status(Env::simulation)),
            (ZatcaPhase2Status{true, false, false, false, false, 0}));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadConfig(Env::simulation)), test_support::validConfig());
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::simulation)), QString::fromLatin1(kInitialPih));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCredentialVat(Env::simulation)), std::nullopt);

  runTask(ZatcaSecureStore::setEnvironment(Env::production));
  runTask(ZatcaSecureStore::clearCurrentEnvironment());
  EXPECT_EQ(runTask(ZatcaSecureStore::status(Env::production)), ZatcaPhase2Status{});
  for (const QString& item : ZatcaSecureStore::items())
    EXPECT_EQ(secrets().get(ZatcaSecureStore::key(Env::production, item)), std::nullopt)
        << item.toStdString();

  // The other environments and the choice of environment are as they were.
  EXPECT_EQ(runTask(ZatcaSecureStore::status(Env::sandbox)), fullStatus());
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), QStringLiteral("pih-sandbox"));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadEnvironment()), Env::production);

  // The settings page's reset names its environment.
  runTask(ZatcaSecureStore::clearCurrentEnvironment(Env::sandbox));
  EXPECT_EQ(runTask(ZatcaSecureStore::status(Env::sandbox)), ZatcaPhase2Status{});
  EXPECT_EQ(runTask(ZatcaSecureStore::loadConfig(Env::simulation)), test_support::validConfig());
}

TEST_F(ZatcaSecureStoreTest, AConfigurationThatIsNotAnObjectFailsToLoad) {
  for (const char* stored : {"[1, 2]", "{not json", "\"text\""}) {
    secrets().put(ZatcaSecureStore::key(Env::sandbox, QStringLiteral("config")), QString::fromLatin1(stored));
    EXPECT_ANY_THROW(runTask(ZatcaSecureStore::loadConfig(Env::sandbox))) << stored;
    EXPECT_ANY_THROW(runTask(ZatcaSecureStore::status(Env::sandbox))) << stored;
  }
}

TEST_F(ZatcaSecureStoreTest, AnEntryOverTheLimitIsRefusedBeforeAnythingIsCleared) {
  onboard(Env::sandbox, QStringLiteral("old"));
  ZatcaCredential big = credential("new");
  big.certificate =
      QString(kMaxEntryBytes + 1 - 2, QLatin1Char('A')) + QStringLiteral("é");  // one byte too many
  ASSERT_EQ(big.certificate.toUtf8().size(), kMaxEntryBytes + 1);

  // Re-onboarding checks the new credential first, then clears.
  const auto reOnboard = [&] {
    ZatcaSecureStore::checkCredential(big);
    runTask(ZatcaSecureStore::clearCredentials(Env::sandbox));
  };
  EXPECT_THROW(reOnboard(), EntryTooLarge);
  EXPECT_THROW(runTask(ZatcaSecureStore::saveCompliance(big, Env::sandbox)), EntryTooLarge);
  EXPECT_THROW(runTask(ZatcaSecureStore::saveProduction(big, Env::sandbox)), EntryTooLarge);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCompliance(Env::sandbox)), credential("old"));
  EXPECT_EQ(runTask(ZatcaSecureStore::status(Env::sandbox)), fullStatus());

  big.certificate.chop(1);  // exactly the limit fits
  runTask(ZatcaSecureStore::saveCompliance(big, Env::sandbox));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCompliance(Env::sandbox)), big);
}

TEST_F(ZatcaSecureStoreTest, TheSellerNameIsStoredAsTheDocumentPrintsIt) {
  ZatcaPhase2Config config = test_support::validConfig();
  config.sellerName = QStringLiteral(" Al  Noor") + QChar(0x1) + QStringLiteral(" Trading ");
  runTask(ZatcaSecureStore::saveConfig(config, Env::sandbox));
  const auto stored = runTask(ZatcaSecureStore::loadConfig(Env::sandbox));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sellerName, QStringLiteral("Al Noor Trading"));

  const auto invoice =
      test_support::simplifiedInvoice({test_support::line(QStringLiteral("Tea"), 1, 10, 15)}, 1.5, 11.5);
  const QString xml = writeDocument(XmlUtil::generateZATCAXml(invoice, Supplier::fromConfig(*stored), 1));
  const test_support::ParsedXml parsed(xml.toUtf8());
  EXPECT_EQ(parsed.text("//cac:AccountingSupplierParty//cbc:RegistrationName"), stored->sellerName);
}

// Every file under `root` that holds `secret` in clear.
QStringList filesHolding(const QString& root, const QByteArray& secret) {
  QStringList hits;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret)) hits << f.fileName();
  }
  return hits;
}

using ZatcaSecureStoreWithoutPlugIn = test_support::DataTest;

TEST_F(ZatcaSecureStoreWithoutPlugIn, EveryOperationFailsWithTheStoresOwnErrorAndNothingIsKeptInClear) {
  engine::plugins().unregisterPlugin("secure_storage");
  const QString secret =
      QStringLiteral("zatca-secret-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  const ZatcaCredential c{secret, secret, secret};
  ZatcaPhase2Config config = test_support::validConfig();
  config.sellerName = secret;
  const Env e = Env::simulation;
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"loadEnvironment", [] { runTask(ZatcaSecureStore::loadEnvironment()); }},
      {"setEnvironment", [] { runTask(ZatcaSecureStore::setEnvironment(Env::production)); }},
      {"isEnabled", [&] { runTask(ZatcaSecureStore::isEnabled(e)); }},
      {"setEnabled", [&] { runTask(ZatcaSecureStore::setEnabled(true, e)); }},
      {"loadConfig", [&] { runTask(ZatcaSecureStore::loadConfig(e)); }},
      {"saveConfig", [&] { runTask(ZatcaSecureStore::saveConfig(config, e)); }},
      {"loadPrivateKey", [&] { runTask(ZatcaSecureStore::loadPrivateKey(e)); }},
      {"savePrivateKey", [&] { runTask(ZatcaSecureStore::savePrivateKey(secret, e)); }},
      {"loadCompliance", [&] { runTask(ZatcaSecureStore::loadCompliance(e)); }},
      {"saveCompliance", [&] { runTask(ZatcaSecureStore::saveCompliance(c, e)); }},
      {"loadProduction", [&] { runTask(ZatcaSecureStore::loadProduction(e)); }},
      {"saveProduction", [&] { runTask(ZatcaSecureStore::saveProduction(c, e)); }},
      {"loadCredentialVat", [&] { runTask(ZatcaSecureStore::loadCredentialVat(e)); }},
      {"saveCredentialVat", [&] { runTask(ZatcaSecureStore::saveCredentialVat(secret, e)); }},
      {"loadIcv", [&] { runTask(ZatcaSecureStore::loadIcv(e)); }},
      {"loadPih", [&] { runTask(ZatcaSecureStore::loadPih(e)); }},
      {"commitChain", [&] { runTask(ZatcaSecureStore::commitChain(e, 3, secret)); }},
      {"status", [&] { runTask(ZatcaSecureStore::status(e)); }},
      {"clearCredentials", [&] { runTask(ZatcaSecureStore::clearCredentials(e)); }},
      {"clearCurrentEnvironment", [] { runTask(ZatcaSecureStore::clearCurrentEnvironment()); }},
      {"clearCurrentEnvironment(environment)",
       [&] { runTask(ZatcaSecureStore::clearCurrentEnvironment(e)); }},
  };
  for (const auto& [name, run] : operations) {
    try {
      run();
      ADD_FAILURE() << name << " succeeded without a secure store";
    } catch (const SecureStoreFailure& failure) {
      EXPECT_EQ(failure.error(), QString::fromLatin1(platform::kSecureStoreMissing)) << name;
    }
  }
  const QByteArray needle = secret.toUtf8();
  EXPECT_EQ(filesHolding(data().root(), needle), QStringList());
  EXPECT_EQ(filesHolding(QDir::homePath() + "/.config", needle), QStringList());
  EXPECT_EQ(filesHolding(QDir::homePath() + "/.local/share", needle), QStringList());
}

}  // namespace
