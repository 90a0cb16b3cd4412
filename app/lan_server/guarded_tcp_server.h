#pragma once

#include <app/lan_server/connection_limits.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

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

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  friend class GuardedSocket;
  void connectionEnded() { --open_; }
  // One log line now and then, however many refusals there are: a flood of
  // refused requests must not become a flood of log lines.
  void noteRefusal(const QString& what);
  void acceptFailed();

  ConnectionLimits limits_;
  int open_ = 0;
  bool acceptFailing_ = false;
  bool acceptedSinceFailure_ = false;
  QTimer resume_;
  QElapsedTimer lastRefusalLine_;
  int refusalsNotLogged_ = 0;
};

}  // namespace lan_server
