#pragma once
// Valid records of the store for tests: the account, a staff user, an order
// and a product, each with plain defaults a test can rely on. A test names
// only the fields it is about, and passes any other key in `overrides`,
// merged over the built record last (a key already there keeps its place, a
// new one goes to the end; a null value is stored as null).
//
//   store::Account::add(accountRecord());                          // owner@shop.test, PIN 4821
//   store::Waiter::add(staffRecord({.name = "Omar", .pin = "1357"}));
//   store::Order::add(orderRecord({.finalTotal = 230}, {{"tableName", "T4"}}));
//
// The builders only build: storing is the test's own step, so a failed add
// stays visible where it happens.

#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The company profile and primary user, as the first-run wizard stores it
// (users::makeFirstRunAccount: name, logo and image null, email, phone,
// address, the salted PIN, an empty CR and tax number, tax "VAT" at 0 %, no
// currency symbol, no automatic printing). No id: Account::add draws one.
struct AccountFields {
  QString name = QStringLiteral("Corner Shop");
  QString email = QStringLiteral("owner@shop.test");
  QString phone = QStringLiteral("0501234567");
  QString pin = QStringLiteral("4821");  // stored with users::makeStoredPin
};
store::Record accountRecord(const AccountFields& fields = {},
                            const store::Record& overrides = store::Record::object());

// A staff user of table `waiters`, keys in this order: name, role and
// userType "waiter", pin (salted), isActive, and the rights map
// retailUserRightsV1 when one is given. No id and no session keys:
// Waiter::add draws the id and fills isLoggedIn, deviceId and sessionToken.
struct StaffFields {
  QString name = QStringLiteral("Aisha");
  QString pin = QStringLiteral("2468");  // stored with users::makeStoredPin
  std::optional<bool> active = true;     // isActive; none leaves the key out
  store::Record rights = nullptr;        // a map (see rightsMap) is stored; null stores none
};
store::Record staffRecord(const StaffFields& fields = {},
                          const store::Record& overrides = store::Record::object());

// A rights map as the rights page saves it: every key of users::allRightKeys,
// true for the `granted` ones and false for the rest.
store::Record rightsMap(std::initializer_list<std::string_view> granted = {});

// 2025-01-01 12:00:00 UTC in microseconds since the epoch, the unit of an
// order's `timestamp`.
inline constexpr std::int64_t kOrderTime = 1735732800000000;

// A saved sale in the order document's key order: a takeaway bill for the
// "Walk In Customer" by "Admin", no table (null), an empty cart map, the tax
// inside the total (taxableTotal = finalTotal - taxTotal: 100 + 15 by
// default), no service charge, write-off or rounding, and the payment
// amounts that the status and method give: Paid + Cash puts the whole total
// in cashAmount, Paid + Card in cardAmount, Paid + UPI in upiAmount, Credit
// in creditAmount (method "Credit"), Unpaid in none (method "Credit"). An
// empty id leaves the key out so Order::add draws one.
struct OrderFields {
  QString id;
  std::int64_t timestamp = kOrderTime;
  QString paymentStatus = QStringLiteral("Paid");  // "Paid", "Credit" or "Unpaid"
  QString paymentMethod = QStringLiteral("Cash");  // "Cash", "Card" or "UPI" for a paid bill
  std::int64_t finalTotal = 115;                   // whole currency units
  double taxTotal = 15;
};
store::Record orderRecord(const OrderFields& fields = {},
                          const store::Record& overrides = store::Record::object());

// A product sold by its own unit: name, category "Drinks", barcode, price with
// 15 % tax included ("inclusive"), unit "Pcs", kind (`as`) "item" and a stock
// quantity of 100. An empty id leaves the key out so Product::add draws one.
struct ProductFields {
  QString id;
  QString name = QStringLiteral("Mineral Water");
  QString category = QStringLiteral("Drinks");
  QString barcode = QStringLiteral("6281000000017");
  double price = 2.5;
  double quantity = 100;
};
store::Record productRecord(const ProductFields& fields = {},
                            const store::Record& overrides = store::Record::object());

// `overrides` merged over `record` as the builders do it; a record that is
// not a map becomes `overrides` alone.
store::Record mergedOver(store::Record record, const store::Record& overrides);

// A map's keys in their stored order.
std::vector<std::string> keysOf(const store::Record& record);

}  // namespace test_support
