#include <tests/support/fake_waiter_server.h>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace test_support {

FakeWaiterServer::FakeWaiterServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      mostOpen_ = std::max(mostOpen_, ++open_);
      connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
      connect(s, &QTcpSocket::disconnected, this, [this, s] {
        --open_;
        s->deleteLater();
      });
    }
  });
}

int FakeWaiterServer::listRequests() const {
  return int(std::count_if(requests_.begin(), requests_.end(),
                           [](const Request& r) { return r.path == "/get_waiter_calls"; }));
}

QByteArray FakeWaiterServer::listBody() const {
  if (!rawList.isEmpty()) return rawList;
  QJsonArray list;
  for (const auto& [name, time] : calls) list.append(QJsonObject{{"tableName", name}, {"time", time}});
  return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void FakeWaiterServer::answer(QTcpSocket* socket, const QByteArray& body) {
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void FakeWaiterServer::releaseHeld() {
  for (auto& [socket, body] : held_)
    if (socket) answer(socket, body);
  held_.clear();
}

void FakeWaiterServer::read(QTcpSocket* socket) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  for (;;) {
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) break;
    const QByteArray head = buffer.left(headEnd);
    qsizetype length = 0;
    QByteArray contentType;
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray& line : lines) {
      const QByteArray l = line.trimmed();
      if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
      if (l.toLower().startsWith("content-type:")) contentType = l.mid(13).trimmed();
    }
    if (buffer.size() < headEnd + 4 + length) break;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Request r{first.value(0), first.value(1), contentType, buffer.mid(headEnd + 4, length)};
    buffer = buffer.mid(headEnd + 4 + length);
    requests_ << r;
    if (silent) continue;
    if (r.path == "/clear_waiter_call") {
      const QString table = QJsonDocument::fromJson(r.body).object().value("tableName").toString();
      calls.erase(std::remove_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == table; }),
                  calls.end());
      answer(socket, R"({"status":"success"})");
    } else if (holdNextList) {
      holdNextList = false;
      held_.append({QPointer<QTcpSocket>(socket), listBody()});
    } else {
      answer(socket, listBody());
    }
  }
  socket->setProperty("buffer", buffer);
}

}  // namespace test_support
