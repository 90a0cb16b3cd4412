#pragma once
// The one stored form of a four-digit PIN and the one rule to compare an
// entered PIN with it. The stored text is
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>"
// (PBKDF2-HMAC-SHA256, 16-byte random salt, 32-byte digest). It is never a
// text of four digits, so a plain PIN kept by older data stays recognisable.
// The iteration count travels in the text, so it can change later without
// making stored PINs unreadable.

#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QString>

#include <optional>

namespace users {

enum class PinKind { Account, Staff };

// Iterations for new stored PINs: about 1 ms on a current desktop. A stored
// form is accepted with 1,000 to 100,000 iterations. The login
// tries every staff record with its own salt, and a space of 10,000 PINs
// gains nothing from a higher cost.
inline constexpr int kPinIterations = 4500;

// A PIN is exactly four ASCII digits.
bool isValidPin(const QString& pin);

// A fresh salt and the digest of `pin` under it, in the stored text form.
QString makeStoredPin(const QString& pin, int iterations = kPinIterations);

// The stored value is in the salted form (not a plain PIN).
bool isStoredForm(const store::Record& value);
bool isStoredForm(const QString& text);

struct PinMatch {
  bool matched = false;
  // Matched against a plain PIN from older data: the record should be
  // stored again with makeStoredPin(entered).
  bool plain = false;
};

// Absent or null matches nothing; the stored form matches by its digest
// (constant-time compare); any other value is compared as text, exactly for
// an account record and trimmed of surrounding blanks for a staff record.
PinMatch matchPin(const store::Record* stored, const QString& entered, PinKind kind);
// The record's `pin`.
PinMatch matchRecordPin(const store::Record& record, const QString& entered, PinKind kind);

// For a login or a PIN check: matches the record's `pin` and, when it matched
// a plain PIN, stores the salted form (Account.update for an account record,
// Waiter.update with `id` and `pin` for a staff record) and puts it into
// `record`. A failed upgrade leaves the login valid and is logged by the
// store.
bool verifyAndUpgrade(store::Record& record, const QString& entered, PinKind kind);

// Whether `typed` (trimmed) is the PIN of the user record `account`: its
// `pin`, or its `adminPin` when it has no `pin`, matched as the login
// matches (a staff record by the staff rule). A record without a PIN
// confirms nothing.
bool pinConfirms(const store::Record& account, const QString& typed);

// Account.login: the first account, in getAll order, whose `email` equals
// `email` ignoring case and whose `pin` matches `pin` (account-record rule).
// A match against a plain PIN from older data stores the salted form in its
// place (Account.patch of `pin`) and returns the record as now stored.
std::optional<store::Record> accountLogin(const QString& email, const QString& pin);
// The same, saying a store failure (the accounts could not be read) apart
// from no match, so a screen does not call a failure a wrong PIN.
store::StoreResult<std::optional<store::Record>> accountLoginChecked(const QString& email,
                                                                     const QString& pin);

}  // namespace users
