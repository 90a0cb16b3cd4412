#include <tests/support/raw_http_client.h>

#include <QTest>

#include <sys/socket.h>

#include <utility>

namespace test_support {

RawHttpClient::RawHttpClient(quint16 port, const QHostAddress& from) {
  QObject::connect(&socket_, &QIODevice::readyRead, [this] { buffer_ += socket_.readAll(); });
  QObject::connect(&socket_, &QAbstractSocket::disconnected, [this] { closed_ = true; });
  QObject::connect(&socket_, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
    if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError) closed_ = true;
  });
  if (!from.isNull()) socket_.bind(from);
  socket_.connectToHost(QHostAddress::LocalHost, port);
  (void)QTest::qWaitFor([this] { return connected() || closed_; }, 5000);
}

void RawHttpClient::send(const QByteArray& bytes) {
  if (closed_) return;
  socket_.write(bytes);
  (void)QTest::qWaitFor([this] { return socket_.bytesToWrite() == 0 || closed_; }, 5000);
}

void RawHttpClient::shutdownSending() { ::shutdown(int(socket_.socketDescriptor()), SHUT_WR); }

namespace {
// A chunked body from `at` on: its data, and where the body ends in `in`;
// nothing while it has not all arrived.
std::optional<std::pair<QByteArray, qsizetype>> chunkedBody(const QByteArray& in, qsizetype at) {
  QByteArray data;
  for (;;) {
    const qsizetype line = in.indexOf("\r\n", at);
    if (line < 0) return std::nullopt;
    bool ok = false;
    const qsizetype size = in.mid(at, line - at).split(';').front().trimmed().toLongLong(&ok, 16);
    if (!ok) return std::nullopt;
    at = line + 2;
    if (size == 0) {
      // No trailer fields from our server: the empty line ends the body.
      if (in.size() < at + 2) return std::nullopt;
      return std::pair{data, at + 2};
    }
    if (in.size() < at + size + 2) return std::nullopt;
    data += in.mid(at, size);
    at += size + 2;
  }
}
}  // namespace

std::optional<RawHttpClient::Answer> RawHttpClient::readAnswer(bool toHead, std::chrono::milliseconds wait) {
  std::optional<Answer> answer;
  const auto take = [&] {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return false;
    Answer a;
    a.head = buffer_.first(end + 4);
    a.status = a.head.mid(9, 3).toInt();
    qsizetype length = 0;
    bool chunked = false;
    for (const QByteArray& line : a.head.split('\n')) {
      const QByteArray lower = line.toLower();
      if (lower.startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      if (lower.startsWith("transfer-encoding:") && lower.contains("chunked")) chunked = true;
    }
    if (toHead) length = 0;
    if (chunked && !toHead) {
      const auto body = chunkedBody(buffer_, end + 4);
      if (!body) return false;
      a.body = body->first;
      buffer_.remove(0, body->second);
      answer = a;
      return true;
    }
    if (buffer_.size() < end + 4 + length) return false;
    a.body = buffer_.mid(end + 4, length);
    buffer_.remove(0, end + 4 + length);
    answer = a;
    return true;
  };
  (void)QTest::qWaitFor([&] { return take() || closed_; }, int(wait.count()));
  if (!answer) take();  // what arrived just before the close
  return answer;
}

bool RawHttpClient::waitClosed(std::chrono::milliseconds wait) {
  return QTest::qWaitFor([this] { return closed_; }, int(wait.count()));
}

void RawHttpClient::pause(std::chrono::milliseconds span) { QTest::qWait(int(span.count())); }

}  // namespace test_support
