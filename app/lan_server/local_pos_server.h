#pragma once

#include <QCoroTask>
#include <QtGlobal>

class QHttpServer;

namespace lan_server {

// The HTTP server on the LAN for guests' web menus and waiter devices. Its
// routes are not part of this build yet: it listens and answers every request
// with 404 "Route not found".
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
  // Stops listening (tests).
  static void stopServer();
};

}  // namespace lan_server
