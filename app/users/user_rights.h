#pragma once
// Staff users (table `waiters`) and their rights. A staff user holds a right
// only when its rights map `retailUserRightsV1` holds the boolean true under
// the right's key; the primary user (the account record) holds every right
// and has no map.

#include <app/store/record.h>

#include <QString>

#include <array>
#include <string_view>
#include <vector>

namespace users {

inline constexpr const char* kRightsMapKey = "retailUserRightsV1";
inline constexpr const char* kStaffMarker = "waiter";  // value of `role` / `userType` when logged in

struct RightKey {
  const char* key;
  const char* label;  // shown as is on the rights page, not translated
};

struct RightGroup {
  const char* id;       // the dashboard section's identifier
  const char* heading;  // shown as is on the rights page
  std::vector<RightKey> keys;
};

// The sixteen dashboard buttons home_1..home_16, shown under this heading
// ahead of the groups.
inline constexpr const char* kHomeRightsHeading = "Dashboard Buttons";
extern const std::array<RightKey, 16> kHomeRights;
// The section groups, in their fixed order ("transaction" .. "Pos Settting").
extern const std::vector<RightGroup> kRightGroups;
// All 57 keys: the home keys, then each group's keys.
std::vector<RightKey> allRightKeys();
// "home_" + n.
QString homeRightKey(int n);

// A staff PIN: exactly four digits after removing surrounding blanks.
bool isValidStaffPin(const QString& typed);

// The logged-in copy of a staff record: the record plus role and userType
// "waiter" (the stored record carries neither).
store::Record loggedInStaff(const store::Record& staffRecord);

class RetailUserRights {
 public:
  RetailUserRights() = delete;
  // `role` or else `userType` is exactly the text "waiter".
  static bool isStaff(const store::Record& user);
  // The stored staff record's rights map as parse() gives it; empty when
  // there is no such record or the store fails.
  static store::Record readStaff(const QString& staffId);
  // A map: every key kept, true only for the boolean true, false otherwise.
  // Anything else: an empty map.
  static store::Record parse(const store::Record& value);
  static bool allowed(const store::Record& rights, std::string_view key);
  // Replaces the staff record's rights map, keeping its other keys, in one
  // patch that creates no row. False when there is no such record or the
  // store fails.
  static bool saveStaff(const QString& staffId, const store::Record& rights);
};

class RetailQuickAddAccess {
 public:
  RetailQuickAddAccess() = delete;
  // Whether `user` may use a function that any of `keys` opens: the primary
  // user always (no store read); a staff user when one key is granted; false
  // for anything that is not a record, a staff record without id, or any
  // error.
  static bool allows(const store::Record& user, const std::vector<QString>& keys);
};

}  // namespace users
