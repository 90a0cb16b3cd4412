#pragma once
// Staff users (table waiters).

#include <app/store/document_model.h>

namespace store {

// Staff users.
class Waiter : public DocumentModel<Waiter> {
 public:
  ORBAY_DOCUMENT_TABLE(Waiter, "waiters");
  // The family's add, after filling isLoggedIn (false), deviceId and
  // sessionToken ("") where absent or null, in the caller's document too.
  static StoreResult<std::optional<QString>> addChecked(Record& doc);
  static std::optional<QString> add(Record& doc) { return addChecked(doc).value; }
  static std::optional<QString> add(Record&& doc) { return addChecked(doc).value; }
  // Merges the given keys into the stored document (keys not given keep
  // their stored values) and stores it, creating the row when there is none;
  // true. The read and the write run in one transaction; a failed read
  // writes nothing and answers false.
  static StoreResult<bool> updateChecked(const Record& doc);
  static bool update(const Record& doc) { return updateChecked(doc).value; }
};

}  // namespace store
