#pragma once

#include <app/lan_server/connection_limits.h>

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <cstddef>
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
// runs on a thread of its own (accepting, framing, limits and routing), so
// clients never hold the till's event loop; the routes' work (the store,
// JSON, files) runs on the thread pool, printing and cancellations run on
// the till's thread with its printers, and each is answered back on the
// server's thread. The routes are in lan_routes.h: guests' routes answer anyone,
// the routes over the shop's records, printing and cancellations need the
// device key (device_key.h), and the waiter-call list also answers this
// computer without it. Every device on the network can reach it, so each
// connection is held to ConnectionLimits: a request too large is refused
// before its body is read, a silent or slow client is closed, "Connection:
// close" is honoured, and the connections, in all and per address, are
// bounded.
class LocalPOSServer {
 public:
  static constexpr quint16 kPort = 7778;

  // Completes when the server listens on all IPv4 addresses. Raises
  // std::runtime_error when it cannot listen (for instance a taken port).
  static QCoro::Task<> startServer();

  static bool isRunning();
  // Why the last start could not listen, while nothing listens; empty after
  // a start that listened (or before any start). The till's thread only.
  static QString startFailure();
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
  // The same, refused (false) when `cap` tables are waiting already and this
  // one is not among them.
  static bool addTableCall(const QString& tableName, std::size_t cap);
  // Removes every call of exactly that table name.
  static void clearTableCall(const QString& tableName);
};

}  // namespace lan_server
