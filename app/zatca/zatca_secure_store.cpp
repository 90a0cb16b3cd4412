#include <app/zatca/zatca_secure_store.h>

#include <app/core/json_parse.h>
#include <app/platform/secure_store.h>
#include <app/platform/tasks.h>
#include <app/zatca/xml_text.h>

#include <QDebug>
#include <QStringList>

#include <QCoroTimer>

#include <chrono>
#include <exception>
#include <map>

#include <utility>

namespace zatca {

namespace {

const QString kPrefix = QStringLiteral("zatca.v2.");

// Deleted by both clears, in this order; the configuration goes first, and
// only with clearCurrentEnvironment.
const QStringList kCredentialItems = {
    QStringLiteral("private_key"),
    QStringLiteral("compliance.cert"),
    QStringLiteral("compliance.secret"),
    QStringLiteral("compliance.request"),
    QStringLiteral("production.cert"),
    QStringLiteral("production.secret"),
    QStringLiteral("credential_vat"),
    QStringLiteral("enabled"),
    QStringLiteral("icv"),
    QStringLiteral("pih"),
};

const QString kConfig = QStringLiteral("config");

std::uint64_t gStateGeneration = 1;

// Any entry but the chain's: what a sale reads of the device's e-invoicing
// state changes with it.
void noteWrite(const QString& key) {
  if (!key.endsWith(QLatin1String(".icv")) && !key.endsWith(QLatin1String(".pih"))) ++gStateGeneration;
}

QCoro::Task<std::optional<QString>> readKey(QString key) {
  auto reading = platform::SecureStore::read(std::move(key));
  const engine::SecureResult r = co_await reading;
  if (!r.ok) throw SecureStoreFailure(r.error);
  if (!r.found) co_return std::nullopt;
  co_return r.value;
}

QCoro::Task<> writeKey(QString key, QString value) {
  ZatcaSecureStore::checkEntry(value);
  noteWrite(key);
  auto writing = platform::SecureStore::write(std::move(key), std::move(value));
  const engine::SecureResult r = co_await writing;
  if (!r.ok) throw SecureStoreFailure(r.error);
}

QCoro::Task<> removeKey(QString key) {
  noteWrite(key);
  auto removing = platform::SecureStore::remove(std::move(key));
  const engine::SecureResult r = co_await removing;
  if (!r.ok) throw SecureStoreFailure(r.error);
}

// Awaits a read that was started beside others to its end. A failure is kept
// in `error` (the first one wins) and the others are still awaited: no read
// may be left running once the operation has answered, or the secret
// service's reply would arrive for a frame that is gone.
template <class T>
QCoro::Task<T> finish(QCoro::Task<T>& task, std::exception_ptr& error) {
  try {
    co_return co_await task;
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  co_return T{};
}

QCoro::Task<std::optional<QString>> readItem(ZatcaEnvironment environment, QString item) {
  return readKey(ZatcaSecureStore::key(environment, item));
}

QCoro::Task<> writeItem(ZatcaEnvironment environment, QString item, QString value) {
  return writeKey(ZatcaSecureStore::key(environment, item), std::move(value));
}

QCoro::Task<> removeItems(ZatcaEnvironment environment, QStringList items) {
  for (const QString& item : items) {
    auto removing = removeKey(ZatcaSecureStore::key(environment, item));
    co_await removing;
  }
}

// The ends of the chains issued but not yet written, per environment, and
// whether the writer is running.
struct ChainToWrite {
  qint64 icv = 0;
  QString pih;
};
std::map<ZatcaEnvironment, ChainToWrite> gChainsToWrite;
bool gChainWriterRunning = false;
constexpr int kChainWriteAttempts = 3;

QCoro::Task<> writeChainEnd(ZatcaEnvironment environment, ChainToWrite end) {
  auto counter = writeItem(environment, QStringLiteral("icv"), QString::number(end.icv));
  co_await counter;
  auto hash = writeItem(environment, QStringLiteral("pih"), std::move(end.pih));
  co_await hash;
}

QCoro::Task<> writeChains() {
  gChainWriterRunning = true;
  while (!gChainsToWrite.empty()) {
    const auto first = gChainsToWrite.begin();
    const ZatcaEnvironment environment = first->first;
    const ChainToWrite end = first->second;
    gChainsToWrite.erase(first);
    for (int attempt = 1; attempt <= kChainWriteAttempts; ++attempt) {
      QString error;
      try {
        auto writing = writeChainEnd(environment, end);
        co_await writing;
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
      if (error.isEmpty()) break;
      const bool last = attempt == kChainWriteAttempts;
      qWarning().noquote() << QStringLiteral(
                                  "ZATCA %1 invoice counter %2 could not be written to the secure store "
                                  "(attempt %3 of %4): %5%6")
                                  .arg(wireName(environment))
                                  .arg(end.icv)
                                  .arg(attempt)
                                  .arg(kChainWriteAttempts)
                                  .arg(error,
                                       last ? QStringLiteral(" It is written with the next invoice; the "
                                                             "invoices stored on this device hold the chain "
                                                             "meanwhile.")
                                            : QString());
      if (last || gChainsToWrite.count(environment)) break;  // a newer end replaces this one
      auto pause = QCoro::sleepFor(std::chrono::milliseconds(200 * attempt));
      co_await pause;
      if (gChainsToWrite.count(environment)) break;
    }
  }
  gChainWriterRunning = false;
}

}  // namespace

void ZatcaSecureStore::commitChainLater(ZatcaEnvironment environment, qint64 icv, QString pih) {
  checkEntry(pih);
  gChainsToWrite.insert_or_assign(environment, ChainToWrite{icv, std::move(pih)});
  if (!gChainWriterRunning) platform::fireAndForget(writeChains(), QStringLiteral("ZATCA chain write"));
}

QCoro::Task<> ZatcaSecureStore::chainWritten() {
  while (gChainWriterRunning || !gChainsToWrite.empty()) {
    auto waiting = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await waiting;
  }
}

SecureStoreFailure::SecureStoreFailure(const QString& error) : std::runtime_error(error.toStdString()) {}

QString SecureStoreFailure::error() const { return QString::fromStdString(what()); }

EntryTooLarge::EntryTooLarge() : std::runtime_error(kEntryTooLarge) {}

std::uint64_t ZatcaSecureStore::stateGeneration() { return gStateGeneration; }

QString ZatcaSecureStore::activeEnvironmentKey() { return kPrefix + QStringLiteral("active_environment"); }

QString ZatcaSecureStore::key(ZatcaEnvironment environment, const QString& item) {
  return kPrefix + wireName(environment) + QLatin1Char('.') + item;
}

QStringList ZatcaSecureStore::items() { return QStringList{kConfig} + kCredentialItems; }

void ZatcaSecureStore::checkEntry(const QString& value) {
  if (value.toUtf8().size() > kMaxEntryBytes) throw EntryTooLarge();
}

void ZatcaSecureStore::checkCredential(const ZatcaCredential& credential) {
  checkEntry(credential.certificate);
  checkEntry(credential.secret);
  checkEntry(credential.requestID);
}

QCoro::Task<ZatcaEnvironment> ZatcaSecureStore::loadEnvironment() {
  auto reading = readKey(activeEnvironmentKey());
  const std::optional<QString> stored = co_await reading;
  co_return environmentFromWireName(stored.value_or(QString()));
}

QCoro::Task<> ZatcaSecureStore::setEnvironment(ZatcaEnvironment environment) {
  auto writing = writeKey(activeEnvironmentKey(), wireName(environment));
  co_await writing;
}

QCoro::Task<bool> ZatcaSecureStore::isEnabled(ZatcaEnvironment environment) {
  auto reading = readItem(environment, QStringLiteral("enabled"));
  const std::optional<QString> stored = co_await reading;
  co_return stored&&* stored == QLatin1String("true");
}

QCoro::Task<> ZatcaSecureStore::setEnabled(bool enabled, ZatcaEnvironment environment) {
  auto writing = writeItem(environment, QStringLiteral("enabled"),
                           enabled ? QStringLiteral("true") : QStringLiteral("false"));
  co_await writing;
}

QCoro::Task<std::optional<ZatcaPhase2Config>> ZatcaSecureStore::loadConfig(ZatcaEnvironment environment) {
  auto reading = readItem(environment, kConfig);
  const std::optional<QString> stored = co_await reading;
  if (!stored || stored->isEmpty()) co_return std::nullopt;
  // No repair: a stored text that is not an object is the caller's failure
  // to see, not an empty configuration to overwrite.
  const QByteArray utf8 = stored->toUtf8();
  const auto json = core::parseJson<store::Record>(std::string_view(utf8.constData(), size_t(utf8.size())));
  if (!json.is_object())
    throw std::runtime_error("The stored e-invoicing configuration is not a JSON object.");
  co_return ZatcaPhase2Config::fromJson(json);
}

QCoro::Task<> ZatcaSecureStore::saveConfig(ZatcaPhase2Config config, ZatcaEnvironment environment) {
  // The QR code's seller tag and the XML's registration name both print this
  // text; cleaned once here, they cannot disagree.
  config.sellerName = cleanText(config.sellerName);
  auto writing = writeItem(environment, kConfig, store::toQString(config.toJson().dump()));
  co_await writing;
}

QCoro::Task<std::optional<QString>> ZatcaSecureStore::loadPrivateKey(ZatcaEnvironment environment) {
  auto reading = readItem(environment, QStringLiteral("private_key"));
  co_return co_await reading;
}

QCoro::Task<> ZatcaSecureStore::savePrivateKey(QString pem, ZatcaEnvironment environment) {
  auto writing = writeItem(environment, QStringLiteral("private_key"), std::move(pem));
  co_await writing;
}

QCoro::Task<std::optional<ZatcaCredential>> ZatcaSecureStore::loadCompliance(ZatcaEnvironment environment) {
  auto cert = readItem(environment, QStringLiteral("compliance.cert"));
  auto secret = readItem(environment, QStringLiteral("compliance.secret"));
  auto request = readItem(environment, QStringLiteral("compliance.request"));
  std::exception_ptr error;
  const std::optional<QString> c = co_await finish(cert, error);
  const std::optional<QString> s = co_await finish(secret, error);
  const std::optional<QString> r = co_await finish(request, error);
  if (error) std::rethrow_exception(error);
  if (!c || !s || !r) co_return std::nullopt;
  co_return ZatcaCredential{*c, *s, *r};
}

QCoro::Task<> ZatcaSecureStore::saveCompliance(ZatcaCredential credential, ZatcaEnvironment environment) {
  // Refused whole before the first item is written.
  checkCredential(credential);
  auto cert = writeItem(environment, QStringLiteral("compliance.cert"), credential.certificate);
  co_await cert;
  auto secret = writeItem(environment, QStringLiteral("compliance.secret"), credential.secret);
  co_await secret;
  auto request = writeItem(environment, QStringLiteral("compliance.request"), credential.requestID);
  co_await request;
}

QCoro::Task<std::optional<ZatcaCredential>> ZatcaSecureStore::loadProduction(ZatcaEnvironment environment) {
  auto cert = readItem(environment, QStringLiteral("production.cert"));
  auto secret = readItem(environment, QStringLiteral("production.secret"));
  std::exception_ptr error;
  const std::optional<QString> c = co_await finish(cert, error);
  const std::optional<QString> s = co_await finish(secret, error);
  if (error) std::rethrow_exception(error);
  if (!c || !s) co_return std::nullopt;
  co_return ZatcaCredential{*c, *s, QString()};
}

QCoro::Task<> ZatcaSecureStore::saveProduction(ZatcaCredential credential, ZatcaEnvironment environment) {
  checkEntry(credential.certificate);
  checkEntry(credential.secret);
  auto cert = writeItem(environment, QStringLiteral("production.cert"), credential.certificate);
  co_await cert;
  auto secret = writeItem(environment, QStringLiteral("production.secret"), credential.secret);
  co_await secret;
}

QCoro::Task<std::optional<QString>> ZatcaSecureStore::loadCredentialVat(ZatcaEnvironment environment) {
  auto reading = readItem(environment, QStringLiteral("credential_vat"));
  co_return co_await reading;
}

QCoro::Task<> ZatcaSecureStore::saveCredentialVat(QString vat, ZatcaEnvironment environment) {
  auto writing = writeItem(environment, QStringLiteral("credential_vat"), std::move(vat));
  co_await writing;
}

QCoro::Task<qint64> ZatcaSecureStore::loadIcv(ZatcaEnvironment environment) {
  auto written = chainWritten();
  co_await written;
  auto reading = readItem(environment, QStringLiteral("icv"));
  const std::optional<QString> stored = co_await reading;
  if (!stored) co_return 0;
  bool ok = false;
  const qint64 icv = stored->toLongLong(&ok);
  co_return ok ? icv : 0;
}

QCoro::Task<QString> ZatcaSecureStore::loadPih(ZatcaEnvironment environment) {
  auto written = chainWritten();
  co_await written;
  auto reading = readItem(environment, QStringLiteral("pih"));
  const std::optional<QString> stored = co_await reading;
  co_return stored.value_or(QString::fromLatin1(kInitialPih));
}

QCoro::Task<> ZatcaSecureStore::commitChain(ZatcaEnvironment environment, qint64 icv, QString pih) {
  auto written = chainWritten();
  co_await written;
  checkEntry(pih);
  auto counter = writeItem(environment, QStringLiteral("icv"), QString::number(icv));
  co_await counter;
  auto hash = writeItem(environment, QStringLiteral("pih"), std::move(pih));
  co_await hash;
}

QCoro::Task<ZatcaPhase2Status> ZatcaSecureStore::status(ZatcaEnvironment environment) {
  auto config = loadConfig(environment);
  auto key = loadPrivateKey(environment);
  auto compliance = loadCompliance(environment);
  auto production = loadProduction(environment);
  auto enabled = isEnabled(environment);
  auto icv = loadIcv(environment);
  std::exception_ptr error;
  ZatcaPhase2Status s;
  s.hasConfig = (co_await finish(config, error)).has_value();
  s.hasPrivateKey = (co_await finish(key, error)).has_value();
  s.hasCompliance = (co_await finish(compliance, error)).has_value();
  s.hasProduction = (co_await finish(production, error)).has_value();
  s.enabled = co_await finish(enabled, error);
  s.icv = co_await finish(icv, error);
  if (error) std::rethrow_exception(error);
  co_return s;
}

QCoro::Task<> ZatcaSecureStore::clearCredentials(ZatcaEnvironment environment) {
  auto written = chainWritten();
  co_await written;
  auto removing = removeItems(environment, kCredentialItems);
  co_await removing;
}

QCoro::Task<> ZatcaSecureStore::clearCurrentEnvironment() {
  auto reading = loadEnvironment();
  const ZatcaEnvironment active = co_await reading;
  auto clearing = clearCurrentEnvironment(active);
  co_await clearing;
}

QCoro::Task<> ZatcaSecureStore::clearCurrentEnvironment(ZatcaEnvironment environment) {
  auto written = chainWritten();
  co_await written;
  auto removing = removeItems(environment, items());
  co_await removing;
}

}  // namespace zatca
