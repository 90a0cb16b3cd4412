#include <tests/support/records.h>

#include <app/core/time_util.h>
#include <app/zatca/qr_generator.h>
#include <app/zatca/simple_zatca_manager.h>
#include <app/zatca/zatca_qr_service.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

using store::Record;
using zatca::SimpleZatcaManager;
using zatca::ZatcaQrService;

Record shop(const Record& overrides = Record::object()) {
  Record account = {{"name", "Al Noor Trading"}, {"taxNo", "300000000000003"}};
  for (auto it = overrides.begin(); it != overrides.end(); ++it) account[it.key()] = it.value();
  return account;
}

Record sale(const Record& overrides = Record::object()) {
  Record order = {
      {"id", "INV-A1-001"}, {"timestamp", test_support::kOrderTime}, {"finalTotal", 115}, {"taxTotal", 15}};
  for (auto it = overrides.begin(); it != overrides.end(); ++it) order[it.key()] = it.value();
  return order;
}

// The fields of a phase-1 text, tag -> value.
std::map<int, QByteArray> fieldsOf(const QString& base64) {
  const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
  std::map<int, QByteArray> fields;
  for (qsizetype i = 0; i + 1 < bytes.size();) {
    const int tag = static_cast<unsigned char>(bytes[i]);
    const int length = static_cast<unsigned char>(bytes[i + 1]);
    fields[tag] = bytes.mid(i + 2, length);
    i += 2 + length;
  }
  return fields;
}

TEST(TaxQrFields, PackTagLengthAndValue) {
  EXPECT_EQ(zatca::generateTlv({{1, QStringLiteral("AB")}}), "01024142");
  EXPECT_EQ(zatca::tlvToBase64(zatca::generateTlv({{1, QStringLiteral("AB")}})), "AQJBQg==");
  EXPECT_EQ(zatca::generateTlv({{8, QByteArray("\x00\xff", 2)}, {9, Record::array({1, 2})}}),
            "0802"
            "00ff"
            "0902"
            "0102");
}

TEST(TaxQrFields, RefuseValuesOverTwoHundredFiftyFiveBytesAndOtherKinds) {
  EXPECT_NO_THROW(zatca::generateTlv({{1, QString(255, QLatin1Char('a'))}}));
  EXPECT_THROW(zatca::generateTlv({{1, QString(256, QLatin1Char('a'))}}), std::length_error);
  EXPECT_THROW(zatca::generateTlv({{1, QString(128, QChar(0x0639))}}), std::length_error)
      << "256 bytes of UTF-8";
  try {
    zatca::generateTlv({{7, Record(12)}});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unsupported value type for tag 7");
  }
}

TEST(TaxQrText, PhaseOneCarriesTheFiveFacts) {
  const auto qr = ZatcaQrService::generate(shop(), sale());
  ASSERT_TRUE(qr);
  const auto fields = fieldsOf(*qr);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields.at(1), "Al Noor Trading");
  EXPECT_EQ(fields.at(2), "300000000000003");
  EXPECT_EQ(fields.at(3),
            core::formatMicros(test_support::kOrderTime, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1());
  EXPECT_EQ(fields.at(4), "115.00");
  EXPECT_EQ(fields.at(5), "15.00");
}

TEST(TaxQrText, ArabicIndicDigitsOfTheVatNumberBecomeAsciiDigits) {
  for (const char* written : {"٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣", "۳۰۰۰۰۰۰۰۰۰۰۰۰۰۳", "٣٠٠ 000-000٠٠٠٠٠٣"}) {
    const auto qr = ZatcaQrService::generate(shop({{"taxNo", written}}), sale());
    ASSERT_TRUE(qr) << written;
    EXPECT_EQ(fieldsOf(*qr).at(2), "300000000000003") << written;
  }
}

TEST(TaxQrText, NoPhaseOneTextForBadFacts) {
  struct Case {
    const char* what;
    Record account;
    Record order;
  };
  const Case cases[] = {
      {"blank seller", shop({{"name", "  "}}), sale()},
      {"14 digits", shop({{"taxNo", "30000000000003"}}), sale()},
      {"ends in 4", shop({{"taxNo", "300000000000004"}}), sale()},
      {"exponent time", shop(), sale({{"timestamp", 1.7e15}})},
      {"time as text 'soon'", shop(), sale({{"timestamp", "soon"}})},
      {"negative total", shop(), sale({{"finalTotal", -1}})},
      {"VAT above total", shop(), sale({{"taxTotal", 200}})},
      {"200 Arabic letters", shop({{"name", QString(200, QChar(0x0639)).toStdString()}}), sale()},
      {"empty taxNo wins", shop({{"taxNo", ""}, {"vatNumber", "399999999900003"}}), sale()},
  };
  for (const Case& c : cases) EXPECT_FALSE(ZatcaQrService::generate(c.account, c.order)) << c.what;
  EXPECT_TRUE(ZatcaQrService::generate(shop(), sale({{"timestamp", "1735732800000000"}})))
      << "digits as text";
  Record withVatNumber = shop();
  withVatNumber.erase("taxNo");
  withVatNumber["vatNumber"] = "399999999900003";
  EXPECT_TRUE(ZatcaQrService::generate(withVatNumber, sale()));
}

TEST(TaxQrText, AStoredPhaseTwoTextWins) {
  const Record noVat = {{"name", "Shop"}};
  EXPECT_EQ(ZatcaQrService::generate(noVat, sale({{"zatcaPhase", 2}, {"zatcaQr", " PHASE2 "}})), "PHASE2");
  EXPECT_FALSE(ZatcaQrService::generate(noVat, sale({{"zatcaPhase", "2"}, {"zatcaQr", "PHASE2"}})));
  const auto fallback = ZatcaQrService::generate(shop(), sale({{"zatcaPhase", 2}, {"zatcaQr", ""}}));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fieldsOf(*fallback).size(), 5u);
}

TEST(TaxQrText, ThePrintableTextIsTheQrElseTheFactsAsJson) {
  EXPECT_EQ(ZatcaQrService::generatePrintable(shop(), sale()), *ZatcaQrService::generate(shop(), sale()));
  const Record account = shop({{"name", "Al Noor "}, {"taxNo", ""}, {"vatNumber", "399999999900003"}});
  EXPECT_EQ(
      ZatcaQrService::generatePrintable(account, sale({{"timestamp", test_support::kOrderTime + 123456}})),
      QStringLiteral(R"({"type":"RECEIPT","invoice":"INV-A1-001","seller":"Al Noor ","vatNumber":"",)") +
          QStringLiteral(R"("date":")") + core::isoLocalFromMicros(test_support::kOrderTime + 123456) +
          QStringLiteral(R"(","total":"115.00","tax":"15.00"})"));
  EXPECT_EQ(
      ZatcaQrService::generatePrintable(shop({{"taxNo", "123"}}), Record::object()),
      QStringLiteral(
          R"({"type":"RECEIPT","invoice":"","seller":"Al Noor Trading","vatNumber":"123","date":"","total":"0.00","tax":"0.00"})"));
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override { SimpleZatcaManager::instance().resetForTesting(); }
  void TearDown() override { SimpleZatcaManager::instance().resetForTesting(); }
  template <class Error, class F>
  static std::pair<std::string, std::string> failure(F f) {
    try {
      f();
    } catch (const zatca::ArgumentError& e) {
      return {e.name(), e.what()};
    } catch (const Error& e) {
      return {"", e.what()};
    }
    return {"none", ""};
  }
};

TEST_F(Manager, ErrorsReadAsTheComponentWordsThem) {
  SimpleZatcaManager& m = SimpleZatcaManager::instance();
  const QDateTime when = core::fromMicros(test_support::kOrderTime);
  EXPECT_EQ(failure<zatca::StateError>([&] { m.generateQrString(when, 1, 0); }).second,
            "SimpleZatcaManager is not initialized. Call SimpleZatcaManager.instance.initialize(...) before "
            "generating a QR code.");
  EXPECT_EQ(failure<std::exception>([&] { m.initialize(" ", "300000000000003"); }),
            (std::pair<std::string, std::string>{"sellerName", "Seller name must not be empty."}));
  EXPECT_EQ(
      failure<std::exception>([&] { m.initialize("Shop", "300000000000004"); }),
      (std::pair<std::string, std::string>{
          "sellerTRN", "Invalid VAT registration number. Must be 15 digits, starting and ending with 3."}));
  EXPECT_FALSE(m.sellerName()) << "a refused call keeps the earlier state";
  m.initialize(" Shop ", "300000000000003");
  EXPECT_EQ(m.sellerName(), "Shop");
  EXPECT_EQ(
      failure<std::exception>([&] { m.generateQrString(when, -1, 0); }),
      (std::pair<std::string, std::string>{"totalWithVat", "Invoice total must be a finite value >= 0."}));
  EXPECT_EQ(failure<std::exception>([&] { m.generateQrString(when, 10, std::nan("")); }),
            (std::pair<std::string, std::string>{"vatTotal", "VAT total must be a finite value >= 0."}));
  EXPECT_EQ(failure<std::exception>([&] { m.generateQrString(when, 10, 15); }).second,
            "VAT total (15.0) cannot exceed invoice total (10.0).");
  EXPECT_NO_THROW(m.generateQrString(when, 15, 15));
}

}  // namespace
