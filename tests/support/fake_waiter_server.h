#pragma once
// A stand-in for the LAN server's waiter-call routes on 127.0.0.1: it keeps
// its own list of calls, answers GET /get_waiter_calls with it and POST
// /clear_waiter_call by removing the table, records every request, and can
// hold back the next list (to answer it later, with the list as it was when
// asked) or stay silent altogether.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace test_support {

class FakeWaiterServer : public QObject {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
  };

  FakeWaiterServer();
  quint16 port() const { return server_.serverPort(); }

  // Calls by table name, oldest first, with their times.
  QList<std::pair<QString, qint64>> calls;
  // The next GET is answered only by releaseHeld(), with the list of the
  // moment it was asked.
  bool holdNextList = false;
  // No request is ever answered.
  bool silent = false;
  // When set, the body of every list answer instead of `calls`.
  QByteArray rawList;

  void releaseHeld();
  bool holding() const { return !held_.isEmpty(); }

  const QList<Request>& requests() const { return requests_; }
  int listRequests() const;
  // Connections open now, and the most that were open at once.
  int openConnections() const { return open_; }
  int mostOpenAtOnce() const { return mostOpen_; }

 private:
  void read(QTcpSocket* socket);
  QByteArray listBody() const;
  static void answer(QTcpSocket* socket, const QByteArray& body);

  QTcpServer server_;
  QList<Request> requests_;
  QList<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
  int open_ = 0;
  int mostOpen_ = 0;
};

}  // namespace test_support
