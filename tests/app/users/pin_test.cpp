#include <app/users/pin.h>

#include <app/core/failure.h>
#include <app/platform/modules.h>
#include <app/store/models.h>
#include <tests/support/missing_module.h>
#include <tests/support/temp_data_root.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using store::Record;
using users::PinKind;

TEST(PinStoredForm, IsSaltedAndNeverTheDigits) {
  const QString a = users::makeStoredPin("0123");
  const QString b = users::makeStoredPin("0123");
  EXPECT_NE(a, b);  // a fresh salt each time
  for (const QString& s : {a, b}) {
    EXPECT_FALSE(s.contains("0123")) << s.toStdString();
    EXPECT_FALSE(QRegularExpression("^\\d{4}$").match(s).hasMatch());
    EXPECT_TRUE(s.startsWith(QString("pbkdf2-sha256$%1$").arg(users::kPinIterations))) << s.toStdString();
    EXPECT_TRUE(users::isStoredForm(s));
    for (PinKind kind : {PinKind::Account, PinKind::Staff}) {
      const Record stored = s.toStdString();
      EXPECT_TRUE(users::matchPin(&stored, "0123", kind).matched);
      EXPECT_FALSE(users::matchPin(&stored, "0123", kind).plain);
      EXPECT_FALSE(users::matchPin(&stored, "0124", kind).matched);
      EXPECT_FALSE(users::matchPin(&stored, "123", kind).matched);
      EXPECT_FALSE(users::matchPin(&stored, s, kind).matched);  // the stored text is no password
    }
  }
}

TEST(PinStoredForm, CarriesItsOwnIterationCount) {
  const Record cheap = users::makeStoredPin("4321", 1000).toStdString();
  EXPECT_TRUE(cheap.get<std::string>().rfind("pbkdf2-sha256$1000$", 0) == 0);
  EXPECT_TRUE(users::matchPin(&cheap, "4321", PinKind::Account).matched);
}

// The iteration count a stored form may carry: a planted count of fifty
// million is refused before any digest is worked out, and the log says so.
TEST(PinStoredForm, IterationCountIsBounded) {
  const QStringList good = users::makeStoredPin("1111", 1000).split('$');
  const struct {
    int iterations;
    bool accepted;
  } cases[] = {{999, false}, {1000, true}, {100000, true}, {100001, false}, {50'000'000, false}};
  for (const auto& c : cases) {
    const QString form =
        c.accepted ? users::makeStoredPin("1111", c.iterations)
                   : QStringList{good[0], QString::number(c.iterations), good[2], good[3]}.join('$');
    test_support::LogCapture log;
    const Record stored = form.toStdString();
    EXPECT_EQ(users::isStoredForm(form), c.accepted) << c.iterations;
    EXPECT_EQ(users::matchPin(&stored, "1111", PinKind::Account).matched, c.accepted) << c.iterations;
    EXPECT_EQ(
        log.contains(
            QString("PIN stored form refused: iteration count %1 outside 1000..100000").arg(c.iterations)),
        !c.accepted)
        << c.iterations;
  }
  EXPECT_THROW(users::makeStoredPin("1111", 50'000'000), std::invalid_argument);
}

TEST(PinStoredForm, DamagedTextsAreNotTheStoredForm) {
  const QString good = users::makeStoredPin("1111");
  QStringList parts = good.split('$');
  const QString cases[] = {"1111",
                           "",
                           "pbkdf2-sha256$",
                           "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3],
                           "pbkdf2-sha256$99999999999$" + parts[2] + "$" + parts[3],
                           "md5$2000$" + parts[2] + "$" + parts[3],
                           "pbkdf2-sha256$2000$" + parts[2] + "$AAAA",
                           "pbkdf2-sha256$2000$!!$" + parts[3]};
  for (const QString& c : cases) {
    EXPECT_FALSE(users::isStoredForm(c)) << c.toStdString();
    // Taken as a plain value: it matches only its own exact text.
    const Record stored = c.toStdString();
    EXPECT_FALSE(users::matchPin(&stored, "1111", PinKind::Account).matched && c != "1111");
  }
}

struct PlainCase {
  const char* storedJson;  // nullptr: no pin key
  const char* entered;
  bool account;
  bool staff;
};
void PrintTo(const PlainCase& c, std::ostream* os) {
  *os << (c.storedJson ? c.storedJson : "<absent>") << " vs " << c.entered;
}
class PlainPin : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainPin, OlderPlainValuesCompareAsText) {
  const auto& c = GetParam();
  Record rec = Record::object();
  if (c.storedJson) rec["pin"] = Record::parse(c.storedJson);
  const auto acc = users::matchRecordPin(rec, c.entered, PinKind::Account);
  const auto staff = users::matchRecordPin(rec, c.entered, PinKind::Staff);
  EXPECT_EQ(acc.matched, c.account);
  EXPECT_EQ(staff.matched, c.staff);
  EXPECT_EQ(acc.plain, c.account);
  EXPECT_EQ(staff.plain, c.staff);
}
INSTANTIATE_TEST_SUITE_P(
    Table, PlainPin,
    ::testing::Values(PlainCase{"\"0123\"", "0123", true, true}, PlainCase{"\"0123\"", "123", false, false},
                      PlainCase{"\"0123\"", "01234", false, false},
                      PlainCase{"\" 4567 \"", "4567", false, true}, PlainCase{"4567", "4567", true, true},
                      PlainCase{"123", "0123", false, false}, PlainCase{"null", "", false, false},
                      PlainCase{nullptr, "", false, false}, PlainCase{nullptr, "0000", false, false},
                      PlainCase{"\"\"", "", true, true}));

TEST(PinRule, FourAsciiDigitsOnly) {
  for (const char* ok : {"0000", "0123", "9999"}) EXPECT_TRUE(users::isValidPin(ok)) << ok;
  for (const char* bad : {"", "123", "12345", "12a4", " 123", "+123", "١٢٣٤"})
    EXPECT_FALSE(users::isValidPin(QString::fromUtf8(bad))) << bad;
}

class PinUpgrade : public test_support::DataTest {};

TEST_F(PinUpgrade, AStaffLoginReplacesAPlainPinAndKeepsTheRest) {
  Record staff{{"id", "w1"}, {"name", "Sam"}, {"pin", " 0123 "}, {"isActive", true}};
  store::Waiter::add(staff);
  Record user = *store::Waiter::get("w1");
  EXPECT_FALSE(users::verifyAndUpgrade(user, "0124", PinKind::Staff));
  EXPECT_EQ(store::text(*store::Waiter::get("w1"), "pin"), " 0123 ");  // no match, no change
  EXPECT_TRUE(users::verifyAndUpgrade(user, "0123", PinKind::Staff));
  const Record stored = *store::Waiter::get("w1");
  EXPECT_TRUE(users::isStoredForm(stored["pin"]));
  EXPECT_EQ(stored["pin"], user["pin"]);
  EXPECT_EQ(store::text(stored, "name"), "Sam");
  EXPECT_TRUE(store::isTrue(stored, "isActive"));
  EXPECT_TRUE(users::matchRecordPin(stored, "0123", PinKind::Staff).matched);
}

TEST_F(PinUpgrade, AnAccountLoginReplacesAPlainPin) {
  store::Account::add(Record{{"id", "a1"}, {"email", "e"}, {"pin", "0123"}, {"extra", "kept"}});
  Record acc = *store::Account::get("a1");
  EXPECT_TRUE(users::verifyAndUpgrade(acc, "0123", PinKind::Account));
  const Record stored = *store::Account::get("a1");
  EXPECT_TRUE(users::isStoredForm(stored["pin"]));
  EXPECT_EQ(store::text(stored, "extra"), "kept");
  // A digest match stores nothing again.
  const std::string before = stored["pin"];
  Record again = stored;
  EXPECT_TRUE(users::verifyAndUpgrade(again, "0123", PinKind::Account));
  EXPECT_EQ(store::Account::get("a1")->at("pin"), before);
}

// The digest is worked out by the crypto module, loaded at the first PIN
// check. A till without it must not take a right PIN for a wrong one (nor a
// plain PIN from older data for a match it cannot upgrade): each check that
// needs the digest fails as it is, and the login tells a failure.
class PinWithoutCryptoModule : public test_support::DataTest {};

TEST_F(PinWithoutCryptoModule, EveryDigestCheckFailsInsteadOfRefusingThePin) {
  const QString stored = users::makeStoredPin("4821");
  ASSERT_TRUE(store::Account::add({{"email", "owner@shop.test"}, {"pin", stored.toStdString()}}).has_value());
  const Record storedValue = stored.toStdString();
  test_support::MissingModules missing;
  struct Case {
    const char* what;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a stored PIN compared", [&] { users::matchPin(&storedValue, "4821", PinKind::Account); }},
      {"a new PIN stored", [] { users::makeStoredPin("4821"); }},
      {"the owner's login", [] { users::accountLoginChecked("owner@shop.test", "4821"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.check();
      ADD_FAILURE() << "answered without the digest";
    } catch (const core::Failure& f) {
      EXPECT_EQ(f.kind(), core::FailureKind::Failed);
      EXPECT_EQ(f.message(), QString::fromLatin1(platform::kMissingModulePart));
      EXPECT_FALSE(f.detail().isEmpty());  // the loader's reason, for the log
    }
  }
  const Record plain = "4821";
  EXPECT_TRUE(users::matchPin(&plain, "4821", PinKind::Account).matched) << "a plain PIN needs no digest";
}

}  // namespace
