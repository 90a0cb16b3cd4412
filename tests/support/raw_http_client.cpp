#include <tests/support/raw_http_client.h>

#include <QTest>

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

std::optional<RawHttpClient::Answer> RawHttpClient::readAnswer(bool toHead, std::chrono::milliseconds wait) {
  std::optional<Answer> answer;
  const auto take = [&] {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return false;
    Answer a;
    a.head = buffer_.first(end + 4);
    a.status = a.head.mid(9, 3).toInt();
    qsizetype length = 0;
    for (const QByteArray& line : a.head.split('\n')) {
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    if (toHead) length = 0;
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
