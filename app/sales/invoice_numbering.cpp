#include <app/sales/invoice_numbering.h>

#include <app/platform/gateway_request.h>
#include <app/platform/secure_store.h>
#include <app/sales/device_sync.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/record.h>
#include <app/ui_base/background_work.h>

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QUuid>

#include <QCoroFuture>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace sales {

namespace numbering {

QString invoiceNumber(const QString& prefix, qint64 counter) {
  return QStringLiteral("INV-") + prefix + QLatin1Char('-') +
         QString::number(counter).rightJustified(3, QLatin1Char('0'));
}

}  // namespace numbering

namespace {

using namespace numbering;
using store::Record;

// The rules' sentences.
constexpr const char* kIdentityInvalid = "Invoice device identity is invalid. Contact administrator.";
constexpr const char* kOtherDevice = "Database belongs to a different invoice device. Contact administrator.";
constexpr const char* kSequenceWithoutIdentity =
    "Existing invoice sequence without secure identity. Contact administrator.";
constexpr const char* kRegisterFirst =
    "Register invoice device in Cloud Menu > Database Sync > Register invoice device before creating a new "
    "invoice.";
constexpr const char* kLocalMissing =
    "Local invoice identity missing. Restore device credentials or contact administrator.";
constexpr const char* kLocalInvalid = "Local invoice identity invalid. Contact administrator.";
constexpr const char* kOtherLocalDevice = "Database belongs to another local invoice device.";
constexpr const char* kTokenMissing = "Save your device token in Database Sync first.";
constexpr const char* kInvalidReply = "Invalid device registration reply";
constexpr const char* kPrefixInUse = "Existing invoices use this prefix. Administrator recovery required.";
// Failures underneath the rules; the technical text goes to the log.
constexpr const char* kReserveStoreFailed =
    "The invoice number could not be reserved: the database could not be read or written.";
constexpr const char* kRegisterStoreFailed =
    "The invoice device could not be registered: the database could not be read or written.";
constexpr const char* kCounterExhausted = "The invoice counter cannot go any higher. Contact administrator.";

constexpr int kMinimumTokenLength = 32;
constexpr const char* kDevicePrefix = "retail-windows-";

// ---- The chain of pending operations --------------------------------------

// The completion signal of the last operation queued. Signals only ever
// complete normally, so a failed operation holds up nobody behind it.
struct Chain {
  std::mutex mutex;
  QFuture<void> tail = QtFuture::makeReadyFuture();
};

Chain& chain() {
  static Chain c;
  return c;
}

// One operation's place in the chain: queued at construction (before any
// wait, so the next caller queues behind it), completed when it goes away,
// whether the operation returned or raised.
class Turn {
 public:
  Turn() {
    promise_.start();
    std::lock_guard g(chain().mutex);
    previous_ = chain().tail;
    chain().tail = promise_.future();
  }
  ~Turn() { promise_.finish(); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  // Completes when every operation queued before this one has.
  QFuture<void> previous() const { return previous_; }

 private:
  QPromise<void> promise_;
  QFuture<void> previous_;
};

// ---- The secure store, from a worker thread --------------------------------

[[noreturn]] void secretServiceFailed(const char* op, const char* key, const QString& error) {
  qWarning().noquote() << QStringLiteral("Invoice numbering: secure store %1 of %2 failed: %3")
                              .arg(QLatin1String(op), QLatin1String(key), error);
  throw NumberingError(kNeedsSecretService);
}

std::optional<QString> readSecret(const char* key) {
  const engine::SecureResult r = platform::SecureStore::readBlocking(QString::fromLatin1(key));
  if (!r.ok) secretServiceFailed("read", key, r.error);
  if (!r.found) return std::nullopt;
  return r.value;
}

void writeSecret(const char* key, const QString& value) {
  const engine::SecureResult r = platform::SecureStore::writeBlocking(QString::fromLatin1(key), value);
  if (!r.ok) secretServiceFailed("write", key, r.error);
}

// ---- Identities -------------------------------------------------------------

bool matches(const QString& text, const char* pattern) {
  return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

std::optional<Record> parseObject(const QString& text) {
  try {
    Record r = Record::parse(text.toStdString());
    if (r.is_object()) return r;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<QString> textField(const Record& r, const char* key) {
  const Record* v = store::find(r, key);
  if (!v || !v->is_string()) return std::nullopt;
  return store::toQString(v->get<std::string>());
}

// An integer >= 0; a fractional or negative number, or anything else, is none.
std::optional<qint64> counterField(const Record& r) {
  const Record* v = store::find(r, "counter");
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return v->get<std::int64_t>();
  return std::nullopt;
}

QString deviceFor(const QString& prefix) { return QLatin1String(kDevicePrefix) + prefix.mid(1); }

struct Identity {
  Record state;  // as stored: written back whole with only `counter` replaced
  QString prefix;
  QString installation;  // registered identities only
  qint64 counter = 0;
};

// The registered identity, when one is stored; a stored one that is
// malformed or bound to another installation raises.
std::optional<Identity> readRegistered() {
  const std::optional<QString> text = readSecret(kRegisteredStateKey);
  if (!text) return std::nullopt;
  const std::optional<QString> installation = readSecret(kInstallationKey);
  const std::optional<Record> state = parseObject(*text);
  if (!state) throw NumberingError(kIdentityInvalid);
  const auto prefix = textField(*state, "prefix");
  const auto device = textField(*state, "device");
  const auto boundTo = textField(*state, "installation");
  const auto counter = counterField(*state);
  if (!prefix || !matches(*prefix, kRegisteredPrefixPattern) || !device || *device != deviceFor(*prefix) ||
      !counter || !boundTo || !installation || *boundTo != *installation)
    throw NumberingError(kIdentityInvalid);
  return Identity{*state, *prefix, *boundTo, *counter};
}

Identity newLocalIdentity() {
  const QString prefix = QStringLiteral("LW") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
  Record state = Record::object();
  state["prefix"] = prefix.toStdString();
  state["counter"] = 0;
  return Identity{state, prefix, QString(), 0};
}

Identity readLocalState(const QString& text) {
  const std::optional<Record> state = parseObject(text);
  if (!state) throw NumberingError(kLocalInvalid);
  const auto prefix = textField(*state, "prefix");
  const auto counter = counterField(*state);
  if (!prefix || !matches(*prefix, kLocalPrefixPattern) || !counter) throw NumberingError(kLocalInvalid);
  return Identity{*state, *prefix, QString(), *counter};
}

// ---- The sequence tables and the stored ids ---------------------------------

struct SequenceRow {
  QString prefix;
  QString installation;  // the registered table only
  qint64 counter = 0;
};

std::optional<SequenceRow> readRegisteredRow(SQLite::Database& db) {
  SQLite::Statement q(
      db, std::string("SELECT prefix, installation, counter FROM ") + kRegisteredTable + " WHERE slot = 1");
  if (!q.executeStep()) return std::nullopt;
  return SequenceRow{store::toQString(q.getColumn(0).getString()),
                     store::toQString(q.getColumn(1).getString()), q.getColumn(2).getInt64()};
}

std::optional<SequenceRow> readLocalRow(SQLite::Database& db) {
  SQLite::Statement q(db, std::string("SELECT prefix, counter FROM ") + kLocalTable + " WHERE slot = 1");
  if (!q.executeStep()) return std::nullopt;
  return SequenceRow{store::toQString(q.getColumn(0).getString()), QString(), q.getColumn(1).getInt64()};
}

bool registeredRowExists() {
  return store::Database::read([](SQLite::Database& db) { return readRegisteredRow(db).has_value(); });
}

// The ids "INV-<prefix>-..." lie together in the orders' primary key, from
// the lead itself up to the lead with its last "-" raised to the next
// character, "."; only that range is read.
std::pair<std::string, std::string> idRange(const QString& prefix) {
  const std::string lead = "INV-" + prefix.toStdString() + "-";
  std::string end = lead;
  end.back() = '.';
  return {lead, end};
}

// The largest counter among the stored ids "INV-<prefix>-<digits>"; ids with
// anything after the digits, or none, do not count. The ids are read from
// the primary key's index and compared here: SQL functions over each of
// 50,000 ids cost several times more than reading them.
std::optional<qint64> highestStoredCounter(SQLite::Database& db, const QString& prefix) {
  const auto [lead, end] = idRange(prefix);
  store::CachedStatement q(db, "SELECT id FROM orders WHERE id > ?1 AND id < ?2");
  q->bind(1, lead);
  q->bind(2, end);
  // The best so far as its digits without leading zeros: a longer run is a
  // larger number, an equal one compares digit by digit.
  std::string best;
  bool found = false;
  while (q->executeStep()) {
    const SQLite::Column id = q->getColumn(0);
    const std::string_view text(id.getText(), size_t(id.getBytes()));
    size_t at = lead.size();
    if (text.size() <= at || text.find_first_not_of("0123456789", at) != std::string_view::npos) continue;
    found = true;
    while (at < text.size() - 1 && text[at] == '0') ++at;
    const std::string_view run = text.substr(at);
    if (run.size() > best.size() || (run.size() == best.size() && run > best)) best.assign(run);
  }
  if (!found) return std::nullopt;
  // A counter too long for 64 bits reads as the largest 64-bit value, which
  // then cannot be followed.
  constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
  if (best.size() > 19) return kLargest;
  const std::uint64_t value = std::stoull(best);
  return value > std::uint64_t(kLargest) ? kLargest : qint64(value);
}

bool anyStoredIdWithPrefix(SQLite::Database& db, const QString& prefix) {
  const auto [lead, end] = idRange(prefix);
  SQLite::Statement q(db, "SELECT 1 FROM orders WHERE id >= ?1 AND id < ?2 LIMIT 1");
  q.bind(1, lead);
  q.bind(2, end);
  return q.executeStep();
}

qint64 nextCounter(qint64 from, std::optional<SequenceRow> row, SQLite::Database& db, const QString& prefix) {
  qint64 value = from;
  if (row) value = std::max(value, row->counter);
  if (const auto stored = highestStoredCounter(db, prefix)) value = std::max(value, *stored);
  if (value == std::numeric_limits<qint64>::max()) throw NumberingError(kCounterExhausted);
  return value + 1;
}

QString stateText(Record state, qint64 counter) {
  state["counter"] = counter;
  return store::toQString(state.dump());
}

// The sequence's one row: inserted with the identity (the registered table
// also names the installation), or only its counter moved.
void saveCounter(SQLite::Database& db, const char* table, bool exists, const Identity& identity,
                 qint64 next) {
  const bool registered = std::string_view(table) == kRegisteredTable;
  if (exists) {
    SQLite::Statement q(db, std::string("UPDATE ") + table + " SET counter = ? WHERE slot=1");
    q.bind(1, static_cast<std::int64_t>(next));
    q.exec();
    return;
  }
  SQLite::Statement q(db, std::string("INSERT INTO ") + table +
                              (registered ? " (slot, prefix, installation, counter) VALUES (1, ?, ?, ?)"
                                          : " (slot, prefix, counter) VALUES (1, ?, ?)"));
  int at = 1;
  q.bind(at++, identity.prefix.toStdString());
  if (registered) q.bind(at++, identity.installation.toStdString());
  q.bind(at, static_cast<std::int64_t>(next));
  q.exec();
}

// ---- Reservation, on a worker thread ----------------------------------------

// A sequence the reservation moves: its table, its secure-store entry, and
// the refusal of a table row that belongs to another identity.
struct Sequence {
  const char* table;
  const char* secretKey;
  std::optional<SequenceRow> (*readRow)(SQLite::Database&);
  void (*checkRow)(const std::optional<SequenceRow>&, const Identity&);
};

void checkRegisteredRow(const std::optional<SequenceRow>& row, const Identity& identity) {
  if (row && (row->prefix != identity.prefix || row->installation != identity.installation))
    throw NumberingError(kOtherDevice);
}
void checkLocalRow(const std::optional<SequenceRow>& row, const Identity& identity) {
  if (row && row->prefix != identity.prefix) throw NumberingError(kOtherLocalDevice);
}

// Moves the sequence of `identity` one on. The secure store is written
// before the write transaction opens, never inside it: the secret service
// may wait seconds (an unlock prompt), and every other write of the program
// would wait behind it. The transaction then writes the table when nothing
// took a number meanwhile; when something did, the counter reserved in the
// secure store is left as a gap and the next one is taken. A number written
// to the secure store is never handed out again.
QString reserveIn(const Sequence& sequence, Identity identity) {
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const qint64 next = store::Database::read([&](SQLite::Database& db) {
      const std::optional<SequenceRow> row = sequence.readRow(db);
      sequence.checkRow(row, identity);
      return nextCounter(identity.counter, row, db, identity.prefix);
    });
    writeSecret(sequence.secretKey, stateText(identity.state, next));
    identity.counter = next;

    store::Transaction tx;
    SQLite::Database& db = tx.db();
    const std::optional<SequenceRow> row = sequence.readRow(db);
    sequence.checkRow(row, identity);
    if (nextCounter(next - 1, row, db, identity.prefix) != next) continue;
    saveCounter(db, sequence.table, row.has_value(), identity, next);
    tx.commit();
    return invoiceNumber(identity.prefix, next);
  }
  throw std::runtime_error("the invoice numbers moved on during every attempt to reserve one");
}

QString reserveRegistered(const Identity& identity) {
  return reserveIn({kRegisteredTable, kRegisteredStateKey, &readRegisteredRow, &checkRegisteredRow},
                   identity);
}

QString reserveLocal() {
  if (registeredRowExists()) throw NumberingError(kSequenceWithoutIdentity);
  // An installation that uses device sync numbers as a registered device.
  const std::optional<QString> token = readSecret(kDeviceTokenKey);
  if (token && !token->trimmed().isEmpty()) throw NumberingError(kRegisterFirst);

  const std::optional<SequenceRow> row =
      store::Database::read([](SQLite::Database& db) { return readLocalRow(db); });
  const std::optional<QString> stored = readSecret(kLocalStateKey);
  if (!stored && row) throw NumberingError(kLocalMissing);
  const Identity identity = stored ? readLocalState(*stored) : newLocalIdentity();
  checkLocalRow(row, identity);
  return reserveIn({kLocalTable, kLocalStateKey, &readLocalRow, &checkLocalRow}, identity);
}

// Runs a worker step: the rules' errors pass as they are; any other failure
// (the database) is logged and told as `sentence`.
template <class F>
auto guarded(const char* sentence, F step) -> decltype(step()) {
  try {
    return step();
  } catch (const NumberingError&) {
    throw;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Invoice numbering: %1").arg(QString::fromUtf8(e.what()));
    throw NumberingError(sentence);
  }
}

QString reserveOnWorker() {
  return guarded(kReserveStoreFailed, [] {
    store::Order::ensureTable();
    if (const std::optional<Identity> registered = readRegistered()) return reserveRegistered(*registered);
    return reserveLocal();
  });
}

// ---- Registration -------------------------------------------------------------

struct Preparation {
  QString alreadyRegistered;  // the answer when an identity stands; nothing else then
  QString token;
  QString installation;
};

Preparation prepareRegistration() {
  return guarded(kRegisterStoreFailed, [] {
    if (const std::optional<Identity> registered = readRegistered())
      return Preparation{QStringLiteral("Already registered: INV-") + registered->prefix, {}, {}};
    if (registeredRowExists()) throw NumberingError(kSequenceWithoutIdentity);
    const QString token = readSecret(kDeviceTokenKey).value_or(QString());
    if (token.size() < kMinimumTokenLength) throw NumberingError(kTokenMissing);
    QString installation = readSecret(kInstallationKey).value_or(QString());
    if (installation.isEmpty()) {
      installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
      writeSecret(kInstallationKey, installation);
    }
    return Preparation{QString(), token, installation};
  });
}

struct Assignment {
  QString prefix;
  QString device;
};

std::optional<Assignment> acceptedReply(const Record& reply, const QString& slug) {
  const Record* ok = store::find(reply, "ok");
  const auto replySlug = textField(reply, "slug");
  const auto prefix = textField(reply, "prefix");
  const auto device = textField(reply, "device");
  if (!ok || !ok->is_boolean() || !ok->get<bool>() || replySlug != slug || !prefix ||
      !matches(*prefix, kRegisteredPrefixPattern) || device != deviceFor(*prefix))
    return std::nullopt;
  return Assignment{*prefix, *device};
}

QString completeRegistration(const Assignment& assigned, const QString& installation) {
  return guarded(kRegisterStoreFailed, [&] {
    store::Order::ensureTable();
    const bool inUse = store::Database::read(
        [&](SQLite::Database& db) { return anyStoredIdWithPrefix(db, assigned.prefix); });
    if (inUse) throw NumberingError(kPrefixInUse);
    Record state = Record::object();
    state["prefix"] = assigned.prefix.toStdString();
    state["device"] = assigned.device.toStdString();
    state["installation"] = installation.toStdString();
    state["counter"] = 0;
    writeSecret(kRegisteredStateKey, store::toQString(state.dump()));
    // Outside a transaction: when only this insert fails, the identity
    // stands and the next reservation makes the row.
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("INSERT INTO ") + kRegisteredTable +
                                  " (slot, prefix, installation, counter) VALUES (1, ?, ?, 0)");
      q.bind(1, assigned.prefix.toStdString());
      q.bind(2, installation.toStdString());
      q.exec();
    });
    return QStringLiteral("Registered: INV-") + assigned.prefix;
  });
}

template <class T>
T valueOrRaise(store::StoreResult<T> out) {
  if (out.failed) throw NumberingError(out.error.toStdString());
  return std::move(out.value);
}

}  // namespace

QCoro::Task<QString> InvoiceNumbering::reserve() {
  Turn turn;
  QFuture<void> before = turn.previous();
  co_await before;
  auto work = ui::runInBackground([] { return reserveOnWorker(); });
  store::StoreResult<QString> out = co_await work;
  co_return valueOrRaise(std::move(out));
}

QCoro::Task<QString> InvoiceNumbering::registerDevice() {
  Turn turn;
  QFuture<void> before = turn.previous();
  co_await before;

  auto preparing = ui::runInBackground([] { return prepareRegistration(); });
  store::StoreResult<Preparation> prepared = co_await preparing;
  const Preparation prep = valueOrRaise(std::move(prepared));
  if (!prep.alreadyRegistered.isEmpty()) co_return prep.alreadyRegistered;

  Record body = Record::object();
  body["installation"] = prep.installation.toStdString();
  body["platform"] = "windows";

  Record reply;
  try {
    auto post = device_sync::request(device_sync::Caller::Registration, prep.token,
                                     QStringLiteral("invoice-device/register"), std::move(body));
    reply = co_await post;
  } catch (const device_sync::DeviceSyncFailure& e) {
    if (e.why() == device_sync::DeviceSyncFailure::Why::Status)
      throw NumberingError(e.message().toStdString());
    throw NumberingError(kInvalidReply);
  } catch (const platform::GatewayUnreachable& e) {
    // Registration tells what did not happen in its own words.
    if (e.why() == platform::GatewayUnreachable::Why::Untrusted)
      throw NumberingError("The cloud gateway's certificate is not trusted. Nothing was registered.");
    throw NumberingError(e.message().toStdString());
  } catch (const NumberingError&) {
    throw;
  } catch (const core::Failure& f) {
    throw NumberingError(f.message().toStdString());
  }
  const std::optional<Assignment> assigned = acceptedReply(reply, device_sync::pilotSlug());
  if (!assigned) throw NumberingError(kInvalidReply);

  const QString installation = prep.installation;
  const Assignment assignment = *assigned;
  auto completing = ui::runInBackground(
      [assignment, installation] { return completeRegistration(assignment, installation); });
  store::StoreResult<QString> completed = co_await completing;
  co_return valueOrRaise(std::move(completed));
}

}  // namespace sales
