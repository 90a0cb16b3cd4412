#include "login_logic.h"

#include "pin.h"

#include <app/core/models.h>
#include <app/core/preferences.h>

#include <QRegularExpression>

namespace users {

namespace {

bool isLayout(const QString& v) {
  static const QRegularExpression re(QStringLiteral("^pos[1-6]$"));
  return re.match(v).hasMatch();
}

bool isFourDigits(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
  return re.match(s).hasMatch();
}

core::RecordList readAll(core::StoreResult<core::RecordList> r) {
  if (r.failed) throw LoginReadError(r.error.toStdString());
  return std::move(r.value);
}

}  // namespace

core::Record asStaffUser(core::Record staff) {
  staff["role"] = "waiter";
  staff["userType"] = "waiter";
  return staff;
}

bool isInactiveForKeypad(const core::Record& staff) {
  const core::Record* v = core::find(staff, "isActive");
  return v && v->is_boolean() && !v->get<bool>();
}

bool isInactiveForCredentials(const core::Record& staff) {
  const QString v = core::text(staff, "isActive").trimmed().toLower();
  return v == QLatin1String("false") || v == QLatin1String("0");
}

bool _matchesUsername(const core::Record& record, const QString& typedLower) {
  for (const char* key : {"name", "email", "username"}) {
    const QString v = core::text(record, key).trimmed().toLower();
    if (!v.isEmpty() && v == typedLower) return true;
  }
  return false;
}

std::optional<core::Record> _credentialAccount(const QString& username, const QString& password) {
  const QString typed = username.trimmed().toLower();
  if (typed.isEmpty() || !isFourDigits(password)) return std::nullopt;

  core::RecordList accounts = readAll(core::Account::getAllChecked());
  if (typed == QLatin1String("admin")) {
    if (accounts.empty()) return std::nullopt;
    core::Record first = accounts.front();
    if (!verifyAndUpgrade(first, password, PinKind::Account)) return std::nullopt;
    return first;
  }

  // Count every fitting record first: a name that fits two people is refused
  // rather than resolved by their order.
  struct Candidate {
    core::Record record;
    PinKind kind;
  };
  std::vector<Candidate> found;
  for (const auto& a : accounts) {
    if (_matchesUsername(a, typed) && matchRecordPin(a, password, PinKind::Account).matched)
      found.push_back({a, PinKind::Account});
  }
  core::RecordList staff = readAll(core::Waiter::getAllChecked());
  for (const auto& s : staff) {
    if (isInactiveForCredentials(s)) continue;
    if (_matchesUsername(s, typed) && matchRecordPin(s, password, PinKind::Staff).matched)
      found.push_back({s, PinKind::Staff});
  }
  if (found.size() != 1) return std::nullopt;

  Candidate& c = found.front();
  verifyAndUpgrade(c.record, password, c.kind);  // stores the salted form of a plain PIN
  return c.kind == PinKind::Staff ? asStaffUser(std::move(c.record)) : std::move(c.record);
}

std::optional<core::Record> keypadAccount(const QString& primaryEmail, const QString& pin) {
  if (auto account = core::Account::login(primaryEmail, pin)) return account;
  core::RecordList staff = readAll(core::Waiter::getAllChecked());
  for (auto& s : staff) {
    if (isInactiveForKeypad(s)) continue;
    if (verifyAndUpgrade(s, pin, PinKind::Staff)) return asStaffUser(std::move(s));
  }
  return std::nullopt;
}

bool layoutUsesCredentials(const QString& layout) {
  return layout == QLatin1String("pos3") || layout == QLatin1String("pos4") ||
         layout == QLatin1String("pos5") || layout == QLatin1String("pos6");
}

LoginStart readLoginStart() {
  core::RecordList accounts = readAll(core::Account::getAllChecked());
  const core::Record first = accounts.empty() ? core::Record::object() : accounts.front();

  QString layout;
  const QString active = core::Preferences::getString(QStringLiteral("orbay_retail_pos_layout_active"), {});
  const QString id = core::text(first, "id");
  if (isLayout(active)) {
    layout = active;
  } else if (!id.isEmpty()) {
    const QString perAccount = core::Preferences::getString(QStringLiteral("orbay_retail_pos_layout_") + id, {});
    if (isLayout(perAccount)) layout = perAccount;
  }
  if (layout.isEmpty()) layout = core::text(first, "posScreen");

  LoginStart start;
  start.primaryEmail = core::text(first, "email");
  start.layout = layout;
  start.credentialMode = layoutUsesCredentials(layout);
  return start;
}

}  // namespace users
