/*
 * Moves data between the store and the gateway in both directions. pollCloudOrders fetches the
 * orders, keeps the supported ones in the inbox, acknowledges them, has the paid ones settled and
 * updates the pending count; a timer and a newly saved link start it. syncAll uploads the
 * catalogue and then the sales snapshot. Each direction has its own busy flag, so a poll and a
 * sync may overlap, but neither overlaps itself. Parsing, database work and large serialising go
 * to workers, while the flags and the last error are touched in the coroutine bodies.
 */
#include <app/cloud/retail_cloud_sync.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/cloud_worker.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/paid_order_settlement.h>
#include <app/cloud/sales_snapshot.h>
#include <app/cloud/shop_catalogue.h>
#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>
#include <app/platform/tasks.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <QtConcurrent>

#include <chrono>
#include <memory>

namespace cloud {

namespace {

using std::chrono::milliseconds;

// Null while the receiver is stopped. The application object is its parent, and stopOrderReceiver
// deletes it earlier.
QTimer* g_timer = nullptr;
bool g_pollBusy = false;
bool g_syncBusy = false;
// Counts the calls of poll, including those that find a run still going; the run that configure
// starts is not counted.
int g_polls = 0;
QString g_lastOrderError;

const char kNotConfigured[] = "Retail Cloud is not configured. Set the Retail slug and private token.";
const char kBadLink[] = "Enter a valid Retail store slug and private token.";
// The image batch's cursor, one per store slug (":" + slug after it).
const char kImageCursorPreference[] = "orbay_retail_cloud_image_batch_cursor_v2";

// Order replies: no stalled or endless body may hold the receiving flag.
platform::GatewayLimits orderLimits() {
  platform::GatewayLimits l;
  l.connect = milliseconds(12'000);
  l.open = milliseconds(20'000);
  l.headers = milliseconds(20'000);
  l.gap = milliseconds(20'000);
  l.body = milliseconds(60'000);
  l.maxBytes = 32LL * 1024 * 1024;
  return l;
}

platform::GatewayLimits uploadLimits() {
  platform::GatewayLimits l;
  l.connect = milliseconds(12'000);
  l.open = milliseconds(15'000);
  l.headers = milliseconds(60'000);
  l.gap = milliseconds(30'000);
  l.body = milliseconds(30'000);
  l.maxBytes = 32LL * 1024 * 1024;
  return l;
}

QString failureMessage(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

// The prefix and exactly 32 lower-case hex digits; an id with capital letters does not match and
// its order is skipped.
const QRegularExpression& cashPattern() {
  static const QRegularExpression re(QStringLiteral("^cloud-cash-[a-f0-9]{32}$"));
  return re;
}
// The settlement selects its entries with the same pattern. The two must stay alike, or orders
// would be kept here that it does not pick up.
const QRegularExpression& paidPattern() {
  static const QRegularExpression re(QStringLiteral("^cloud-pay-[a-f0-9]{32}$"));
  return re;
}

// The text of a JSON value as the gateway's records are read: a text as
// it is, null or absent as "", anything else as its JSON form.
QString textOf(const store::Record& order, const char* key) {
  auto it = order.find(key);
  if (it == order.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// Only a JSON true counts; the text "true" or the number 1 does not.
bool isTrue(const store::Record& order, const char* key) {
  auto it = order.find(key);
  return it != order.end() && it->is_boolean() && it->get<bool>();
}

struct Sorted {
  std::vector<InboxRow> rows;
};

// A long id is cut in the log: a hostile list must not fill the log.
QString shownId(const QString& id) { return id.size() > 80 ? id.left(80) + QStringLiteral("…") : id; }

// Which listed orders the inbox keeps, in the list's order.
Sorted sortOrders(const store::Record& reply) {
  // A reply without the list is a failure, while an empty list is the normal answer when there is
  // nothing to fetch.
  auto list = reply.find("orders");
  if (list == reply.end() || !list->is_array())
    throw core::Failure(core::FailureKind::BadInput, QStringLiteral("Orders list missing"));
  Sorted out;
  for (const store::Record& order : *list) {
    if (!order.is_object()) continue;
    const QString id = textOf(order, "id");
    const QString method = textOf(order, "paymentMethod").toLower();
    const QString status = textOf(order, "paymentStatus").toLower();
    // A cash order must not be paid yet, and one without a payment status passes. A paid order
    // needs the gateway's flag, its invoice id and the online method. The id prefixes differ, so
    // an order is not both.
    const bool cash = cashPattern().match(id).hasMatch() && isTrue(order, "retailOnlineOrder") &&
                      method == QLatin1String("cash") && status != QLatin1String("paid");
    const bool paid = paidPattern().match(id).hasMatch() && isTrue(order, "cloudMoyasarVerified") &&
                      status == QLatin1String("paid") && method == QLatin1String("online") &&
                      !textOf(order, "moyasarInvoiceId").isEmpty();
    auto cart = order.find("cart");
    // An empty cart passes here; for a paid order the settlement refuses it later, and the reason
    // then shows in the last error.
    if ((cash || paid) && cart != order.end() && cart->is_object()) {
      out.rows.push_back({id, order.dump()});
    } else {
      // A skipped order is not in the rows, so it is not acknowledged to the gateway either.
      qDebug().noquote() << "Retail Cloud: skipped unsupported order" << shownId(id);
    }
  }
  return out;
}

// Drops the count, for the callers that start a run without waiting for its result.
QCoro::Task<> pollAndForget() {
  auto polling = RetailCloudSync::pollCloudOrders();
  (void)co_await polling;
}

QCoro::Task<QString> linkToken() {
  auto reading = readCloudToken();
  QString token = co_await reading;
  co_return token;
}

}  // namespace

void PendingOrderCounter::set(int value) {
  // Setting the same number again emits nothing. The value changes before the signal, so a
  // receiver that reads it back sees the new one.
  if (value == value_) return;
  value_ = value;
  Q_EMIT changed(value_);
}

// ---- the store link

QCoro::Task<> RetailCloudSync::configure(QString slug, QString token) {
  // " Retail-Shop1 " is saved as "retail-shop1".
  const QString s = slug.toLower().trimmed();
  const QString t = token.trimmed();
  if (!isValidSlug(s) || t.size() < kShortestLinkToken || t.size() > kLongestSavedToken)
    throw core::Failure(core::FailureKind::BadInput, QString::fromLatin1(kBadLink));
  // Checked apart from the slug's form so that a well-formed slug of another kind gets a sentence
  // of its own.
  if (!s.startsWith(QLatin1String("retail-")))
    throw core::Failure(core::FailureKind::BadInput,
                        QStringLiteral("Use a separate Retail slug, such as %1.").arg(pilotSlug()));
  platform::Preferences::setString(QString::fromLatin1(kCloudSlugPreference), s);
  const QString key = QString::fromLatin1(kCloudTokenKey);
  auto writing = platform::SecureStore::write(key, t);
  const engine::SecureResult w = co_await writing;
  if (!w.ok) {
    qWarning().noquote() << "Retail Cloud: the store token could not be saved:" << w.error;
    throw core::Failure(core::FailureKind::Failed,
                        QStringLiteral("The private token could not be saved in the secure store."));
  }
  // An older copy in clear goes once the secure store holds the token.
  platform::Preferences::remove(key);
  // Fetches orders at once instead of at the next tick. If a run is already going, this one
  // returns without doing anything.
  platform::fireAndForget(pollAndForget(), QStringLiteral("Retail Cloud order receiving"));
}

QString RetailCloudSync::slug() { return storedSlug(); }

// ---- the request forms

QCoro::Task<store::Record> RetailCloudSync::requestOrders(QByteArray method, QString path, QString token,
                                                          std::optional<store::Record> body) {
  const QUrl url = platform::gatewayUrl(platform::gatewayBase(), path);
  std::optional<QByteArray> bytes;
  if (body) bytes = QByteArray::fromStdString(body->dump());
  auto request = platform::gatewayRequest(method, url, token, bytes, orderLimits());
  platform::GatewayAnswer answer = co_await request;
  // A reply may be up to 32 MiB, so it is checked and parsed on a worker; a failure raised there
  // comes out at the await below.
  auto decoding = detail::onWorker([answer = std::move(answer)] {
    const QString text = platform::strictText(answer);
    if (answer.status != 200) {
      // The gateway's text is quoted in the failure, cut to 200 characters so that a long error
      // page does not fill the message.
      const QString shown = text.size() > 200 ? text.left(200) : text;
      throw core::Failure(core::FailureKind::Failed,
                          QStringLiteral("Retail order sync HTTP %1: %2").arg(answer.status).arg(shown));
    }
    store::Record reply;
    try {
      reply = core::parseJson<store::Record>(answer.body.toStdString());
    } catch (const std::exception&) {
      // Unreadable JSON joins the case of a list or a bare number: both end as "Invalid cloud
      // response".
      reply = nullptr;
    }
    if (!reply.is_object())
      throw core::Failure(core::FailureKind::BadInput, QStringLiteral("Invalid cloud response"));
    return reply;
  });
  store::Record reply = co_await decoding;
  co_return reply;
}

QCoro::Task<QString> RetailCloudSync::post(QString path, QString token, store::Record body) {
  auto posting = postBytes(std::move(path), std::move(token), QByteArray::fromStdString(body.dump()));
  QString reply = co_await posting;
  co_return reply;
}

// The bytes may lie over memory that the array does not own, as with the mapped snapshot in
// syncAll, so the caller must keep them valid until this has finished.
QCoro::Task<QString> RetailCloudSync::postBytes(QString path, QString token, QByteArray bytes) {
  const QUrl url = platform::gatewayUrl(platform::gatewayBase(), path);
  qDebug().noquote() << QStringLiteral("OrbayRetail cloud POST %1: %2 bytes").arg(path).arg(bytes.size());
  auto request = platform::gatewayRequest("POST", url, token, bytes, uploadLimits());
  const platform::GatewayAnswer answer = co_await request;
  const QString text = platform::strictText(answer);
  if (answer.status != 200)
    throw core::Failure(core::FailureKind::Failed,
                        QStringLiteral("%1 HTTP %2: %3").arg(path).arg(answer.status).arg(text.left(180)));
  co_return text;
}

// ---- the order receiver

void RetailCloudSync::startOrderReceiver() {
  // The timer is made and connected once; calling this again while it runs just adds an immediate
  // poll.
  if (!g_timer) {
    g_timer = new QTimer(QCoreApplication::instance());
    g_timer->setInterval(30 * 1000);
    QObject::connect(g_timer, &QTimer::timeout, [] { poll(); });
  }
  if (!g_timer->isActive()) g_timer->start();
  // The timer first fires after 30 seconds, so the first run is started here.
  poll();
}

// Ends the ticking only; a run already under way goes on to its end.
void RetailCloudSync::stopOrderReceiver() {
  delete g_timer;
  g_timer = nullptr;
}

bool RetailCloudSync::receiverRunning() { return g_timer && g_timer->isActive(); }

int RetailCloudSync::pollCount() { return g_polls; }

bool RetailCloudSync::pollRunning() { return g_pollBusy; }

void RetailCloudSync::poll() {
  ++g_polls;
  platform::fireAndForget(pollAndForget(), QStringLiteral("Retail Cloud order receiving"));
}

QString RetailCloudSync::lastOrderError() { return g_lastOrderError; }

void RetailCloudSync::resetForTesting() { g_lastOrderError.clear(); }

QCoro::Task<int> RetailCloudSync::pollCloudOrders() {
  // Zero here means that another run is busy, the same value as a run that found nothing new.
  if (g_pollBusy) co_return 0;
  g_pollBusy = true;
  auto release = qScopeGuard([] { g_pollBusy = false; });
  // Each run starts with a clean error, so a text seen after it belongs to that run.
  g_lastOrderError.clear();
  int added = 0;
  try {
    const QString slug = storeSlug();
    auto reading = linkToken();
    const QString token = co_await reading;
    if (!isStoreSlug(slug) || token.size() < kShortestLinkToken) {
      g_lastOrderError = QString::fromLatin1(kNotConfigured);
      co_return 0;
    }
    auto fetching = requestOrders("GET", QStringLiteral("/internal/v1/orders"), token, std::nullopt);
    store::Record reply = co_await fetching;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto storing = detail::onWorker([reply = std::move(reply), slug, now] {
      Sorted sorted = sortOrders(reply);
      // The result has one flag per row in the same order, true where the order was not in the
      // inbox before; the loop below relies on matching positions.
      std::vector<bool> fresh = inbox::insert(slug, sorted.rows, now);
      return std::make_pair(std::move(sorted), std::move(fresh));
    });
    auto stored = co_await storing;
    const Sorted& sorted = stored.first;
    const std::vector<bool>& fresh = stored.second;
    for (std::size_t i = 0; i < sorted.rows.size(); ++i) {
      if (fresh[i]) ++added;
      // Sent after the rows are in the inbox, since it tells the gateway that the order is saved.
      // Orders that were there already are acknowledged as well, which covers one whose earlier
      // acknowledgement did not get through. If a request fails, the run ends and the rest waits
      // for the next one.
      store::Record ack = {{"id", sorted.rows[i].id.toStdString()}, {"saved", true}};
      auto acking = requestOrders("POST", QStringLiteral("/internal/v1/orders/ack"), token, std::move(ack));
      (void)co_await acking;
    }
    // Runs on each poll, even when nothing new came, so paid entries that failed before are tried
    // again.
    auto settling = RetailCloudPaidProcessor::processPending();
    co_await settling;
    // A failed settlement does not raise; it is picked up here, and the pending count below is
    // still brought up to date.
    if (!RetailCloudPaidProcessor::lastPaidError().isEmpty())
      g_lastOrderError = kSettlementNotice + RetailCloudPaidProcessor::lastPaidError();
    // Counted after the settlement, which marks the entries it settles as reviewed.
    auto counting = detail::onWorker([slug] { return inbox::countPending(slug); });
    const int pending = co_await counting;
    pendingOrderCount().set(pending);
  } catch (const std::exception& e) {
    g_lastOrderError = failureMessage(e);
    qWarning().noquote() << "Retail Cloud order receiving failed:" << g_lastOrderError;
  }
  co_return added;
}

PendingOrderCounter& RetailCloudSync::pendingOrderCount() {
  // Made on first use and not deleted, so receivers can still reach it while the program shuts
  // down.
  static PendingOrderCounter* counter = new PendingOrderCounter;
  return *counter;
}

QCoro::Task<int> RetailCloudSync::countPending() {
  const QString slug = storedSlug();
  if (!isValidSlug(slug)) co_return 0;
  auto counting = detail::onWorker([slug] { return inbox::countPending(slug); });
  const int n = co_await counting;
  co_return n;
}

QCoro::Task<std::vector<CloudInboxEntry>> RetailCloudSync::getCloudInbox() {
  const QString slug = storedSlug();
  if (!isStoreSlug(slug)) co_return std::vector<CloudInboxEntry>{};
  auto reading = detail::onWorker([slug] { return inbox::entries(slug); });
  std::vector<CloudInboxEntry> out = co_await reading;
  co_return out;
}

QCoro::Task<> RetailCloudSync::markReviewed(QString orderId) {
  const QString slug = storedSlug();
  // Marking and counting share one worker call, so the number already leaves out the entry just
  // marked.
  auto marking = detail::onWorker([slug, orderId] {
    inbox::markReviewed(slug, orderId);
    return isValidSlug(slug) ? inbox::countPending(slug) : 0;
  });
  const int pending = co_await marking;
  pendingOrderCount().set(pending);
}

QCoro::Task<QString> RetailCloudSync::syncAll() {
  if (g_syncBusy) co_return QStringLiteral("Sync already in progress");
  g_syncBusy = true;
  auto release = qScopeGuard([] { g_syncBusy = false; });
  const QString slug = storedSlug();
  auto reading = linkToken();
  const QString token = co_await reading;
  if (!isValidSlug(slug) || token.size() < kShortestLinkToken)
    co_return QStringLiteral("Configure Retail Cloud first");

  // Each store keeps its own place, so switching the slug does not continue in another store's
  // batches.
  const QString cursorKey = QString::fromLatin1(kImageCursorPreference) + QLatin1Char(':') + slug;
  const qint64 cursor = platform::Preferences::getInt(cursorKey, 0);
  struct Built {
    QByteArray json;
    int records = 0;
    int products = 0;
  };
  auto building = detail::onWorker([cursor] {
    shop::Catalogue c = shop::catalogue(cursor);
    return Built{QByteArray::fromStdString(c.body.dump()), c.records, c.products};
  });
  const Built catalogue = co_await building;
  // A failure here leaves syncAll as an exception. The cursor has not moved then, and the next
  // sync sends the same image batch again.
  auto uploading = postBytes(QStringLiteral("/internal/v1/catalog"), token, catalogue.json);
  const QString catalogueReply = co_await uploading;
  if (catalogue.records > 0) {
    // Moves on by one batch and wraps at the end: with 50 records and a batch of 20, cursor 40
    // goes to 10. The second modulo brings a negative stored cursor back into range, so -30 gives
    // 40 and not -10.
    const qint64 next =
        (((cursor + shop::kBatchSize) % catalogue.records) + catalogue.records) % catalogue.records;
    // The preferences file is written through to the disk, which may take
    // tens of milliseconds: not on the UI thread.
    auto moving = detail::onWorker([cursorKey, next] {
      platform::Preferences::setInt(cursorKey, next);
      return true;
    });
    (void)co_await moving;
  }
  qDebug().noquote() << QStringLiteral("OrbayRetail cloud catalog: ") + catalogueReply;

  // From here on the catalogue is uploaded, so a failure is caught and reported as text next to
  // that success instead of being raised.
  try {
    // The report runs to tens of megabytes at shop scale: it is written to a
    // temporary file as the orders are read, and the upload sends the file
    // mapped, so the body is never copied whole into memory.
    struct Written {
      // Shared because a QTemporaryFile can be neither copied nor moved, and this one passes from
      // the writing worker to the coroutine and on to the worker that removes it.
      std::shared_ptr<QTemporaryFile> file;
      int sales = 0;
    };
    auto snapshotting = detail::onWorker([] {
      auto file = std::make_shared<QTemporaryFile>();
      if (!file->open())
        throw core::Failure(
            core::FailureKind::Failed,
            QStringLiteral("The sales snapshot could not be written: ") + file->errorString());
      const int sales = snapshot::write(*file);
      // Bytes still in the file's write buffer would be missing from the mapping, and a disk that
      // has run full may show its error only here.
      if (!file->flush())
        throw core::Failure(
            core::FailureKind::Failed,
            QStringLiteral("The sales snapshot could not be written: ") + file->errorString());
      return Written{std::move(file), sales};
    });
    Written reports = co_await snapshotting;
    // Removing the file drops its cached pages, which takes a few
    // milliseconds at that size: on a worker, after the upload, either way.
    auto removing = qScopeGuard([&reports] {
      (void)QtConcurrent::run([file = std::move(reports.file)]() mutable { file.reset(); });
    });
    const qint64 size = reports.file->size();
    const uchar* mapped = reports.file->map(0, size);
    // Mapped, the body's pages are the file's, read by the upload as it goes;
    // the file and its mapping outlive the request, which has ended its
    // reply when it answers.
    QByteArray body;
    if (mapped) {
      // The array neither copies nor owns the mapped bytes. It is declared after the removal
      // guard, so it is gone before the guard gives the file away.
      body = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    } else {
      // Without a mapping the file is read into memory instead. Writing left the position at the
      // end, so it has to go back to the start first.
      reports.file->seek(0);
      body = reports.file->readAll();
    }
    auto posting = postBytes(QStringLiteral("/internal/v1/report-snapshot"), token, body);
    const QString reportReply = co_await posting;
    qDebug().noquote() << QStringLiteral("OrbayRetail cloud reports: ") + reportReply;
    co_return QStringLiteral(
        "Catalog synced: %1 products; image batch uploaded. Reports synced: %2 invoices.")
        .arg(catalogue.products)
        .arg(reports.sales);
  } catch (const std::exception& e) {
    const QString error = failureMessage(e);
    qDebug().noquote() << QStringLiteral("OrbayRetail report snapshot sync failed (catalog OK): ") + error;
    co_return QStringLiteral(
        "Product catalog and image batch uploaded successfully. Cloud reports failed separately: ") +
        error;
  }
}

}  // namespace cloud
