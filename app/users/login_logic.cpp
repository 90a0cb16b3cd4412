#include <app/users/login_logic.h>

#include <app/users/pin.h>

#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/staff.h>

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

store::RecordList readAll(store::StoreResult<store::RecordList> r) {
  if (r.failed) throw LoginReadError(r.error.toStdString());
  return std::move(r.value);
}

}  // namespace

store::Record asStaffUser(store::Record staff) {
  staff["role"] = "waiter";
  staff["userType"] = "waiter";
  return staff;
}

bool isInactiveForKeypad(const store::Record& staff) {
  const store::Record* v = store::find(staff, "isActive");
  return v && v->is_boolean() && !v->get<bool>();
}

bool isInactiveForCredentials(const store::Record& staff) {
  const QString v = store::text(staff, "isActive").trimmed().toLower();
  return v == QLatin1String("false") || v == QLatin1String("0");
}

bool _matchesUsername(const store::Record& record, const QString& typedLower) {
  for (const char* key : {"name", "email", "username"}) {
    const QString v = store::text(record, key).trimmed().toLower();
    if (!v.isEmpty() && v == typedLower) return true;
  }
  return false;
}

std::optional<store::Record> _credentialAccount(const QString& username, const QString& password) {
  const QString typed = username.trimmed().toLower();
  if (typed.isEmpty() || !isFourDigits(password)) return std::nullopt;

  store::RecordList accounts = readAll(store::Account::getAllChecked());
  if (typed == QLatin1String("admin")) {
    if (accounts.empty()) return std::nullopt;
    store::Record first = accounts.front();
    if (!verifyAndUpgrade(first, password, PinKind::Account)) return std::nullopt;
    return first;
  }

  // Count every fitting record first: a name that fits two people is refused
  // rather than resolved by their order.
  struct Candidate {
    store::Record record;
    PinKind kind;
  };
  std::vector<Candidate> found;
  for (const auto& a : accounts) {
    if (_matchesUsername(a, typed) && matchRecordPin(a, password, PinKind::Account).matched)
      found.push_back({a, PinKind::Account});
  }
  store::RecordList staff = readAll(store::Waiter::getAllChecked());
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

std::optional<store::Record> keypadAccount(const QString& primaryEmail, const QString& pin) {
  if (auto account = users::accountLogin(primaryEmail, pin)) return account;
  store::RecordList staff = readAll(store::Waiter::getAllChecked());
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
  store::RecordList accounts = readAll(store::Account::getAllChecked());
  const store::Record first = accounts.empty() ? store::Record::object() : accounts.front();

  QString layout;
  const QString active =
      platform::Preferences::getString(QStringLiteral("orbay_retail_pos_layout_active"), {});
  const QString id = store::text(first, "id");
  if (isLayout(active)) {
    layout = active;
  } else if (!id.isEmpty()) {
    const QString perAccount =
        platform::Preferences::getString(QStringLiteral("orbay_retail_pos_layout_") + id, {});
    if (isLayout(perAccount)) layout = perAccount;
  }
  if (layout.isEmpty()) layout = store::text(first, "posScreen");

  LoginStart start;
  start.primaryEmail = store::text(first, "email");
  start.layout = layout;
  start.credentialMode = layoutUsesCredentials(layout);
  return start;
}

}  // namespace users
