#pragma once

#include <app/lan_server/connection_limits.h>

#include <QCoroTask>
#include <QtGlobal>

class QHttpServer;

namespace lan_server {

// The HTTP server on the LAN for guests' web menus and waiter devices. Its
// routes are not part of this build yet: it listens and answers every request
// with 404 "Route not found". Every device on the network can reach it, so
// each connection is held to ConnectionLimits: a request too large is
// refused before its body is read, a silent or slow client is closed,
// "Connection: close" is honoured and the number of connections is bounded.
class LocalPOSServer {
 public:
  static constexpr quint16 kPort = 7778;

  // Completes when the server listens on all IPv4 addresses. Raises
  // std::runtime_error when it cannot listen (for instance a taken port).
  static QCoro::Task<> startServer();

  static bool isRunning();
  static quint16 port();
  // Lets tests listen elsewhere than 7778 (0 = any free port).
  static void setPort(quint16 port);
  // The limits of each connection, taken when the server starts (tests
  // shorten the timeouts; routes with larger bodies may raise the cap).
  static ConnectionLimits limits();
  static void setLimits(const ConnectionLimits& limits);
  // Stops listening (tests).
  static void stopServer();
};

}  // namespace lan_server
