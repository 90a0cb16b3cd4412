#pragma once
// A client that writes raw bytes to a server of this process and reads what
// comes back. Every wait runs the event loop, so the server works meanwhile.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include <chrono>
#include <optional>

namespace test_support {

class RawHttpClient {
 public:
  struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;
  };

  // Connects to 127.0.0.1 at `port` and waits until it is connected; from
  // another loopback address when `from` is given (127.0.0.2, as another
  // device on the network would).
  explicit RawHttpClient(quint16 port, const QHostAddress& from = {});

  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  // Writes and waits until the bytes have left this socket (or it closed).
  void send(const QByteArray& bytes);
  // Shuts this side's sending (the server reads the end of the stream) and
  // keeps reading, as a "send, then wait for the reply" client does.
  void shutdownSending();
  // The next answer: head, and as much body as its Content-Length says, or
  // its chunks' data (none after a HEAD request). Nothing when none came in time.
  std::optional<Answer> readAnswer(bool toHead = false,
                                   std::chrono::milliseconds wait = std::chrono::seconds(5));
  // True once the server has closed the connection (or reset it).
  bool closed() const { return closed_; }
  // Waits up to `wait` for the server to close the connection.
  bool waitClosed(std::chrono::milliseconds wait = std::chrono::seconds(5));
  // What has arrived and was not taken by readAnswer.
  const QByteArray& unread() const { return buffer_; }
  // Lets the event loop run for `span` (the server may act meanwhile).
  static void pause(std::chrono::milliseconds span);

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
  bool closed_ = false;
};

}  // namespace test_support
