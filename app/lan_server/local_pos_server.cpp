#include <app/lan_server/local_pos_server.h>

#include <app/core/json_parse.h>
#include <app/lan_server/guarded_tcp_server.h>
#include <app/store/record.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QNetworkInterface>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace lan_server {

namespace {
QPointer<QHttpServer> g_server;
quint16 g_port = LocalPOSServer::kPort;
quint16 g_listening = 0;
ConnectionLimits g_limits;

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
                 for (const WaiterCall& c : g_calls)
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

QCoro::Task<> LocalPOSServer::startServer() {
  if (g_server) {
    qDebug().noquote() << QStringLiteral("Server is already running on port %1").arg(g_listening);
    co_return;
  }
  auto* server = new QHttpServer(QCoreApplication::instance());
  server->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
    responder.write(QByteArray("Route not found"),
                    {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                    QHttpServerResponder::StatusCode::NotFound);
  });
  addWaiterCallRoutes(*server);
  // Bound to a guarded listener: Qt 6.4's server alone reads any body whole
  // and never closes a connection.
  auto* tcp = new GuardedTcpServer(g_limits, server);
  if (!tcp->listen(QHostAddress::AnyIPv4, g_port)) {
    const QString error = tcp->errorString();
    delete server;
    throw std::runtime_error(
        QStringLiteral("Could not listen on port %1: %2").arg(g_port).arg(error).toStdString());
  }
  server->bind(tcp);
  g_server = server;
  g_listening = tcp->serverPort();
  qDebug().noquote()
      << QStringLiteral("LAN server running at http://%1:%2").arg(lanAddress()).arg(g_listening);
}

bool LocalPOSServer::isRunning() { return !g_server.isNull(); }

quint16 LocalPOSServer::port() { return g_server ? g_listening : g_port; }

void LocalPOSServer::setPort(quint16 port) { g_port = port; }

ConnectionLimits LocalPOSServer::limits() { return g_limits; }

void LocalPOSServer::setLimits(const ConnectionLimits& limits) { g_limits = limits; }

void LocalPOSServer::stopServer() {
  delete g_server.data();
  g_listening = 0;
}

std::vector<WaiterCall>& LocalPOSServer::activeTableCalls() { return g_calls; }

void LocalPOSServer::addTableCall(const QString& tableName) {
  const bool pending = std::any_of(g_calls.begin(), g_calls.end(),
                                   [&](const WaiterCall& c) { return c.tableName == tableName; });
  if (!pending) g_calls.push_back({tableName, QDateTime::currentMSecsSinceEpoch()});
}

void LocalPOSServer::clearTableCall(const QString& tableName) {
  std::erase_if(g_calls, [&](const WaiterCall& c) { return c.tableName == tableName; });
}

}  // namespace lan_server
