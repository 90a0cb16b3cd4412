#include <app/users/account_record.h>

#include <app/store/models.h>
#include <app/users/pin.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using store::Record;

class AccountRecord : public test_support::DataTest {};

TEST_F(AccountRecord, FirstRunRecordHasItsKeysInOrderAndTheReadersFillTheRest) {
  users::AccountSetup s;
  s.name = " My Shop ";
  s.email = "owner@shop.sa";
  s.phone = "0500";
  s.address = "Riyadh";
  s.pin = "0123";
  s.crNumber = "CR-77";
  s.taxNo = "300";
  s.defaultTaxRate = 15;
  s.currencySymbol = "SAR";
  Record rec = users::makeFirstRunAccount(s);
  QStringList keys;
  for (auto it = rec.begin(); it != rec.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys.join(','),
            "name,logo,image,email,phone,address,pin,foodLicenseNo,taxNo,taxName,defaultTaxRate,"
            "currencySymbol,autoPrintOnSale");
  EXPECT_EQ(store::text(rec, "name"), " My Shop ");  // as typed
  EXPECT_TRUE(rec["logo"].is_null());
  EXPECT_EQ(store::text(rec, "foodLicenseNo"), "CR-77");
  EXPECT_FALSE(rec.contains("crNo"));
  EXPECT_EQ(store::text(rec, "taxName"), "VAT");
  EXPECT_TRUE(users::isStoredForm(rec["pin"]));
  EXPECT_TRUE(rec["defaultTaxRate"].is_number_float());
  EXPECT_FALSE(store::isTrue(rec, "autoPrintOnSale"));

  const auto id = store::Account::add(rec);
  ASSERT_TRUE(id);
  const Record stored = *store::Account::get(*id);
  EXPECT_EQ(users::invoicePrinterType(stored), "receipt");
  EXPECT_EQ(users::posScreen(stored), "pos1");
  EXPECT_EQ(users::taxName(stored), "VAT");
  EXPECT_EQ(users::currencySymbol(stored), "SAR");
  EXPECT_DOUBLE_EQ(users::defaultTaxRate(stored), 15);
  EXPECT_TRUE(users::accountLogin("OWNER@shop.sa", "0123"));
}

TEST(AccountReaders, DefaultsOfAbsentKeys) {
  const Record empty = Record::object();
  EXPECT_EQ(users::invoicePrinterType(empty), "receipt");
  EXPECT_EQ(users::posScreen(empty), "pos1");
  EXPECT_EQ(users::taxName(empty), "GST");
  EXPECT_EQ(users::currencySymbol(empty), "₹");
  EXPECT_EQ(users::defaultTaxRate(empty), 0);
  EXPECT_FALSE(users::autoPrintOnSale(empty));
  const Record set{{"invoicePrinterType", "a4_2"}, {"posScreen", "pos4"}, {"defaultTaxRate", "5"}};
  EXPECT_EQ(users::invoicePrinterType(set), "a4_2");
  EXPECT_EQ(users::posScreen(set), "pos4");
  EXPECT_EQ(users::defaultTaxRate(set), 5);
}

TEST(AccountChoices, PrinterTypesAndLayoutsInTheirOrder) {
  QStringList values;
  for (const auto& c : users::kInvoicePrinterTypes) values << c.value;
  EXPECT_EQ(values.join(','), "receipt,receipt_2,a4_2,a4_3,a4,a4_4,a4_5");
  EXPECT_STREQ(users::kInvoicePrinterTypes[2].entry, "A4 Invoice 1 (Bilingual PDF)");
  values.clear();
  for (const auto& c : users::kPosScreens) values << c.value;
  EXPECT_EQ(values.join(','), "pos1,pos2,pos3,pos4,pos5,pos6");
  EXPECT_STREQ(users::kPosScreens[3].entry, "POS 4 - Gold & Jewellery");
  EXPECT_EQ(users::layoutPrefKey("abc"), "orbay_retail_pos_layout_abc");
  EXPECT_STREQ(users::kLayoutActivePref, "orbay_retail_pos_layout_active");
}

TEST_F(AccountRecord, UnknownKeysSurviveAWholeRecordSave) {
  store::Account::add(Record{{"id", "a"}, {"name", "Shop"}, {"fromOtherDevice", Record{{"x", 1}}}});
  Record rec = *store::Account::get("a");
  rec["name"] = "Renamed";
  ASSERT_TRUE(store::Account::update(rec));
  EXPECT_EQ(store::Account::get("a")->dump(), R"({"id":"a","name":"Renamed","fromOtherDevice":{"x":1}})");
}

TEST_F(AccountRecord, AccountLoginIgnoresEmailCaseAndUpgradesAPlainPin) {
  store::Account::add(Record{{"id", "acc"}, {"email", "Owner@Shop.com"}, {"pin", "0123"}, {"name", "Shop"}});
  EXPECT_FALSE(users::accountLogin("owner@shop.com", "123"));
  EXPECT_FALSE(users::accountLogin("other@shop.com", "0123"));
  const auto user = users::accountLogin("OWNER@shop.COM", "0123");
  ASSERT_TRUE(user);
  const auto stored = store::Account::get("acc");
  const QString pin = store::text(*stored, "pin");
  EXPECT_NE(pin, "0123");
  EXPECT_TRUE(users::isStoredForm(pin));
  EXPECT_EQ(store::text(*user, "pin"), pin);
  EXPECT_EQ(store::text(*stored, "name"), "Shop");
  EXPECT_TRUE(users::accountLogin("owner@shop.com", "0123"));  // still matches, now by digest
  EXPECT_FALSE(users::accountLogin("owner@shop.com", "0124"));
}

TEST_F(AccountRecord, AccountLoginTakesTheFirstMatchingAccount) {
  const std::string pin = users::makeStoredPin("1111").toStdString();
  store::Account::add(Record{{"id", "first"}, {"email", "a@b.c"}, {"pin", pin}});
  store::Account::add(Record{{"id", "second"}, {"email", "a@b.c"}, {"pin", pin}});
  EXPECT_EQ(store::text(*users::accountLogin("a@b.c", "1111"), "id"), "first");
  store::Account::add(Record{{"id", "nopin"}, {"email", "x@y.z"}});
  EXPECT_FALSE(users::accountLogin("x@y.z", ""));
}

}  // namespace
