#include <app/users/create_account_rules.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CompanyCase {
  const char* name;
  const char* error;  // nullptr: the step goes on
};
void PrintTo(const CompanyCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class CompanyStep : public testing::TestWithParam<CompanyCase> {};

TEST_P(CompanyStep, OnlyABlankCompanyNameIsRefused) {
  const auto error = users::companyStepError(QString::fromUtf8(GetParam().name));
  if (GetParam().error)
    EXPECT_EQ(error.value_or("<none>"), QString::fromUtf8(GetParam().error));
  else
    EXPECT_FALSE(error.has_value()) << error->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, CompanyStep,
                         testing::Values(CompanyCase{"", "*Company Name is mandatory."},
                                         CompanyCase{"   ", "*Company Name is mandatory."},
                                         CompanyCase{"\t \n", "*Company Name is mandatory."},
                                         CompanyCase{"Acme", nullptr}, CompanyCase{"  Acme  ", nullptr},
                                         CompanyCase{"متجر", nullptr}));

struct PinCase {
  const char* pin;
  const char* confirmation;
  const char* error;  // nullptr: the step goes on
};
void PrintTo(const PinCase& c, std::ostream* os) {
  *os << '"' << c.pin << "\" / \"" << c.confirmation << '"';
}

class PinStep : public testing::TestWithParam<PinCase> {};

TEST_P(PinStep, ReportsOnlyTheFirstFailingCheck) {
  const auto error =
      users::pinStepError(QString::fromUtf8(GetParam().pin), QString::fromUtf8(GetParam().confirmation));
  if (GetParam().error)
    EXPECT_EQ(error.value_or("<none>"), QString::fromUtf8(GetParam().error));
  else
    EXPECT_FALSE(error.has_value()) << error->toStdString();
}

constexpr const char* kEnter = "* Please enter a PIN";
constexpr const char* kConfirm = "* Please confirm your PIN";
constexpr const char* kFour = "* PIN must be exactly 4 digits long";
constexpr const char* kMatch = "* Confirm PIN didn't match";

INSTANTIATE_TEST_SUITE_P(Table, PinStep,
                         testing::Values(
                             // order of the checks: empty PIN wins over everything else
                             PinCase{"", "", kEnter}, PinCase{"   ", "12", kEnter},
                             PinCase{"", "1234", kEnter},
                             // then the empty confirmation, even when the PIN is malformed
                             PinCase{"12", "", kConfirm}, PinCase{"1234", "  ", kConfirm},
                             // then the form of the PIN, even when the two differ
                             PinCase{"123", "999", kFour}, PinCase{"12345", "12345", kFour},
                             PinCase{"12a4", "12a4", kFour}, PinCase{"١٢٣٤", "١٢٣٤", kFour},
                             PinCase{"12 4", "12 4", kFour}, PinCase{"+123", "+123", kFour},
                             // then the match
                             PinCase{"1234", "1243", kMatch}, PinCase{"1234", "12345", kMatch},
                             // blanks around either field are not part of the PIN
                             PinCase{"1234", "1234", nullptr}, PinCase{" 0007 ", "0007\t", nullptr}));

struct RateCase {
  const char* text;
  double rate;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DefaultTaxRate : public testing::TestWithParam<RateCase> {};

TEST_P(DefaultTaxRate, ReadsADecimalNumberOrZero) {
  EXPECT_DOUBLE_EQ(users::readDefaultTaxRate(QString::fromUtf8(GetParam().text)), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultTaxRate,
                         testing::Values(RateCase{"15", 15}, RateCase{" 5.5 ", 5.5}, RateCase{"0.125", 0.125},
                                         RateCase{"", 0}, RateCase{"abc", 0}, RateCase{"5%", 0},
                                         RateCase{"5 %", 0}, RateCase{"1e1", 10}, RateCase{"Infinity", 0},
                                         RateCase{"NaN", 0}));

TEST(TaxToggle, SwitchesBetweenVatAndGst) {
  EXPECT_EQ(users::toggledTaxName("VAT"), "GST");
  EXPECT_EQ(users::toggledTaxName("GST"), "VAT");
  EXPECT_EQ(users::toggledTaxName(users::toggledTaxName("VAT")), "VAT");
}

}  // namespace
