// The GSTIN lookup against a fake service on 127.0.0.1: what is sent, how
// each answer reads, and that nothing is sent without an https service.

#include <app/platform/preferences.h>
#include <app/purchasing/gst_service.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using purchasing::GstDetails;
using purchasing::GstService;
using test_support::GatewayReply;

// Every test gets a fake service of its own, and the stored preference is what leads GstService to
// it, so a test can redirect a lookup by rewriting that one setting.
class GstLookup : public test_support::DataTest {
 public:
  void SetUp() override {
    DataTest::SetUp();
    gateway = std::make_unique<test_support::FakeGateway>();
    // Written only after the base is set up and the fake exists, since its address is known only
    // then.
    platform::Preferences::setString(purchasing::kGstinLookupUrlKey, gateway->baseUrl().toString());
  }
  void TearDown() override {
    gateway.reset();
    DataTest::TearDown();
  }
  // Runs the lookup task through to its result, so the tests can read the details like those of a
  // plain call.
  GstDetails lookUp(const char* gstin) { return test_support::runTask(GstService::fetchGSTDetails(gstin)); }
  std::unique_ptr<test_support::FakeGateway> gateway;
};

TEST_F(GstLookup, TheTaxNumberGoesTrimmedAndUpperCaseWithTheThreeHeaders) {
  gateway->on("POST", purchasing::kGstinLookupPath,
              GatewayReply::json({{"status", 1},
                                  {"legal_name", "Acme Private Ltd"},
                                  {"trade_name", ""},
                                  {"state", "MAHARASHTRA"},
                                  {"address", "Plot 4, Pune"}}));
  // The blanks and the small letters are there on purpose: the body below must carry
  // 27ABCDE1234F1Z5.
  const GstDetails d = lookUp(" 27abcde1234f1z5 ");
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.legalName, "Acme Private Ltd");
  EXPECT_EQ(d.tradeName, "");
  EXPECT_EQ(d.state, "MAHARASHTRA");
  EXPECT_EQ(d.address, "Plot 4, Pune");
  EXPECT_TRUE(d.message.isEmpty());
  const auto sent = gateway->requestsTo(purchasing::kGstinLookupPath);
  // Stops here on any other count, because the checks below index the first request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "gstin=27ABCDE1234F1Z5");
  EXPECT_EQ(sent[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_TRUE(sent[0].header("user-agent").startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
  EXPECT_EQ(
      sent[0].header("referer"),
      (gateway->baseUrl().toString() + "/business-tools-templates/gstin-verification-search/").toUtf8());
}

TEST_F(GstLookup, EachAnswerReadsAsItsStatusAndReason) {
  struct Case {
    const char* name;
    GatewayReply reply;
    int status;
    const char* message;
  };
  // Status is read by type as well as value: the text "0" counts as 0, but the number 1.0 does not
  // count as 1 and gives -1. A null status reads like a missing one. An answer with status 0 keeps
  // 0, and the general text fills in when it brings no message.
  const Case cases[] = {
      {"503", GatewayReply::raw("busy", 503, "text/plain"), -1, "HTTP Error: 503"},
      {"1.0", GatewayReply::raw(R"({"status":1.0})"), -1, "Unknown API error occurred."},
      {"no status", GatewayReply::json({{"message", "x"}}), -1,
       "Status field not found in the API response."},
      {"null status", GatewayReply::raw(R"({"status":null})"), -1,
       "Status field not found in the API response."},
      {"not found", GatewayReply::json({{"status", "0"}, {"message", "Invalid GSTIN"}}), 0, "Invalid GSTIN"},
      {"no message", GatewayReply::json({{"status", 0}}), 0, "Unknown API error occurred."},
      {"a list", GatewayReply::raw("[1,2]"), -1, "The answer is not a JSON object."},
  };
  for (const Case& c : cases) {
    // Relies on the newest reply for a path taking the place of the one set before it.
    gateway->on("POST", purchasing::kGstinLookupPath, c.reply);
    const GstDetails d = lookUp("27ABCDE1234F1Z5");
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.message, c.message) << c.name;
  }
  gateway->on("POST", purchasing::kGstinLookupPath, GatewayReply::raw("<html>"));
  const GstDetails notJson = lookUp("27ABCDE1234F1Z5");
  EXPECT_EQ(notJson.status, -1);
  // Only asks for some reason, without fixing its wording.
  EXPECT_FALSE(notJson.message.isEmpty());
}

TEST_F(GstLookup, WithoutAnHttpsServiceNothingIsSent) {
  // The second setting names the running fake's own port, so the lookup is refused for its scheme
  // and not for want of a listener.
  for (const QString& setting : {QString(), QString("http://127.0.0.1:%1").arg(gateway->port())}) {
    platform::Preferences::setString(purchasing::kGstinLookupUrlKey, setting);
    const GstDetails d = lookUp("27ABCDE1234F1Z5");
    EXPECT_EQ(d.status, -1);
    EXPECT_EQ(d.message, purchasing::kNotConfigured);
  }
  // Checked after both rounds, so a request from either would show.
  EXPECT_TRUE(gateway->requests().empty());
}

}  // namespace
