#include <app/users/pin.h>

#include <app/platform/crypto_functions.h>
#include <app/store/account.h>
#include <app/store/staff.h>
#include <app/users/user_rights.h>

#include <QByteArray>
#include <QDebug>
#include <QRandomGenerator>
#include <QStringList>

#include <iterator>
#include <stdexcept>

namespace users {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// Bounds on a stored iteration count: a damaged or planted text can neither
// stall a login with a huge count nor pass for a digest with a trivial one.
constexpr int kMinIterations = 1'000;
constexpr int kMaxIterations = 100'000;

// Throws when the digest cannot be worked out (core::Failure when the
// crypto module is missing), so no caller takes that for a wrong PIN.
QByteArray digest(const QString& pin, const QByteArray& salt, int iterations) {
  const platform::CryptoFunctions& crypto = platform::cryptoFunctions();
  const QByteArray secret = pin.toUtf8();
  QByteArray out(kDigestBytes, '\0');
  if (crypto.pbkdf2Sha256(secret.constData(), std::size_t(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), std::size_t(salt.size()),
                          iterations, reinterpret_cast<unsigned char*>(out.data()), kDigestBytes) != 1)
    throw std::runtime_error("PIN digest failed");
  return out;
}

// Takes as long whichever byte differs.
bool sameDigest(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char differs = 0;
  for (qsizetype i = 0; i < a.size(); ++i) differs |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differs == 0;
}

struct Parsed {
  int iterations = 0;
  QByteArray salt, digest;
};

std::optional<Parsed> parse(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String(kScheme)) return std::nullopt;
  bool ok = false;
  Parsed p;
  p.iterations = parts[1].toInt(&ok);
  if (!ok || p.iterations < kMinIterations || p.iterations > kMaxIterations) {
    // Refused before any digest is worked out, so it costs nothing.
    qWarning().noquote() << QStringLiteral("PIN stored form refused: iteration count %1 outside %2..%3")
                                .arg(parts[1], QString::number(kMinIterations),
                                     QString::number(kMaxIterations));
    return std::nullopt;
  }
  auto decode = [](const QString& s, QByteArray& out) {
    auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return false;
    out = *r;
    return true;
  };
  if (!decode(parts[2], p.salt) || !decode(parts[3], p.digest)) return std::nullopt;
  if (p.salt.isEmpty() || p.digest.size() != kDigestBytes) return std::nullopt;
  return p;
}

}  // namespace

bool isValidPin(const QString& pin) {
  if (pin.size() != 4) return false;
  for (QChar c : pin)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

QString makeStoredPin(const QString& pin, int iterations) {
  if (iterations < kMinIterations || iterations > kMaxIterations)
    throw std::invalid_argument("PIN iteration count outside the accepted bounds");
  // The system's secure random source (getrandom, or the OS's own on
  // Windows), as Qt documents it for cryptographic use.
  quint32 words[kSaltBytes / 4];
  QRandomGenerator::system()->generate(std::begin(words), std::end(words));
  const QByteArray salt(reinterpret_cast<const char*>(words), kSaltBytes);
  return QStringLiteral("%1$%2$%3$%4")
      .arg(QLatin1String(kScheme), QString::number(iterations), QString::fromLatin1(salt.toBase64()),
           QString::fromLatin1(digest(pin, salt, iterations).toBase64()));
}

bool isStoredForm(const QString& text) { return parse(text).has_value(); }

bool isStoredForm(const store::Record& value) {
  return value.is_string() && isStoredForm(store::toQString(value.get_ref<const std::string&>()));
}

PinMatch matchPin(const store::Record* stored, const QString& entered, PinKind kind) {
  if (!stored || stored->is_null()) return {};
  if (stored->is_string()) {
    if (const auto p = parse(store::toQString(stored->get_ref<const std::string&>()))) {
      const QByteArray got = digest(entered, p->salt, p->iterations);
      return {sameDigest(got, p->digest), false};
    }
  }
  QString plain = store::toQString(store::textOf(*stored));
  if (kind == PinKind::Staff) plain = plain.trimmed();
  return {plain == entered, plain == entered};
}

PinMatch matchRecordPin(const store::Record& record, const QString& entered, PinKind kind) {
  return matchPin(store::find(record, "pin"), entered, kind);
}

bool verifyAndUpgrade(store::Record& record, const QString& entered, PinKind kind) {
  const PinMatch m = matchRecordPin(record, entered, kind);
  if (!m.matched) return false;
  if (m.plain) {
    const std::string storedForm = makeStoredPin(entered).toStdString();
    bool saved = false;
    if (kind == PinKind::Account) {
      store::Record upgraded = record;
      upgraded["pin"] = storedForm;
      saved = store::Account::update(upgraded);
    } else {
      store::Record change = store::Record::object();
      change["id"] = store::textOf(record.value("id", store::Record()));
      change["pin"] = storedForm;
      saved = !store::isNullOrMissing(record, "id") && store::Waiter::update(change);
    }
    if (saved) record["pin"] = storedForm;
  }
  return true;
}

store::StoreResult<std::optional<store::Record>> accountLoginChecked(const QString& email,
                                                                     const QString& pin) {
  const auto all = store::Account::getAllChecked();
  if (all.failed) {
    store::StoreResult<std::optional<store::Record>> r;
    r.failed = true;
    r.error = all.error;
    r.problem = all.problem;
    return r;
  }
  const QString wanted = email.toLower();
  for (const store::Record& doc : all.value) {
    if (store::text(doc, "email").toLower() != wanted) continue;
    const auto match = matchPin(store::find(doc, "pin"), pin, PinKind::Account);
    if (!match.matched) continue;
    if (match.plain) {
      // Older data kept the PIN in clear: store the salted form now, over the
      // record as stored, not over this copy.
      const store::Record change{{"pin", makeStoredPin(pin).toStdString()}};
      if (auto upgraded = store::Account::patch(store::text(doc, "id"), change)) return {std::move(upgraded)};
    }
    return {doc};
  }
  return {std::optional<store::Record>{}};
}

std::optional<store::Record> accountLogin(const QString& email, const QString& pin) {
  return accountLoginChecked(email, pin).value;
}

bool pinConfirms(const store::Record& account, const QString& typed) {
  const store::Record* stored = store::find(account, "pin");
  if (!stored || stored->is_null()) stored = store::find(account, "adminPin");
  if (!stored || stored->is_null()) return false;
  const QString expected = store::toQString(store::textOf(*stored)).trimmed();
  if (expected.isEmpty()) return false;
  const store::Record trimmed = stored->is_string() ? store::Record(expected.toStdString()) : *stored;
  const PinKind kind = RetailUserRights::isStaff(account) ? PinKind::Staff : PinKind::Account;
  return matchPin(&trimmed, typed.trimmed(), kind).matched;
}

}  // namespace users
