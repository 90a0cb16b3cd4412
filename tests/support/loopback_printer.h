#pragma once
// A receipt printer on 127.0.0.1 for tests: a TCP listener on a free port
// that captures every byte sent to it, or, as a stuck printer, accepts the
// connection and never takes the data (a tiny receive buffer that nothing
// reads), or, as a printer that restarts, resets the connection as soon as
// the first bytes arrive.
//
//   test_support::LoopbackPrinter printer;
//   ... print to 127.0.0.1:printer.port() ...
//   EXPECT_TRUE(printer.waitForClose());
//   EXPECT_TRUE(printer.received().contains("PRINTER TEST"));

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace test_support {

class LoopbackPrinter : public QObject {
 public:
  enum class Mode { capture, neverRead, resetOnFirstBytes };
  explicit LoopbackPrinter(Mode mode = Mode::capture);
  ~LoopbackPrinter() override;

  quint16 port() const { return port_; }
  // Everything received over every connection, in arrival order.
  const QByteArray& received() const { return received_; }
  int connections() const { return connections_; }
  int closed() const { return closed_; }
  // Runs the event loop until `count` connections have closed (at most
  // `timeoutMs`, a bound for a broken run, not a timing).
  bool waitForClose(int count = 1, int timeoutMs = 10000);

 private:
  void accept();

  Mode mode_;
  int listener_ = -1;
  QTcpServer* server_ = nullptr;
  quint16 port_ = 0;
  QByteArray received_;
  int connections_ = 0;
  int closed_ = 0;
  QList<QPointer<QTcpSocket>> sockets_;
};

// A port on 127.0.0.1 that refuses connections (nothing listens there).
quint16 refusedPort();

}  // namespace test_support
