/*
 * Runs the ZATCA e-invoicing path end to end: an order is signed, stored, sent over HTTP to a
 * gateway on this machine, and then read back. A test compares up to three places, which have to
 * agree: the order's zatca fields, the requests the gateway received and the counter and hash in
 * the secure store. Most tests share a fixture that points the gateway preference at a
 * FakeGateway, whose routes a DeviceAuthority answers, and a test replaces one route to stage a
 * refusal, a delay or a useless answer. The usual order of calls is onboarding, queueOrder to sign
 * and store, a changed route, then processPending or sendNow. Database, plug-in registry,
 * preferences and exchange limit belong to the whole process, so what a test changes there must be
 * undone before the next one.
 */
#include <app/platform/preferences.h>
#include <app/store/order.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/gateway_client.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_onboarding_service.h>
#include <app/zatca/zatca_phase2_service.h>
#include <app/zatca/zatca_qr_service.h>
#include <app/zatca/zatca_secure_store.h>
#include <app/zatca/zatca_submission_queue.h>
#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <engine/plugin_registry.h>

#include <QHostAddress>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace submission_queue_test {

using namespace zatca;
using test_support::FakeGateway;
using test_support::GatewayReply;
using test_support::GatewayRequest;
using test_support::runTask;
using Env = ZatcaEnvironment;
using Json = nlohmann::ordered_json;
using store::Record;
using queue = ZatcaSubmissionQueue;

// The paths below are built from this one while the program starts, so it has to stay above them:
// within one source file such constants are initialised from top to bottom. The fixture registers
// its routes under the same prefix, and requestsTo filters by these strings.
const QString kSandboxBase = QStringLiteral("/e-invoicing/developer-portal");
const QString kCompliancePath = kSandboxBase + QStringLiteral("/compliance/invoices");
const QString kReportingPath = kSandboxBase + QStringLiteral("/invoices/reporting/single");
const QString kProductionPath = kSandboxBase + QStringLiteral("/production/csids");

// What one invoice request carried: its counter, previous hash, number
// and hash, read from the signed document the gateway got.
struct Sent {
  // 0 when the document has no readable ICV, because an empty capture converts to 0. The counters
  // expected in these tests start at 1, so a missing one shows up as a failed comparison.
  qint64 icv = 0;
  QString pih;
  QString number;
  QString hash;
  QString xml;
};

// Unpacks a request body: a JSON object with the hash as text and the signed XML in base64. Both
// keys must be there as strings, so call it for compliance and reporting requests and not for
// onboarding ones. The other values are taken from the XML itself, which lets a test compare what
// was really signed with what the order says.
Sent sentOf(const GatewayRequest& r) {
  const Json body = Json::parse(r.body.toStdString());
  Sent s;
  s.hash = QString::fromStdString(body["invoiceHash"].get<std::string>());
  s.xml = QString::fromUtf8(
      QByteArray::fromBase64(QByteArray::fromStdString(body["invoice"].get<std::string>())));
  // The counter stands in the UUID element that directly follows the ICV id. The expressions are
  // static so that they are compiled once, at the first call.
  static const QRegularExpression icv(QStringLiteral("<cbc:ID>ICV</cbc:ID>\\s*<cbc:UUID>(\\d+)</cbc:UUID>"));
  // The lazy match has to run across line breaks, hence the dot option, and stops at the first
  // embedded object after the PIH id. A greedy one could run on into a later attachment.
  static const QRegularExpression pih(
      QStringLiteral("<cbc:ID>PIH</cbc:ID>.*?<cbc:EmbeddedDocumentBinaryObject[^>]*>([^<]*)<"),
      QRegularExpression::DotMatchesEverythingOption);
  // The document has several cbc:ID elements, ICV and PIH among them. The invoice number is the
  // one right after ProfileID, so the expression is tied to that neighbour.
  static const QRegularExpression number(
      QStringLiteral("<cbc:ProfileID>[^<]*</cbc:ProfileID>\\s*<cbc:ID>([^<]*)<"));
  // Nothing throws when an expression finds no match: the counter becomes 0 and the texts stay
  // empty, and the test's own comparison reports it.
  s.icv = icv.match(s.xml).captured(1).toLongLong();
  s.pih = pih.match(s.xml).captured(1);
  s.number = number.match(s.xml).captured(1);
  return s;
}

// The answer that makes the queue mark an order as sent. Tests use it in place of the authority's
// own route when the content of the document does not matter to them.
GatewayReply accepted() {
  return GatewayReply::json({{"validationResults", {{"status", "PASS"}, {"errorMessages", Json::array()}}},
                             {"reportingStatus", "REPORTED"}});
}

// A final refusal. The message inside ends up on the order as "ZATCA rejected the invoice:
// BR-KSA-01 invalid", which isRetryable answers with false, so the order becomes failed and later
// runs leave it alone.
GatewayReply refused(int status = 400) {
  return GatewayReply::json(
      {{"validationResults", {{"status", "ERROR"}, {"errorMessages", {{{"message", "BR-KSA-01 invalid"}}}}}}},
      status);
}

// A connection plug-in whose answer the test sets.
class FakeConnectivity : public engine::ConnectivityPlugin {
 public:
  // An empty list counts as offline just as a list holding None does; the offline test goes
  // through both.
  std::vector<engine::ConnectivityKind> kinds;
  std::vector<engine::ConnectivityKind> check() const override { return kinds; }
  // The listener is dropped, so changing `kinds` tells nobody. A test has to start the next run
  // itself after it has changed the connection.
  int subscribe(Listener) override { return 1; }
  void unsubscribe(int) override {}
};

// One sale of 115 with VAT included at 15 %: 100 net, 15 VAT.
Record sale(const QString& id, qint64 timestamp = test_support::kOrderTime,
            const Record& overrides = Record::object()) {
  // The price has its VAT in: 115 / 1.15 = 100 net and 15 VAT. A test that changes price, rate or
  // quantity has to override the totals to match, or the order is stopped for totals that differ
  // from the receipt's.
  Record cart = {
      {"L1", {{"name", "Tea"}, {"quantity", 1}, {"price", 115}, {"tax", 15}, {"taxType", "inclusive"}}}};
  Record order =
      test_support::orderRecord({.id = id, .timestamp = timestamp}, {{"cart", cart}, {"taxableTotal", 100}});
  // Overrides are merged last and so win over the values above, taxableTotal included.
  return test_support::mergedOver(order, overrides);
}

// Gives a test a device that can be onboarded: a data directory, scratch secure storage, a gateway
// and the authority behind it. Nothing is onboarded or enabled at the start. A test picks its
// starting point with onboard(), which leaves the compliance steps to the queue, or
// onboardForReporting(), after which a sale is signed on the spot.
class EInvoicingFlow : public test_support::DataTest {
 protected:
  // The order matters: the data root comes first, and the gateway must exist before its port can
  // go into the preferences and before routes can be registered on it. A skip leaves early with
  // secrets_ and gateway_ still null.
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    // Collects the keys the tests can touch: the one naming the active environment, and each item
    // once for sandbox, simulation and production. Simulation is needed too, since some tests
    // switch to it. A new item has to be listed by ZatcaSecureStore::items() to be covered here.
    QStringList keys{ZatcaSecureStore::activeEnvironmentKey()};
    for (Env e : {Env::sandbox, Env::simulation, Env::production})
      for (const QString& item : ZatcaSecureStore::items()) keys << ZatcaSecureStore::key(e, item);
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(keys);
    gateway_ = std::make_unique<FakeGateway>();
    useGateway();
    // Routes exist for the sandbox paths alone. A test that enables simulation works on stored
    // state and must not expect an answer from this gateway.
    authority_.serveOnboarding(*gateway_, kSandboxBase, QString::fromLatin1(kSandboxOtp));
    authority_.serveComplianceChecks(*gateway_, kSandboxBase);
    authority_.serveReporting(*gateway_, kSandboxBase);
  }
  // GoogleTest calls this after a skipped SetUp as well; resetting a null pointer does nothing.
  // The connection plug-in and the exchange limit are process-wide, so a 300 ms limit or an
  // offline answer left behind would change the tests that follow. The gateway goes before the
  // secrets and the data root, while authority_, whose routes it holds, still exists.
  void TearDown() override {
    engine::plugins().unregisterPlugin("connectivity");
    GatewayClient::setExchangeLimitForTesting(std::nullopt);
    gateway_.reset();
    secrets_.reset();
    DataTest::TearDown();
  }

  // The port is known only at run time, so it is written for each test. The offline test calls
  // this a second time to come back from a closed port.
  void useGateway() {
    platform::Preferences::setString(QString::fromLatin1(kGatewayHostKey),
                                     QStringLiteral("127.0.0.1:%1").arg(gateway_->port()));
  }
  // Onboards the sandbox with its OTP: a compliance credential, processing on.
  void onboard() {
    runTask(ZatcaOnboardingService::requestCompliance(test_support::validConfig(),
                                                      QString::fromLatin1(kSandboxOtp), Env::sandbox));
  }
  // Onboarded and holding the production credential: documents are reported.
  void onboardForReporting() {
    // Takes the short way to the production credential: the authority is told that the three
    // document types have passed, so no compliance document is sent. The chain written before
    // issuing does not carry over into the reports: tests find counter 1 and kInitialPih on the
    // first sale afterwards. Requests are cleared at the end, so a test can count from zero and
    // may assert that requests() is empty.
    onboard();
    authority_.passAllComplianceSteps();
    runTask(ZatcaSecureStore::commitChain(Env::sandbox, 1, QStringLiteral("pih-1")));
    runTask(ZatcaOnboardingService::issueProductionCertificate(Env::sandbox));
    gateway_->clearRequests();
  }
  // Stores an order marked for reporting as a checkout does.
  QString queueOrder(Record order) {
    // Signing comes before storing, as at a checkout, so the row already holds the document when a
    // run first sees it. Phase 2 must be enabled, otherwise prepareInvoice returns false and the
    // expectation fails. The order is taken by value: the caller's record gets none of the new
    // fields and has to be read again through stored().
    EXPECT_TRUE(runTask(queue::prepareInvoice(order)));
    const auto id = store::Order::add(order);
    EXPECT_TRUE(id);
    return id.value_or(QString());
  }
  // An id without an order gives a null record, on which contains() is false. Pair a check that a
  // field is absent with one that some other field is present when the row itself is in doubt.
  static Record stored(const QString& id) { return store::Order::get(id).value_or(Record()); }
  // Goes round the queue and the orders table: the record is signed and sent directly and comes
  // back with the result. This suits tests about a single document, where attempts and queue
  // states play no part.
  Record processed(Record order) {
    runTask(ZatcaPhase2Service::processAndAttach(order));
    return order;
  }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<FakeGateway> gateway_;
  test_support::DeviceAuthority authority_;
};

// ------------------------------------------------------------ the first sale

TEST_F(EInvoicingFlow, TheFirstDocumentOfAnyKindRunsTheWholeComplianceSetAndIsThenReportedOnce) {
  // Both kinds of document have to lead to the same sequence, because the compliance set is made
  // by the device itself and not from the waiting order. The second case reuses the device of the
  // first, so onboarding again is what brings the compliance steps back.
  struct Case {
    const char* name;
    Record overrides;
    const char* typeCode;
  };
  const Case cases[] = {
      {"a sale", Record::object(), "388"},
      {"a credit note", {{"documentType", "creditNote"}, {"originalInvoiceId", "INV-0"}}, "381"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onboard();  // a fresh compliance credential: the steps start again
    gateway_->clearRequests();
    const QString id = queueOrder(sale(QStringLiteral("DOC-") + QString::fromLatin1(c.typeCode),
                                       test_support::kOrderTime, c.overrides));
    // Set up after the order was queued, so that the spy and the counter cover the run alone.
    QSignalSpy changes(&queue::events(), &ZatcaQueueSignals::changeCounter);
    const int before = queue::changeCounter();

    // This single run makes five requests: three compliance checks, the production credential and
    // the report. They count as one attempt, which is why zatcaAttemptCount is 1 further down.
    runTask(queue::processPending(true));

    std::vector<QString> paths;
    for (const GatewayRequest& r : gateway_->requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<QString>{kCompliancePath, kCompliancePath, kCompliancePath, kProductionPath,
                                           kReportingPath}));
    EXPECT_EQ(authority_.passedComplianceTypes(), (QStringList{"388", "381", "383"}));
    const auto checks = gateway_->requestsTo(kCompliancePath);
    ASSERT_EQ(checks.size(), 3u);
    // The compliance documents form a chain of their own: counter 1 with the initial hash, 2 with
    // the hash of document 1, and 3 with the hash of document 2.
    const Sent invoice = sentOf(checks[0]), credit = sentOf(checks[1]), debit = sentOf(checks[2]);
    EXPECT_EQ(invoice.icv, 1);
    EXPECT_EQ(invoice.pih, QString::fromLatin1(kInitialPih));
    EXPECT_TRUE(invoice.number.startsWith("CMP-INV-")) << "the order itself is no compliance document";
    EXPECT_EQ(credit.icv, 2);
    EXPECT_EQ(credit.pih, invoice.hash);
    EXPECT_TRUE(credit.number.startsWith("CMP-CN-")) << credit.number.toStdString();
    EXPECT_TRUE(credit.xml.contains("Return of goods - compliance test"));
    EXPECT_EQ(debit.icv, 3);
    EXPECT_EQ(debit.pih, credit.hash);
    EXPECT_TRUE(debit.number.startsWith("CMP-DN-"));
    EXPECT_TRUE(debit.xml.contains(">383<"));

    const auto reports = gateway_->requestsTo(kReportingPath);
    ASSERT_EQ(reports.size(), 1u);
    const Sent report = sentOf(reports[0]);
    EXPECT_EQ(report.number, "DOC-" + QString::fromLatin1(c.typeCode));
    EXPECT_TRUE(report.xml.contains(QStringLiteral(">%1<").arg(QString::fromLatin1(c.typeCode))));
    // The report begins at 1 with the initial hash again, although the compliance documents used 1
    // to 3. The chain of real documents starts with the production credential, and the checks use
    // up none of its counters.
    EXPECT_EQ(report.icv, 1);
    EXPECT_EQ(report.pih, QString::fromLatin1(kInitialPih));
    EXPECT_EQ(reports[0].header("Clearance-Status"), "0");

    const Record done = stored(id);
    EXPECT_EQ(store::text(done, "zatcaStatus"), "sandbox_reported")
        << store::text(done, "zatcaError").toStdString();
    EXPECT_EQ(store::text(done, "zatcaQueueStatus"), "sent");
    EXPECT_EQ(done["zatcaIcv"], 1);
    EXPECT_EQ(store::text(done, "zatcaPih"), QString::fromLatin1(kInitialPih));
    EXPECT_EQ(done["zatcaAttemptCount"], 1);
    // The row must hold exactly what was sent, hash and XML alike, since a resend takes the
    // document from the row.
    EXPECT_EQ(store::text(done, "zatcaInvoiceHash"), report.hash);
    EXPECT_EQ(store::text(done, "zatcaSignedXml"), report.xml);
    EXPECT_FALSE(done.contains("zatcaError"));
    EXPECT_FALSE(store::text(done, "zatcaQr").isEmpty());
    EXPECT_EQ(Json::parse(store::text(done, "zatcaResponse").toStdString())["reportingStatus"], "REPORTED");
    EXPECT_TRUE(queue::isReported(done));
    // One change for one finished order, however many requests it took. The signal carries the new
    // counter value as its first argument.
    EXPECT_EQ(queue::changeCounter(), before + 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toInt(), before + 1);

    // The store ends at the reported document, so the next sale would take counter 2 with this
    // hash as its previous one.
    EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 1);
    EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), report.hash);
    EXPECT_TRUE(runTask(ZatcaSecureStore::loadProduction(Env::sandbox)));
  }
}

TEST_F(EInvoicingFlow, TheAuthorityRefusesTheProductionCredentialUntilAllThreeTypesPassed) {
  onboard();
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 1, QStringLiteral("pih-1")));
  // Only a simplified invoice passed: the two notes are missing.
  authority_.checkCompliance(GatewayRequest{
      "POST",
      kCompliancePath,
      {},
      {},
      QByteArray("{\"invoice\":\"") +
          QByteArray("<cbc:InvoiceTypeCode name=\"0200000\">388</cbc:InvoiceTypeCode>").toBase64() + "\"}"});
  // The text is kept so that it can be checked. If nothing is thrown it stays empty, find() gives
  // npos, and the expectation below fails as it should.
  std::string refusal;
  try {
    runTask(ZatcaOnboardingService::issueProductionCertificate(Env::sandbox));
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  EXPECT_NE(refusal.find("production CSID request failed (HTTP 400)"), std::string::npos) << refusal;
  // A refused request must leave no production credential behind, or the device would pass for one
  // that may report.
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadProduction(Env::sandbox)));
}

// ------------------------------------------------------------ what stops an order

TEST_F(EInvoicingFlow, RoundingChargesAndAllowancesAreReportedAndWhatNoDocumentCarriesStopsIt) {
  onboardForReporting();
  const QString paused = QStringLiteral(" needs a UBL document-level allowance/charge mapping.");
  const QString totals =
      QStringLiteral("ZATCA totals do not match the receipt totals; the invoice was not submitted.");
  // The rate is what stops this line. Its totals fit: 2 x 5 = 10 with no VAT.
  Record zeroLine = {{"L1", {{"name", "Water"}, {"quantity", 2}, {"price", 5}, {"tax", 0}}}};
  // A line without a tax type is read as having its VAT in, so the net would be 100 / 1.125 =
  // 88.89 and not the 100 in taxableTotal. The expected error still names the rate, which shows
  // that rates are judged before totals are compared.
  Record halfLine = {{"L1", {{"name", "Bread"}, {"quantity", 1}, {"price", 100}, {"tax", 12.5}}}};
  // Builds the cart for the round-off cases, where the line sum differs from the 115 that is paid:
  // 114.60 + 0.40 and 115.40 - 0.40.
  const auto priced = [](double price) {
    return Record{
        {"L1", {{"name", "Tea"}, {"quantity", 1}, {"price", price}, {"tax", 15}, {"taxType", "inclusive"}}}};
  };
  struct Case {
    const char* name;
    Record overrides;
    QString error;  // empty: reported
  };
  // The totals in the reported cases are the amount with VAT divided by 1.15. Round-off up: 114.60
  // / 1.15 = 99.65 net and 14.95 VAT, and 0.40 of rounding brings it to 115. Service charge: 116 /
  // 1.15 = 100.87 and 15.13. Write-off: 113 / 1.15 = 98.26 and 14.74. For the amount paid the
  // limit lies between 0.55 and 0.56 above the total; taxable amount and VAT are already refused
  // when 0.06 off.
  const Case cases[] = {
      // The round-off, the service charge and the write-off are the
      // document's rounding, charge and allowance.
      {"round-off up",
       {{"cart", priced(114.6)}, {"taxableTotal", 99.65}, {"taxTotal", 14.95}, {"roundOff", 0.4}},
       {}},
      {"round-off down",
       {{"cart", priced(115.4)}, {"taxableTotal", 100.35}, {"taxTotal", 15.05}, {"roundOff", -0.4}},
       {}},
      {"service charge",
       {{"serviceCharge", 1}, {"taxableTotal", 100.87}, {"taxTotal", 15.13}, {"finalTotal", 116}},
       {}},
      {"write-off",
       {{"writeOffAmount", 2}, {"taxableTotal", 98.26}, {"taxTotal", 14.74}, {"finalTotal", 113}},
       {}},
      // What no document can carry.
      {"negative service charge",
       {{"serviceCharge", -1}},
       QStringLiteral("ZATCA submission paused: service charge") + paused},
      {"negative write-off",
       {{"writeOffAmount", -0.01}},
       QStringLiteral("ZATCA submission paused: write-off") + paused},
      {"write-off beyond the bill",
       {{"writeOffAmount", 116}, {"finalTotal", -1}},
       QStringLiteral("ZATCA submission paused: write-off") + paused},
      {"a 0 % line",
       {{"cart", zeroLine}, {"taxableTotal", 10}, {"taxTotal", 0}, {"finalTotal", 10}},
       QString::fromUtf8("Item \u201CWater\u201D uses 0% VAT. ZATCA standard-rated VAT allows only 5% or 15% "
                         "(BR-KSA-84). Update the item tax rate and create a new invoice.")},
      {"a 12.5 % line",
       {{"cart", halfLine}, {"taxableTotal", 100}, {"taxTotal", 12.5}, {"finalTotal", 112.5}},
       QString::fromUtf8(
           "Item \u201CBread\u201D uses 12.50% VAT. ZATCA standard-rated VAT allows only 5% or 15% "
           "(BR-KSA-84). Update the item tax rate and create a new invoice.")},
      {"no tax series",
       {{"taxSeries", "No Tax"}},
       QString::fromUtf8("Item \u201CTea\u201D uses 0% VAT. ZATCA standard-rated VAT allows only 5% or 15% "
                         "(BR-KSA-84). Update the item tax rate and create a new invoice.")},
      {"paid 0.55 above the total", {{"finalTotal", 115.55}}, {}},
      {"paid 0.56 above the total", {{"finalTotal", 115.56}}, totals},
      {"taxable off by 0.06", {{"taxableTotal", 100.06}}, totals},
      {"VAT off by 0.06", {{"taxTotal", 14.94}}, totals},
      {"no lines", {{"cart", Record::object()}}, QStringLiteral("The invoice has no valid line items.")},
      {"no time", {{"timestamp", "soon"}}, QStringLiteral("The invoice date is invalid.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_->clearRequests();
    // Read again for each case, because a reported case moves the counter on and a stopped one
    // must not.
    const qint64 icv = runTask(ZatcaSecureStore::loadIcv(Env::sandbox));
    const Record out = processed(
        sale(QStringLiteral("INV-") + QString::fromLatin1(c.name), test_support::kOrderTime, c.overrides));
    if (c.error.isEmpty()) {
      EXPECT_EQ(store::text(out, "zatcaStatus"), "sandbox_reported")
          << store::text(out, "zatcaError").toStdString();
      EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), icv + 1);
    } else {
      EXPECT_EQ(store::text(out, "zatcaError"), c.error);
      EXPECT_EQ(store::text(out, "zatcaStatus"), "sandbox_failed");
      EXPECT_EQ(out["zatcaPhase"], 2);
      // No UUID and an unchanged counter mean that no document was issued. An order stopped by
      // these checks therefore leaves no gap in the chain that the next case continues.
      EXPECT_FALSE(out.contains("zatcaUuid"));
      EXPECT_TRUE(gateway_->requests().empty()) << "nothing is sent";
      EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), icv);
    }
  }
}

// The state a sale needs is kept between sales and read again once the
// switch, the settings or the onboarding change it.
TEST_F(EInvoicingFlow, TheSalesStateFollowsTheSwitchAndTheOnboarding) {
  // Tells whether the sale itself produced a signed document. prepareInvoice returns true as soon
  // as Phase 2 is enabled, so its result alone cannot tell a signed order from one that is merely
  // marked for the queue.
  const auto issuedAtSale = [&](const QString& id) {
    Record order = sale(id);
    EXPECT_TRUE(runTask(queue::prepareInvoice(order)));
    return !store::text(order, "zatcaSignedXml").isEmpty();
  };
  // Enabled but not onboarded: the order is accepted for the queue and stays unsigned. That state
  // has to be dropped once onboarding is done, or INV-S2 would go unsigned as well.
  runTask(ZatcaSecureStore::setEnabled(true, Env::sandbox));
  EXPECT_FALSE(issuedAtSale(QStringLiteral("INV-S1"))) << "not onboarded: the queue says why";
  onboardForReporting();
  EXPECT_TRUE(issuedAtSale(QStringLiteral("INV-S2")));
  EXPECT_TRUE(issuedAtSale(QStringLiteral("INV-S3")));
  // Switching off has to reach the very next sale, and switching on again brings signing back
  // without a new onboarding.
  runTask(ZatcaSecureStore::setEnabled(false, Env::sandbox));
  Record off = sale(QStringLiteral("INV-S4"));
  EXPECT_FALSE(runTask(queue::prepareInvoice(off)));
  runTask(ZatcaSecureStore::setEnabled(true, Env::sandbox));
  EXPECT_TRUE(issuedAtSale(QStringLiteral("INV-S5")));
}

// ------------------------------------------------------------ the chain

// A secure store that goes back (a profile restored from a copy) never
// gives two documents one counter: the chain continues after the newest
// invoice on an order, with its hash, within a run and in the next one
// (the store opened anew), and the roll-back is logged once.
TEST_F(EInvoicingFlow, AChainStoreThatWentBackContinuesAfterTheNewestStoredInvoice) {
  onboardForReporting();
  test_support::LogCapture log;
  std::vector<Record> issued;
  const auto sell = [&](const QString& id) {
    const QString stored_ = queueOrder(sale(id));
    issued.push_back(stored(stored_));
  };
  sell(QStringLiteral("INV-C1"));
  sell(QStringLiteral("INV-C2"));
  // The hash of INV-C2. It is put back below beside counter 1, which belongs to INV-C1, so the
  // pair fits no document that was issued.
  const QString storeHash = runTask(ZatcaSecureStore::loadPih(Env::sandbox));
  // Back to before both sales.
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 0, QString::fromLatin1(kInitialPih)));
  // The store says 0, yet this sale must get counter 3 and the hash of INV-C2. Trusting the store
  // would give it counter 1 a second time.
  sell(QStringLiteral("INV-C3"));
  // And back again, seen by the next run only.
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 1, storeHash));
  // Closing the database stands for a new start: the next sale has to work out the chain from the
  // stored orders and the secure store, and finds counter 3 on INV-C3.
  store::Database::closeForTesting();
  sell(QStringLiteral("INV-C4"));
  for (std::size_t i = 0; i < issued.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(issued[i]["zatcaIcv"], qint64(i) + 1);
    if (i > 0) {
      EXPECT_EQ(issued[i]["zatcaPih"], issued[i - 1]["zatcaInvoiceHash"]) << "no break";
    }
  }
  // The store is level with the orders again after the fourth sale, and the two steps back left a
  // single message in the log.
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 4);
  EXPECT_EQ(log.startingWith(QStringLiteral("ZATCA sandbox invoice counter in the secure store")).size(), 1)
      << log.lines().join('\n').toStdString();
}

// The secure store as the real one, counting its reads, except that while
// `failing` is set its chain entries cannot be written (the secret service
// locked or gone, or the program stopped before the write reached it).
class WatchedSecrets : public engine::SecureStoragePlugin {
 public:
  // The wrapped plug-in is borrowed and must outlive this object. Fetch it from the registry
  // before registering the wrapper under the same name; afterwards the registry would hand out the
  // wrapper itself.
  explicit WatchedSecrets(engine::SecureStoragePlugin* real) : real_(real) {}
  void read(const QString& k, Callback done) override {
    ++reads;
    real_->read(k, std::move(done));
  }
  // Only the counter and the hash fail, recognised by the ends of their keys. Credentials and
  // settings still go through, so a sale can be signed while its chain entry is lost. The failure
  // is reported through the callback at once, before write() returns.
  void write(const QString& k, const QString& v, Callback done) override {
    if (failing && (k.endsWith(QLatin1String(".icv")) || k.endsWith(QLatin1String(".pih")))) {
      done(engine::SecureResult{false, false, {}, QStringLiteral("The secret service is locked.")});
      return;
    }
    real_->write(k, v, std::move(done));
  }
  void remove(const QString& k, Callback done) override { real_->remove(k, std::move(done)); }
  engine::SecureResult readBlocking(const QString& k) override { return real_->readBlocking(k); }
  engine::SecureResult writeBlocking(const QString& k, const QString& v) override {
    return real_->writeBlocking(k, v);
  }
  engine::SecureResult removeBlocking(const QString& k) override { return real_->removeBlocking(k); }
  bool failing = false;
  int reads = 0;

 private:
  engine::SecureStoragePlugin* real_;
};

// Every document's counter is the one after the previous document's and its
// previous hash that document's hash.
void expectOneChain(std::vector<Record> documents) {
  // Sorting by counter makes the check independent of the order in which the signings finished.
  // Where the chain starts is not checked here; the tests that care look at the first counter
  // themselves.
  std::sort(documents.begin(), documents.end(), [](const Record& a, const Record& b) {
    return a["zatcaIcv"].get<qint64>() < b["zatcaIcv"].get<qint64>();
  });
  for (std::size_t i = 1; i < documents.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(documents[i]["zatcaIcv"].get<qint64>(), documents[i - 1]["zatcaIcv"].get<qint64>() + 1);
    EXPECT_EQ(documents[i]["zatcaPih"], documents[i - 1]["zatcaInvoiceHash"]) << "no break";
  }
}

// Sales whose signing overlaps (several checkouts started before the first
// one's chain is written) take one counter each, in one unbroken chain,
// and the secure store ends at the last of them.
TEST_F(EInvoicingFlow, OverlappingSalesTakeOneCounterEachInOneChain) {
  onboardForReporting();
  const qint64 before = runTask(ZatcaSecureStore::loadIcv(Env::sandbox));
  std::vector<Record> orders;
  // The vector is filled completely before any signing starts. The tasks hold references to its
  // elements, and a later push_back could move them.
  for (int i = 0; i < 8; ++i) orders.push_back(sale(QStringLiteral("INV-O%1").arg(i)));
  std::vector<QCoro::Task<bool>> signing;
  // The tasks start when they are created, so all eight are under way before the first is waited
  // for below. Waiting inside this loop would run them one after another and test nothing about
  // overlap.
  for (Record& order : orders) signing.push_back(queue::prepareInvoice(order));
  for (QCoro::Task<bool>& task : signing) EXPECT_TRUE(runTask(std::move(task)));
  std::set<qint64> counters;
  for (const Record& order : orders) counters.insert(order["zatcaIcv"].get<qint64>());
  EXPECT_EQ(counters.size(), orders.size()) << "no counter twice";
  // Eight different counters, the lowest being before + 1 and, by expectOneChain, without a gap:
  // they are before + 1 to before + 8.
  EXPECT_EQ(*counters.begin(), before + 1);
  expectOneChain(orders);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), before + qint64(orders.size()));
  // The last document is the one with the highest counter, which need not be the last order in the
  // vector.
  const auto last = std::max_element(orders.begin(), orders.end(), [](const Record& a, const Record& b) {
    return a["zatcaIcv"].get<qint64>() < b["zatcaIcv"].get<qint64>();
  });
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), store::text(*last, "zatcaInvoiceHash"));
}

// After the first sale has read what the device holds, the next sales read
// nothing of the secure store: not its state, not the chain.
TEST_F(EInvoicingFlow, OnlyTheFirstSaleReadsTheSecureStore) {
  onboardForReporting();
  // Installed after onboarding, so the counts below come from sales and not from the calls that
  // set up the device.
  auto watched =
      std::make_shared<WatchedSecrets>(engine::plugins().get<engine::SecureStoragePlugin>("secure_storage"));
  engine::plugins().registerPlugin("secure_storage", watched);
  std::vector<Record> issued;
  issued.push_back(stored(queueOrder(sale(QStringLiteral("INV-R1")))));
  // Needed for the comparison further down to mean something: were the watcher bypassed, the count
  // would stay at 0 and the later equality would hold for nothing.
  EXPECT_GT(watched->reads, 0);
  const int afterFirst = watched->reads;
  for (int i = 2; i <= 4; ++i) issued.push_back(stored(queueOrder(sale(QStringLiteral("INV-R%1").arg(i)))));
  EXPECT_EQ(watched->reads, afterFirst);
  expectOneChain(issued);
}

// The chain is written to the secure store after the sale. A write that
// fails is logged and tried again, the run's chain goes on without reusing
// a counter, and a program stopped before the write (the next start reads
// the store behind, or with the counter of the stored document beside the
// hash before it) continues after the newest document stored on an order.
TEST_F(EInvoicingFlow, AChainWriteThatNeverReachesTheSecureStoreLosesNoDocument) {
  onboardForReporting();
  const qint64 before = runTask(ZatcaSecureStore::loadIcv(Env::sandbox));
  auto failing =
      std::make_shared<WatchedSecrets>(engine::plugins().get<engine::SecureStoragePlugin>("secure_storage"));
  // Set before the wrapper is registered, so not even the first sale's chain entry gets through.
  failing->failing = true;
  engine::plugins().registerPlugin("secure_storage", failing);
  test_support::LogCapture log;
  std::vector<Record> issued;
  const auto sell = [&](const QString& id) {
    issued.push_back(stored(queueOrder(sale(id))));
    return issued.back();
  };
  sell(QStringLiteral("INV-K1"));
  sell(QStringLiteral("INV-K2"));
  // Waits until the background writes, with their repeats, are over. Without this the log and the
  // store would be looked at while attempts are still running.
  runTask(ZatcaSecureStore::chainWritten());
  EXPECT_GE(log.startingWith(QStringLiteral("ZATCA sandbox invoice counter")).size(), 3u)
      << log.lines().join('\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("attempt 3 of 3"))) << log.lines().join('\n').toStdString();
  // Both sales are signed and stored, but the store still stands where it was before them. The
  // orders are now the only record of how far the chain has gone.
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), before) << "nothing reached the store";

  // The next start, the store behind both sales.
  failing->failing = false;
  // With writing possible again, INV-K3 has to find INV-K2 among the stored orders and take before
  // + 3. Its own write then brings the store level in one step.
  store::Database::closeForTesting();
  sell(QStringLiteral("INV-K3"));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), before + 3);

  // Stopped between the chain's two entries: the stored document's counter
  // beside the hash before it.
  runTask(
      ZatcaSecureStore::commitChain(Env::sandbox, before + 3, store::text(issued[1], "zatcaInvoiceHash")));
  // The store now holds the counter of INV-K3 beside the hash of INV-K2. Comparing counters alone
  // would find nothing wrong, and INV-K4 would point to the hash of INV-K2. The chain check below
  // requires the hash of INV-K3.
  store::Database::closeForTesting();
  sell(QStringLiteral("INV-K4"));

  EXPECT_EQ(issued.front()["zatcaIcv"], before + 1);
  expectOneChain(issued);
  EXPECT_EQ(issued.back()["zatcaIcv"], before + 4);
}

TEST_F(EInvoicingFlow, ASandboxConfigurationWithAnotherVatNumberIsRefusedNamingIt) {
  onboardForReporting();
  // The certificate was issued for the VAT number in validConfig. Saving another number changes
  // the settings and not the certificate, so the two no longer agree, and the sale must stop
  // before anything is sent.
  ZatcaPhase2Config other = test_support::validConfig();
  other.vatNumber = QStringLiteral("311111111111113");
  runTask(ZatcaSecureStore::saveConfig(other, Env::sandbox));
  const Record out = processed(sale(QStringLiteral("INV-9")));
  EXPECT_EQ(
      store::text(out, "zatcaError"),
      "The stored ZATCA certificate does not match VAT 311111111111113. Open ZATCA Phase 2 settings and "
      "re-onboard this device before reporting another invoice.");
  EXPECT_TRUE(gateway_->requests().empty());
}

TEST_F(EInvoicingFlow, WithPhaseTwoOffTheOrderIsLeftAsItWasAndIncompleteOnboardingIsSaid) {
  // While the phase is off the record must come back equal field by field, so not even an error or
  // a status may be added. Once it is on, the missing onboarding is written to the order instead
  // of being passed over.
  Record order = sale(QStringLiteral("INV-2"));
  const Record before = order;
  EXPECT_EQ(processed(order), before) << "nothing enabled";
  runTask(ZatcaSecureStore::setEnabled(true, Env::sandbox));
  EXPECT_EQ(store::text(processed(order), "zatcaError"), "ZATCA sandbox onboarding is incomplete.");
}

// ------------------------------------------------------------ the document

TEST_F(EInvoicingFlow, ACreditNoteCarriesItsReferenceReasonAndOwnNumberAndASaleWithoutIdItsUuid) {
  onboardForReporting();
  Record note = sale(QStringLiteral("CN-INV-7"), test_support::kOrderTime,
                     {{"documentType", "creditNote"},
                      {"originalInvoiceId", "INV-7"},
                      {"creditNoteReason", "Damaged"},
                      {"paymentMethod", "Card"}});
  const Record credit = processed(note);
  ASSERT_EQ(store::text(credit, "zatcaStatus"), "sandbox_reported")
      << store::text(credit, "zatcaError").toStdString();
  const QString xml = store::text(credit, "zatcaSignedXml");
  EXPECT_TRUE(xml.contains("<cbc:InvoiceTypeCode name=\"0200000\">381</cbc:InvoiceTypeCode>"))
      << xml.toStdString();
  // The match includes the opening tag, so the note's own number, CN-INV-7, cannot satisfy it. It
  // has to be the reference to the original invoice.
  EXPECT_TRUE(xml.contains("<cbc:ID>INV-7</cbc:ID>"));
  EXPECT_TRUE(xml.contains("<cbc:InstructionNote>Damaged</cbc:InstructionNote>"));
  EXPECT_TRUE(xml.contains("<cbc:PaymentMeansCode>48</cbc:PaymentMeansCode>"));
  EXPECT_EQ(sentOf(gateway_->requestsTo(kReportingPath).back()).number, "CN-INV-7");

  // sale() puts an id in the record, an empty one here, so the key is erased to get an order with
  // no id at all. The document then takes its UUID as its number.
  Record anonymous = sale(QString());
  anonymous.erase("id");
  const Record out = processed(anonymous);
  ASSERT_EQ(store::text(out, "zatcaStatus"), "sandbox_reported");
  EXPECT_EQ(sentOf(gateway_->requestsTo(kReportingPath).back()).number, store::text(out, "zatcaUuid"));
}

TEST(InvoiceLines, LinesAreReadAsTheReceiptHasThemAndTwoRatesGiveTwoSubtotals) {
  const Record order = {
      {"cart",
       {{"a", {{"name", " Tea "}, {"quantity", 1}, {"price", 115}, {"tax", 15}, {"taxType", "Inclusive"}}},
        {"b", {{"quantity", "2"}, {"price", "10"}, {"tax", "5"}, {"taxType", "exclusive"}}},
        {"c", {{"name", "free"}, {"quantity", 0}, {"price", 5}, {"tax", 15}}},
        {"d", {{"name", "minus"}, {"quantity", 1}, {"price", -1}, {"tax", 15}}},
        {"e", "not a line"},
        {"f", {{"name", "Cake"}, {"quantity", 1}, {"price", 10}, {"tax", 15}}}}}};
  // Three of the six entries remain. "c" has no quantity, "d" has a negative price and "e" is no
  // object. Ids count the lines that are kept, so "f" becomes 3 and not 6. Names are trimmed,
  // numbers may come as text, and a line without a name is called after its id: "b" gives 2 x 10 =
  // 20 as "Item 2". Cake is 10 / 1.15 = 8.70 net, which makes 108.70 at 15 % together with the
  // tea.
  const auto lines = ZatcaPhase2Service::buildInvoiceLines(order);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].itemName, "Tea");
  EXPECT_DOUBLE_EQ(lines[0].lineExtensionAmount, 100);
  EXPECT_EQ(lines[1].id, "2");
  EXPECT_EQ(lines[1].itemName, "Item 2");
  EXPECT_DOUBLE_EQ(lines[1].lineExtensionAmount, 20);
  EXPECT_EQ(lines[2].id, "3");
  // A line without a tax type is priced with its VAT in, as on the receipt;
  // 108.70 at 15 % is 16.305, rounded on its decimal value.
  EXPECT_DOUBLE_EQ(ZatcaPhase2Service::calculateTaxAmount(lines), 17.31);
  EXPECT_TRUE(ZatcaPhase2Service::buildInvoiceLines({{"cart", Record::array()}}).empty());

  // One subtotal per rate, in the order the rates first appear.
  const QString key = EcPrivateKey::generate().toPem();
  test_support::DeviceAuthority authority;
  // The manager is one object for the whole process. It is set up here with a fresh key and a
  // certificate for that key, and has to be reset at the end so that later tests do not sign with
  // them.
  ZatcaManager& manager = ZatcaManager::instance();
  manager.initializeZatca(authority.issueForKey(key), key, QStringLiteral("Al Noor Trading"),
                          QStringLiteral("399999999900003"), test_support::sampleSeller());
  // The subtotals checked below come from the lines: they add up to 17.31 of VAT and not to the
  // 17.5 passed here.
  const auto invoice = test_support::simplifiedInvoice(lines, 17.5, 137.5);
  // The document is written with one subtotal per rate in its first pass.
  const ZatcaQr fixed = manager.generateZatcaQrInit(1, invoice);
  // Captures net, VAT and percentage of each subtotal. The lazy part in between may cross line
  // breaks, and stops at the first Percent so that two subtotals are not read as one.
  static const QRegularExpression subtotal(
      QStringLiteral(
          "<cac:TaxSubtotal>\\s*<cbc:TaxableAmount currencyID=\"SAR\">([^<]+)</cbc:TaxableAmount>\\s*"
          "<cbc:TaxAmount currencyID=\"SAR\">([^<]+)</cbc:TaxAmount>.*?<cbc:Percent>([^<]+)<"),
      QRegularExpression::DotMatchesEverythingOption);
  QStringList found;
  for (auto it = subtotal.globalMatch(fixed.xmlString); it.hasNext();) {
    const auto m = it.next();
    found << m.captured(1) + "/" + m.captured(2) + "@" + m.captured(3);
  }
  EXPECT_EQ(found, (QStringList{"108.70/16.31@15.00", "20.00/1.00@5.00"}));
  manager.resetForTesting();
}

TEST(PhaseTwoTexts, PaymentMethodsRetryWordsAndShortenedMessages) {
  // Upper and lower case make no difference. A split payment counts as a bank account, and an
  // empty or absent method falls back to credit.
  const std::pair<const char*, ZATCAPaymentMethods> methods[] = {
      {"Cash", ZATCAPaymentMethods::cash},       {"CARD", ZATCAPaymentMethods::bankCard},
      {"upi", ZATCAPaymentMethods::bankAccount}, {"Split", ZATCAPaymentMethods::bankAccount},
      {"Credit", ZATCAPaymentMethods::credit},   {"", ZATCAPaymentMethods::credit}};
  for (const auto& [text, member] : methods)
    EXPECT_EQ(ZatcaPhase2Service::paymentMethodOf({{"paymentMethod", text}}), member) << text;
  EXPECT_EQ(ZatcaPhase2Service::paymentMethodOf(Record::object()), ZATCAPaymentMethods::credit);

  // Whether an order is tried again is decided from the stored error text, so rewording one of
  // these messages can turn a passing problem into a final one. Lost connections, time-outs, 503
  // and 429 are passing; a rejection and 400 are not. "5xx" shows that a real status number is
  // needed.
  const std::pair<const char*, bool> errors[] = {{"The ZATCA reporting connection was refused.", true},
                                                 {"Failed host lookup: 'gw-fatoora.zatca.gov.sa'", true},
                                                 {"ZATCA reporting timed out after 30 s.", true},
                                                 {"ZATCA reporting failed (HTTP 503).", true},
                                                 {"ZATCA reporting failed (HTTP 429): slow down", true},
                                                 {"ZATCA reporting failed (HTTP 5xx)", false},
                                                 {"ZATCA rejected the invoice: BR-KSA-01 invalid", false},
                                                 {"ZATCA reporting failed (HTTP 400).", false},
                                                 {"", false}};
  for (const auto& [text, retry] : errors)
    EXPECT_EQ(queue::isRetryable(QString::fromUtf8(text)), retry) << text;

  // 300 characters are the limit: 301 are cut to 300 with an ellipsis added, which makes 301
  // again, while exactly 300 stay as they are.
  const QString longText(301, QLatin1Char('a'));
  EXPECT_EQ(ZatcaPhase2Service::safeMessage(longText), QString(300, QLatin1Char('a')) + QChar(0x2026));
  EXPECT_EQ(ZatcaPhase2Service::safeMessage(QString(300, QLatin1Char('b'))), QString(300, QLatin1Char('b')));
  // Halves away from zero on the stored value: 0.125 is exact, 2.675 is
  // stored a little below its half.
  EXPECT_DOUBLE_EQ(ZatcaPhase2Service::money(0.125), 0.13);
  EXPECT_DOUBLE_EQ(ZatcaPhase2Service::money(-0.125), -0.13);
  EXPECT_DOUBLE_EQ(ZatcaPhase2Service::money(2.675), 2.67);
}

// ------------------------------------------------------------ the queue

TEST_F(EInvoicingFlow, A503LeavesTheOrderPendingAndEndsTheRun) {
  onboardForReporting();
  const QString older = queueOrder(sale(QStringLiteral("INV-A"), test_support::kOrderTime));
  const QString newer = queueOrder(sale(QStringLiteral("INV-B"), test_support::kOrderTime + 1000));
  // Replaces the authority's answer for this path, so the report gets no further than a busy
  // gateway.
  gateway_->on("POST", kReportingPath, GatewayReply::json({{"message", "busy"}}, 503));
  runTask(queue::processPending());
  // A 503 concerns the gateway and not the order, so trying the next one would be of no use. The
  // run ends after one request, and the newer order keeps no trace of an attempt.
  EXPECT_EQ(gateway_->requestsTo(kReportingPath).size(), 1u) << "the newer order waits";
  const Record a = stored(older);
  EXPECT_EQ(store::text(a, "zatcaQueueStatus"), "pending");
  EXPECT_EQ(a["zatcaAttemptCount"], 1);
  EXPECT_EQ(store::text(a, "zatcaError"), "ZATCA reporting failed (HTTP 503): busy");
  EXPECT_FALSE(stored(newer).contains("zatcaAttemptCount"));
  // Each document was issued at its sale, before any send: the chain holds
  // both in the order they were sold, and the next attempt sends the same
  // document again rather than a new one.
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 2);
  EXPECT_EQ(a["zatcaIcv"], 1);
  EXPECT_EQ(stored(newer)["zatcaIcv"], 2);
  EXPECT_EQ(store::text(a, "zatcaSignedXml"), sentOf(gateway_->requestsTo(kReportingPath)[0]).xml);
}

TEST_F(EInvoicingFlow, ARefusedOlderOrderFailsAndTheNewerIsStillSentInTheSameRun) {
  onboardForReporting();
  // Stored newest first: the run goes by the time, not by the table.
  const QString newer = queueOrder(sale(QStringLiteral("INV-NEW"), test_support::kOrderTime + 5000));
  // INV-NEW was signed first and so has the lower counter. Sending goes by the orders' timestamps,
  // so INV-OLD leaves first although its counter is the higher one.
  const QString older = queueOrder(sale(QStringLiteral("INV-OLD"), test_support::kOrderTime));
  gateway_->on("POST", kReportingPath, [](const GatewayRequest& r) {
    return sentOf(r).number == "INV-OLD" ? refused() : accepted();
  });
  const int before = queue::changeCounter();
  runTask(queue::processPending());
  const auto reports = gateway_->requestsTo(kReportingPath);
  // Unlike a 503, a refusal is about this one document, so the run goes on to the next order.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(sentOf(reports[0]).number, "INV-OLD");
  EXPECT_EQ(store::text(stored(older), "zatcaQueueStatus"), "failed");
  EXPECT_EQ(store::text(stored(older), "zatcaError"), "ZATCA rejected the invoice: BR-KSA-01 invalid");
  EXPECT_EQ(store::text(stored(newer), "zatcaQueueStatus"), "sent");
  // One step for each order that was dealt with; a failed one counts like a sent one.
  EXPECT_EQ(queue::changeCounter(), before + 2);

  gateway_->clearRequests();
  // Even a forced run leaves the failed order alone. Forcing gets past the connection check and
  // not past the final states.
  runTask(queue::processPending(true));
  EXPECT_TRUE(gateway_->requests().empty()) << "neither sent nor failed orders are picked up again";
}

TEST_F(EInvoicingFlow, OfflineAPlainRunDoesNothingAndAForcedOneTriesOnce) {
  onboardForReporting();
  // Whatever plug-in holds the name is removed first, so that the queue asks this one. TearDown
  // unregisters it again.
  auto net = std::make_shared<FakeConnectivity>();
  engine::plugins().unregisterPlugin("connectivity");
  engine::plugins().registerPlugin("connectivity", net);
  const QString older = queueOrder(sale(QStringLiteral("INV-1"), test_support::kOrderTime));
  const QString newer = queueOrder(sale(QStringLiteral("INV-2"), test_support::kOrderTime + 1));
  // Nowhere to connect to: the gateway's port is closed.
  QTcpServer closed;
  // Listening briefly obtains a port number that was free a moment ago. Once it is closed, a
  // connection to it is refused at once, with no need to wait for a time-out.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  platform::Preferences::setString(QString::fromLatin1(kGatewayHostKey),
                                   QStringLiteral("127.0.0.1:%1").arg(port));

  for (const auto& kinds : {std::vector<engine::ConnectivityKind>{},
                            std::vector<engine::ConnectivityKind>{engine::ConnectivityKind::None}}) {
    net->kinds = kinds;
    runTask(queue::processPending());
    EXPECT_FALSE(stored(older).contains("zatcaAttemptCount")) << "an unforced run while offline does nothing";
  }
  // The forced run ignores the offline answer and really connects. The refusal leaves a retryable
  // error on the older order, and the newer one is not tried.
  runTask(queue::processPending(true));
  const Record a = stored(older);
  EXPECT_EQ(a["zatcaAttemptCount"], 1);
  EXPECT_EQ(store::text(a, "zatcaQueueStatus"), "pending");
  EXPECT_TRUE(queue::isRetryable(store::text(a, "zatcaError"))) << store::text(a, "zatcaError").toStdString();
  EXPECT_FALSE(stored(newer).contains("zatcaAttemptCount")) << "one attempt per run while offline";

  // Both have to change before the next run: the connection, or a plain run would do nothing, and
  // the address, or it would be refused again. That one run then clears both waiting orders.
  net->kinds = {engine::ConnectivityKind::Wifi};
  useGateway();
  runTask(queue::processPending());
  EXPECT_EQ(store::text(stored(older), "zatcaQueueStatus"), "sent");
  EXPECT_EQ(store::text(stored(newer), "zatcaQueueStatus"), "sent");
}

TEST_F(EInvoicingFlow, ATimeOutIsRetriedLaterInsteadOfFailingTheOrder) {
  onboardForReporting();
  const QString id = queueOrder(sale(QStringLiteral("INV-T")));
  // Shortened after onboarding and signing, so the limit concerns the report alone. hold() never
  // answers, and the wait ends after 300 ms.
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(300));
  gateway_->on("POST", kReportingPath, GatewayReply::hold());
  runTask(queue::processPending());
  Record order = stored(id);
  // The two fields say different things: zatcaStatus tells how the last attempt went,
  // zatcaQueueStatus whether the order is still to be sent. An order can therefore be failed and
  // pending at once.
  EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "pending");
  EXPECT_EQ(store::text(order, "zatcaStatus"), "sandbox_failed");
  EXPECT_TRUE(store::text(order, "zatcaError").contains("timed out"))
      << store::text(order, "zatcaError").toStdString();
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 1) << "issued before it was sent";

  gateway_->on("POST", kReportingPath, accepted());
  runTask(queue::processPending());
  order = stored(id);
  EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "sent");
  // The count goes on across runs, and success removes the error that the first attempt left.
  EXPECT_EQ(order["zatcaAttemptCount"], 2);
  EXPECT_FALSE(order.contains("zatcaError"));
}

TEST_F(EInvoicingFlow, AnEarlierFailureIsRetriedOnlyWhenItsErrorIsTransient) {
  onboardForReporting();
  const Record base = sale(QString());
  // These three rows are written directly and not through queueOrder, so they hold no signed
  // document. INV-L and INV-V have no queue status either, and for them the error text alone
  // decides. INV-R counts as reported because of its status, in spite of the pending beside it.
  Record lookup = test_support::mergedOver(
      base, {{"id", "INV-L"}, {"zatcaStatus", "sandbox_failed"}, {"zatcaError", "Failed host lookup: 'gw'"}});
  Record invalid = test_support::mergedOver(
      base,
      {{"id", "INV-V"}, {"zatcaStatus", "sandbox_failed"}, {"zatcaError", "ZATCA rejected the invoice: x"}});
  Record reported = test_support::mergedOver(
      base, {{"id", "INV-R"}, {"zatcaStatus", "reported"}, {"zatcaQueueStatus", "pending"}});
  for (Record* r : {&lookup, &invalid, &reported}) ASSERT_TRUE(store::Order::add(*r));
  runTask(queue::processPending());
  const auto reports = gateway_->requestsTo(kReportingPath);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(sentOf(reports[0]).number, "INV-L");
  EXPECT_EQ(store::text(stored("INV-L"), "zatcaQueueStatus"), "sent");
  // A row that is passed over is left untouched: no queue status and no attempt count are added.
  EXPECT_FALSE(stored("INV-V").contains("zatcaQueueStatus"));
  EXPECT_FALSE(stored("INV-R").contains("zatcaAttemptCount"));
}

TEST_F(EInvoicingFlow, ARenameAndAPaymentMadeDuringTheCallsSurviveTheQueuesWrite) {
  onboardForReporting();
  const QString id = queueOrder(sale(QStringLiteral("INV-P"), test_support::kOrderTime,
                                     {{"paymentStatus", "Unpaid"}, {"customerName", "Walk In Customer"}}));
  // The handler runs while the queue is waiting for its answer, which is just when a second writer
  // can get in between. If the queue wrote back the copy it read earlier, the name and the payment
  // would be lost, so it may change nothing but its own fields in the current row.
  gateway_->on("POST", kReportingPath, [id](const GatewayRequest&) {
    // Another screen saves the order while the gateway holds its answer.
    Record row = *store::Order::get(id);
    row["customerName"] = "Huda";
    row["paymentStatus"] = "Paid";
    row["cashAmount"] = 115;
    store::Order::update(row);
    return accepted();
  });
  runTask(queue::processPending());
  const Record order = stored(id);
  EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "sent");
  EXPECT_EQ(store::text(order, "customerName"), "Huda");
  EXPECT_EQ(store::text(order, "paymentStatus"), "Paid");
  EXPECT_EQ(order["cashAmount"], 115);
}

TEST_F(EInvoicingFlow, ASwitchDuringAPassLeavesTheOtherEnvironmentsChainAndCredentials) {
  onboard();
  // Placeholder values that are merely stored and compared. Simulation is never contacted in this
  // test; counter 7 and pih-7 are there to be found unchanged.
  const ZatcaCredential other{
      QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"),
      QStringLiteral("sim-secret"), QStringLiteral("77")};
  runTask(ZatcaSecureStore::saveCompliance(other, Env::simulation));
  runTask(ZatcaSecureStore::commitChain(Env::simulation, 7, QStringLiteral("pih-7")));
  bool switched = false;
  const test_support::DeviceAuthority authority = authority_;
  // The switch happens during the first compliance check, in the middle of the run's sequence. The
  // flag makes it happen once, while the two later checks pass through normally.
  gateway_->on("POST", kCompliancePath, [&switched, authority](const GatewayRequest& r) {
    if (!switched) {
      switched = true;
      runTask(ZatcaSecureStore::setEnvironment(Env::simulation));
    }
    return authority.checkCompliance(r);
  });
  const QString id = queueOrder(sale(QStringLiteral("INV-S")));
  runTask(queue::processPending());
  ASSERT_TRUE(switched);
  const Record order = stored(id);
  // The run finishes in the environment it began in: the production credential and the report
  // belong to sandbox, though simulation has been active since the first check. Asking for the
  // active environment again at a later step would mix the two chains.
  EXPECT_EQ(store::text(order, "zatcaStatus"), "sandbox_reported")
      << store::text(order, "zatcaError").toStdString();
  EXPECT_TRUE(runTask(ZatcaSecureStore::loadProduction(Env::sandbox)));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCompliance(Env::simulation)), other);
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadProduction(Env::simulation)));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::simulation)), 7);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::simulation)), "pih-7");
}

// ------------------------------------------------------------ one report per sale

// A gateway that keeps what it accepted, by document UUID, as the
// authority's does: a document it already holds is answered 409.
struct RecordingGateway {
  // Shared, so that a handler already given to the gateway and the test look at the same lists,
  // even if this object is copied or gone.
  std::shared_ptr<std::vector<Sent>> reports = std::make_shared<std::vector<Sent>>();
  std::shared_ptr<std::set<QString>> uuids = std::make_shared<std::set<QString>>();

  // Accepts the document; when `late`, answers nothing (the answer comes
  // after the device's limit).
  FakeGateway::Handler handler(std::shared_ptr<bool> late) const {
    // The handler takes its own references to the lists instead of `this`, and so does not depend
    // on how long the RecordingGateway lives.
    auto acceptedList = reports;
    auto seen = uuids;
    return [acceptedList, seen, late](const GatewayRequest& r) {
      const QString uuid =
          QString::fromStdString(Json::parse(r.body.toStdString())["uuid"].get<std::string>());
      // The UUID is noted before the answer is chosen, so a document whose answer is held back
      // still counts as received. insert() reports false for one already noted, and that leads to
      // the 409.
      if (!seen->insert(uuid).second)
        return GatewayReply::json(
            {{"validationResults",
              {{"status", "ERROR"}, {"errorMessages", {{{"message", "Invoice was already reported"}}}}}},
             {"reportingStatus", "NOT_REPORTED"}},
            409);
      // Reached once per UUID, so the length of the list is the number of accepted documents.
      // `late` is read at each request, so a test can change it without registering the handler
      // again.
      acceptedList->push_back(sentOf(r));
      return *late ? GatewayReply::hold() : submission_queue_test::accepted();
    };
  }
};

TEST_F(EInvoicingFlow, AReportAcceptedButAnsweredLateIsSentAgainAsTheSameDocumentAndCountsOnce) {
  onboardForReporting();
  const RecordingGateway authority;
  auto late = std::make_shared<bool>(true);
  gateway_->on("POST", kReportingPath, authority.handler(late));
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(300));
  const QString first = queueOrder(sale(QStringLiteral("INV-L1"), test_support::kOrderTime));
  const QString second = queueOrder(sale(QStringLiteral("INV-L2"), test_support::kOrderTime + 1000));

  // INV-L1 is accepted but its answer is held, so the device times out and ends the run before
  // INV-L2 gets its turn.
  runTask(queue::processPending());
  EXPECT_EQ(store::text(stored(first), "zatcaQueueStatus"), "pending");
  *late = false;
  runTask(queue::processPending());

  const auto requests = gateway_->requestsTo(kReportingPath);
  // The three are INV-L1 without an answer, INV-L1 again with a 409, and INV-L2. The 409 has to
  // count as reported: the gateway already holds this very document, and a newly signed one would
  // report the sale twice.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, requests[1].body) << "the same document, byte for byte";
  ASSERT_EQ(authority.reports->size(), 2u) << "one accepted report per sale";
  const Sent a = authority.reports->at(0), b = authority.reports->at(1);
  EXPECT_EQ(a.number, "INV-L1");
  EXPECT_EQ(b.number, "INV-L2");
  EXPECT_EQ(a.icv, 1);
  EXPECT_EQ(b.icv, 2);
  EXPECT_EQ(b.pih, a.hash) << "the chain runs on unbroken";
  for (const QString& id : {first, second}) {
    const Record done = stored(id);
    EXPECT_EQ(store::text(done, "zatcaQueueStatus"), "sent") << id.toStdString();
    EXPECT_EQ(store::text(done, "zatcaStatus"), "sandbox_reported");
  }
}

TEST_F(EInvoicingFlow, AnOrderLeftSendingByAStoppedProgramIsResentAsTheDocumentItHolds) {
  onboardForReporting();
  const RecordingGateway authority;
  auto late = std::make_shared<bool>(false);
  auto record = authority.handler(late);
  const QString id = queueOrder(sale(QStringLiteral("INV-K")));
  // What the row holds while the request is on its way is what a program
  // killed before the answer leaves behind.
  auto leftBehind = std::make_shared<Record>();
  gateway_->on("POST", kReportingPath, [record, leftBehind, id](const GatewayRequest& r) {
    // Copied at the first request alone; the second run must not overwrite it. The pointer is
    // shared because the handler fills it and the test reads it afterwards.
    if (leftBehind->is_null()) *leftBehind = *store::Order::get(id);
    return record(r);
  });
  runTask(queue::processPending());
  ASSERT_TRUE(leftBehind->is_object());
  EXPECT_EQ(store::text(*leftBehind, "zatcaQueueStatus"), "sending");
  EXPECT_FALSE(store::text(*leftBehind, "zatcaSignedXml").isEmpty()) << "stored before it was sent";
  // Puts the row back as it was in the middle of sending, over the sent state that the finished
  // run had written. The authority already holds the document at this point, as after a real stop.
  ASSERT_TRUE(store::Order::update(*leftBehind));

  gateway_->on("POST", kReportingPath, record);
  runTask(queue::processPending());
  const auto requests = gateway_->requestsTo(kReportingPath);
  // Sending counts as unfinished and is picked up again. The body is the same, so the authority
  // answers 409, its list stays at one document and the counter stays at 1.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_EQ(authority.reports->size(), 1u);
  const Record done = stored(id);
  EXPECT_EQ(store::text(done, "zatcaQueueStatus"), "sent") << store::text(done, "zatcaError").toStdString();
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 1);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), store::text(done, "zatcaInvoiceHash"));
}

// The steps the queue takes towards a report on a device with a compliance
// credential only: the compliance checks, the production credential, the
// report. One test each, as every case onboards the device afresh.
struct QueueStep {
  const char* name;
  // Points to one of the path constants above, whose text is read when the test runs.
  const QString* path;
};

// The fixture once per step: GetParam() names the path whose answer is to be spoiled.
class EInvoicingStep : public EInvoicingFlow, public ::testing::WithParamInterface<QueueStep> {};

TEST_P(EInvoicingStep, AnAnswerThatProvesNothingLeavesTheOrderPending) {
  struct Answer {
    const char* name;
    GatewayReply reply;
    const char* reason;  // a part of the stored error
  };
  // Neither a 200 without a usable body nor a redirect proves that the step was done. Taking the
  // status alone as success would mark an unreported order as sent. Each reason is a part of the
  // error that must be stored.
  const Answer answers[] = {
      {"not JSON", GatewayReply::raw("<html>ok</html>", 200, "text/html"), "(HTTP 200)"},
      {"an empty body", GatewayReply::raw("", 200), "(HTTP 200)"},
      {"a redirect", GatewayReply::redirect(QUrl(QStringLiteral("https://127.0.0.1:1/x")), 302),
       "(HTTP 302)"},
      {"no answer in time", GatewayReply::hold(), "timed out"},
  };
  const QString& step = *GetParam().path;
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(300));
  int n = 0;
  for (const Answer& answer : answers) {
    SCOPED_TRACE(step.toStdString() + ": " + answer.name);
    // A fresh compliance credential sends the queue through its steps again. Then the regular
    // routes are registered once more, since the case before left its own reporting answer in
    // place. The spoiled answer has to come last, because the regular routes cover the same path.
    onboard();
    authority_.serveOnboarding(*gateway_, kSandboxBase, QString::fromLatin1(kSandboxOtp));
    authority_.serveComplianceChecks(*gateway_, kSandboxBase);
    authority_.serveReporting(*gateway_, kSandboxBase);
    gateway_->on("POST", step, answer.reply);
    const QString id = queueOrder(sale(QStringLiteral("INV-B%1").arg(++n)));
    runTask(queue::processPending());
    Record order = stored(id);
    EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "pending");
    EXPECT_TRUE(store::text(order, "zatcaError").contains(QString::fromLatin1(answer.reason)))
        << store::text(order, "zatcaError").toStdString();
    EXPECT_FALSE(queue::isReported(order));
    const QString uuid = store::text(order, "zatcaUuid");
    // With a compliance credential only, nothing is signed at the sale. Signing waits for the
    // production credential, so a run that stops at one of the first two steps leaves no document,
    // and one that stops at the report does.
    EXPECT_EQ(uuid.isEmpty(), step != kReportingPath) << "only a document meant for the report is issued";

    // The gateway answers properly again: reported once, as issued.
    authority_.serveOnboarding(*gateway_, kSandboxBase, QString::fromLatin1(kSandboxOtp));
    authority_.serveComplianceChecks(*gateway_, kSandboxBase);
    // The authority gives out the production credential only after the three types have passed, so
    // for this step they are marked as passed here.
    if (step == kProductionPath) authority_.passAllComplianceSteps();
    gateway_->on("POST", kReportingPath, accepted());
    gateway_->clearRequests();
    runTask(queue::processPending());
    order = stored(id);
    EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "sent")
        << store::text(order, "zatcaError").toStdString();
    if (!uuid.isEmpty()) {
      EXPECT_EQ(store::text(order, "zatcaUuid"), uuid) << "never signed twice";
    }
    EXPECT_EQ(gateway_->requestsTo(kReportingPath).size(), 1u);
    // Takes the finished order away, so that the next case starts without it.
    store::Order::remove(id);
  }
}

// The names become the last part of the test names, so they have to be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachStep, EInvoicingStep,
                         ::testing::Values(QueueStep{"ComplianceChecks", &kCompliancePath},
                                           QueueStep{"ProductionCredential", &kProductionPath},
                                           QueueStep{"Report", &kReportingPath}),
                         [](const ::testing::TestParamInfo<QueueStep>& step) { return step.param.name; });

// ------------------------------------------------------------ signed at the sale

TEST_F(EInvoicingFlow, OnAnOnboardedDeviceTheSaleIsSignedBeforeItIsStoredAndTheQueueSendsThatDocument) {
  Record unboarded = sale(QStringLiteral("INV-P1"));
  onboard();  // a compliance credential only: the receipt keeps the phase-1 QR
  // The order is accepted for the queue without a document, so no counter is used. That is why
  // INV-P2 can expect counter 1 below.
  ASSERT_TRUE(runTask(queue::prepareInvoice(unboarded)));
  EXPECT_FALSE(unboarded.contains("zatcaQr"));

  onboardForReporting();
  Record order = sale(QStringLiteral("INV-P2"));
  ASSERT_TRUE(runTask(queue::prepareInvoice(order)));
  EXPECT_TRUE(gateway_->requests().empty()) << "no network at the sale";
  const QString xml = store::text(order, "zatcaSignedXml");
  const QString hash = store::text(order, "zatcaInvoiceHash");
  // Computes the hash from the XML again, so that the field is checked against the document and
  // not merely against itself.
  EXPECT_EQ(XmlUtil::invoiceHashOf(xml), hash);
  EXPECT_EQ(order["zatcaIcv"], 1);
  EXPECT_EQ(store::text(order, "zatcaPih"), QString::fromLatin1(kInitialPih));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 1);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), hash);

  // The tax QR the receipt prints: nine fields, the hash the XML's.
  const QByteArray tlv = QByteArray::fromBase64(store::text(order, "zatcaQr").toLatin1());
  std::vector<QByteArray> fields;
  // Each field is a tag byte, a length byte and the value, so a field of length 10 at offset 0
  // puts the next tag at 12. The length is read as unsigned, since a value above 127 would
  // otherwise turn negative. The tag has to equal the number of fields read so far plus one, which
  // requires 1 to 9 in order.
  for (qsizetype at = 0; at + 1 < tlv.size();) {
    const int length = quint8(tlv[at + 1]);
    EXPECT_EQ(quint8(tlv[at]), fields.size() + 1);
    fields.push_back(tlv.mid(at + 2, length));
    at += 2 + length;
  }
  ASSERT_EQ(fields.size(), 9u);
  // Index 5 is the field with tag 6. It holds the hash as its base64 text, so it can be compared
  // with the order's field as it is.
  EXPECT_EQ(QString::fromLatin1(fields[5]), hash);
  // For an order that already has its document, the receipt's generator must return the stored
  // code and not build another.
  EXPECT_EQ(ZatcaQrService::generate(test_support::accountRecord(), order), store::text(order, "zatcaQr"));

  const QString id = *store::Order::add(order);
  runTask(queue::processPending());
  const auto reports = gateway_->requestsTo(kReportingPath);
  ASSERT_EQ(reports.size(), 1u);
  // The queue sends the document made at the sale without signing again. A second signature would
  // give an XML that no longer belongs to the printed code.
  EXPECT_EQ(sentOf(reports[0]).xml, xml);
  EXPECT_EQ(sentOf(reports[0]).hash, hash);
  EXPECT_EQ(store::text(stored(id), "zatcaStatus"), "sandbox_reported");
  EXPECT_EQ(store::text(stored(id), "zatcaQr"), store::text(order, "zatcaQr"));
}

// ------------------------------------------------------------ sending one now

TEST_F(EInvoicingFlow, SendNowRefusesWhatItCannotSendAndSendsNothingTwice) {
  // Returns the text of the exception, or an empty string when sendNow went through, so a missing
  // refusal fails the comparison with its message.
  auto failureOf = [](const QString& id) -> QString {
    try {
      runTask(queue::sendNow(id));
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  };
  EXPECT_EQ(failureOf("NOPE"), "Invoice NOPE was not found on this device.");
  Record plain = sale(QStringLiteral("INV-OFF"));
  ASSERT_TRUE(store::Order::add(plain));
  EXPECT_EQ(failureOf("INV-OFF"), "ZATCA Phase 2 is not enabled. Complete ZATCA settings first.");
  // A refused call leaves the order unmarked, so a later run does not find it waiting.
  EXPECT_FALSE(stored("INV-OFF").contains("zatcaQueueStatus"));

  onboardForReporting();
  // INV-OFF was stored without prepareInvoice and has no document. sendNow issues it first and
  // then sends it in the same call.
  const Record sent = runTask(queue::sendNow("INV-OFF"));
  EXPECT_EQ(store::text(sent, "zatcaQueueStatus"), "sent");
  EXPECT_EQ(gateway_->requestsTo(kReportingPath).size(), 1u);
  const Record again = runTask(queue::sendNow("INV-OFF"));
  // The second call returns the stored row as it is, without a request.
  EXPECT_EQ(again, stored("INV-OFF"));
  EXPECT_EQ(gateway_->requestsTo(kReportingPath).size(), 1u) << "a reported invoice is not sent again";
}

TEST_F(EInvoicingFlow, ACallDuringARunWaitsForThatRunAndStartsNoneOfItsOwn) {
  onboardForReporting();
  const QString id = queueOrder(sale(QStringLiteral("INV-W")));
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(400));
  gateway_->on("POST", kReportingPath, GatewayReply::hold());
  const int runs = queue::runCount();
  // The task is kept and not awaited yet, so the run stays open while sendNow is called. The held
  // answer keeps it busy until the 400 ms are over.
  auto first = queue::processPending();  // starts at once and waits on the gateway
  ASSERT_TRUE(queue::running());
  const Record answer = runTask(queue::sendNow(id));
  EXPECT_FALSE(queue::running());
  // sendNow waits for the open run and takes its outcome, pending, as the answer. One run, one
  // attempt and one request show that it did not send the order a second time.
  EXPECT_EQ(queue::runCount(), runs + 1);
  EXPECT_EQ(store::text(answer, "zatcaQueueStatus"), "pending") << "as the run left it";
  EXPECT_EQ(answer["zatcaAttemptCount"], 1);
  EXPECT_EQ(gateway_->requestsTo(kReportingPath).size(), 1u);
  // The first task is brought to its end before the test leaves, so that nothing of it is still
  // open when the fixture is taken down.
  runTask(std::move(first));
}

TEST_F(EInvoicingFlow, PrepareMarksAnOrderOnlyWhilePhaseTwoIsEnabled) {
  // The old error serves both halves: it must stay while the phase is off, when the order may not
  // change at all, and go once the order is marked for a new attempt.
  Record order = sale(QStringLiteral("INV-M"), test_support::kOrderTime, {{"zatcaError", "old"}});
  const Record before = order;
  EXPECT_FALSE(runTask(queue::prepareInvoice(order)));
  EXPECT_EQ(order, before);
  // The switch belongs to an environment, so simulation is made the active one and then enabled.
  // It is not onboarded here: marking an order needs the switch and no credential.
  runTask(ZatcaSecureStore::setEnvironment(Env::simulation));
  runTask(ZatcaSecureStore::setEnabled(true, Env::simulation));
  EXPECT_TRUE(runTask(queue::prepareInvoice(order)));
  EXPECT_EQ(order["zatcaPhase"], 2);
  EXPECT_EQ(order["zatcaEnvironment"], "simulation");
  EXPECT_EQ(order["zatcaQueueStatus"], "pending");
  EXPECT_TRUE(store::text(order, "zatcaQueuedAt").endsWith('Z'));
  EXPECT_FALSE(order.contains("zatcaError"));
}

TEST(EInvoicingWithoutSecureStorage, NothingIsMarkedAndTheSaleGoesOn) {
  // A plain TEST without the fixture, since the fixture would bring secure storage with it. The
  // assertion guards the premise: a plug-in left registered by another test would make the rest
  // meaningless. Without storage the sale must go on as if Phase 2 were off, with no exception and
  // no changed field.
  ASSERT_FALSE(engine::plugins().get<engine::SecureStoragePlugin>("secure_storage"));
  Record order = sale(QStringLiteral("INV-1"));
  const Record before = order;
  EXPECT_FALSE(runTask(queue::prepareInvoice(order)));
  EXPECT_EQ(order, before);
}

}  // namespace submission_queue_test
