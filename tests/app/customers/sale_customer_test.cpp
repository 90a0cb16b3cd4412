// The sale's customer found by the key columns gives what comparing every
// customer gives (customers::isSaleCustomer, first in the table's order),
// for names and phones that SQLite alone cannot fold or trim as the rule
// does, and for rows written by SQL alone.

#include <app/customers/customer_record.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <tests/support/temp_data_root.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using store::Record;

class SaleCustomer : public test_support::DataTest {
 public:
  // The first customer the rule matches, comparing every one.
  static std::optional<QString> everyCustomerCompared(const QString& name, const QString& phone) {
    for (const Record& c : customers::customerKeys({"id", "name", "phone"}))
      if (customers::isSaleCustomer(c, name, phone)) return store::text(c, "id");
    return std::nullopt;
  }
};

TEST_F(SaleCustomer, TheIndexFindsTheCustomerEveryComparisonFinds) {
  const Record stored[] = {
      {{"id", "kelvin"}, {"name", "\u212Aim"}, {"phone", "0501"}},  // KELVIN SIGN folds to k
      {{"id", "kim"}, {"name", " KIM "}, {"phone", "0501"}},
      {{"id", "kim2"}, {"name", "kim"}, {"phone", " 0501\u3000"}},
      {{"id", "number"}, {"name", "Ali"}, {"phone", 501}},
      {{"id", "real"}, {"name", "Ali"}, {"phone", 502.0}},
      {{"id", "elodie"}, {"name", "\u00c9LODIE\u00a0"}, {"phone", "0503"}},
      {{"id", "arabic"}, {"name", " \u0645\u062d\u0645\u062f "}, {"phone", "0504"}},
      {{"id", "nophone"}, {"name", "Sara"}},
      {{"id", "nullname"}, {"name", nullptr}, {"phone", "0505"}},
      {{"id", "listphone"}, {"name", "Omar"}, {"phone", Record::array({1})}},
  };
  for (Record c : stored) ASSERT_TRUE(store::Customer::add(c));
  // And one written by SQL alone, whose keys the triggers compute.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        R"(INSERT INTO customers (id, data) VALUES ('raw', '{"id":"raw","name":"Zed\u2003","phone":"0506"}'))");
  });
  struct Case {
    const char* name;
    const char* phone;
  };
  const Case cases[] = {{"kim", "0501"},
                        {"KIM", " 0501 "},
                        {"ali", "501"},
                        {"Ali", "502"},
                        {"Ali", "502.0"},
                        {"élodie", "0503"},
                        {"\u0645\u062d\u0645\u062f", "0504"},
                        {"sara", ""},
                        {"sara", "0500"},
                        {"", "0505"},
                        {"omar", "[1]"},
                        {"zed", "0506"},
                        {"nobody", "0501"}};
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name), phone = QString::fromUtf8(c.phone);
    const std::optional<Record> found = customers::findSaleCustomer(name, phone);
    const std::optional<QString> expected = everyCustomerCompared(name, phone);
    EXPECT_EQ(found ? std::optional<QString>(store::text(*found, "id")) : std::nullopt, expected)
        << c.name << " / " << c.phone;
  }
  // The first match in the table's order, the one whose name SQLite cannot
  // fold included.
  ASSERT_TRUE(customers::findSaleCustomer("kim", "0501"));
  EXPECT_EQ(store::text(*customers::findSaleCustomer("kim", "0501"), "id"), "kelvin");
}

}  // namespace
