#include <app/lan_server/guarded_tcp_server.h>

#include <app/lan_server/http_framing.h>
#include <app/lan_server/lan_routes.h>
#include <app/lan_server/listener_accept.h>

#include <QDebug>
#include <QMetaMethod>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

namespace lan_server {

namespace {

// Requests a client may send ahead of their answers. Browsers send one at a
// time; a client that piles up more is made to wait on nothing but memory.
constexpr std::size_t kMaxAnswersOwed = 16;
// The longest a connection is kept once the guard has given up on it, for
// the client to read the refusal or the last answer.
constexpr qint64 kLingerMs = 2000;
// After a refusal is written: time for the client to read it and close
// first, so that it gets the answer rather than a reset.
constexpr qint64 kGraceMs = 300;

const char* reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
  }
  return "Error";
}

QByteArray refusalAnswer(int status) {
  QByteArray text;
  switch (status) {
    case 408:
      text = "Request timed out";
      break;
    case 413:
      text = "Request body too large";
      break;
    case 431:
      text = "Request header too large";
      break;
    default:
      text = "Bad request";
      break;
  }
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) +
         "\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n\r\n" + text;
}

}  // namespace

// One accepted connection. Its own slots are connected before QHttpServer's,
// so each read sees the new bytes first: it peeks at them, follows the
// requests' framing and, when a request goes past a limit, takes the
// connection away from QHttpServer before QHttpServer reads those bytes.
// Everything QHttpServer writes passes writeData, where the answers are
// counted off against the requests.
class GuardedSocket : public QTcpSocket {
 public:
  GuardedSocket(GuardedTcpServer* server, const ConnectionLimits& limits, quint32 peer)
      : QTcpSocket(server),
        server_(server),
        limits_(limits),
        requests_(limits.maxHeadBytes, limits.maxBodyBytes, bodyCapRule(limits)),
        peer_(peer) {
    clock_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { timedOut(); });
    wire();
  }

  ~GuardedSocket() override {
    if (server_) server_->connectionEnded(peer_);
  }

  void begin() { arm(); }

  // Connected after QHttpServer's own slots, so it sees each read after
  // QHttpServer has taken its bytes.
  void serverWired() {
    QObject::connect(this, &QIODevice::readyRead, this, [this] { holdReadsWhileOwed(); });
  }

 protected:
  qint64 writeData(const char* data, qint64 size) override {
    if (ownWrite_) return QTcpSocket::writeData(data, size);
    // Answers to requests the guard has already given up on.
    if (mode_ != Mode::Serving) return size;
    lastSent_ = now();
    qint64 pos = 0;
    while (pos < size) {
      const RequestInfo* request = owed_.empty() ? nullptr : &owed_.front();
      const ResponseFraming::Step step = responses_.feed(data + pos, qsizetype(size - pos), request);
      if (step.forward && step.consumed > 0 && QTcpSocket::writeData(data + pos, step.consumed) < 0)
        return -1;
      pos += step.consumed;
      if (step.headBody) endTurnLater();
      if (step.completed) {
        answered(step.closes);
        if (mode_ != Mode::Serving) return size;
      }
    }
    if (responses_.lost() && !closeAtTurnEnd_) {
      closeAtTurnEnd_ = true;
      endTurnLater();
    }
    return size;
  }

 private:
  enum class Mode { Serving, Refusing, Closing };

  qint64 now() const { return clock_.elapsed(); }

  void wire() {
    QObject::connect(this, &QIODevice::readyRead, this, [this] { received(); });
    QObject::connect(this, &QIODevice::bytesWritten, this, [this] { written(); });
    QObject::connect(this, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
  }

  void received() {
    if (mode_ != Mode::Serving) {
      skip(bytesAvailable());
      return;
    }
    // QHttpServer reads all there is on each read, so what is there now is
    // new; it keeps the bytes of an unfinished request inside a transaction
    // of its own, behind the read position.
    const QByteArray fresh = peek(bytesAvailable());
    if (fresh.isEmpty()) return;
    lastReceived_ = now();
    std::vector<RequestInfo> completed;
    const RequestFraming::Refusal refusal = requests_.feed(fresh.constData(), fresh.size(), completed);
    if (!completed.empty()) lastSent_ = now();  // the answer's time runs from its request
    owed_.insert(owed_.end(), completed.begin(), completed.end());
    switch (refusal) {
      case RequestFraming::Refusal::None:
        break;
      case RequestFraming::Refusal::BadRequest:
        return refuse(400);
      case RequestFraming::Refusal::HeadTooLarge:
        return refuse(431);
      case RequestFraming::Refusal::BodyTooLarge:
        return refuse(413);
    }
    if (owed_.size() > kMaxAnswersOwed) return refuse(400);
    endTurnLater();
    arm();
  }

  void written() {
    lastSent_ = now();
    holdReadsWhileOwed();
    if (mode_ == Mode::Refusing && bytesToWrite() == 0)
      lingerUntil_ = std::min(lingerUntil_, now() + kGraceMs);
    arm();
  }

  void answered(bool serverCloses) {
    const RequestInfo request = owed_.empty() ? RequestInfo{} : owed_.front();
    if (!owed_.empty()) owed_.pop_front();
    lastSent_ = now();
    if (request.wantsClose || serverCloses) return closeAfterAnswer();
    holdReadsWhileOwed();
    arm();
  }

  // Runs once the current read or write is over, back in the event loop.
  void endTurnLater() {
    if (turnPosted_) return;
    turnPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { endOfTurn(); }, Qt::QueuedConnection);
  }

  void endOfTurn() {
    turnPosted_ = false;
    if (mode_ != Mode::Serving) return;
    // Qt 6.4's server drops every connection of a socket whose request it
    // cannot parse and leaves the socket open: it would stay so for ever.
    static const QMetaMethod readyReadSignal = QMetaMethod::fromSignal(&QIODevice::readyRead);
    if (!isSignalConnected(readyReadSignal)) {
      wire();
      return refuse(400);
    }
    const ResponseFraming::Step step = responses_.endTurn();
    if (step.completed) answered(step.closes);
    if (mode_ == Mode::Serving && closeAtTurnEnd_) closeAfterAnswer();
  }

  // QHttpServer reads no more of this connection: the part of a request it
  // holds is dropped, and what still arrives is read here and thrown away.
  void stopServing(Mode mode) {
    mode_ = mode;
    QObject::disconnect(this, &QIODevice::readyRead, nullptr, nullptr);
    if (isTransactionStarted()) commitTransaction();
    QObject::connect(this, &QIODevice::readyRead, this, [this] { received(); });
    lingerUntil_ = now() + kLingerMs;
    // Reads come back once the last answer has left (written()).
    holdReadsWhileOwed();
  }

  void refuse(int status) {
    stopServing(Mode::Refusing);
    skip(bytesAvailable());
    if (server_) {
      server_->noteRefusal(QStringLiteral("a request from %1: %2 %3")
                               .arg(peerAddress().toString())
                               .arg(status)
                               .arg(QLatin1String(reasonPhrase(status))));
    }
    // An answer of its own only where the client waits for no other.
    if (owed_.empty() && responses_.atBoundary()) {
      ownWrite_ = true;
      write(refusalAnswer(status));
      ownWrite_ = false;
    }
    if (bytesToWrite() == 0) lingerUntil_ = std::min(lingerUntil_, now() + kGraceMs);
    arm();
  }

  void closeAfterAnswer() {
    stopServing(Mode::Closing);
    // Not from inside the server's write: the socket closes once the
    // answer is sent.
    QMetaObject::invokeMethod(
        this, [this] { disconnectFromHost(); }, Qt::QueuedConnection);
    arm();
  }

  void closeNow() {
    if (bytesToWrite() == 0)
      disconnectFromHost();
    else
      abort();
    deleteLater();
  }

  void timedOut() {
    if (state() == QAbstractSocket::UnconnectedState) return deleteLater();
    const qint64 t = now();
    if (mode_ != Mode::Serving) {
      if (t >= lingerUntil_) return closeNow();
    } else if (headDue_ >= 0 && t >= headDue_) {
      if (requests_.inHead()) return refuse(408);
      stopServing(Mode::Closing);
      return closeNow();  // an idle connection: nothing to answer
    } else if (requests_.inBody() && !readsHeld_ && t >= lastReceived_ + limits_.idleTimeout.count()) {
      return refuse(408);
    } else if (answerDue() && t >= lastSent_ + limits_.responseTimeout.count()) {
      stopServing(Mode::Closing);
      return closeNow();
    }
    arm();
  }

  bool answerDue() const { return !owed_.empty() || bytesToWrite() > 0; }

  // Qt 6.4's socket reads at every read notice, and a read that finds the
  // client's sending side shut closes the whole socket, with the answers it
  // owes. A client may send its request and shut its side (a plain
  // "send, then read the reply" client does): so while an answer is owed,
  // and until it has left this socket, nothing more is read. What the
  // client sends meanwhile waits in the system's buffer.
  void holdReadsWhileOwed() {
    const bool hold = (mode_ == Mode::Serving && !owed_.empty()) || (readsHeld_ && bytesToWrite() > 0);
    if (hold == readsHeld_ && !hold) return;
    // Qt turns its notice back on whenever QHttpServer reads: set it again.
    for (QSocketNotifier* n : findChildren<QSocketNotifier*>()) {
      if (n->type() == QSocketNotifier::Read && n->socket() == socketDescriptor() && n->isEnabled() == hold)
        n->setEnabled(!hold);
    }
    if (readsHeld_ && !hold) lastReceived_ = now();  // the client's time runs again from here
    readsHeld_ = hold;
  }

  // One timer per connection, set to the nearest deadline of what it waits
  // for: a head, the rest of a body, an answer, the end of a linger.
  void arm() {
    const qint64 t = now();
    qint64 due = std::numeric_limits<qint64>::max();
    if (mode_ != Mode::Serving) {
      due = lingerUntil_;
    } else {
      // Held reads: the next request cannot come in, so it is not late.
      const bool waitingForHead =
          !readsHeld_ && (requests_.inHead() || (requests_.betweenRequests() && owed_.empty()));
      if (!waitingForHead)
        headDue_ = -1;
      else if (headDue_ < 0)
        headDue_ = t + limits_.idleTimeout.count();
      if (headDue_ >= 0) due = headDue_;
      if (requests_.inBody() && !readsHeld_) due = std::min(due, lastReceived_ + limits_.idleTimeout.count());
      if (answerDue()) due = std::min(due, lastSent_ + limits_.responseTimeout.count());
    }
    if (due == std::numeric_limits<qint64>::max()) return timer_.stop();
    timer_.start(int(std::clamp<qint64>(due - t, 0, std::numeric_limits<int>::max())));
  }

  QPointer<GuardedTcpServer> server_;
  ConnectionLimits limits_;
  RequestFraming requests_;
  quint32 peer_;
  ResponseFraming responses_;
  std::deque<RequestInfo> owed_;
  Mode mode_ = Mode::Serving;
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 headDue_ = -1;
  qint64 lastReceived_ = 0;
  qint64 lastSent_ = 0;
  qint64 lingerUntil_ = 0;
  bool ownWrite_ = false;
  bool readsHeld_ = false;
  bool turnPosted_ = false;
  bool closeAtTurnEnd_ = false;
};

namespace {
std::atomic<int> g_failAccepts = 0;
}

void GuardedTcpServer::failAcceptsForTesting(int count) { g_failAccepts = count; }
int GuardedTcpServer::acceptFailuresLeftForTesting() { return g_failAccepts; }

GuardedTcpServer::GuardedTcpServer(const ConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {
  resume_.setSingleShot(true);
  resume_.setInterval(limits_.acceptPause);
  connect(&resume_, &QTimer::timeout, this, [this] {
    if (notifier_) notifier_->setEnabled(true);
  });
}

bool GuardedTcpServer::listenGuarded(const QHostAddress& address, quint16 port) {
  if (!listen(address, port)) return false;
  pauseAccepting();
  notifier_ = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptReady(); });
  return true;
}

QTcpSocket* GuardedTcpServer::nextPendingConnection() {
  QTcpSocket* socket = QTcpServer::nextPendingConnection();
  if (notifier_) pauseAccepting();
  return socket;
}

void GuardedTcpServer::acceptReady() {
  // A bounded round: other connections' reads and writes get their turn,
  // and the notifier calls again while more wait.
  for (int round = 0; round < 64; ++round) {
    AcceptOutcome out;
    if (g_failAccepts > 0) {
      --g_failAccepts;
      out.kind = AcceptOutcome::Failed;
      out.error = "Too many open files";
    } else {
      out = acceptConnection(socketDescriptor());
    }
    switch (out.kind) {
      case AcceptOutcome::NoneWaiting:
        return;
      case AcceptOutcome::Dropped:
        continue;
      case AcceptOutcome::Failed:
        return acceptFailed(QString::fromStdString(out.error));
      case AcceptOutcome::Accepted:
        take(out.descriptor, out.peerIpv4, QString::fromStdString(out.peerText));
        break;
    }
  }
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
  // Qt's own accepting stays off (listenGuarded); should it run all the
  // same, its connection counts against the shared cap.
  take(descriptor, 0, QStringLiteral("an unknown address"));
}

void GuardedTcpServer::take(qintptr descriptor, quint32 peer, const QString& peerText) {
  if (acceptFailing_) {
    acceptFailing_ = false;
    qDebug().noquote() << QStringLiteral("LAN server accepts connections again");
  }
  int& fromPeer = openByPeer_[peer];
  if (open_ >= limits_.maxConnections || fromPeer >= limits_.maxPeerConnections) {
    const QString why = open_ >= limits_.maxConnections
                            ? QStringLiteral("%1 connections are open").arg(open_)
                            : QStringLiteral("%1 connections from that address are open").arg(fromPeer);
    if (fromPeer == 0) openByPeer_.remove(peer);
    noteRefusal(QStringLiteral("a connection from %1: %2").arg(peerText, why));
    QTcpSocket extra;
    if (extra.setSocketDescriptor(descriptor)) extra.abort();
    return;
  }
  auto* socket = new GuardedSocket(this, limits_, peer);
  ++open_;
  ++fromPeer;
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  socket->begin();
  QPointer<GuardedSocket> taken(socket);
  addPendingConnection(socket);
  emit newConnection();
  if (taken) taken->serverWired();
}

void GuardedTcpServer::connectionEnded(quint32 peer) {
  --open_;
  auto it = openByPeer_.find(peer);
  if (it != openByPeer_.end() && --it.value() <= 0) openByPeer_.erase(it);
}

void GuardedTcpServer::acceptFailed(const QString& error) {
  // Whatever the system said, accepting rests: a retry at once would find
  // the same connection waiting and the same refusal, and spin.
  if (notifier_) notifier_->setEnabled(false);
  if (!acceptFailing_) {
    acceptFailing_ = true;
    qDebug().noquote() << QStringLiteral(
                              "LAN server could not accept a connection (%1); it tries again every %2 ms")
                              .arg(error)
                              .arg(limits_.acceptPause.count());
  }
  resume_.start();
}

void GuardedTcpServer::noteRefusal(const QString& what) {
  if (lastRefusalLine_.isValid() && lastRefusalLine_.elapsed() < 10'000) {
    ++refusalsNotLogged_;
    return;
  }
  QString line = QStringLiteral("LAN server refused ") + what;
  if (refusalsNotLogged_ > 0)
    line += QStringLiteral(" (%1 more refused since the last such line)").arg(refusalsNotLogged_);
  qDebug().noquote() << line;
  refusalsNotLogged_ = 0;
  lastRefusalLine_.start();
}

}  // namespace lan_server
