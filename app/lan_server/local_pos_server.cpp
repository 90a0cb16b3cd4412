#include <app/lan_server/local_pos_server.h>

#include <app/lan_server/guarded_tcp_server.h>

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QPointer>

#include <stdexcept>

namespace lan_server {

namespace {
QPointer<QHttpServer> g_server;
quint16 g_port = LocalPOSServer::kPort;
quint16 g_listening = 0;
ConnectionLimits g_limits;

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

}  // namespace lan_server
