#include <app/platform/preferences.h>
#include <app/zatca/zatca_environment.h>
#include <app/zatca/zatca_phase2_config.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using namespace zatca;

TEST(ZatcaConfig, ValidityRules) {
  struct Case {
    const char* what;
    QString ZatcaPhase2Config::*field;
    QString value;
    bool valid;
  };
  using C = ZatcaPhase2Config;
  const Case cases[] = {
      {"VAT number as issued", &C::vatNumber, QStringLiteral("300000000000003"), true},
      {"VAT number with a trailing blank", &C::vatNumber, QStringLiteral("399999999900003 "), false},
      {"VAT number with a trailing line break", &C::vatNumber, QStringLiteral("399999999900003\n"), false},
      {"VAT number of 14 digits", &C::vatNumber, QStringLiteral("39999999990003"), false},
      {"VAT number not ending in 3", &C::vatNumber, QStringLiteral("399999999900004"), false},
      {"VAT number in Arabic-Indic digits", &C::vatNumber, QStringLiteral("٣٩٩٩٩٩٩٩٩٩٠٠٠٠٣"), false},
      {"postcode of four digits", &C::postalCode, QStringLiteral("1234"), false},
      {"postcode with a trailing blank", &C::postalCode, QStringLiteral("12345 "), false},
      {"empty plot identification", &C::plotIdentification, QString(), true},
      {"blank seller name", &C::sellerName, QStringLiteral("  "), false},
      {"empty CRN", &C::crn, QString(), false},
      {"empty device id", &C::deviceId, QString(), false},
      {"blank district", &C::district, QStringLiteral("\t"), false},
  };
  EXPECT_TRUE(test_support::validConfig().isValid());
  for (const Case& c : cases) {
    ZatcaPhase2Config config = test_support::validConfig();
    config.*c.field = c.value;
    EXPECT_EQ(config.isValid(), c.valid) << c.what;
  }
}

TEST(ZatcaConfig, JsonFormHasTheThirteenKeysInOrder) {
  const store::Record json = test_support::validConfig().toJson();
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"sellerName", "vatNumber", "crn", "egsUuid", "deviceId",
                                            "branchName", "industry", "street", "building", "district",
                                            "city", "postalCode", "plotIdentification"}));
  EXPECT_EQ(ZatcaPhase2Config::fromJson(json), test_support::validConfig());
  EXPECT_EQ(ZatcaPhase2Config().toJson().size(), 13u);
}

TEST(ZatcaConfig, DecodingTakesTextFormsAndEmptyForMissing) {
  const store::Record json = store::Record::parse(
      R"({"sellerName": "Shop", "vatNumber": null, "postalCode": 12345, "building": 12.5, "unknown": "x"})");
  const ZatcaPhase2Config c = ZatcaPhase2Config::fromJson(json);
  EXPECT_EQ(c.sellerName, QStringLiteral("Shop"));
  EXPECT_EQ(c.vatNumber, QString());
  EXPECT_EQ(c.postalCode, QStringLiteral("12345"));
  EXPECT_EQ(c.building, QStringLiteral("12.5"));
  EXPECT_EQ(c.city, QString());
}

TEST(ZatcaEnvironments, WireNames) {
  struct Case {
    const char* text;
    ZatcaEnvironment env;
  };
  for (const Case& c :
       {Case{"sandbox", ZatcaEnvironment::sandbox}, Case{"simulation", ZatcaEnvironment::simulation},
        Case{"production", ZatcaEnvironment::production}}) {
    EXPECT_EQ(wireName(c.env), QString::fromLatin1(c.text));
    EXPECT_EQ(environmentFromWireName(QString::fromLatin1(c.text)), c.env);
  }
  for (const char* other : {"Production", "", "core", " production"})
    EXPECT_EQ(environmentFromWireName(QString::fromLatin1(other)), ZatcaEnvironment::sandbox) << other;
}

// The data root brings a preferences file of its own.
using GatewayAddress = test_support::DataTest;

TEST_F(GatewayAddress, EachEnvironmentOnTheAuthoritysHostByDefault) {
  EXPECT_EQ(API(ZatcaEnvironment::sandbox).getBaseUrl(),
            QStringLiteral("https://gw-fatoora.zatca.gov.sa/e-invoicing/developer-portal"));
  EXPECT_EQ(API(ZatcaEnvironment::simulation).getBaseUrl(),
            QStringLiteral("https://gw-fatoora.zatca.gov.sa/e-invoicing/simulation"));
  EXPECT_EQ(API(ZatcaEnvironment::production).getBaseUrl(),
            QStringLiteral("https://gw-fatoora.zatca.gov.sa/e-invoicing/core"));
  EXPECT_EQ(API::setting(QStringLiteral("API_VERSION")), QStringLiteral("V2"));
}

TEST_F(GatewayAddress, TheHostPreferenceKeepsHttps) {
  struct Case {
    const char* stored;
    const char* url;
  };
  for (const Case& c : {Case{"127.0.0.1:8443", "https://127.0.0.1:8443/e-invoicing/core"},
                        Case{" https://127.0.0.1:8443/ ", "https://127.0.0.1:8443/e-invoicing/core"},
                        Case{"", "https://gw-fatoora.zatca.gov.sa/e-invoicing/core"}}) {
    platform::Preferences::setString(QString::fromLatin1(kGatewayHostKey), QString::fromLatin1(c.stored));
    EXPECT_EQ(API(ZatcaEnvironment::production).getBaseUrl(), QString::fromLatin1(c.url)) << c.stored;
  }
}

}  // namespace
