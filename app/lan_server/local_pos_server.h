#pragma once

#include <app/lan_server/connection_limits.h>

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <vector>

class QHttpServer;

namespace lan_server {

// One pending waiter call: the table's name as its menu sent it (underscores
// for blanks) and the moment of the call in milliseconds since the epoch.
struct WaiterCall {
  QString tableName;
  qint64 time = 0;
};

// The HTTP server on the LAN for guests' web menus and waiter devices. It
// runs on a thread of its own (accepting, framing, limits and routes), so
// clients never hold the till's event loop; a route that reads the store
// uses the read pool, one that writes goes through the one writer. Of
// its routes this build has the counter's two waiter-call routes, over the
// in-memory list of calls:
//   GET  /get_waiter_calls   the list as a JSON array, oldest call first
//   POST /clear_waiter_call  {"tableName": ...}: every call of that table
//                            goes; {"status": "success"}
// A body that is not a JSON object is answered 500 "Internal Server Error"
// and changes nothing. Every other request is answered 404 "Route not
// found". Every device on the network can reach it, so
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

  // The pending waiter calls in the order made, at most one per table name
  // (exact text). In memory only: a restart starts with none. A copy: the
  // server's thread changes the list while the till reads it.
  static std::vector<WaiterCall> activeTableCalls();
  static void clearAllTableCalls();
  // A call of `tableName` now, unless that table has one pending already
  // (the first call keeps its time).
  static void addTableCall(const QString& tableName);
  // Removes every call of exactly that table name.
  static void clearTableCall(const QString& tableName);
};

}  // namespace lan_server
