/*
 * Trades paid local invoices with one peer device through a request layer: a run checks the link,
 * pushes this device's due invoices one by one, then pulls the peer's in pages into a SQLite
 * cache, which received() decodes for display. The sent table and the largest cached sequence
 * number hold the progress, so a new start resumes where the last run stopped. Ticks are throttled
 * and need a preference before they start a run. Run state is one unlocked struct used between
 * awaits; database work runs on workers with copies. ensure() must come before the first query of
 * either table.
 */
#include <app/cloud/invoice_exchange.h>

#include <app/cloud/cloud_worker.h>
#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>
#include <app/platform/tasks.h>
#include <app/sales/device_sync.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/database.h>
#include <app/store/order.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtConcurrent>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace cloud {

namespace {

using std::chrono::milliseconds;

// The state of the whole process. sync changes it between its awaits and gives worker lambdas
// copies of what they need, so no worker touches it.
struct ExchangeState {
  bool busy = false;
  // No value until the first tick. A starting 0 would hold back the ticks of the first 30 seconds,
  // because the clock itself starts near 0.
  std::optional<qint64> lastTick;
  // Invoice id to the reading of now() until which automatic runs pass it over. It is held in
  // memory only, so a restart tries those invoices again at once.
  std::map<QString, qint64> retryAfter;
  InvoiceExchangeService::Status status{QStringLiteral("Automatic exchange is off until enabled."), {}};
  // Ticks that got past the delay and the preference; syncRuns counts the sync calls that found no
  // other run busy, manual ones included.
  int runs = 0;
  int syncRuns = 0;
  std::function<qint64()> clock;
  std::function<store::RecordList()> receivedSource;
};

ExchangeState& state() {
  static ExchangeState s;
  return s;
}

// Milliseconds since the first call, not a time of day: setting the system clock does not shift
// the delays, and a value means nothing in another process.
qint64 now() {
  if (state().clock) return state().clock();
  static QElapsedTimer monotonic = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return monotonic.elapsed();
}

// Marked noreturn so that functions such as amountOf can end with it and need no value to return.
[[noreturn]] void fail(const char* sentence) {
  throw core::Failure(core::FailureKind::Failed, QString::fromLatin1(sentence));
}

QString exchangeMessage(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

// Every amount of the snapshot: a number as it is, a numeric text as its
// number, 0 when absent; anything else would make the peer show a number
// this device never had.
double amountOf(const store::Record& doc, const char* key) {
  // A cart line that is not an object therefore goes out with quantity 0 and price 0 and does not
  // stop the snapshot.
  if (!doc.is_object()) return 0;
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return 0;
  if (it->is_number()) {
    const double v = it->get<double>();
    if (!std::isfinite(v)) fail("Invalid amount");
    return v;
  }
  if (it->is_string()) {
    const auto v = store::parseNumber(it->get_ref<const std::string&>());
    if (!v || !std::isfinite(*v)) fail("Invalid amount");
    return *v;
  }
  fail("Invalid amount");
}

// Text is trimmed first: " 42 " gives 42, while "42.5" gives none. A number with a fraction part,
// even 3.0, gives none as well.
std::optional<qint64> integerOf(const store::Record& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (v.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Raises instead of falling back to 0, since the timestamp is part of the key under which an
// upload is logged as sent.
qint64 timestampOf(const store::Record& order) {
  const auto it = order.find("timestamp");
  if (it == order.end()) fail("Invalid timestamp");
  const auto v = integerOf(*it);
  if (!v) fail("Invalid timestamp");
  return *v;
}

QString idOf(const store::Record& order) {
  const auto it = order.find("id");
  return it == order.end() ? QString() : QString::fromStdString(store::textOf(*it));
}

// Missing, null and "" count alike. eligibleCount spells out the same three cases in SQL.
bool emptyAsText(const store::Record& doc, const char* key) {
  const auto it = doc.find(key);
  return it == doc.end() || it->is_null() || store::textOf(*it).empty();
}

void setStatus(const QString& key, QStringList values = {}) { state().status = {key, std::move(values)}; }

// The key of "the same invoice" among cached rows: origin, invoice id and
// timestamp, each as JSON text.
std::string repeatKey(const std::string& origin, const std::string& id, const std::string& stamp) {
  std::string key = origin;
  // JSON writes control characters inside text as escapes, so this separator cannot occur in the
  // id or timestamp part and two different pairs cannot run together into one key.
  key += '\x1f';
  key += id;
  key += '\x1f';
  key += stamp;
  return key;
}

// Must give the same text as json_quote(json_extract(...)) in storePage, or keys read from the
// table would not meet keys made from a page. An id INV-A1-7 keeps its quotes in both, and a
// missing member is null in both.
std::string jsonTextOf(const store::Record& obj, const char* key) {
  if (!obj.is_object()) return "null";
  const auto it = obj.find(key);
  return it == obj.end() ? std::string("null") : it->dump();
}

// A copy in memory of which sequence numbers hold which invoice, good for one device and one open
// file. It is a multimap because the table may already hold several rows of one invoice. The mutex
// is needed because storePage runs on worker threads.
struct RepeatIndex {
  std::mutex mutex;
  bool built = false;
  std::uint64_t generation = 0;
  std::string device;
  std::unordered_multimap<std::string, qint64> keys;
};

RepeatIndex& repeatIndex() {
  static RepeatIndex index;
  return index;
}

}  // namespace

// Checks a page, replaces older copies of its invoices and returns its last sequence number, or
// `after` for an empty page. Numbers must rise strictly from `after`: with 10, a page of 11 and 14
// returns 14, while 11 and 11 is refused whole. Gaps are allowed.
qint64 InvoiceExchangeService::storePage(const store::RecordList& rows, qint64 after,
                                         const ExchangeIdentities& who) {
  const std::string me = who.device.toStdString();
  const std::string origin = who.peer.toStdString();
  // Checked whole before the transaction opens, so a bad page costs no write.
  qint64 previous = after;
  for (const store::Record& row : rows) {
    if (!row.is_object()) fail("Invalid remote record");
    // Tested before integerOf, which would also take a number written as text.
    const auto seq = row.find("seq");
    if (seq == row.end() || !(seq->is_number_integer() || seq->is_number_unsigned()))
      fail("Invalid remote record");
    const auto value = integerOf(*seq);
    // This is what moves the pull forward: a stored page that is not empty raises the largest
    // cached number, so the next request asks further on.
    if (!value || *value <= previous) fail("Invalid remote record");
    previous = *value;
    const auto from = row.find("origin");
    // Only the configured peer's rows are taken; one row of another origin refuses the page.
    if (from == row.end() || !from->is_string() || from->get_ref<const std::string&>() != origin)
      fail("Invalid remote record");
    const auto invoice = row.find("invoice");
    if (invoice == row.end() || !invoice->is_object()) fail("Invalid remote record");
  }
  if (rows.empty()) return after;
  store::Transaction tx;
  SQLite::Database& db = tx.db();
  // The cached copies by (origin, id, timestamp): read from the table once
  // per open file, then kept beside it, since every write of the cache goes
  // through here. The page works on a copy, taken back only once committed.
  RepeatIndex& known = repeatIndex();
  // Held until the function returns, so the next page sees the index only after this one's commit
  // and hand-back.
  std::unique_lock lock(known.mutex);
  const std::uint64_t generation = store::Database::generation();
  // Read anew at first use, after another file was opened, or when the device id changed; in the
  // last two cases the old numbers belong to other rows.
  if (!known.built || known.generation != generation || known.device != me) {
    known.keys.clear();
    SQLite::Statement q(
        db,
        "SELECT seq, json_extract(payload,'$.origin'), json_quote(json_extract(payload,'$.invoice.id')), "
        "json_quote(json_extract(payload,'$.invoice.timestamp')) FROM invoice_exchange_cache_v5 "
        "WHERE device=?");
    q.bind(1, me);
    while (q.executeStep()) {
      // A row without an origin cannot match a page's key. It stays in the table and is left out
      // of the index.
      if (q.getColumn(1).isNull()) continue;
      known.keys.emplace(
          repeatKey(q.getColumn(1).getString(), q.getColumn(2).getString(), q.getColumn(3).getString()),
          q.getColumn(0).getInt64());
    }
    known.built = true;
    known.generation = generation;
    known.device = me;
  }
  std::unordered_multimap<std::string, qint64> cached = known.keys;
  store::CachedStatement remove(db, "DELETE FROM invoice_exchange_cache_v5 WHERE device=? AND seq=?");
  store::CachedStatement insert(db, "INSERT OR REPLACE INTO invoice_exchange_cache_v5 VALUES(?,?,?)");
  for (const store::Record& row : rows) {
    const qint64 seq = *integerOf(row["seq"]);
    const store::Record& invoice = row["invoice"];
    const std::string key = repeatKey(origin, jsonTextOf(invoice, "id"), jsonTextOf(invoice, "timestamp"));
    const auto [from, to] = cached.equal_range(key);
    // An invoice cached at 5 that comes again at 12 loses row 5 and keeps row 12, so received()
    // shows it once. The loop deletes from the table alone; the map entries go after it, because
    // erasing them here would break the iterators.
    for (auto it = from; it != to; ++it) {
      remove->bind(1, me);
      remove->bind(2, static_cast<int64_t>(it->second));
      remove->exec();
      remove->reset();
    }
    cached.erase(key);
    // The insert names no columns, so these binds rest on the table's order of device, sequence
    // number and payload.
    insert->bind(1, me);
    insert->bind(2, static_cast<int64_t>(seq));
    insert->bind(3, row.dump());
    insert->exec();
    insert->reset();
    // Entered at once, so that a repeat further down the same page replaces this row as well.
    cached.emplace(key, seq);
  }
  tx.commit();
  known.keys = std::move(cached);
  return previous;
}

namespace {

// MAX over no rows gives one row holding NULL, which becomes 0, the start of the first pull.
// Replacing an older copy cannot lower the result, as the new row has the higher number.
qint64 largestSeq(const QString& device) {
  return store::Database::read([&](SQLite::Database& db) -> qint64 {
    SQLite::Statement q(db, "SELECT MAX(seq) AS seq FROM invoice_exchange_cache_v5 WHERE device=?");
    q.bind(1, device.toStdString());
    if (!q.executeStep() || q.getColumn(0).isNull()) return 0;
    return q.getColumn(0).getInt64();
  });
}

// The timestamp belongs to the key: an invoice saved again with a new one counts as not sent.
bool alreadySent(const QString& device, const QString& id, qint64 stamp) {
  return store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(
        db, "SELECT 1 FROM invoice_exchange_sent_details_v5b5 WHERE device=? AND invoice_id=? AND stamp=?");
    q.bind(1, device.toStdString());
    q.bind(2, id.toStdString());
    q.bind(3, static_cast<int64_t>(stamp));
    return q.executeStep();
  });
}

// Sending an invoice again by hand may note the same three values twice; OR IGNORE lets that pass
// without an error.
void noteSent(const QString& device, const QString& id, qint64 stamp) {
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db, "INSERT OR IGNORE INTO invoice_exchange_sent_details_v5b5 VALUES(?,?,?)");
    q.bind(1, device.toStdString());
    q.bind(2, id.toStdString());
    q.bind(3, static_cast<int64_t>(stamp));
    q.exec();
  });
}

// Only a true boolean counts; 1 or "true" is no acknowledgement.
bool isOk(const store::Record& reply) {
  const auto it = reply.find("ok");
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// The fresh copy of a candidate, unchanged since it was chosen: the snapshot
// that goes out is the one of the order as stored now.
store::Record freshSnapshot(const store::Record& candidate, const QString& id) {
  const auto stored = store::Order::getChecked(id);
  // A failed read is kept apart from a missing order: the first brings the database's error along,
  // the second counts as a changed invoice.
  if (stored.failed)
    throw core::Failure(core::FailureKind::Failed, QStringLiteral("Local read failed"), stored.error);
  if (!stored.value || !InvoiceExchangeService::eligible(*stored.value)) fail("Invoice changed");
  store::Record fresh = InvoiceExchangeService::snapshot(*stored.value);
  // Comparing the snapshots, not the orders, lets a change in a field that is not sent go by.
  // Their texts can be compared because snapshot builds both in the same way.
  if (fresh.dump() != InvoiceExchangeService::snapshot(candidate).dump()) fail("Invoice changed");
  return fresh;
}

}  // namespace

// ---- identities

QString ExchangeIdentities::prefix() const {
  // The digits at the end of the device id follow the letter: "windows-till-12" gives W12 and
  // "till-3" gives A3. An id without digits at the end gives the letter alone. dueCandidates uses
  // this to tell this device's invoice numbers.
  static const QRegularExpression trailing(QStringLiteral("([0-9]+)$"));
  const auto m = trailing.match(device);
  return (device.contains(QLatin1String("windows")) ? QStringLiteral("W") : QStringLiteral("A")) +
         (m.hasMatch() ? m.captured(1) : QString());
}

QCoro::Task<ExchangeIdentities> exchangeIdentities() {
  ExchangeIdentities who;
  who.storeSlug = sales::device_sync::pilotSlug();
  who.peer = sales::device_sync::peerDeviceId();
  auto reading = sales::device_sync::thisDeviceId();
  who.device = co_await reading;
  co_return who;
}

// The same three values for code already on a worker, such as the body of received(), which cannot
// await.
ExchangeIdentities exchangeIdentitiesOnWorker() {
  ExchangeIdentities who;
  who.storeSlug = sales::device_sync::pilotSlug();
  who.peer = sales::device_sync::peerDeviceId();
  who.device = sales::device_sync::thisDeviceIdOnWorker();
  return who;
}

// ---- the pieces

QString InvoiceExchangeService::Status::text() const {
  QString shown = key;
  // Counted down so that @arg1 is not replaced inside @arg10 before its own turn.
  for (int i = int(values.size()) - 1; i >= 0; --i) shown.replace(QStringLiteral("@arg%1").arg(i), values[i]);
  return shown;
}

void InvoiceExchangeService::ensure() {
  // Once per open file: a read of the cache then takes no writer.
  static std::atomic<std::uint64_t> ensuredFor{0};
  const std::uint64_t generation = store::Database::open();
  if (ensuredFor.load() == generation) return;
  store::Database::write([](SQLite::Database& db) {
    db.exec(kCacheCreate);
    db.exec(kSentCreate);
  });
  // Noted only after the write has gone through; if it raises, the next call tries again.
  ensuredFor.store(generation);
}

// Unlike the cloud publishing, the status must be exactly "Paid". The fast query in eligibleCount
// states these rules in SQL and kPaidLocalOrders holds part of them, so a change here has to be
// made there too.
bool InvoiceExchangeService::eligible(const store::Record& order) {
  if (!order.is_object()) return false;
  const auto status = order.find("paymentStatus");
  if (status == order.end() || !status->is_string() || status->get_ref<const std::string&>() != "Paid")
    return false;
  const auto deleted = order.find("isDeleted");
  if (deleted != order.end() && deleted->is_boolean() && deleted->get<bool>()) return false;
  const auto type = order.find("documentType");
  if (type != order.end() && type->is_string() && type->get_ref<const std::string&>() == "creditNote")
    return false;
  // Orders with either online number stay out of the exchange.
  if (!emptyAsText(order, "cloudOrderId") || !emptyAsText(order, "cloudQrOrderId")) return false;
  const auto cart = order.find("cart");
  if (cart == order.end() || !cart->is_object()) return false;
  const auto method = order.find("paymentMethod");
  if (method == order.end() || !method->is_string()) return false;
  const std::string& m = method->get_ref<const std::string&>();
  return m == "Cash" || m == "Card" || m == "UPI" || m == "Transfer" || m == "Split";
}

// Trimmed before it is cut, so leading spaces do not use up the length. The length counts UTF-16
// units, not bytes.
QString InvoiceExchangeService::detail(const store::Record& value, int maxLength) {
  const QString text = QString::fromStdString(store::textOf(value)).trimmed();
  return text.left(maxLength);
}

// Builds the record that is sent from a fixed choice of fields, so nothing else of the order
// leaves the device. Raises when the timestamp or an amount cannot be read.
store::Record InvoiceExchangeService::snapshot(const store::Record& order) {
  auto field = [&order](const char* key) -> const store::Record& {
    // Static because the lambda returns a reference, which must outlive the call when the key is
    // missing.
    static const store::Record none;
    const auto it = order.find(key);
    return it == order.end() ? none : *it;
  };
  store::Record out = store::Record::object();
  out["id"] = idOf(order).toStdString();
  out["timestamp"] = timestampOf(order);
  out["paymentMethod"] = field("paymentMethod");
  // Written without a look at the order, which is why freshSnapshot tests the stored order with
  // eligible() first.
  out["paymentStatus"] = "Paid";
  out["customerName"] = detail(field("customerName"), 250).toStdString();
  out["customerPhone"] = detail(field("customerPhone"), 80).toStdString();
  out["taxSeries"] = detail(field("taxSeries"), 40).toStdString();
  out["waiter"] = detail(field("waiter"), 250).toStdString();
  for (const char* key : {"finalTotal", "taxableTotal", "taxTotal", "cashAmount", "cardAmount", "upiAmount",
                          "creditAmount", "serviceCharge", "writeOffAmount", "roundOff"})
    out[key] = amountOf(order, key);
  store::Record items = store::Record::array();
  const store::Record& cart = field("cart");
  if (cart.is_object()) {
    // The line keys are dropped; the items go out as a list in the order in which the cart yields
    // its lines.
    for (const auto& [lineKey, line] : cart.items()) {
      (void)lineKey;
      store::Record item = store::Record::object();
      const auto name = line.is_object() ? line.find("name") : line.end();
      item["name"] = line.is_object() && name != line.end() ? store::textOf(*name) : std::string();
      item["quantity"] = amountOf(line, "quantity");
      item["price"] = amountOf(line, "price");
      items.push_back(std::move(item));
    }
  }
  out["items"] = std::move(items);
  return out;
}

// The status and pull calls pass no body, the push passes the snapshot. Arguments are taken by
// value and moved on, so they outlast the caller's temporaries.
QCoro::Task<store::Record> InvoiceExchangeService::request(QString token, QString path,
                                                           std::optional<store::Record> body) {
  auto call = sales::device_sync::request(sales::device_sync::Caller::Exchange, std::move(token),
                                          std::move(path), std::move(body));
  store::Record reply = co_await call;
  co_return reply;
}

store::RecordList InvoiceExchangeService::dueCandidates(const ExchangeIdentities& who, int limit) {
  const QString prefix = who.prefix();
  const std::string lead = "INV-" + prefix.toStdString() + "-";
  std::string end = lead;
  // With prefix W12 the ids searched lie between "INV-W12-" and "INV-W12.", since '.' follows '-'.
  // That takes in INV-W12-7 but not INV-W1-7 or INV-W123-7. The pattern below then demands digits
  // alone after the last hyphen.
  end.back() = '.';
  const QRegularExpression ours(QStringLiteral("^INV-%1-[0-9]+$").arg(QRegularExpression::escape(prefix)));
  // Which of this device's numbers are due is read from the timestamp index
  // alone, which holds each order's id beside its timestamp, against the
  // sent log's key: no order is read that already went out as it is. Only
  // the due ones are read whole, in table order.
  return store::Database::read([&](SQLite::Database& db) {
    // The timestamp is matched along with the id, so an order whose timestamp changed after its
    // upload is due again.
    const std::string due =
        " WHERE o.id > ?1 AND o.id < ?2 AND NOT EXISTS (SELECT 1 FROM invoice_exchange_sent_details_v5b5 s "
        "WHERE s.device = ?3 AND s.invoice_id = o.id AND s.stamp = o.key_timestamp)";
    std::vector<std::pair<std::int64_t, std::string>> ids;
    auto collect = [&](const std::string& sql) {
      SQLite::Statement q(db, sql);
      q.bind(1, lead);
      q.bind(2, end);
      q.bind(3, who.device.toStdString());
      while (q.executeStep()) ids.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getString());
    };
    // INDEXED BY makes SQLite refuse the statement when it cannot use that index, instead of
    // quietly choosing another plan; the refusal leads to the plain query.
    try {
      collect("SELECT o.rowid, o.id FROM orders o INDEXED BY idx_orders_timestamp" + due);
    } catch (const SQLite::Exception&) {
      // A file without that index still answers, by the table.
      ids.clear();
      collect("SELECT o.rowid, o.id FROM orders o" + due);
    }
    // In table order, and only as many as the run can use.
    std::sort(ids.begin(), ids.end());
    store::RecordList out;
    SQLite::Statement one(db, "SELECT data FROM orders WHERE rowid = ?");
    for (const auto& found : ids) {
      // Counts the orders taken, not the ids looked at, so orders refused below do not use up the
      // limit.
      if (int(out.size()) >= limit) break;
      const std::int64_t rowid = found.first;
      one.bind(1, static_cast<int64_t>(rowid));
      if (one.executeStep()) {
        // The text belongs to the statement and is gone after the reset, so it is decoded before
        // that.
        const SQLite::Column data = one.getColumn(0);
        store::Record doc = core::parseJsonOrDiscarded<store::Record>(
            std::string_view(data.getText(), size_t(data.getBytes())));
        bool take = eligible(doc) && ours.match(idOf(doc)).hasMatch();
        try {
          // An order with a credit amount is not offered to automatic runs. An amount that cannot
          // be read raises, and only this order is dropped, not the whole search.
          take = take && amountOf(doc, "creditAmount") == 0;
        } catch (const core::Failure&) {
          take = false;
        }
        if (take) out.push_back(std::move(doc));
      }
      one.reset();
    }
    return out;
  });
}

namespace {
// Paid and without an online order number by the key columns; the rest of
// `eligible` needs the document.
constexpr const char* kPaidLocalOrders =
    "FROM orders WHERE key_paymentStatus = 'Paid' AND (key_cloudOrderId IS NULL OR key_cloudOrderId = '')";
}  // namespace

store::RecordList InvoiceExchangeService::newestEligible(int limit) {
  // Newest first along the timestamp index, each candidate read by its id
  // until enough are eligible; orders whose timestamp is no number count as
  // 0 and follow in table order.
  return store::Database::read([&](SQLite::Database& db) {
    store::RecordList out;
    // The key columns are tested again with the id, so an unpaid or online order ends here without
    // being decoded.
    SQLite::Statement one(db, std::string("SELECT data ") + kPaidLocalOrders + " AND id = ?");
    auto take = [&](const std::string& id) {
      one.bind(1, id);
      if (one.executeStep()) {
        const SQLite::Column data = one.getColumn(0);
        store::Record doc = core::parseJsonOrDiscarded<store::Record>(
            std::string_view(data.getText(), size_t(data.getBytes())));
        if (eligible(doc)) out.push_back(std::move(doc));
      }
      one.reset();
    };
    {
      SQLite::Statement q(
          db,
          "SELECT id FROM orders INDEXED BY idx_orders_timestamp WHERE typeof(key_timestamp) IN "
          "('integer', 'real') ORDER BY key_timestamp DESC");
      while (int(out.size()) < limit && q.executeStep()) take(q.getColumn(0).getString());
    }
    // Runs only when the first pass found too few. typeof of NULL is the text 'null', so orders
    // without a timestamp are covered here as well.
    if (int(out.size()) < limit) {
      SQLite::Statement q(
          db, "SELECT id FROM orders WHERE typeof(key_timestamp) NOT IN ('integer', 'real') ORDER BY rowid");
      while (int(out.size()) < limit && q.executeStep()) take(q.getColumn(0).getString());
    }
    return out;
  });
}

int InvoiceExchangeService::eligibleCount() {
  return store::Database::read([&](SQLite::Database& db) {
    // SQLite counts along the key columns a sale's listing keeps (mode,
    // payment status and method, the online order number), which give
    // `eligible` exactly; only the two facts no key holds, the cart and the
    // web menu order number, are read from each remaining document by its
    // JSON functions, instead of each document being decoded whole.
    try {
      // The CASE keeps the JSON functions away from text that is not valid JSON, where they would
      // raise an error. For such a row it yields NULL, which is not true, so the row is not
      // counted.
      SQLite::Statement q(
          db,
          "SELECT count(*) FROM orders WHERE list_mode = 0 AND list_status = 'Paid' AND list_method IN "
          "('Cash', 'Card', 'UPI', 'Transfer', 'Split') AND (key_cloudOrderId IS NULL OR key_cloudOrderId = "
          "'') AND (CASE WHEN json_valid(data) AND json_type(data) = 'object' THEN json_type(data, '$.cart') "
          "= 'object' AND (json_type(data, '$.cloudQrOrderId') IS NULL OR json_type(data, "
          "'$.cloudQrOrderId') = 'null' OR json_extract(data, '$.cloudQrOrderId') IS '') END)");
      // A count gives one row even for an empty table, so the slower way below is reached through
      // the exception.
      if (q.executeStep()) return q.getColumn(0).getInt();
    } catch (const SQLite::Exception&) {
      // A file without the listing's columns still answers, document by
      // document.
    }
    SQLite::Statement q(db, std::string("SELECT data ") + kPaidLocalOrders);
    int count = 0;
    while (q.executeStep()) {
      const SQLite::Column data = q.getColumn(0);
      if (eligible(core::parseJsonOrDiscarded<store::Record>(
              std::string_view(data.getText(), size_t(data.getBytes())))))
        ++count;
    }
    return count;
  });
}

// ---- the run

QCoro::Task<> InvoiceExchangeService::sync(bool automatic, std::optional<store::Record> send) {
  ExchangeState& s = state();
  // Set before the first await; a second call meanwhile returns at once, without waiting and
  // without a change of status.
  if (s.busy) co_return;
  s.busy = true;
  ++s.syncRuns;
  auto release = qScopeGuard([] { state().busy = false; });
  int uploaded = 0;
  int errors = 0;
  try {
    auto identifying = exchangeIdentities();
    const ExchangeIdentities who = co_await identifying;
    auto reading = sales::device_sync::readDeviceToken();
    const QString token = co_await reading;

    auto checking = request(token, QStringLiteral("status"), std::nullopt);
    const store::Record reply = co_await checking;
    // Nothing is pushed or pulled before this passes; a mismatch ends the run as paused, with its
    // sentence as the reason.
    if (const auto wrong =
            sales::device_sync::statusMismatch(sales::device_sync::StatusCheck::Exchange, reply, who.device))
      throw core::Failure(core::FailureKind::Refused, *wrong);

    auto ensuring = detail::onWorker([] {
      ensure();
      return true;
    });
    (void)co_await ensuring;

    store::RecordList candidates;
    // A given order is the only candidate, whichever mode is asked for. Without one, an automatic
    // run looks for due orders and a manual run goes straight to the pull.
    if (send) {
      candidates.push_back(*send);
    } else if (automatic) {
      // Candidates still waiting out their retry delay are skipped without
      // counting, so the run may need that many more.
      const int wanted = kPushesPerRun + int(s.retryAfter.size());
      auto finding = detail::onWorker([who, wanted] { return dueCandidates(who, wanted); });
      candidates = co_await finding;
    }

    for (const store::Record& candidate : candidates) {
      // Successes and failures share the limit, while skipped candidates cost nothing.
      if (uploaded + errors >= kPushesPerRun) break;
      // Declared outside the try so that the catch can name the invoice and set its delay.
      QString id;
      try {
        id = idOf(candidate);
        const qint64 stamp = timestampOf(candidate);
        // A manual send passes over both the delay and the sent log, so an invoice can be sent
        // again by hand.
        if (automatic) {
          const auto waiting = s.retryAfter.find(id);
          if (waiting != s.retryAfter.end() && waiting->second > now()) continue;
          auto looking = detail::onWorker([who, id, stamp] { return alreadySent(who.device, id, stamp); });
          if (co_await looking) continue;
        }
        // Equal snapshots have equal timestamps, so the `stamp` taken from the candidate is right
        // for the sent log.
        auto refreshing = detail::onWorker([candidate, id] { return freshSnapshot(candidate, id); });
        store::Record fresh = co_await refreshing;
        auto pushing = request(token, QStringLiteral("invoices/push"), std::move(fresh));
        const store::Record ack = co_await pushing;
        if (!isOk(ack)) fail("Upload not acknowledged");
        // Noted only after the acknowledgement. If noting fails, an automatic run counts an error
        // and sends the invoice again later, so it may arrive twice but is not lost.
        auto noting = detail::onWorker([who, id, stamp] {
          noteSent(who.device, id, stamp);
          return true;
        });
        (void)co_await noting;
        s.retryAfter.erase(id);
        ++uploaded;
      } catch (const std::exception& e) {
        // By hand the failure goes to the outer catch: the status names it and the pull is not
        // reached.
        if (!automatic) throw;
        qWarning().noquote()
            << QStringLiteral("Invoice exchange: %1 not pushed: %2").arg(id, exchangeMessage(e));
        // Two minutes in milliseconds. The entry goes away when a later push succeeds.
        s.retryAfter[id] = now() + 120'000;
        // The third error ends the uploads only; the pull below still runs.
        if (++errors >= 3) break;
      }
    }

    // The position is read from the table before each page, so pages already stored are kept when
    // a later one fails. What is left after the last allowed page waits for the next run.
    for (int page = 0; page < kPagesPerRun; ++page) {
      auto finding = detail::onWorker([who] { return largestSeq(who.device); });
      const qint64 after = co_await finding;
      auto pulling = request(token, QStringLiteral("invoices/pull?after=%1").arg(after), std::nullopt);
      store::Record pulled = co_await pulling;
      if (!isOk(pulled)) fail("Invalid response");
      const auto rows = pulled.find("rows");
      if (rows == pulled.end() || !rows->is_array()) fail("Invalid response");
      const auto more = pulled.find("more");
      // A missing `more`, or one that is no boolean, means the last page.
      const bool hasMore = more != pulled.end() && more->is_boolean() && more->get<bool>();
      store::RecordList list = rows->get<store::RecordList>();
      // Asked before the list is moved into the worker's lambda.
      const bool empty = list.empty();
      auto storing =
          detail::onWorker([list = std::move(list), after, who] { return storePage(list, after, who); });
      (void)co_await storing;
      if (!hasMore) break;
      // An empty page that promises more would leave the position where it is and make the next
      // request the same.
      if (empty) fail("Invalid page");
    }
    setStatus(QStringLiteral("Exchange refreshed: @arg0 uploaded, @arg1 upload errors."),
              {QString::number(uploaded), QString::number(errors)});
  } catch (const std::exception& e) {
    // A sentence of the request layer brings its own full stop.
    QString reason = exchangeMessage(e);
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    // Uploads already noted and pages already committed stay; only the rest of the run is given
    // up.
    setStatus(QStringLiteral("Exchange paused: @arg0. Local sales unchanged."), {reason});
  }
}

QCoro::Task<> InvoiceExchangeService::tickAwaited() {
  ExchangeState& s = state();
  if (s.busy) co_return;
  const qint64 at = now();
  // With the last tick at 100,000, one at 129,999 returns and one at 130,000 goes on.
  if (s.lastTick && at - *s.lastTick < 30'000) co_return;
  // Set before the preference is read, so a switched-off exchange looks at the preference no more
  // than once in 30 seconds.
  s.lastTick = at;
  try {
    if (!platform::Preferences::getBool(kAutoPreference, false)) co_return;
    ++s.runs;
    auto running = sync(true);
    co_await running;
  } catch (const std::exception& e) {
    setStatus(QStringLiteral("Automatic exchange paused: @arg0"), {exchangeMessage(e)});
  }
}

void InvoiceExchangeService::tick() {
  // Starts the coroutine and returns without waiting for it; the outcome shows in the status.
  platform::fireAndForget(tickAwaited(), QStringLiteral("Invoice exchange"));
}

QString InvoiceExchangeService::status() { return state().status.text(); }
InvoiceExchangeService::Status InvoiceExchangeService::statusParts() { return state().status; }
bool InvoiceExchangeService::busy() { return state().busy; }
int InvoiceExchangeService::runs() { return state().runs; }
int InvoiceExchangeService::syncRuns() { return state().syncRuns; }

namespace {

// The cached payloads decoded in up to four parts on threads of the pool,
// in their order: decoding is nearly all of the cost of a cache of
// thousands, and each payload is decoded apart from the others. Four, so
// that the other cores stay free for the UI thread and the till's own work.
store::RecordList decodedPayloads(std::vector<std::string>& texts) {
  // A quarter of the rows, rounded up, but at least 500: 3,000 rows make four parts of 750, 1,200
  // make 500, 500 and 200, and 300 stay on this thread.
  const std::size_t kPerPart = std::max<std::size_t>(500, (texts.size() + 3) / 4);
  // Given its full size first, so each part writes its own elements and needs no lock, and the
  // order is kept.
  store::RecordList out(texts.size());
  std::atomic<bool> bad{false};
  const auto decodePart = [&texts, &out, &bad, kPerPart](std::size_t from) {
    const std::size_t to = std::min(from + kPerPart, texts.size());
    for (std::size_t i = from; i < to; ++i) {
      out[i] = core::parseJsonOrDiscarded<store::Record>(texts[i]);
      // Only a flag, so that the remaining payloads are worked through and the failure is raised
      // once, on the calling thread.
      if (!out[i].is_object()) bad = true;
      // Swapping with an empty string gives the memory back at once, where clear() may keep it;
      // texts and records of a large cache need not all exist together.
      std::string().swap(texts[i]);
    }
  };
  QList<QFuture<void>> parts;
  for (std::size_t from = kPerPart; from < texts.size(); from += kPerPart)
    parts.append(QtConcurrent::run(decodePart, from));
  // The first part runs here, which is why the loop above starts at the second. With no texts it
  // does nothing.
  decodePart(0);
  // A part still queued runs here, on this thread, so no wait is for a
  // thread the pool cannot give.
  for (QFuture<void>& part : parts) part.waitForFinished();
  // Raised after the waits, because the parts hold references to this function's locals. One bad
  // payload refuses the whole list.
  if (bad) throw core::Failure(core::FailureKind::Failed, QStringLiteral("Invalid remote record"));
  return out;
}

}  // namespace

QCoro::Task<store::RecordList> InvoiceExchangeService::received() {
  // A source set by a test replaces the database and the worker; its records are returned as they
  // come.
  if (state().receivedSource) co_return state().receivedSource();
  auto reading = detail::onWorker([] {
    const QString device = exchangeIdentitiesOnWorker().device;
    // The list may be opened before a first run on this file, when the table would not be there
    // yet.
    ensure();
    std::vector<std::string> texts = store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db,
                          "SELECT payload FROM invoice_exchange_cache_v5 WHERE device=? ORDER BY seq DESC");
      q.bind(1, device.toStdString());
      std::vector<std::string> payloads;
      while (q.executeStep()) {
        const SQLite::Column payload = q.getColumn(0);
        const char* text = payload.getText();  // before its length, as SQLite asks
        payloads.emplace_back(text, size_t(payload.getBytes()));
      }
      return payloads;
    });
    // Decoded after the read has returned, so the query is finished before the long part begins.
    return decodedPayloads(texts);
  });
  store::RecordList rows = co_await reading;
  co_return rows;
}

// An empty function brings back the built-in timer.
void InvoiceExchangeService::setClockForTesting(std::function<qint64()> clock) {
  state().clock = std::move(clock);
}

void InvoiceExchangeService::setReceivedSourceForTesting(std::function<store::RecordList()> source) {
  state().receivedSource = std::move(source);
}

// Puts the run state back to its start. The tables, the index of cached rows and the note of the
// ensured file are separate and stay.
void InvoiceExchangeService::resetForTests() {
  ExchangeState& s = state();
  s.busy = false;
  s.lastTick.reset();
  s.retryAfter.clear();
  s.status = {QStringLiteral("Automatic exchange is off until enabled."), {}};
  s.runs = 0;
  s.syncRuns = 0;
  s.clock = nullptr;
  s.receivedSource = nullptr;
}

}  // namespace cloud
