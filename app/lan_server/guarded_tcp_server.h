#pragma once

#include <app/lan_server/connection_limits.h>

#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTimer>

#include <atomic>

class QSocketNotifier;

namespace lan_server {

class GuardedSocket;

// The listening socket that QHttpServer is bound to. Every connection it
// hands on is a guarded socket: its bytes are read for message boundaries
// before QHttpServer reads them, and the socket refuses, times out and closes
// what Qt 6.4's server would keep (a body of any size, a silent client, a
// "Connection: close"). It also keeps the number of connections bounded and
// keeps accepting after the system ran out of descriptors for a while.
// A connection upgraded to another protocol (WebSocket) is not supported
// behind it: its frames would be read as HTTP and refused.
class GuardedTcpServer : public QTcpServer {
 public:
  explicit GuardedTcpServer(const ConnectionLimits& limits, QObject* parent = nullptr);

  // Listens, then accepts through its own notifier (listener_accept.h).
  bool listenGuarded(const QHostAddress& address, quint16 port);
  // Qt turns its own accepting back on whenever a connection is taken;
  // this turns it off again at once.
  QTcpSocket* nextPendingConnection() override;

  // The next `count` accepts fail as if the system were out of file
  // descriptors (tests): the pause and its log lines without starving the
  // test process.
  static void failAcceptsForTesting(int count);
  static int acceptFailuresLeftForTesting();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  friend class GuardedSocket;
  void connectionEnded(quint32 peer);
  void acceptReady();
  void take(qintptr descriptor, quint32 peer, const QString& peerText);
  // One log line now and then, however many refusals there are: a flood of
  // refused requests must not become a flood of log lines.
  void noteRefusal(const QString& what);
  void acceptFailed(const QString& error);

  ConnectionLimits limits_;
  int open_ = 0;
  QHash<quint32, int> openByPeer_;
  bool acceptFailing_ = false;
  QSocketNotifier* notifier_ = nullptr;
  QTimer resume_;
  QElapsedTimer lastRefusalLine_;
  int refusalsNotLogged_ = 0;
};

}  // namespace lan_server
