// The staff user's rules: the add and edit checks in their order, the new
// record, the rename that rewrites only the live orders and lands whole or
// not at all, the delete guard, and the rights save that creates no row.

#include <app/core/crash_point.h>
#include <app/core/time_util.h>
#include <app/store/models.h>
#include <app/users/pin.h>
#include <app/users/staff_users.h>
#include <app/users/user_rights.h>
#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using store::Record;
using test_support::orderRecord;
using test_support::staffRecord;
using users::StaffForm;

StaffForm form(const char* name, const char* pin) {
  StaffForm f;
  f.name = QString::fromUtf8(name);
  f.pin = QString::fromUtf8(pin);
  return f;
}

class StaffRules : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Record ann = staffRecord({.name = "Ann", .pin = "1357"}, {{"id", "ann"}, {"deviceId", "tab-1"}});
    ASSERT_TRUE(store::Waiter::add(ann));
    ASSERT_TRUE(store::Waiter::add(staffRecord({.name = "Bob", .pin = "2468"}, {{"id", "bob"}})));
  }
  Record ann() { return *store::Waiter::get("ann"); }
  QString addOrder(const char* id, const char* waiter, const Record& more = Record::object()) {
    Record o = orderRecord({.id = id}, more);
    o["waiter"] = waiter;
    EXPECT_TRUE(store::Order::add(o));
    return id;
  }
  QString waiterOf(const char* id) { return store::text(*store::Order::get(id), "waiter"); }
  // The orders table is gone from under the open store: every read of it
  // fails.
  void loseOrders() {
    addOrder("o1", "Ann");
    store::Database::write([](SQLite::Database& db) { db.exec("ALTER TABLE orders RENAME TO orders_gone"); });
  }
};

struct CheckCase {
  const char* name;
  const char* pin;
  const char* message;  // "" when the form passes
};

TEST_F(StaffRules, AddChecksStopAtTheFirstMessage) {
  const CheckCase cases[] = {
      {"  ", "1234", "* User name required"},
      {"Cara", "123", "* A 4-digit PIN is required"},
      {"Cara", "12345", "* A 4-digit PIN is required"},
      {"Cara", "12a4", "* PIN must contain only numbers"},
      {"Cara", "+123", "* PIN must contain only numbers"},
      {"Cara", "0x12", "* PIN must contain only numbers"},
      {" aNN ", "9999", "* User with this name already exists"},
      {"Cara", "1357", "* This PIN is already assigned to another User"},
      {"Cara", " 9999 ", ""},
  };
  for (const CheckCase& c : cases) {
    const auto message = users::checkNewStaff(form(c.name, c.pin));
    EXPECT_EQ(message.value_or(QString()), QString::fromUtf8(c.message)) << c.name << " / " << c.pin;
  }
}

TEST_F(StaffRules, EditChecksLeaveTheUserItselfOut) {
  const CheckCase cases[] = {
      {"", "", "* Waiter name required"},
      {"Ann", "", ""},       // own name, PIN kept
      {"ann ", "1357", ""},  // own name and own PIN
      {"BOB", "", "* Waiter with this name already exists"},
      {"Ann", "2468", "* This PIN is already assigned to another waiter"},
      {"Ann", "24x8", "* PIN must contain only numbers"},
  };
  for (const CheckCase& c : cases) {
    const auto message = users::checkEditedStaff("ann", form(c.name, c.pin));
    EXPECT_EQ(message.value_or(QString()), QString::fromUtf8(c.message)) << c.name << " / " << c.pin;
  }
}

TEST_F(StaffRules, UnreadableStaffRecordsAreAFailureNotAFreeName) {
  store::Database::write(
      [](SQLite::Database& db) { db.exec("INSERT INTO waiters (id, data) VALUES ('bad', '{not json')"); });
  EXPECT_EQ(users::checkNewStaff(form("Cara", "9999")).value_or(QString()),
            "* Failed to verify duplicate records");
  EXPECT_EQ(users::checkEditedStaff("ann", form("Ann", "")).value_or(QString()),
            "* Failed to verify records");
}

TEST_F(StaffRules, TheNewRecordStartsLoggedOutWithItsIdLast) {
  StaffForm f = form(" Cara ", " 4321 ");
  f.email = QStringLiteral(" cara@shop.test ");
  Record doc = users::newStaffDocument(f);
  const auto id = store::Waiter::add(doc);
  ASSERT_TRUE(id);
  const Record stored = *store::Waiter::get(*id);
  QStringList keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys.join(','),
            "image,name,address,email,phone,pin,isActive,isLoggedIn,deviceId,sessionToken,createdAt,id");
  EXPECT_EQ(stored["name"], "Cara");
  EXPECT_EQ(stored["email"], "cara@shop.test");
  EXPECT_TRUE(stored["image"].is_null());
  EXPECT_EQ(stored["isLoggedIn"], false);
  EXPECT_EQ(stored["deviceId"], "");
  EXPECT_EQ(stored["sessionToken"], "");
  EXPECT_FALSE(stored.contains(users::kRightsMapKey)) << "a new user holds no right";
  EXPECT_TRUE(core::parseIsoToMicros(store::text(stored, "createdAt")));
  EXPECT_TRUE(users::matchRecordPin(stored, "4321", users::PinKind::Staff).matched);
}

TEST_F(StaffRules, ARenameRewritesOnlyTheLiveOrdersNamingTheUser) {
  addOrder("o1", "Ann");
  addOrder("o2", "  aNN ");
  addOrder("o3", "Ann", {{"isDeleted", true}});
  addOrder("o4", "Ann", {{"documentType", "creditNote"}});
  addOrder("o5", "Bob");
  addOrder("o6", "Annabel");
  StaffForm f = form("Anna", "");
  ASSERT_TRUE(users::updateStaff("ann", ann(), f, false));
  EXPECT_EQ(waiterOf("o1"), "Anna");
  EXPECT_EQ(waiterOf("o2"), "Anna");
  EXPECT_EQ(waiterOf("o3"), "Ann") << "a cancelled invoice keeps the old name";
  EXPECT_EQ(waiterOf("o4"), "Ann") << "a credit note keeps the old name";
  EXPECT_EQ(waiterOf("o5"), "Bob");
  EXPECT_EQ(waiterOf("o6"), "Annabel");
  EXPECT_EQ(store::text(ann(), "name"), "Anna");
  EXPECT_TRUE(users::matchRecordPin(ann(), "1357", users::PinKind::Staff).matched) << "PIN kept";
  EXPECT_EQ(store::text(ann(), "deviceId"), "tab-1") << "session kept without the reset";
}

TEST_F(StaffRules, ChangingOnlyTheCaseRewritesNoOrder) {
  addOrder("o1", "Ann");
  ASSERT_TRUE(users::updateStaff("ann", ann(), form("ANN", ""), false));
  EXPECT_EQ(waiterOf("o1"), "Ann");
  EXPECT_EQ(store::text(ann(), "name"), "ANN");
}

TEST_F(StaffRules, TheSessionResetClearsTheLoginAndKeepsTheRights) {
  ASSERT_TRUE(store::Waiter::patch("ann", Record{{"isLoggedIn", true},
                                                 {"sessionToken", "tok"},
                                                 {users::kRightsMapKey, Record{{"home_1", true}}}}));
  ASSERT_TRUE(users::updateStaff("ann", ann(), form("Ann", "8642"), true));
  const Record now = ann();
  EXPECT_EQ(now["isLoggedIn"], false);
  EXPECT_EQ(now["deviceId"], "");
  EXPECT_EQ(now["sessionToken"], "");
  EXPECT_EQ(now[users::kRightsMapKey].dump(), R"({"home_1":true})");
  EXPECT_TRUE(users::matchRecordPin(now, "8642", users::PinKind::Staff).matched);
}

void failInRename(const char* name) {
  if (std::strcmp(name, users::kCrashInStaffRename) == 0) throw std::runtime_error("disk went away");
}

TEST_F(StaffRules, AFailureInTheMiddleOfARenameLeavesUserAndOrdersAsTheyWere) {
  addOrder("o1", "Ann");
  addOrder("o2", "Ann");
  core::setCrashPointHandler(failInRename);
  EXPECT_THROW(users::updateStaff("ann", ann(), form("Anna", ""), false), std::runtime_error);
  core::setCrashPointHandler(nullptr);
  EXPECT_EQ(waiterOf("o1"), "Ann");
  EXPECT_EQ(waiterOf("o2"), "Ann");
  EXPECT_EQ(store::text(ann(), "name"), "Ann");
}

TEST_F(StaffRules, AUserDeletedMeanwhileIsNeitherRecreatedNorRenamedOnOrders) {
  addOrder("o1", "Ann");
  const Record loaded = ann();
  ASSERT_TRUE(store::Waiter::remove("ann"));
  EXPECT_FALSE(users::updateStaff("ann", loaded, form("Anna", ""), false));
  EXPECT_FALSE(store::Waiter::get("ann"));
  EXPECT_EQ(waiterOf("o1"), "Ann");
}

TEST_F(StaffRules, TheDeleteGuardCountsLiveOrdersOnly) {
  EXPECT_FALSE(users::linkedToOrders(ann()));
  addOrder("o3", "Ann", {{"isDeleted", true}});
  addOrder("o4", " ann", {{"documentType", "creditNote"}});
  EXPECT_FALSE(users::linkedToOrders(ann())) << "cancelled invoices and credit notes do not link";
  addOrder("o1", " ANN ");
  EXPECT_TRUE(users::linkedToOrders(ann()));
  EXPECT_FALSE(users::linkedToOrders(Record{{"id", "x"}})) << "a user without a name is on no order";
}

TEST_F(StaffRules, TheCheckoutsDefaultNameLinksAStaffUserCalledAdmin) {
  addOrder("o1", "Admin");
  EXPECT_TRUE(users::linkedToOrders(Record{{"name", "admin"}}));
}

TEST_F(StaffRules, TheDeleteGuardRefusesWhenTheOrdersCannotBeRead) {
  loseOrders();
  EXPECT_THROW(users::linkedToOrders(ann()), std::exception);
}

TEST_F(StaffRules, TheRenameAndTheGuardAreServedByTheWaiterIndex) {
  const std::string plan = store::Order::queryPlan(store::Order::queryText("waiter").findBy);
  EXPECT_NE(plan.find("idx_orders_waiter_folded"), std::string::npos) << plan;
}

TEST_F(StaffRules, SavingTheRightsOfAUserDeletedMeanwhileCreatesNoRow) {
  ASSERT_TRUE(store::Waiter::remove("bob"));
  EXPECT_FALSE(users::RetailUserRights::saveStaff("bob", Record{{"home_1", true}}));
  EXPECT_FALSE(store::Waiter::get("bob"));
  ASSERT_TRUE(users::RetailUserRights::saveStaff("ann", Record{{"home_1", true}}));
  EXPECT_EQ(store::text(ann(), "name"), "Ann");
}

}  // namespace
