#pragma once
// Who is at the counter: the lookups behind the login screen's keypad and its
// user-name form. They read the account and staff tables synchronously; the
// page runs them off the UI thread.

#include <app/store/record.h>

#include <QString>

#include <optional>
#include <stdexcept>

namespace users {

// Reading the records failed (as opposed to "nobody matches").
class LoginReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A staff record as the rest of the system receives it: a copy with `role`
// and `userType` set to "waiter".
store::Record asStaffUser(store::Record staff);

// The staff record's `isActive` is the boolean false (keypad rule).
bool isInactiveForKeypad(const store::Record& staff);
// The staff record's `isActive`, as text trimmed and lower-cased, is "false"
// or "0" (user-name form rule).
bool isInactiveForCredentials(const store::Record& staff);

// One of the record's `name`, `email` or `username`, as text trimmed and
// lower-cased, is not empty and equals `typedLower` (already trimmed and
// lower-cased).
bool _matchesUsername(const store::Record& record, const QString& typedLower);

// The user of the user-name form for this password, or nobody: "admin" is
// the first account record with that PIN; any other name must fit exactly
// one account or active staff record with that PIN (a name that fits two is
// refused). A plain PIN from older data is replaced by its stored form on
// the record that logs in. Throws LoginReadError when the records cannot be
// read.
std::optional<store::Record> _credentialAccount(const QString& username, const QString& password);

// The user of the keypad: the account with the primary e-mail and this PIN,
// else the first staff record in stored order whose PIN matches and whose
// `isActive` is not false. Throws LoginReadError when the staff records
// cannot be read.
std::optional<store::Record> keypadAccount(const QString& primaryEmail, const QString& pin);

// The first account record (an empty record when there is none) and the
// layout the login follows: the preference "orbay_retail_pos_layout_active",
// else "orbay_retail_pos_layout_" + id, each only when "pos1".."pos6", else
// the record's `posScreen`. Throws LoginReadError when the accounts cannot be
// read.
struct LoginStart {
  QString primaryEmail;
  QString layout;
  bool credentialMode = false;
};
LoginStart readLoginStart();

// "pos3" to "pos6" log in by user name and password.
bool layoutUsesCredentials(const QString& layout);

}  // namespace users
