#pragma once
// The rules of adding, changing and deleting a staff user (table `waiters`):
// the checks of the add and edit forms in their order, the new record, the
// update that renames the user on the live orders, and the guard that keeps
// a user named on a live order from being deleted.
//
// Everything here reads and writes the store on the calling thread: a screen
// runs it off the UI thread (ui::runInBackground). Messages are the forms'
// own sentences (translation keys).

#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QString>

#include <optional>

namespace users {

// What the add and edit forms hold.
struct StaffForm {
  std::optional<QString> image;  // the picture path, none for no picture
  QString name, address, email, phone;
  QString pin;  // as typed; empty on the edit form keeps the stored PIN
  bool isActive = true;
};

// The first failing check of the add form, or nothing. Reads every staff
// record for the duplicate tests; a failed read is "* Failed to verify
// duplicate records".
std::optional<QString> checkNewStaff(const StaffForm& form);
// The document the add form stores, in its key order (no id, no rights):
// image, name, address, email, phone, pin (stored form), isActive,
// isLoggedIn false, deviceId "", sessionToken "", createdAt (local ISO).
store::Record newStaffDocument(const StaffForm& form);

// The first failing check of the edit form for the record `staffId`, which
// is left out of the duplicate tests; a failed read is "* Failed to verify
// records".
std::optional<QString> checkEditedStaff(const QString& staffId, const StaffForm& form);

// The orders `name` is on: the live invoices (no credit notes, no cancelled
// invoices) whose `waiter`, as text, trimmed and lower-cased, equals `name`
// trimmed and lower-cased. Found through the index of the folded `waiter`;
// only those orders are decoded. An empty name is on no order. Raises when
// the orders cannot be read.
store::RecordList ordersNaming(const QString& name);

// The edit form's update: in one transaction, when the name changed other
// than in letter case and the loaded name is not empty, every order
// ordersNaming(old name) gives gets `waiter` = the new name (patch), and the
// record is patched with the form's keys (the session cleared when
// `resetSession`, else the loaded values kept). Both land or neither does.
// Answers false, writing nothing, when the record no longer exists; raises
// the store's failure (nothing written).
bool updateStaff(const QString& staffId, const store::Record& loaded, const StaffForm& form,
                 bool resetSession);

// The crash point between the rewritten orders and the staff record.
inline constexpr const char* kCrashInStaffRename = "staff rename: orders rewritten, record not yet written";

// Whether the staff user may be deleted: false when a live order names the
// stored name. A failed read raises: the caller refuses to delete then.
bool linkedToOrders(const store::Record& loaded);

}  // namespace users
