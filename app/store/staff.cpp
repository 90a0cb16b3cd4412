#include <app/store/staff.h>

#include <QDebug>

namespace store {

StoreResult<std::optional<QString>> Waiter::addChecked(Record& doc) {
  try {
    ensureTable();
    const QString id =
        detail::chooseId(doc, [](const QString& c) { return getChecked(c).value.has_value(); });
    if (isNullOrMissing(doc, "isLoggedIn")) doc["isLoggedIn"] = false;
    if (isNullOrMissing(doc, "deviceId")) doc["deviceId"] = "";
    if (isNullOrMissing(doc, "sessionToken")) doc["sessionToken"] = "";
    detail::replaceRow(slot(), id, doc);
    return {id};
  } catch (const std::exception& e) {
    return fail<std::optional<QString>>("Add", e);
  }
}

StoreResult<bool> Waiter::updateChecked(const Record& doc) {
  try {
    const Record* idValue = find(doc, "id");
    const QString id = idValue ? toQString(textOf(*idValue)) : QString();
    if (id.isEmpty()) throw std::invalid_argument("document has no id");
    // The merge and the insert of a missing row in one transaction, so a
    // merge made meanwhile by another thread is not lost.
    ensureTable();
    Transaction tx;
    if (!detail::patchRow(slot(), id, doc)) detail::replaceRow(slot(), id, doc);
    tx.commit();
    return {true};
  } catch (const std::exception& e) {
    return fail<bool>("Update", e);
  }
}

}  // namespace store
