#include <app/users/user_rights.h>

#include <app/platform/data_paths.h>
#include <app/store/models.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using store::Record;
using users::RetailQuickAddAccess;
using users::RetailUserRights;

TEST(RightKeys, FiftySevenKeysInNineGroups) {
  const auto all = users::allRightKeys();
  EXPECT_EQ(all.size(), 57u);
  std::set<std::string> unique;
  for (const auto& k : all) unique.insert(k.key);
  EXPECT_EQ(unique.size(), 57u);

  EXPECT_STREQ(users::kHomeRightsHeading, "Dashboard Buttons");
  for (int n = 1; n <= 16; ++n)
    EXPECT_EQ(users::kHomeRights[size_t(n - 1)].key, users::homeRightKey(n).toStdString());

  QStringList groups;
  for (const auto& g : users::kRightGroups) groups << QString("%1:%2").arg(g.id).arg(g.keys.size());
  EXPECT_EQ(
      groups.join(' '),
      "transaction:5 master:5 retail-cloud:7 translation:3 customers:2 reports:8 accounts:8 Pos Settting:3");
  EXPECT_STREQ(users::kRightGroups[2].keys[0].key, "retail_cloud_scan_cash");
  EXPECT_STREQ(users::kRightGroups.back().keys.back().key, "pos_settting_3");
}

TEST(RightKeys, LabelsAreShownAsWritten) {
  std::map<std::string, std::string> labels;
  for (const auto& k : users::allRightKeys()) labels[k.key] = k.label;
  EXPECT_EQ(labels["home_2"], "Products / Menu");
  EXPECT_EQ(labels["home_14"], "User Registration");
  EXPECT_EQ(labels["transaction_1"], "point_of_sale");
  EXPECT_EQ(labels["retail_cloud_5"], "retail-cloud action");
  EXPECT_EQ(labels["reports_6"], "wp_reports_title");
  EXPECT_EQ(labels["pos_settting_3"], "Barcode & Labels");
  EXPECT_EQ(labels["translation_1"], "Translate item names in bulk");
}

TEST(StaffMarker, RoleOrUserTypeExactlyWaiter) {
  EXPECT_TRUE(RetailUserRights::isStaff(Record{{"role", "waiter"}}));
  EXPECT_TRUE(RetailUserRights::isStaff(Record{{"role", "x"}, {"userType", "waiter"}}));
  EXPECT_FALSE(RetailUserRights::isStaff(Record{{"role", "Waiter"}}));
  EXPECT_FALSE(RetailUserRights::isStaff(Record{{"name", "owner"}}));
  EXPECT_FALSE(RetailUserRights::isStaff(Record("waiter")));
  const Record logged = users::loggedInStaff(Record{{"id", "w"}, {"name", "Sam"}});
  EXPECT_EQ(logged.dump(), R"({"id":"w","name":"Sam","role":"waiter","userType":"waiter"})");
}

TEST(RightsParse, OnlyTheBooleanTrueIsGrantedAndEveryKeyIsKept) {
  const Record parsed = RetailUserRights::parse(Record::parse(
      R"({"home_1":"true","home_2":1,"home_3":true,"home_4":null,"custom_x":true,"home_5":false})"));
  EXPECT_EQ(parsed.dump(),
            R"({"home_1":false,"home_2":false,"home_3":true,"home_4":false,"custom_x":true,"home_5":false})");
  EXPECT_TRUE(RetailUserRights::allowed(parsed, "home_3"));
  EXPECT_FALSE(RetailUserRights::allowed(parsed, "home_1"));
  EXPECT_FALSE(RetailUserRights::allowed(parsed, "missing"));
  for (const char* notMap : {"null", "[true]", "\"home_1\"", "true"})
    EXPECT_EQ(RetailUserRights::parse(Record::parse(notMap)), Record::object()) << notMap;
}

class StaffRights : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Record staff{{"id", "w1"},         {"name", "Sam"},
                 {"pin", "p"},         {"createdAt", "2024-01-01T00:00:00.000"},
                 {"isLoggedIn", true}, {"deviceId", "dev"},
                 {"sessionToken", "t"}};
    store::Waiter::add(staff);
  }
  Record staffUser(const char* id = "w1") { return Record{{"id", id}, {"role", "waiter"}}; }
};

TEST_F(StaffRights, WithoutAMapNothingIsAllowed) {
  EXPECT_EQ(RetailUserRights::readStaff("w1"), Record::object());
  EXPECT_FALSE(RetailQuickAddAccess::allows(staffUser(), {"home_2", "master_4"}));
  EXPECT_EQ(RetailUserRights::readStaff("nobody"), Record::object());
}

TEST_F(StaffRights, SaveReplacesTheMapAndKeepsTheRecord) {
  ASSERT_TRUE(RetailUserRights::saveStaff("w1", Record{{"home_2", true}, {"custom", true}}));
  ASSERT_TRUE(RetailUserRights::saveStaff("w1", Record{{"master_4", true}, {"custom", true}}));
  const Record stored = *store::Waiter::get("w1");
  EXPECT_EQ(stored["retailUserRightsV1"].dump(), R"({"master_4":true,"custom":true})");
  for (const char* key : {"name", "pin", "createdAt", "isLoggedIn", "deviceId", "sessionToken"})
    EXPECT_TRUE(stored.contains(key)) << key;
  EXPECT_EQ(stored["deviceId"], "dev");
  EXPECT_TRUE(RetailQuickAddAccess::allows(staffUser(), {"home_2", "master_4"}));
  EXPECT_FALSE(RetailQuickAddAccess::allows(staffUser(), {"home_2"}));
  EXPECT_FALSE(RetailQuickAddAccess::allows(staffUser(), {}));
}

TEST_F(StaffRights, SaveForAnUnknownIdCreatesNothing) {
  EXPECT_FALSE(RetailUserRights::saveStaff("ghost", Record{{"home_1", true}}));
  EXPECT_FALSE(store::Waiter::get("ghost"));
}

TEST_F(StaffRights, ThePrimaryUserIsAllowedWithoutAStoreRead) {
  // With the store unreachable, a store read would fail: the primary user
  // still passes, a staff user does not.
  store::Database::closeForTesting();
  platform::setDatabasesPath(data().path("missing/folder"));
  EXPECT_TRUE(RetailQuickAddAccess::allows(Record{{"id", "acc"}, {"name", "Owner"}}, {}));
  EXPECT_TRUE(RetailQuickAddAccess::allows(Record::object(), {"home_1"}));
  EXPECT_FALSE(RetailQuickAddAccess::allows(staffUser(), {"home_1"}));
}

TEST_F(StaffRights, OddUsersAreRefused) {
  RetailUserRights::saveStaff("w1", Record{{"home_1", true}});
  EXPECT_FALSE(RetailQuickAddAccess::allows(Record("w1"), {"home_1"}));
  EXPECT_FALSE(RetailQuickAddAccess::allows(Record{{"role", "waiter"}}, {"home_1"}));
  EXPECT_FALSE(RetailQuickAddAccess::allows(Record{{"role", "waiter"}, {"id", ""}}, {"home_1"}));
  EXPECT_TRUE(RetailQuickAddAccess::allows(staffUser(), {"home_1"}));
}

TEST(StaffPin, FourDigitsAfterTrimming) {
  for (const char* ok : {"1234", " 1234 ", "0000"}) EXPECT_TRUE(users::isValidStaffPin(ok)) << ok;
  for (const char* bad : {"123", "12 34", "-123", "12345", "abcd", ""})
    EXPECT_FALSE(users::isValidStaffPin(bad)) << bad;
}

}  // namespace
