#include <app/users/staff_users.h>

#include <app/core/crash_point.h>
#include <app/core/time_util.h>
#include <app/store/order.h>
#include <app/store/staff.h>
#include <app/users/pin.h>

#include <stdexcept>

namespace users {

namespace {

QString folded(const QString& s) { return s.trimmed().toLower(); }

QString folded(const store::Record& r, std::string_view key) { return folded(store::text(r, key)); }

// Exactly four characters after trimming, then only the digits 0 to 9: the
// two messages of the forms in their order.
std::optional<QString> pinProblem(const QString& typed) {
  const QString pin = typed.trimmed();
  if (pin.size() != 4) return QStringLiteral("* A 4-digit PIN is required");
  for (QChar c : pin)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return QStringLiteral("* PIN must contain only numbers");
  return std::nullopt;
}

bool liveInvoice(const store::Record& order) {
  const store::Record* type = store::find(order, store::order_fields::documentType);
  if (type && type->is_string() && type->get<std::string>() == store::kCreditNoteType) return false;
  return !store::isTrue(order, store::order_fields::isDeleted);
}

}  // namespace

std::optional<QString> checkNewStaff(const StaffForm& form) {
  if (form.name.trimmed().isEmpty()) return QStringLiteral("* User name required");
  if (auto p = pinProblem(form.pin)) return p;
  const auto all = store::Waiter::getAllChecked();
  if (all.failed) return QStringLiteral("* Failed to verify duplicate records");
  const QString name = folded(form.name);
  for (const store::Record& r : all.value)
    if (folded(r, "name") == name) return QStringLiteral("* User with this name already exists");
  const QString pin = form.pin.trimmed();
  for (const store::Record& r : all.value)
    if (matchRecordPin(r, pin, PinKind::Staff).matched)
      return QStringLiteral("* This PIN is already assigned to another User");
  return std::nullopt;
}

store::Record newStaffDocument(const StaffForm& form) {
  store::Record doc = store::Record::object();
  doc["image"] = form.image ? store::Record(form.image->toStdString()) : store::Record(nullptr);
  doc["name"] = form.name.trimmed().toStdString();
  doc["address"] = form.address.trimmed().toStdString();
  doc["email"] = form.email.trimmed().toStdString();
  doc["phone"] = form.phone.trimmed().toStdString();
  doc["pin"] = makeStoredPin(form.pin.trimmed()).toStdString();
  doc["isActive"] = form.isActive;
  doc["isLoggedIn"] = false;
  doc["deviceId"] = "";
  doc["sessionToken"] = "";
  doc["createdAt"] = core::isoLocalNow().toStdString();
  return doc;
}

std::optional<QString> checkEditedStaff(const QString& staffId, const StaffForm& form) {
  if (form.name.trimmed().isEmpty()) return QStringLiteral("* Waiter name required");
  const bool pinTyped = !form.pin.trimmed().isEmpty();
  if (pinTyped)
    if (auto p = pinProblem(form.pin)) return p;
  const auto all = store::Waiter::getAllChecked();
  if (all.failed) return QStringLiteral("* Failed to verify records");
  const QString name = folded(form.name);
  const std::string self = staffId.toStdString();
  auto other = [&](const store::Record& r) { return store::textOf(r.value("id", store::Record())) != self; };
  for (const store::Record& r : all.value)
    if (other(r) && folded(r, "name") == name)
      return QStringLiteral("* Waiter with this name already exists");
  if (pinTyped) {
    const QString pin = form.pin.trimmed();
    for (const store::Record& r : all.value)
      if (other(r) && matchRecordPin(r, pin, PinKind::Staff).matched)
        return QStringLiteral("* This PIN is already assigned to another waiter");
  }
  return std::nullopt;
}

store::RecordList ordersNaming(const QString& name) {
  const QString wanted = folded(name);
  if (wanted.isEmpty()) return {};
  // The index folds ASCII letters only; the rule's own test below decides.
  auto candidates = store::Order::findByChecked(store::order_fields::waiter, wanted.toStdString());
  if (candidates.failed) throw store::DatabaseError(candidates.error.toStdString(), candidates.problem);
  store::RecordList out;
  for (store::Record& order : candidates.value) {
    const store::Record* waiter = store::find(order, store::order_fields::waiter);
    if (!waiter || waiter->is_null()) continue;
    if (folded(store::toQString(store::textOf(*waiter))) != wanted) continue;
    if (!liveInvoice(order)) continue;
    out.push_back(std::move(order));
  }
  return out;
}

bool updateStaff(const QString& staffId, const store::Record& loaded, const StaffForm& form,
                 bool resetSession) {
  const QString oldName = store::text(loaded, "name").trimmed();
  const QString newName = form.name.trimmed();

  store::Record keys = store::Record::object();
  keys["id"] = staffId.toStdString();
  keys["image"] = form.image ? store::Record(form.image->toStdString()) : store::Record(nullptr);
  keys["name"] = newName.toStdString();
  keys["address"] = form.address.trimmed().toStdString();
  keys["email"] = form.email.trimmed().toStdString();
  keys["phone"] = form.phone.trimmed().toStdString();
  if (!form.pin.trimmed().isEmpty())
    keys["pin"] = makeStoredPin(form.pin.trimmed()).toStdString();
  else
    keys["pin"] = loaded.value("pin", store::Record());
  keys["isActive"] = form.isActive;
  if (resetSession) {
    keys["deviceId"] = "";
    keys["sessionToken"] = "";
    keys["isLoggedIn"] = false;
  } else {
    keys["deviceId"] = store::text(loaded, "deviceId").toStdString();
    keys["sessionToken"] = store::text(loaded, "sessionToken").toStdString();
    keys["isLoggedIn"] = store::isTrue(loaded, "isLoggedIn");
  }

  store::Transaction tx;
  const bool renamed = !oldName.isEmpty() && folded(oldName) != folded(newName);
  if (renamed) {
    const store::Record waiter{{store::order_fields::waiter, newName.toStdString()}};
    bool first = true;
    for (const store::Record& order : ordersNaming(oldName)) {
      const QString id = store::text(order, "id");
      auto written = store::Order::patchChecked(id, waiter);
      if (written.failed) throw store::DatabaseError(written.error.toStdString(), written.problem);
      if (first) core::crashPoint(kCrashInStaffRename);
      first = false;
    }
  }
  auto written = store::Waiter::patchChecked(staffId, keys);
  if (written.failed) throw store::DatabaseError(written.error.toStdString(), written.problem);
  if (!written.value) return false;  // gone meanwhile: the orders keep their name too
  tx.commit();
  return true;
}

bool linkedToOrders(const store::Record& loaded) {
  return !ordersNaming(store::text(loaded, "name")).empty();
}

}  // namespace users
