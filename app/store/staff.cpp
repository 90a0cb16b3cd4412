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
    if (id.isEmpty()) throw std::invalid_argument("the document has no id");
    ensureTable();
    // One transaction, so a merge made meanwhile by another thread is not lost.
    Transaction tx;
    const StoreResult<std::optional<Record>> stored = getChecked(id);
    if (stored.failed) throw std::runtime_error(stored.error.toStdString());
    Record merged = stored.value ? *stored.value : doc;
    if (stored.value)
      for (auto it = doc.begin(); it != doc.end(); ++it) merged[it.key()] = it.value();
    detail::replaceRow(slot(), id, merged);
    tx.commit();
    return {true};
  } catch (const std::exception& e) {
    return fail<bool>("Update", e);
  }
}

}  // namespace store
