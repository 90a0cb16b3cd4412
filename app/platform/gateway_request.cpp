#include <app/platform/gateway_request.h>

#include <app/platform/preferences.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

using std::chrono::milliseconds;

std::atomic<int> g_timeScale{1};

milliseconds scaled(milliseconds limit) { return limit / std::max(1, g_timeScale.load()); }

const char kUnreachable[] = "The cloud gateway could not be reached. Check the connection and try again.";
const char kTooSlow[] = "The cloud gateway did not answer in time. Try again later.";
const char kUntrusted[] = "The cloud gateway's certificate is not trusted. Nothing was sent.";
const char kTooLarge[] = "The cloud gateway's answer is too large.";

// Holds each phase of one reply to its limit and aborts the reply when one
// passes, or when the body grows past the cap. The phases follow the reply's
// own signals: opening until the TLS session stands (connecting itself may
// take its own limit of that), the headers, then each chunk of the body
// within the gap limit and the whole body within its own.
class PhaseClock {
 public:
  PhaseClock(QNetworkReply* reply, const GatewayLimits& limits)
      : reply_(reply), limits_(limits), open_(scaled(limits.open)) {
    phase_.setSingleShot(true);
    whole_.setSingleShot(true);
    // The timers are the context of every connection: none outlives the clock.
    QObject::connect(&phase_, &QTimer::timeout, &phase_, [this] { stop(Outcome::TooSlow); });
    QObject::connect(&whole_, &QTimer::timeout, &whole_, [this] { stop(Outcome::TooSlow); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &phase_,
                     [this] { phase_.start(std::min(scaled(limits_.connect), remaining(open_))); });
    QObject::connect(reply, &QNetworkReply::encrypted, &phase_,
                     [this] { phase_.start(scaled(limits_.headers)); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &phase_, [this] {
      if (bodyStarted_) return;
      bodyStarted_ = true;
      phase_.start(scaled(limits_.gap));
      whole_.start(scaled(limits_.body));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &phase_, [this] { take(); });
    phase_.start(scaled(limits.open));
  }

  enum class Outcome { Running, TooSlow, TooLarge };
  Outcome outcome() const { return outcome_; }
  // What arrived, with whatever is left in the reply's buffer.
  QByteArray body() {
    if (outcome_ == Outcome::Running) take();
    return body_;
  }

 private:
  static milliseconds remaining(const QDeadlineTimer& t) {
    return milliseconds(std::max<qint64>(0, t.remainingTime()));
  }
  void take() {
    if (outcome_ != Outcome::Running) return;
    body_ += reply_->readAll();
    if (body_.size() > limits_.maxBytes) {
      body_.clear();
      stop(Outcome::TooLarge);
      return;
    }
    if (bodyStarted_) phase_.start(scaled(limits_.gap));
  }
  void stop(Outcome why) {
    if (outcome_ != Outcome::Running) return;
    outcome_ = why;
    phase_.stop();
    whole_.stop();
    // Aborting finishes the reply at once, and its call then frees this
    // clock and, later, the reply: never from inside the timer's own signal,
    // which would return into a freed timer. Queued on the reply, the abort
    // is dropped once it is gone.
    QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QNetworkReply* reply_;
  GatewayLimits limits_;
  QDeadlineTimer open_;
  QTimer phase_;
  QTimer whole_;
  QByteArray body_;
  bool bodyStarted_ = false;
  Outcome outcome_ = Outcome::Running;
};

bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::atomic<bool> g_onCaller{false};

// The network thread: started by the first call, ended with the
// application. Its anchor lives on it; the calls queued to the anchor run
// there and are its children until they end.
std::mutex g_gatewayThreadLock;
QThread* g_gatewayThread = nullptr;
QObject* g_gatewayAnchor = nullptr;

void endGatewayThread() {
  std::lock_guard guard(g_gatewayThreadLock);
  if (!g_gatewayThread) return;
  // Calls still under way close on their own thread; their callers are
  // ending with the application and are not resumed.
  QObject* anchor = g_gatewayAnchor;
  QMetaObject::invokeMethod(
      anchor, [anchor] { qDeleteAll(anchor->children()); }, Qt::BlockingQueuedConnection);
  g_gatewayThread->quit();
  g_gatewayThread->wait();
  delete g_gatewayAnchor;  // its thread has ended: safe from here
  delete g_gatewayThread;
  g_gatewayAnchor = nullptr;
  g_gatewayThread = nullptr;
}

QObject* networkAnchor() {
  std::lock_guard guard(g_gatewayThreadLock);
  if (!g_gatewayThread) {
    g_gatewayThread = new QThread;
    g_gatewayThread->setObjectName(QStringLiteral("Cloud gateway"));
    g_gatewayAnchor = new QObject;
    g_gatewayAnchor->moveToThread(g_gatewayThread);
    g_gatewayThread->start();
    qAddPostRoutine(endGatewayThread);
  }
  return g_gatewayAnchor;
}

// What a call came to, handed from the network thread to the caller.
struct CallOutcome {
  bool answered = false;
  GatewayAnswer answer;
  GatewayUnreachable::Why why = GatewayUnreachable::Why::NoConnection;
  const char* sentence = kUnreachable;
  QString logLine;
};

// The meeting point of one call's two sides. The network side fills in the
// outcome once and, if the caller waits, posts its resumption to the
// caller's resumer object. The caller detaches before that object goes, so
// no post can reach it after: deleting it also drops a post already made.
struct GatewayExchange : std::enable_shared_from_this<GatewayExchange> {
  std::mutex lock;
  QObject* resumer = nullptr;  // lives on the caller's thread
  std::coroutine_handle<> waiter;
  bool done = false;
  CallOutcome outcome;

  void finish(CallOutcome given) {
    std::lock_guard guard(lock);
    outcome = std::move(given);
    done = true;
    if (!waiter || !resumer) return;
    QMetaObject::invokeMethod(
        resumer,
        [self = shared_from_this()] {
          std::coroutine_handle<> h;
          {
            std::lock_guard g(self->lock);
            h = std::exchange(self->waiter, nullptr);
          }
          if (h) h.resume();
        },
        Qt::QueuedConnection);
  }
  void detach() {
    std::lock_guard guard(lock);
    resumer = nullptr;
    waiter = nullptr;
  }
};

struct AwaitingGateway {
  std::shared_ptr<GatewayExchange> x;
  bool await_ready() {
    std::lock_guard guard(x->lock);
    return x->done;
  }
  bool await_suspend(std::coroutine_handle<> h) {
    std::lock_guard guard(x->lock);
    if (x->done) return false;
    x->waiter = h;
    return true;
  }
  CallOutcome await_resume() {
    std::lock_guard guard(x->lock);
    return std::move(x->outcome);
  }
};

// One request, made, timed and read on the thread it is made on, then
// handed over whole. It owns its client (and so the reply) and goes when
// the reply has finished.
class GatewayCall : public QObject {
 public:
  struct Order {
    QByteArray method;
    QUrl url;
    QString token;
    std::optional<QByteArray> body;
    GatewayLimits limits;
  };

  GatewayCall(Order order, std::shared_ptr<GatewayExchange> exchange, QObject* parent)
      : QObject(parent), order_(std::move(order)), exchange_(std::move(exchange)) {
    auto* client = new QNetworkAccessManager(this);
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(order_.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setRawHeader("authorization", "Bearer " + order_.token.toUtf8());
    if (order_.body || order_.limits.typeWithoutBody)
      request.setHeader(QNetworkRequest::ContentTypeHeader,
                        QByteArrayLiteral("application/json; charset=utf-8"));
    if (order_.body) request.setHeader(QNetworkRequest::ContentLengthHeader, order_.body->size());
    reply_ = order_.body ? client->sendCustomRequest(request, order_.method, *order_.body)
                         : client->sendCustomRequest(request, order_.method);
    clock_ = std::make_unique<PhaseClock>(reply_, order_.limits);
    connect(reply_, &QNetworkReply::finished, this, &GatewayCall::finished);
  }

 private:
  void finished() {
    CallOutcome out;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply_->error();
    const bool answered = status.isValid() && (status.toInt() != 200 || error == QNetworkReply::NoError);
    if (!answered || clock_->outcome() != PhaseClock::Outcome::Running) {
      QString reason = reply_->errorString();
      if (clock_->outcome() == PhaseClock::Outcome::TooSlow) {
        out.sentence = kTooSlow;
        out.why = GatewayUnreachable::Why::TooSlow;
        reason = QStringLiteral("time limit passed");
      } else if (clock_->outcome() == PhaseClock::Outcome::TooLarge) {
        out.sentence = kTooLarge;
        out.why = GatewayUnreachable::Why::TooLarge;
        reason = QStringLiteral("answer over %1 bytes").arg(order_.limits.maxBytes);
      } else if (error == QNetworkReply::SslHandshakeFailedError) {
        out.sentence = kUntrusted;
        out.why = GatewayUnreachable::Why::Untrusted;
      }
      out.logLine = QStringLiteral("Cloud gateway: %1 %2 failed: %3")
                        .arg(QString::fromLatin1(order_.method),
                             order_.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), reason);
    } else {
      out.answered = true;
      out.answer.status = status.toInt();
      out.answer.body = clock_->body();
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString text = decoder.decode(out.answer.body);
      if (!decoder.hasError()) out.answer.text = std::move(text);
    }
    // The client closes with this call, dropping whatever is pending, once
    // control is back in the event loop: deleted inside its own signal, the
    // reply would be used after it was freed.
    clock_.reset();
    reply_->abort();
    deleteLater();
    exchange_->finish(std::move(out));
  }

  Order order_;
  std::shared_ptr<GatewayExchange> exchange_;
  QNetworkReply* reply_ = nullptr;
  std::unique_ptr<PhaseClock> clock_;
};

}  // namespace

QUrl gatewayBase() {
  const QString text =
      Preferences::getString(QString::fromLatin1(kGatewayUrlPreference), QString()).trimmed();
  if (text.isEmpty())
    throw core::Failure(core::FailureKind::Refused,
                        QStringLiteral("The cloud gateway address is not set. Enter its https address in the "
                                       "settings (orbay_retail_cloud_gateway_url)."));
  const QUrl url(text, QUrl::StrictMode);
  if (!isHttps(url) || url.hasQuery() || url.hasFragment())
    throw core::Failure(
        core::FailureKind::Refused,
        QStringLiteral(
            "The cloud gateway address must be an https address (orbay_retail_cloud_gateway_url)."));
  return url;
}

QUrl gatewayUrl(const QUrl& base, const QString& path) {
  QUrl url = base;
  QString basePath = base.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + path);
  return url;
}

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw core::Failure(core::FailureKind::BadInput,
                        QStringLiteral("The cloud gateway's answer is not valid UTF-8 text."));
  return text;
}

void setGatewayTimeScaleForTesting(int factor) { g_timeScale = std::max(1, factor); }

QString strictText(const GatewayAnswer& answer) {
  if (answer.text) return *answer.text;
  return strictUtf8(answer.body);
}

void setGatewayOnCallerThreadForTesting(bool onCaller) { g_onCaller = onCaller; }

QThread* gatewayThread() { return networkAnchor()->thread(); }

QCoro::Task<GatewayAnswer> gatewayRequest(QByteArray method, QUrl url, QString token,
                                          std::optional<QByteArray> body, GatewayLimits limits) {
  if (!isHttps(url))
    throw core::Failure(core::FailureKind::Refused,
                        QStringLiteral("The cloud gateway address must be an https address "
                                       "(orbay_retail_cloud_gateway_url)."));
  auto exchange = std::make_shared<GatewayExchange>();
  // The answer is handed back through an object of this thread, so the task
  // resumes here from this thread's event loop. It goes only once the
  // network side can no longer reach it (see GatewayExchange::finish).
  const auto later = [](QObject* o) { o->deleteLater(); };
  std::unique_ptr<QObject, decltype(later)> resumer(new QObject, later);
  exchange->resumer = resumer.get();
  auto detach = qScopeGuard([&exchange] { exchange->detach(); });

  GatewayCall::Order order{std::move(method), std::move(url), std::move(token), std::move(body), limits};
  if (g_onCaller) {
    new GatewayCall(std::move(order), exchange, nullptr);
  } else {
    QObject* anchor = networkAnchor();
    QMetaObject::invokeMethod(
        anchor, [order, exchange, anchor] { new GatewayCall(order, exchange, anchor); },
        Qt::QueuedConnection);
  }
  AwaitingGateway answering{exchange};
  CallOutcome outcome = co_await answering;

  if (!outcome.answered) {
    // Logged here, on the caller's thread, in its order with the caller's
    // own lines. Qt's text names the address and the reason, never the
    // request's headers.
    qWarning().noquote() << outcome.logLine;
    throw GatewayUnreachable(outcome.why, QString::fromLatin1(outcome.sentence));
  }
  co_return std::move(outcome.answer);
}

}  // namespace platform
