#include <app/lan_server/local_pos_server.h>

#include <app/core/json_parse.h>
#include <app/lan_server/guarded_tcp_server.h>
#include <app/store/record.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFuture>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QNetworkInterface>
#include <QPromise>
#include <QThread>

#include <QCoroFuture>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace lan_server {

namespace {
// The server, its listener and every connection live on a thread of their
// own: fifty phones polling the menu must not delay a tap at the till. The
// UI thread only starts and stops it; what both threads touch is atomic or
// behind the lock below.
QThread* g_thread = nullptr;
QObject* g_anchor = nullptr;      // lives on g_thread: work queued to it runs there
QHttpServer* g_server = nullptr;  // made, used and deleted on g_thread only
std::atomic<quint16> g_port = LocalPOSServer::kPort;
std::atomic<quint16> g_listening = 0;
// One per server thread started: a start that resumes after its thread was
// stopped (and maybe another started) finds a newer number and leaves the
// state to the newer one.
std::uint64_t g_started = 0;
ConnectionLimits g_limits;

std::mutex g_callsLock;
std::vector<WaiterCall> g_calls;

// A JSON reply: status 200, the JSON content type, then the open CORS
// headers that every JSON answer of the server carries.
QHttpServerResponse jsonReply(const store::Record& value) {
  QHttpServerResponse r(QByteArray("application/json"), QByteArray::fromStdString(value.dump()));
  r.addHeader("Access-Control-Allow-Origin", "*");
  r.addHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, PUT, DELETE, OPTIONS");
  r.addHeader("Access-Control-Allow-Headers", "Origin, Content-Type, Authorization");
  return r;
}

// What the server answers when a route without a catch of its own fails.
QHttpServerResponse internalError() {
  return QHttpServerResponse(QByteArray("text/plain"), QByteArray("Internal Server Error"),
                             QHttpServerResponse::StatusCode::InternalServerError);
}

void addWaiterCallRoutes(QHttpServer& server) {
  server.route(QStringLiteral("/get_waiter_calls"), QHttpServerRequest::Method::Get,
               [](const QHttpServerRequest&) {
                 store::Record list = store::Record::array();
                 for (const WaiterCall& c : LocalPOSServer::activeTableCalls())
                   list.push_back(store::Record{{"tableName", c.tableName.toStdString()}, {"time", c.time}});
                 return jsonReply(list);
               });
  server.route(QStringLiteral("/clear_waiter_call"), QHttpServerRequest::Method::Post,
               [](const QHttpServerRequest& request) {
                 const QByteArray body = request.body();
                 const auto doc = core::parseJsonOrDiscarded<store::Record>(
                     std::string_view(body.constData(), body.size()));
                 if (!doc.is_object()) return internalError();
                 LocalPOSServer::clearTableCall(store::text(doc, "tableName"));
                 return jsonReply(store::Record{{"status", "success"}});
               });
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
quint16 listenOnServerThread(const ConnectionLimits& limits, quint16 port) {
  auto* server = new QHttpServer;
  server->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
    responder.write(QByteArray("Route not found"),
                    {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                    QHttpServerResponder::StatusCode::NotFound);
  });
  addWaiterCallRoutes(*server);
  // Bound to a guarded listener: Qt 6.4's server alone reads any body whole
  // and never closes a connection.
  auto* tcp = new GuardedTcpServer(limits, server);
  if (!tcp->listen(QHostAddress::AnyIPv4, port)) {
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
  if (!g_thread) return;
  QMetaObject::invokeMethod(
      g_anchor,
      [] {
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
  QMetaObject::invokeMethod(anchor, [promise = std::move(promise), limits, port]() mutable {
    try {
      promise.addResult(listenOnServerThread(limits, port));
    } catch (...) {
      promise.setException(std::current_exception());
    }
    promise.finish();
  });
  quint16 bound = 0;
  try {
    bound = co_await listened;
  } catch (...) {
    // Nothing listens: the thread goes, and isRunning says no.
    if (started == g_started && g_thread) endServerThread();
    throw;
  }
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
}

bool LocalPOSServer::isRunning() { return g_thread && g_listening != 0; }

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

void LocalPOSServer::clearTableCall(const QString& tableName) {
  std::lock_guard lock(g_callsLock);
  std::erase_if(g_calls, [&](const WaiterCall& c) { return c.tableName == tableName; });
}

}  // namespace lan_server
