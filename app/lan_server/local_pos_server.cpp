#include <app/lan_server/local_pos_server.h>

#include <app/core/json_parse.h>
#include <app/lan_server/device_key.h>
#include <app/lan_server/guarded_tcp_server.h>
#include <app/lan_server/lan_routes.h>
#include <app/platform/tasks.h>
#include <app/store/record.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFuture>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QNetworkInterface>
#include <QPointer>
#include <QPromise>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace lan_server {

namespace {
// The server, its listener and every connection live on a thread of their
// own: fifty phones polling the menu must not delay a tap at the till. The
// UI thread only starts and stops it; what both threads touch is atomic or
// behind the lock below.
QThread* g_thread = nullptr;
QObject* g_anchor = nullptr;      // lives on g_thread: work queued to it runs there
QFuture<void> g_releasing;        // the start's store work; a stop waits for it
QHttpServer* g_server = nullptr;  // made, used and deleted on g_thread only
std::atomic<quint16> g_port = LocalPOSServer::kPort;
std::atomic<quint16> g_listening = 0;
// One per server thread started: a start that resumes after its thread was
// stopped (and maybe another started) finds a newer number and leaves the
// state to the newer one.
std::uint64_t g_started = 0;
ConnectionLimits g_limits;
// Why the last start could not listen; start and stop run on the till's
// thread, and so does every reader.
QString g_failure;

std::mutex g_callsLock;
std::vector<WaiterCall> g_calls;

// The routes' work runs on threads of its own that yield to the till: on
// a busy machine fifty phones' reads must not keep the UI thread waiting
// for a processor. Linux gives each thread its own nice value.
QThreadPool& routePool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    p->setObjectName(QStringLiteral("LAN routes"));
    return p;
  }();
  return *pool;
}

void yieldToTheTill() {
#ifdef Q_OS_LINUX
  static thread_local bool niced = false;
  if (niced) return;
  niced = true;
  ::setpriority(PRIO_PROCESS, 0, 5);
#endif
}

QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Put:
      return "PUT";
    case QHttpServerRequest::Method::Delete:
      return "DELETE";
    case QHttpServerRequest::Method::Post:
      return "POST";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    case QHttpServerRequest::Method::Options:
      return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
      return "PATCH";
    case QHttpServerRequest::Method::Connect:
      return "CONNECT";
    case QHttpServerRequest::Method::Trace:
      return "TRACE";
    default:
      return "UNKNOWN";
  }
}

// One request in flight: its responder (moved out of the server's call),
// and the connection it answers, which may close before the work is done.
struct InFlight {
  explicit InFlight(QHttpServerResponder&& r) : responder(std::move(r)), socket(responder.socket()) {}
  QHttpServerResponder responder;
  // The responder holds the socket by a raw pointer: it is written only
  // while the socket still exists.
  QPointer<QTcpSocket> socket;
  QByteArray method;
  QString path;
  QDateTime started;
  QElapsedTimer clock;
  // Answers that need the key or come from this computer's own routes are
  // not for other sites' pages: no open origin.
  bool closedOrigin = false;
};

// The headers of an answer beside its type and length, with the CORS
// headers in this one place.
QList<QPair<QByteArray, QByteArray>> headersOf(const InFlight& call, const LanReply& reply) {
  QList<QPair<QByteArray, QByteArray>> out;
  if (reply.cors) {
    if (reply.openOrigin && !call.closedOrigin)
      out.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    out.append(qMakePair(QByteArray("Access-Control-Allow-Methods"),
                         QByteArray("GET, POST, PATCH, PUT, DELETE, OPTIONS")));
    out.append(qMakePair(QByteArray("Access-Control-Allow-Headers"),
                         QByteArray("Origin, Content-Type, Authorization")));
  }
  out.append(reply.headers);
  return out;
}

// An answer in chunks: the next page is read only once less than this
// waits in the socket, so an answer holds about a megabyte and a page of
// memory however large the table.
constexpr qint64 kSendAhead = 1024 * 1024;

struct Streaming {
  std::shared_ptr<InFlight> call;
  std::shared_ptr<BodyPages> pages;
  QMetaObject::Connection drained;
  bool reading = false;
  bool ended = false;
};

void writeChunk(InFlight& call, const QByteArray& data) {
  if (data.isEmpty()) return;
  call.responder.writeBody(QByteArray::number(data.size(), 16) + "\r\n");
  call.responder.writeBody(data);
  call.responder.writeBody("\r\n");
}

void endStreaming(const std::shared_ptr<Streaming>& s) {
  s->ended = true;
  QObject::disconnect(s->drained);
}

void pump(const std::shared_ptr<Streaming>& s) {
  if (s->ended || s->reading) return;
  QTcpSocket* socket = s->call->socket;
  if (!socket) return endStreaming(s);
  if (socket->bytesToWrite() > kSendAhead) return;
  s->reading = true;
  QFuture<std::optional<QByteArray>> page =
      QtConcurrent::run(&routePool(), [pages = s->pages]() -> std::optional<QByteArray> {
        yieldToTheTill();
        try {
          return pages->next();
        } catch (const std::exception& e) {
          qDebug().noquote() << "LAN server: reading the rest of an answer failed:" << e.what();
          return std::nullopt;
        }
      });
  page.then(g_anchor, [s](const std::optional<QByteArray>& read) {
    s->reading = false;
    QTcpSocket* connection = s->call->socket;
    if (!connection) return endStreaming(s);
    if (!read) {
      // The head said 200: only a cut connection tells the device that
      // the list is not whole.
      connection->abort();
      return endStreaming(s);
    }
    if (read->isEmpty()) {
      s->call->responder.writeBody("0\r\n\r\n");
      return endStreaming(s);
    }
    writeChunk(*s->call, *read);
    pump(s);
  });
}

void stream(const std::shared_ptr<InFlight>& call, const LanReply& reply) {
  QHttpServerResponder& out = call->responder;
  out.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
  out.writeHeader("Content-Type", reply.contentType.isEmpty() ? QByteArray("text/plain") : reply.contentType);
  out.writeHeader("Transfer-Encoding", "chunked");
  for (const auto& [name, value] : headersOf(*call, reply)) out.writeHeader(name, value);
  if (call->method == "HEAD") return out.writeBody("", 0);
  writeChunk(*call, reply.body);
  auto s = std::make_shared<Streaming>();
  s->call = call;
  s->pages = reply.morePages;
  s->drained = QObject::connect(call->socket.data(), &QIODevice::bytesWritten, call->socket.data(),
                                [s](qint64) { pump(s); });
  pump(s);
}

// Writes the answer on the server's thread and logs the request (its path
// without the query: a query is never a place for a key, but it might be
// sent one).
void finish(const std::shared_ptr<InFlight>& call, const LanReply& reply) {
  qDebug().noquote() << QStringLiteral("LAN %1 %2 ms %3 %4 %5")
                            .arg(call->started.toString(Qt::ISODateWithMs))
                            .arg(call->clock.elapsed())
                            .arg(QString::fromLatin1(call->method))
                            .arg(reply.status)
                            .arg(call->path);
  if (!call->socket) return;
  if (reply.morePages) return stream(call, reply);
  QHttpServerResponse r(reply.contentType.isEmpty() ? QByteArray("text/plain") : reply.contentType,
                        reply.body, QHttpServerResponse::StatusCode(reply.status));
  for (const auto& [name, value] : headersOf(*call, reply)) r.addHeader(name, value);
  r.write(std::move(call->responder));
}

LanReply internalError() { return LanReply::text("Internal Server Error", 500); }

// The requests whose work runs on the till's thread, by number, waiting
// here for their answers. Touched on the server's thread only.
std::unordered_map<std::uint64_t, std::shared_ptr<InFlight>> g_handedOver;
std::uint64_t g_lastHandedOver = 0;

void answerHandedOver(std::uint64_t id, const LanReply& reply) {
  auto it = g_handedOver.find(id);
  if (it == g_handedOver.end()) return;
  const std::shared_ptr<InFlight> call = std::move(it->second);
  g_handedOver.erase(it);
  finish(call, reply);
}

// Runs on the till's thread, and so do the awaits inside: the printer
// driver, the Bluetooth service and the sales rules keep their sockets and
// timers there. Only the answer goes back, to the server that took the
// request if it still runs.
QCoro::Task<> runOnTillThread(std::uint64_t server, std::uint64_t id, Route route, LanRequest request) {
  LanReply reply;
  try {
    auto running = runTaskRoute(std::move(route), std::move(request));
    reply = co_await running;
  } catch (const std::exception& e) {
    qDebug().noquote() << "LAN server: a route failed:" << e.what();
    reply = internalError();
  }
  // Start and stop run on this thread too: the numbers cannot change under us.
  if (server != g_started || !g_anchor) co_return;
  QMetaObject::invokeMethod(
      g_anchor, [id, reply] { answerHandedOver(id, reply); }, Qt::QueuedConnection);
}

// The routes that print or cancel a sale call the till's own printing and
// sales code, written for the till's thread: a print job made its socket on
// the server's thread and had it used from the till's, which Qt does not
// survive. The request waits here; its work goes to the till whole.
void handToTill(std::uint64_t server, std::shared_ptr<InFlight> call, Route route, LanRequest request) {
  const std::uint64_t id = ++g_lastHandedOver;
  g_handedOver.emplace(id, std::move(call));
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [server, id, route = std::move(route), request = std::move(request)]() mutable {
        platform::fireAndForget(runOnTillThread(server, id, std::move(route), std::move(request)),
                                QStringLiteral("LAN route"));
      },
      Qt::QueuedConnection);
}

// The one router: every request reaches QHttpServer's missing handler (no
// route is registered with it), is parsed and routed here on the server's
// thread, and its work goes to the thread pool or, for the task routes, to
// the till's thread. `server` is the number of the start that made it.
void route(std::uint64_t server, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
  auto call = std::make_shared<InFlight>(std::move(responder));
  call->started = QDateTime::currentDateTime();
  call->clock.start();
  LanRequest r;
  r.method = methodName(request.method());
  r.path = request.url().path();
  r.query = request.query();
  r.body = request.body();
  r.authorization = request.value("Authorization");
  r.acceptEncoding = request.value("Accept-Encoding");
  r.peer = request.remoteAddress();
  call->method = r.method;
  call->path = r.path;

  const std::optional<Route> found = matchRoute(r.method, r.path);
  if (!found) return finish(call, LanReply::text("Route not found", 404));
  bool keyed = false;
  if (std::optional<LanReply> refusal = refuseAccess(*found, r, keyed)) return finish(call, *refusal);
  call->closedOrigin = (keyed || found->access != Access::Guest) && !unpairedDevicesAllowed();
  if (isTaskRoute(*found)) return handToTill(server, std::move(call), *found, std::move(r));
  QFuture<LanReply> work = QtConcurrent::run(&routePool(), [route = *found, r = std::move(r), keyed] {
    yieldToTheTill();
    try {
      return runRoute(route, r, keyed);
    } catch (const std::exception& e) {
      qDebug().noquote() << "LAN server: a route failed:" << e.what();
      return internalError();
    }
  });
  work.then(g_anchor, [call](const LanReply& reply) { finish(call, reply); });
}

QString lanAddress() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
  }
  return QHostAddress(QHostAddress::LocalHost).toString();
}
}  // namespace

namespace {
// Builds the server on its thread and listens there; the port it got, or
// the reason it could not listen.
quint16 listenOnServerThread(const ConnectionLimits& limits, quint16 port, std::uint64_t started) {
  yieldToTheTill();
  auto* server = new QHttpServer;
  server->setMissingHandler([started](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    route(started, request, std::move(responder));
  });
  // Bound to a guarded listener: Qt 6.4's server alone reads any body whole
  // and never closes a connection.
  auto* tcp = new GuardedTcpServer(limits, server);
  if (!tcp->listenGuarded(QHostAddress::AnyIPv4, port)) {
    const QString error = tcp->errorString();
    delete server;
    throw std::runtime_error(
        QStringLiteral("Could not listen on port %1: %2").arg(port).arg(error).toStdString());
  }
  server->bind(tcp);
  g_server = server;
  return tcp->serverPort();
}

// Closes the server and its connections on their thread, then ends it.
// Queued behind a start that has not finished, so it never races one.
void endServerThread() {
  if (g_releasing.isValid()) g_releasing.waitForFinished();
  if (!g_thread) return;
  QMetaObject::invokeMethod(
      g_anchor,
      [] {
        // The answers still owed go with their connections.
        g_handedOver.clear();
        delete g_server;
        g_server = nullptr;
      },
      Qt::BlockingQueuedConnection);
  g_thread->quit();
  g_thread->wait();
  delete g_anchor;  // its thread has ended: safe from here
  delete g_thread;
  g_anchor = nullptr;
  g_thread = nullptr;
  g_listening = 0;
  ++g_started;
  forgetSentOrders();
}
}  // namespace

QCoro::Task<> LocalPOSServer::startServer() {
  if (g_thread) {
    qDebug().noquote() << QStringLiteral("Server is already running on port %1").arg(g_listening.load());
    co_return;
  }
  auto* thread = new QThread;
  thread->setObjectName(QStringLiteral("LAN server"));
  auto* anchor = new QObject;
  anchor->moveToThread(thread);
  thread->start();
  g_thread = thread;
  g_anchor = anchor;
  const std::uint64_t started = ++g_started;

  QPromise<quint16> promise;
  QFuture<quint16> listened = promise.future();
  promise.start();
  const ConnectionLimits limits = g_limits;
  const quint16 port = g_port;
  QMetaObject::invokeMethod(anchor, [promise = std::move(promise), limits, port, started]() mutable {
    try {
      promise.addResult(listenOnServerThread(limits, port, started));
    } catch (...) {
      promise.setException(std::current_exception());
    }
    promise.finish();
  });
  quint16 bound = 0;
  try {
    bound = co_await listened;
  } catch (const std::exception& e) {
    // Nothing listens: the thread goes, and isRunning says no.
    if (started == g_started && g_thread) {
      endServerThread();
      g_failure = QString::fromUtf8(e.what());
    }
    throw;
  }
  g_failure.clear();
  // Stopped while it was starting: the listener went with its thread.
  if (started != g_started || !g_thread) co_return;
  g_listening = bound;
  // The program may end without the service table stopping the server; the
  // thread must still end before Qt tears the application down.
  static bool quitHooked = false;
  if (!quitHooked) {
    quitHooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { endServerThread(); });
  }
  qDebug().noquote()
      << QStringLiteral("LAN server running at http://%1:%2").arg(lanAddress()).arg(g_listening.load());
  // Orders a checkout left claimed when the program last ended wait again:
  // this is the only instance on the machine, so no cashier holds them. The
  // store work runs on a worker, and a stop waits for it, so the store is
  // never closed under it.
  g_releasing = QtConcurrent::run([] {
    try {
      const int released = releaseLockedQrOrders();
      if (released > 0)
        qDebug().noquote()
            << QStringLiteral("LAN server: %1 QR orders left claimed wait again").arg(released);
    } catch (const std::exception& e) {
      qDebug().noquote() << "LAN server: claimed QR orders could not be released:" << e.what();
    }
  });
  // The key is read (or made) on a worker of its own: the secret service may
  // take its time (an unlock prompt), and nothing waits for it at a stop.
  auto keying = QtConcurrent::run([] { DeviceKey::load(); });
  QFuture<void> releasing = g_releasing;
  co_await releasing;
  co_await keying;
  if (unpairedDevicesAllowed())
    qDebug().noquote() << "LAN server: waiter devices are allowed without a key; every device on the network "
                          "can read and change the shop's records";
}

bool LocalPOSServer::isRunning() { return g_thread && g_listening != 0; }

QString LocalPOSServer::startFailure() { return isRunning() ? QString() : g_failure; }

quint16 LocalPOSServer::port() { return g_listening != 0 ? g_listening.load() : g_port.load(); }

void LocalPOSServer::setPort(quint16 port) { g_port = port; }

ConnectionLimits LocalPOSServer::limits() { return g_limits; }

void LocalPOSServer::setLimits(const ConnectionLimits& limits) { g_limits = limits; }

void LocalPOSServer::stopServer() { endServerThread(); }

std::vector<WaiterCall> LocalPOSServer::activeTableCalls() {
  std::lock_guard lock(g_callsLock);
  return g_calls;
}

void LocalPOSServer::clearAllTableCalls() {
  std::lock_guard lock(g_callsLock);
  g_calls.clear();
}

void LocalPOSServer::addTableCall(const QString& tableName) {
  std::lock_guard lock(g_callsLock);
  const bool pending = std::any_of(g_calls.begin(), g_calls.end(),
                                   [&](const WaiterCall& c) { return c.tableName == tableName; });
  if (!pending) g_calls.push_back({tableName, QDateTime::currentMSecsSinceEpoch()});
}

bool LocalPOSServer::addTableCall(const QString& tableName, std::size_t cap) {
  std::lock_guard lock(g_callsLock);
  const bool pending = std::any_of(g_calls.begin(), g_calls.end(),
                                   [&](const WaiterCall& c) { return c.tableName == tableName; });
  if (pending) return true;
  if (g_calls.size() >= cap) return false;
  g_calls.push_back({tableName, QDateTime::currentMSecsSinceEpoch()});
  return true;
}

void LocalPOSServer::clearTableCall(const QString& tableName) {
  std::lock_guard lock(g_callsLock);
  std::erase_if(g_calls, [&](const WaiterCall& c) { return c.tableName == tableName; });
}

}  // namespace lan_server
