#include <tests/support/fake_gateway.h>

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace test_support {

namespace {

template <class T, void (*Free)(T*)>
struct Freed {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freed<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freed<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what + " failed");
}

void addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "an extension");
  check(X509_add_ext(cert, ext, -1) == 1, "adding an extension");
  X509_EXTENSION_free(ext);
}

QByteArray pemOf(const std::function<int(BIO*)>& write) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(bio && write(bio.get()) == 1, "PEM output");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, int(size));
}

QByteArray lower(QByteArray s) { return s.toLower(); }

}  // namespace

TlsIdentity makeSelfSignedIdentity(const QString& commonName, const QStringList& ipAddresses,
                                   const QStringList& dnsNames) {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "key generation");
  CertPtr cert(X509_new());
  check(cert != nullptr, "certificate");
  check(X509_set_version(cert.get(), 2) == 1, "version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  check(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())), "serial number");
  BN_free(bn);
  // Valid from an hour ago, so a clock a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = commonName.toUtf8();
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0) == 1,
        "common name");
  check(X509_set_issuer_name(cert.get(), name) == 1, "issuer");
  std::string alt;
  for (const QString& ip : ipAddresses) alt += (alt.empty() ? "" : ",") + ("IP:" + ip.toStdString());
  for (const QString& dns : dnsNames) alt += (alt.empty() ? "" : ",") + ("DNS:" + dns.toStdString());
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), NID_subject_key_identifier, "hash");
  if (!alt.empty()) addExtension(cert.get(), NID_subject_alt_name, alt);
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

  TlsIdentity out;
  out.certificate = QSslCertificate(pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }));
  out.key = QSslKey(pemOf([&](BIO* b) {
                      return PEM_write_bio_PrivateKey_traditional(b, key.get(), nullptr, nullptr, 0, nullptr,
                                                                  nullptr);
                    }),
                    QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  check(!out.certificate.isNull() && !out.key.isNull(), "reading back into Qt");
  return out;
}

QByteArray GatewayRequest::header(const QByteArray& name) const {
  const QByteArray wanted = lower(name);
  for (const auto& [k, v] : headers)
    if (k == wanted) return v;
  return {};
}

bool GatewayRequest::hasHeader(const QByteArray& name) const {
  const QByteArray wanted = lower(name);
  for (const auto& h : headers)
    if (h.first == wanted) return true;
  return false;
}

GatewayReply GatewayReply::json(const nlohmann::ordered_json& body, int status) {
  return raw(QByteArray::fromStdString(body.dump()), status);
}

GatewayReply GatewayReply::raw(QByteArray body, int status, QByteArray contentType) {
  GatewayReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.append({"Content-Type", std::move(contentType)});
  return r;
}

GatewayReply GatewayReply::hold() {
  GatewayReply r;
  r.held = true;
  return r;
}

GatewayReply GatewayReply::oversized(qint64 bytes) {
  GatewayReply r = raw({});
  r.generatedBytes = bytes;
  return r;
}

GatewayReply GatewayReply::resetMidBody(QByteArray body) {
  GatewayReply r = raw(std::move(body));
  r.reset = true;
  return r;
}

GatewayReply GatewayReply::redirect(const QUrl& location, int status) {
  GatewayReply r = raw("{}", status);
  r.headers.append({"Location", location.toEncoded()});
  return r;
}

// Answers on the event loop of the thread that made it (the test's).
class FakeGateway::Server : public QAbstractHttpServer {
 public:
  mutable std::mutex mutex;
  std::map<std::pair<QByteArray, QString>, Handler> routes;
  std::vector<GatewayRequest> received;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    GatewayRequest r;
    r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
                   .toUpper();
    r.path = request.url().path();
    r.query = request.query();
    for (const auto& [k, v] : request.headers()) r.headers.append({lower(k), v});
    r.body = request.body();
    Handler handler;
    {
      std::lock_guard g(mutex);
      received.push_back(r);
      auto it = routes.find({r.method, r.path});
      if (it != routes.end()) handler = it->second;
    }
    const GatewayReply reply = handler ? handler(r) : GatewayReply::json({{"error", "not found"}}, 404);
    if (reply.held) return true;
    if (reply.trickleMs > 0) {
      trickle(reply, socket);
      return true;
    }
    if (reply.generatedBytes > 0) {
      generate(reply, socket);
      return true;
    }
    if (reply.reset) {
      socket->write(headOf(reply, reply.body.size()) + reply.body.left(reply.body.size() / 2));
      socket->flush();
      QTimer::singleShot(100, socket, [socket] { socket->abort(); });
      return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    for (const auto& [k, v] : reply.headers) responder.writeHeader(k, v);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  static QByteArray headOf(const GatewayReply& reply, qint64 length) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    return head;
  }
  static void generate(const GatewayReply& reply, QTcpSocket* socket) {
    socket->write(headOf(reply, reply.generatedBytes));
    auto left = std::make_shared<qint64>(reply.generatedBytes);
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [timer, socket, left] {
      static const QByteArray chunk(64 * 1024, ' ');
      if (*left <= 0 || socket->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      // A little queued at a time, so the peer's pace sets ours.
      if (socket->bytesToWrite() > 4 * chunk.size()) return;
      const qint64 n = std::min<qint64>(*left, chunk.size());
      socket->write(chunk.constData(), n);
      *left -= n;
    });
    timer->start(1);
  }
  static void trickle(const GatewayReply& reply, QTcpSocket* socket) {
    socket->write(headOf(reply, reply.body.size()));
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [timer, socket, sent, body = reply.body] {
      if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      socket->write(body.mid((*sent)++, 1));
    });
    timer->start(reply.trickleMs);
  }
};

FakeGateway::FakeGateway(bool trusted, bool ownThread) : trusted_(trusted) {
  identity_ = makeSelfSignedIdentity(QStringLiteral("127.0.0.1"), {QStringLiteral("127.0.0.1")},
                                     {QStringLiteral("localhost")});
  const auto start = [this] {
    server_ = std::make_unique<Server>();
    server_->sslSetup(identity_.certificate, identity_.key);
    port_ = server_->listen(QHostAddress::LocalHost, 0);
  };
  if (ownThread) {
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("Fake gateway"));
    anchor_ = new QObject;
    anchor_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(anchor_, start, Qt::BlockingQueuedConnection);
  } else {
    start();
  }
  if (port_ == 0) {
    stopServer();
    throw std::runtime_error("the fake gateway could not listen on 127.0.0.1");
  }
  if (!trusted_) return;
  previousDefault_ = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = previousDefault_;
  trusting.addCaCertificate(identity_.certificate);
  QSslConfiguration::setDefaultConfiguration(trusting);
}

FakeGateway::~FakeGateway() {
  if (trusted_) QSslConfiguration::setDefaultConfiguration(previousDefault_);
  stopServer();
}

void FakeGateway::stopServer() {
  if (!thread_) {
    server_.reset();
    return;
  }
  // The server and its connections go on the thread they live on.
  QMetaObject::invokeMethod(
      anchor_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete anchor_;
  anchor_ = nullptr;
  thread_.reset();
}

QUrl FakeGateway::baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port_)); }

QUrl FakeGateway::url(const QString& path) const {
  QUrl u = baseUrl();
  u.setPath(path);
  return u;
}

quint16 FakeGateway::port() const { return port_; }

const QSslCertificate& FakeGateway::certificate() const { return identity_.certificate; }

void FakeGateway::on(const QByteArray& method, const QString& path, Handler handler) {
  std::lock_guard g(server_->mutex);
  server_->routes[{method.toUpper(), path}] = std::move(handler);
}

void FakeGateway::on(const QByteArray& method, const QString& path, GatewayReply reply) {
  on(method, path, [reply](const GatewayRequest&) { return reply; });
}

std::vector<GatewayRequest> FakeGateway::requests() const {
  std::lock_guard g(server_->mutex);
  return server_->received;
}

std::vector<GatewayRequest> FakeGateway::requestsTo(const QString& path) const {
  std::vector<GatewayRequest> out;
  for (const GatewayRequest& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void FakeGateway::clearRequests() {
  std::lock_guard g(server_->mutex);
  server_->received.clear();
}

}  // namespace test_support
