#pragma once
// A fake HTTPS gateway on 127.0.0.1 for the clients of outside services
// (the cloud gateway's device sync, e-invoicing gateways): it answers the
// routes a test gives it, records every request it receives, and speaks TLS
// with a self-signed certificate made when it starts. While it lives, this
// process trusts that certificate (added to the default TLS configuration),
// so the product's own clients reach it with certificate checks on; there is
// no switch that skips them.
//
//   test_support::FakeGateway gateway;
//   gateway.on("POST", "/internal/v1/device-sync/status", GatewayReply::json({{"ok", true}}));
//   Preferences::setString("..._url", gateway.baseUrl().toString());
//   ... run the client ...
//   ASSERT_EQ(gateway.requestsTo("/internal/v1/device-sync/status").size(), 1u);
//
// A request no route answers gets 404 and is recorded too. Routes match the
// method and the path exactly (the query is recorded, not matched).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QObject;

namespace test_support {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct GatewayRequest {
  QByteArray method;  // "GET", "POST", ...
  QString path;
  QUrlQuery query;
  HeaderList headers;  // names lower-cased, in the order received
  QByteArray body;
  // The value of a header (name compared without case); empty when absent.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

struct GatewayReply {
  int status = 200;
  HeaderList headers;
  QByteArray body;
  // When above zero, the body goes out one byte every this many
  // milliseconds: a peer that is never silent for long yet never done.
  int trickleMs = 0;
  // A JSON body with its content type.
  static GatewayReply json(const nlohmann::ordered_json& body, int status = 200);
  // Raw bytes as the body, with the given content type.
  static GatewayReply raw(QByteArray body, int status = 200,
                          QByteArray contentType = "application/json; charset=utf-8");
  // A redirect to `location` (301, 302, 307, 308).
  static GatewayReply redirect(const QUrl& location, int status = 302);
  // No answer at all: the request is read and the connection left open and
  // silent, as a gateway that hangs.
  static GatewayReply hold();
  bool held = false;
  // Headers announcing `bytes` of body, then that many bytes in chunks as
  // fast as the peer takes them (made as they go: a 200 MB answer costs no
  // memory here).
  static GatewayReply oversized(qint64 bytes);
  qint64 generatedBytes = 0;
  // Headers and the first half of the body, then the connection is reset.
  static GatewayReply resetMidBody(QByteArray body);
  bool reset = false;
};

// A self-signed certificate with its private key (an EC P-256 key), valid
// for the names and addresses given, usable as its own trust anchor.
struct TlsIdentity {
  QSslCertificate certificate;
  QSslKey key;
};
TlsIdentity makeSelfSignedIdentity(const QString& commonName, const QStringList& ipAddresses,
                                   const QStringList& dnsNames);

class FakeGateway {
 public:
  using Handler = std::function<GatewayReply(const GatewayRequest&)>;

  // Listens on 127.0.0.1 on a free port. Throws when it cannot. With
  // `trusted` false its certificate is left out of this process's trust:
  // a gateway whose certificate no client may accept. With `ownThread` it
  // answers on a thread of its own instead of the thread that made it, so
  // it answers while that thread is blocked, and its work is not counted in
  // that thread's time (handlers then run on that thread).
  explicit FakeGateway(bool trusted = true, bool ownThread = false);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  // "https://127.0.0.1:<port>"
  QUrl baseUrl() const;
  // baseUrl() + path
  QUrl url(const QString& path) const;
  quint16 port() const;
  const QSslCertificate& certificate() const;

  // Answers `method` `path` with the handler (a later route for the same
  // method and path replaces the earlier one).
  void on(const QByteArray& method, const QString& path, Handler handler);
  void on(const QByteArray& method, const QString& path, GatewayReply reply);

  // Every request received, in order.
  std::vector<GatewayRequest> requests() const;
  std::vector<GatewayRequest> requestsTo(const QString& path) const;
  void clearRequests();

 private:
  void stopServer();

  class Server;
  std::unique_ptr<Server> server_;
  std::unique_ptr<QThread> thread_;
  QObject* anchor_ = nullptr;  // lives on thread_
  TlsIdentity identity_;
  QSslConfiguration previousDefault_;
  bool trusted_ = true;
  quint16 port_ = 0;
};

}  // namespace test_support
