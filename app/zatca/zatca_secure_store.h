#pragma once
// Everything phase-2 e-invoicing keeps, per environment, in the platform's
// secure store: the active environment, the processing switch, the taxpayer
// configuration, the device key, the credentials and the invoice chain. The
// only reader and writer of the "zatca.v2." keys; it keeps no copy.
//
// A value that is not there is never a failure: each item has its default.
// A failing secure store (no plug-in, no secret service, a locked keyring)
// is raised as SecureStoreFailure carrying the store's own text, and nothing
// is ever kept in clear instead. Writes of several items are not atomic;
// their order is fixed so that a partial write reads as "no credential".
//
// Every per-environment operation takes its environment: nothing falls back
// to the active one behind the caller's back.

#include <app/zatca/zatca_environment.h>
#include <app/zatca/zatca_phase2_config.h>

#include <QString>

#include <cstdint>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace zatca {

// The Base64 text of the hex SHA-256 digest of "0": the previous-invoice
// hash of an environment's first invoice.
inline constexpr const char* kInitialPih =
    "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==";

// The largest value one entry may hold, in UTF-8 bytes: the Windows
// credential store refuses a larger blob, and the keychain library of older
// installations does not split one. Checked on every platform, so what one
// computer stores every other one can.
inline constexpr qsizetype kMaxEntryBytes = 2560;

// The reason (a translation key) an entry over kMaxEntryBytes is refused with.
inline constexpr const char* kEntryTooLarge =
    "the e-invoicing credential is too large for this computer's secure storage";

// The secure store failed; what() is the store's own text, unchanged.
class SecureStoreFailure : public std::runtime_error {
 public:
  explicit SecureStoreFailure(const QString& error);
  QString error() const;
};

// An entry that could not be stored anywhere; nothing was written.
class EntryTooLarge : public std::runtime_error {
 public:
  EntryTooLarge();
};

class ZatcaSecureStore {
 public:
  ZatcaSecureStore() = delete;

  // "zatca.v2.active_environment".
  static QString activeEnvironmentKey();
  // Moves with every write or removal made through this class of an entry
  // other than the chain's (the settings page, onboarding, the switch), so
  // what was read of the state can be kept until it moves.
  static std::uint64_t stateGeneration();
  // "zatca.v2." + wire name + "." + item.
  static QString key(ZatcaEnvironment environment, const QString& item);

  // Throws EntryTooLarge when a value is over kMaxEntryBytes. Onboarding
  // checks the new credential with it before it clears the old one.
  static void checkEntry(const QString& value);
  static void checkCredential(const ZatcaCredential& credential);

  // The stored wire name; any other text, or none, is the sandbox.
  static QCoro::Task<ZatcaEnvironment> loadEnvironment();
  static QCoro::Task<> setEnvironment(ZatcaEnvironment environment);

  // True only for the stored text "true".
  static QCoro::Task<bool> isEnabled(ZatcaEnvironment environment);
  static QCoro::Task<> setEnabled(bool enabled, ZatcaEnvironment environment);

  // None when absent or stored empty. A stored text that is not a JSON
  // object fails with the decoder's error.
  static QCoro::Task<std::optional<ZatcaPhase2Config>> loadConfig(ZatcaEnvironment environment);
  // The seller name is stored as every document will print it: without the
  // characters a document cannot carry, trimmed, inner blanks collapsed.
  static QCoro::Task<> saveConfig(ZatcaPhase2Config config, ZatcaEnvironment environment);

  static QCoro::Task<std::optional<QString>> loadPrivateKey(ZatcaEnvironment environment);
  static QCoro::Task<> savePrivateKey(QString pem, ZatcaEnvironment environment);

  // A credential only when all its items are stored; the production one
  // comes back with an empty requestID.
  static QCoro::Task<std::optional<ZatcaCredential>> loadCompliance(ZatcaEnvironment environment);
  // Certificate, secret, request identifier, in that order.
  static QCoro::Task<> saveCompliance(ZatcaCredential credential, ZatcaEnvironment environment);
  static QCoro::Task<std::optional<ZatcaCredential>> loadProduction(ZatcaEnvironment environment);
  // Certificate, then secret; the request identifier is not kept.
  static QCoro::Task<> saveProduction(ZatcaCredential credential, ZatcaEnvironment environment);

  static QCoro::Task<std::optional<QString>> loadCredentialVat(ZatcaEnvironment environment);
  static QCoro::Task<> saveCredentialVat(QString vat, ZatcaEnvironment environment);

  // The last accepted invoice's counter; 0 when absent or not an integer.
  static QCoro::Task<qint64> loadIcv(ZatcaEnvironment environment);
  // The next invoice's previous hash; kInitialPih when absent (a stored
  // empty text comes back empty).
  static QCoro::Task<QString> loadPih(ZatcaEnvironment environment);
  // Writes the ICV, then the PIH.
  static QCoro::Task<> commitChain(ZatcaEnvironment environment, qint64 icv, QString pih);
  // The same write, taken off the sale's path: it runs after the caller has
  // returned, the writes of all environments one after another, and a newer
  // end of an environment's chain replaces one not yet written. A failed
  // write is logged and tried again a few times, then left to the next
  // document (the orders hold the chain meanwhile). The reads and clears of
  // this class wait for it first, so they never see the chain behind what
  // was issued nor have it written back after they removed it.
  static void commitChainLater(ZatcaEnvironment environment, qint64 icv, QString pih);
  // Completes once no chain write is waiting or under way.
  static QCoro::Task<> chainWritten();

  static QCoro::Task<ZatcaPhase2Status> status(ZatcaEnvironment environment);

  // Deletes the key, credential and chain items; the configuration stays.
  static QCoro::Task<> clearCredentials(ZatcaEnvironment environment);
  // Deletes the configuration and every other item of the active
  // environment, or of the one given.
  static QCoro::Task<> clearCurrentEnvironment();
  static QCoro::Task<> clearCurrentEnvironment(ZatcaEnvironment environment);

  // Every item of one environment, the configuration first, in the order
  // the clears delete them.
  static QStringList items();
};

}  // namespace zatca
