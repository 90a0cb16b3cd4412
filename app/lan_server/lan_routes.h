#pragma once
// The LAN server's routes, apart from the sockets: what a request asks
// (method, path, body, who sent it, with what key) and what it is answered.
// The server's thread parses and routes; the work of a route (the store,
// JSON, files) runs on the thread pool, the printing and cancellations as
// tasks on the till's thread.

#include <app/lan_server/connection_limits.h>
#include <app/lan_server/http_framing.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace lan_server {

struct LanRequest {
  QByteArray method;  // HEAD is answered as GET, without the body
  QString path;       // decoded, without the query
  QUrlQuery query;
  QByteArray body;
  QByteArray authorization;   // the Authorization header, as sent
  QByteArray acceptEncoding;  // the Accept-Encoding header, as sent
  QHostAddress peer;
};

// The rest of a body too large to hold at once (a whole table), read a page
// at a time.
class BodyPages {
 public:
  virtual ~BodyPages() = default;
  // The next piece of the body, never empty until the body is complete;
  // empty after its last piece. Runs on the thread pool, one call at a
  // time; throws when the store cannot be read.
  virtual QByteArray next() = 0;
};

struct LanReply {
  int status = 200;
  QByteArray contentType;  // none for a bare answer
  QByteArray body;
  // The CORS headers of the guests' routes, with "Access-Control-Allow-Origin: *";
  // the routes that need the key, or the loopback, leave the origin out, so
  // no page of another site may read their answers through a browser.
  bool openOrigin = true;
  bool cors = true;
  QList<QPair<QByteArray, QByteArray>> headers;
  // When set, `body` is only the first page: the answer goes out in chunks,
  // each next page read once the connection has sent most of the one
  // before, so neither the table nor the socket's buffer grows with it.
  std::shared_ptr<BodyPages> morePages;

  static LanReply json(const QByteArray& body, int status = 200);
  static LanReply text(const QByteArray& body, int status);
};

// Who may call a route.
enum class Access {
  Guest,              // anyone on the network: the web menu's routes
  Device,             // a paired device, with the key
  DashboardOrDevice,  // this computer (127.0.0.1) without the key, or the key
};

enum class RouteId {
  TableList,
  TableAdd,
  TableUpdate,
  TableDelete,
  QrOrderDelete,
  PrintReceipt,
  PrintKot,
  PrintSplit,
  PrintPayment,
  TaxSwitch,
  ImageByPath,
  ImageByName,
  Menu,
  Options,
  SubmitOrder,
  AcceptOrder,
  TableBill,
  DeletePendingItem,
  CallWaiter,
  GetWaiterCalls,
  ClearWaiterCall,
};

struct Route {
  RouteId id = RouteId::Options;
  Access access = Access::Guest;
  QString table;     // the record routes: the name in the path
  QString recordId;  // PUT and DELETE of one record
  // Products and categories read without the key: only what the web menu
  // shows of them.
  bool publicWithoutKey = false;
  // An answer of the table ordering routes: {"status": "error", "message"}.
  bool orderingShape = false;
};

// The route for a method (HEAD as GET) and decoded path, in the order the
// routes are tried; none: "Route not found".
std::optional<Route> matchRoute(QByteArrayView method, const QString& path);

// The body cap of a request from its request line (before the body is read).
BodyCapRule bodyCapRule(const ConnectionLimits& limits);

// The refusal of a request before its route runs: a missing or wrong key,
// the secure store unavailable. None when the route may run; `keyed` says
// whether the request carried the key.
std::optional<LanReply> refuseAccess(const Route& route, const LanRequest& request, bool& keyed);

// A route's work, run on the thread pool (never on the server's thread).
LanReply runRoute(const Route& route, const LanRequest& request, bool keyed);
// The routes that wait for printing or the e-invoicing queue, run as tasks
// on the till's (the application's) thread, where the printer driver, the
// Bluetooth service and the sales rules keep their sockets and timers.
bool isTaskRoute(const Route& route);
QCoro::Task<LanReply> runTaskRoute(Route route, LanRequest request);

// At start: QR orders left locked (a checkout cut short by a crash) wait
// again. Blocking. The number released.
int releaseLockedQrOrders();

// The orders answered lately, kept to recognise a phone's resend: a
// stopped server forgets them (like the waiter calls).
void forgetSentOrders();

// Whether an Accept-Encoding header lets the answer be gzip-compressed.
bool acceptsGzip(QByteArrayView acceptEncoding);

// The table name as tables are compared: lower case, letters and digits of
// any script only.
QString cleanName(const QString& name);

// Tests: the waiting QR orders allowed in all, and per device; a clock that
// stands still at `msSinceEpoch` (0: the real one).
void setQrOrderCapsForTesting(int total, int perDevice);
void setClockForTesting(qint64 msSinceEpoch);

}  // namespace lan_server
