#include <tests/support/loopback_printer.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

namespace {

// A listening socket on 127.0.0.1 with a free port; a small receive buffer
// set before listen() is what the accepted connections inherit.
int listenOnLoopback(bool tinyBuffer, quint16& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (tinyBuffer) {
    const int size = 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

LoopbackPrinter::LoopbackPrinter(Mode mode) : mode_(mode) {
  server_ = new QTcpServer(this);
  listener_ = listenOnLoopback(mode == Mode::neverRead, port_);
  if (listener_ >= 0) server_->setSocketDescriptor(listener_);
  connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
}

LoopbackPrinter::~LoopbackPrinter() {
  for (const auto& s : sockets_)
    if (s) s->abort();
}

void LoopbackPrinter::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    ++connections_;
    socket->setParent(this);
    sockets_ << socket;
    connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed_; });
    if (mode_ == Mode::neverRead) {
      // Qt's own buffer stays at one byte and is never emptied: the
      // kernel's small window fills and the sender's writes stall.
      socket->setReadBufferSize(1);
      continue;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      received_ += socket->readAll();
      if (mode_ != Mode::resetOnFirstBytes) return;
      // No lingering: closing sends a reset, not an orderly end.
      const linger now{1, 0};
      ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
      socket->abort();
    });
  }
}

bool LoopbackPrinter::waitForClose(int count, int timeoutMs) {
  return QTest::qWaitFor([&] { return closed_ >= count; }, timeoutMs);
}

quint16 refusedPort() {
  quint16 port = 0;
  const int fd = listenOnLoopback(false, port);
  if (fd >= 0) ::close(fd);  // closed at once: the port refuses from now on
  return port;
}

}  // namespace test_support
