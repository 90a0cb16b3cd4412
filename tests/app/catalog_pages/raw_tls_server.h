#pragma once
// A translation service for the screen's tests on 127.0.0.1 over TLS that
// keeps each request's head exactly as the bytes came (request line and
// header lines), so a test can check the request byte for byte. Each
// request is answered by the handler with a status and a body, then the
// connection closes. While it lives this process trusts its certificate.

#include <tests/support/fake_gateway.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <functional>
#include <memory>

namespace test_support {

struct RawReply {
  int status = 200;
  QByteArray body;
};

class RawTlsServer {
 public:
  using Handler = std::function<RawReply(const QByteArray& requestLine)>;

  RawTlsServer() {
    identity_ = makeSelfSignedIdentity(QStringLiteral("127.0.0.1"), {QStringLiteral("127.0.0.1")},
                                       {QStringLiteral("localhost")});
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity_.certificate);
    tls.setPrivateKey(identity_.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no port for the fake service");
    previous_ = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous_;
    trusting.addCaCertificate(identity_.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
  }
  ~RawTlsServer() { QSslConfiguration::setDefaultConfiguration(previous_); }

  // "127.0.0.1:<port>": the host setting of the service.
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
  void answer(Handler handler) { handler_ = std::move(handler); }
  // Every request head received, in order (up to the blank line, CRLFs kept).
  const QList<QByteArray>& heads() const { return heads_; }
  QByteArray requestLine(int n) const { return heads_.value(n).left(heads_.value(n).indexOf("\r\n")); }

 private:
  void serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer->left(end + 4);
      buffer->clear();
      heads_ << head;
      const RawReply reply = handler_ ? handler_(head.left(head.indexOf("\r\n"))) : RawReply{404, "{}"};
      QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
      out += "Content-Type: application/json\r\nConnection: close\r\n";
      out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
      socket->write(out);
      socket->flush();
      socket->disconnectFromHost();
    });
  }

  TlsIdentity identity_;
  QSslServer server_;
  QSslConfiguration previous_;
  Handler handler_;
  QList<QByteArray> heads_;
};

}  // namespace test_support
