// The account, staff and rights fixtures of records.h: they build on the
// users rules, which the store's own tests do not link.
#include <tests/support/records.h>

#include <app/users/account_record.h>
#include <app/users/pin.h>
#include <app/users/user_rights.h>

#include <set>
#include <string>

namespace test_support {

using store::Record;

// Goes through makeFirstRunAccount rather than setting record fields here, so the fixture has the
// shape the users rules give an account.
Record accountRecord(const AccountFields& fields, const Record& overrides) {
  users::AccountSetup setup;
  setup.name = fields.name;
  setup.email = fields.email;
  setup.phone = fields.phone;
  setup.pin = fields.pin;
  return mergedOver(users::makeFirstRunAccount(setup), overrides);
}

Record staffRecord(const StaffFields& fields, const Record& overrides) {
  Record r = Record::object();
  r["name"] = fields.name.toStdString();
  r["role"] = users::kStaffMarker;
  r["userType"] = users::kStaffMarker;
  r["pin"] = users::makeStoredPin(fields.pin).toStdString();
  // An unset flag leaves isActive out of the record, which is not the same as storing false.
  if (fields.active) r["isActive"] = *fields.active;
  // Anything but a JSON object, null included, leaves the rights map out.
  if (fields.rights.is_object()) r[users::kRightsMapKey] = fields.rights;
  return mergedOver(std::move(r), overrides);
}

Record rightsMap(std::initializer_list<std::string_view> granted) {
  const std::set<std::string_view> on(granted.begin(), granted.end());
  Record map = Record::object();
  // Walks the known keys, so a right that was not granted is stored as false, and a granted name
  // that matches no known key adds nothing.
  for (const users::RightKey& k : users::allRightKeys()) map[k.key] = on.count(k.key) > 0;
  return map;
}

}  // namespace test_support
