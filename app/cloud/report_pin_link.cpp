/*
 * Verifies the signed-in user and sends a new reports PIN to the gateway. The checks run in a
 * fixed order, from the store link through the account and its PIN to the new PIN, and the first
 * that fails ends the run with its own sentence. Reading the gateway's reply is a separate
 * function that needs no network. Exceptions on the way are turned into outcomes too, so a caller
 * has one kind of result to show.
 */
#include <app/cloud/report_pin_link.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/cloud_worker.h>
#include <app/cloud/public_links.h>
#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/platform/gateway_request.h>
#include <app/store/account.h>
#include <app/users/pin.h>

#include <QDebug>
#include <QRegularExpression>

#include <chrono>

namespace cloud {

namespace {

using std::chrono::milliseconds;

// A PIN typed here is four ASCII digits; \d would take any script's digits.
bool fourDigits(const QString& pin) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
  return re.match(pin).hasMatch();
}

// Compares for exact equality with these texts and knows no rule about repeated or running digits;
// a further PIN is barred by adding it to the list.
bool predictable(const QString& pin) {
  for (const char* weak : {"0000", "1111", "9999", "1234", "4321"})
    if (pin == QLatin1String(weak)) return true;
  return false;
}

// The sentence doubles as the translation key, so changing its wording here also changes the key
// that is looked up.
ReportPinOutcome refused(const char* key) { return ReportPinOutcome{false, QString::fromLatin1(key), {}}; }

// Null becomes an empty text, so a null account id is reported as missing.
QString textOfValue(const store::Record& v) {
  if (v.is_null()) return {};
  return QString::fromStdString(store::textOf(v));
}

platform::GatewayLimits reportPinLimits() {
  platform::GatewayLimits l;
  l.connect = milliseconds(12'000);
  l.open = milliseconds(15'000);
  l.headers = milliseconds(20'000);
  l.gap = milliseconds(20'000);
  l.body = milliseconds(20'000);
  // The reply is a few keys; nothing near this comes from a working gateway.
  l.maxBytes = 1024 * 1024;
  return l;
}

}  // namespace

ReportPinOutcome reportPinReply(int status, const QByteArray& body, const QString& slug) {
  store::Record reply;
  try {
    reply = core::parseJson<store::Record>(platform::strictUtf8(body).toStdString());
  } catch (const std::exception&) {
    // Text that is not valid UTF-8 or not JSON ends as an empty object below, so an HTML error
    // page leads to the sentence with the HTTP status.
    reply = nullptr;
  }
  if (!reply.is_object()) reply = store::Record::object();
  const auto ok = reply.find("ok");
  const auto restaurant = reply.find("restaurant");
  // Status 200 alone is not enough. A reply that names another store falls through, and without an
  // error text it ends as the failure sentence with "HTTP 200".
  if (status == 200 && ok != reply.end() && ok->is_boolean() && ok->get<bool>() &&
      restaurant != reply.end() && textOfValue(*restaurant) == slug)
    return ReportPinOutcome{true,
                            QStringLiteral("Retail Reports PIN linked successfully to @arg0. Scan Online "
                                           "Report QR and sign in with the new PIN."),
                            slug};
  const auto error = reply.find("error");
  // The gateway's own words travel as the value of a bare placeholder, so they are shown as they
  // came and not looked up as a key.
  if (error != reply.end() && !error->is_null())
    return ReportPinOutcome{false, QStringLiteral("@arg0"), textOfValue(*error)};
  return ReportPinOutcome{false,
                          QStringLiteral("Could not link PIN (HTTP @arg0). Check store token and gateway."),
                          QString::number(status)};
}

QCoro::Task<ReportPinOutcome> linkReportPin(store::Record user, QString currentPin, QString newPin,
                                            QString confirmPin) {
  try {
    const QString slug = storeSlug();
    auto readingToken = readCloudToken();
    const QString token = (co_await readingToken).trimmed();
    if (!isPublicPageSlug(slug) || token.size() < kShortestLinkToken)
      co_return refused("Save the Retail store ID and private token in Cloud Menu Settings first.");
    // contains comes first because [] on a missing key would insert a null, and on a value that is
    // not an object it would raise.
    const QString id =
        user.is_object() && user.contains("id") ? textOfValue(user["id"]).trimmed() : QString();
    if (id.isEmpty())
      co_return refused("Signed-in Android account ID is missing. Log out and sign in again, then retry.");
    if (!fourDigits(currentPin)) co_return refused("Enter your existing 4-digit Android account PIN.");

    // The accounts are read and the PIN compared on a worker: the stored
    // form costs a key derivation.
    enum class Found { Missing, Wrong, Matched };
    auto checking = detail::onWorker([id, currentPin] {
      // An unreadable table raises instead of counting as a missing account, which would wrongly
      // tell the user to log in again.
      const auto accounts = store::Account::getAllChecked();
      if (accounts.failed)
        throw core::Failure(core::FailureKind::Failed,
                            QStringLiteral("The data of this installation could not be read"),
                            accounts.error);
      for (const store::Record& account : accounts.value) {
        if (!account.is_object() || !account.contains("id") || textOfValue(account["id"]) != id) continue;
        // The first account with this id decides; the search does not go on after a wrong PIN.
        return users::matchRecordPin(account, currentPin, users::PinKind::Account).matched ? Found::Matched
                                                                                           : Found::Wrong;
      }
      return Found::Missing;
    });
    const Found found = co_await checking;
    if (found == Found::Missing)
      co_return refused("Signed-in Android account was not found on this device. Log in again.");
    if (found == Found::Wrong) co_return refused("Android account PIN verification failed.");
    // The new PIN is looked at only after the current one has matched.
    if (!fourDigits(newPin)) co_return refused("Choose a 4-digit Retail Reports login PIN.");
    if (confirmPin != newPin) co_return refused("Retail Reports PIN confirmation does not match.");
    if (predictable(newPin)) co_return refused("Choose a less predictable report PIN.");

    // The current PIN stays on the device; the body holds the new one alone.
    const store::Record body = {{"pin", newPin.toStdString()}};
    const QUrl url = platform::gatewayUrl(platform::gatewayBase(), QString::fromLatin1(kReportAccountPath));
    auto request = platform::gatewayRequest("POST", url, token, QByteArray::fromStdString(body.dump()),
                                            reportPinLimits());
    const platform::GatewayAnswer answer = co_await request;
    co_return reportPinReply(answer.status, answer.body, slug);
  } catch (const core::Failure& f) {
    // The detail goes to the log, the message to the user.
    if (!f.detail().isEmpty()) qWarning().noquote() << "Report PIN link:" << f.detail();
    co_return ReportPinOutcome{false, QStringLiteral("@arg0"), f.message()};
  } catch (const std::exception& e) {
    co_return ReportPinOutcome{false, QStringLiteral("@arg0"), QString::fromUtf8(e.what())};
  }
}

}  // namespace cloud
