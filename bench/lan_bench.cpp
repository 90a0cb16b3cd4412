// LAN server under hostile traffic, over loopback only: what the guard costs
// an ordinary request; the memory the till spends on a 1 GB announced body
// that a client sends anyway (beside a bare QHttpServer reading a smaller
// body); a crowd of silent clients; the CPU it spends while accepting fails
// for want of file descriptors, and whether it accepts again. A timed
// program; run it by hand:
//   build/bin/lan_bench

#include <app/lan_server/local_pos_server.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace lan_bench {

using lan_server::LocalPOSServer;
using namespace std::chrono_literals;

using bench::resetPeak;
using bench::statusKb;

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs the event loop until `done` or `ms` have passed; a short timer wakes
// it to look at what the client thread did.
template <class Done>
bool runUntil(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || t.elapsed() >= ms) loop.quit();
  });
  tick.start(5);
  loop.exec();
  return done();
}

int connectTo(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void setReceiveTimeout(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

std::string statusLine(const std::string& answer) {
  const auto end = answer.find("\r\n");
  return end == std::string::npos ? std::string("(no answer)") : answer.substr(0, end);
}

// Qt's server without the guard, answering every request as ours does;
// answers its port.
quint16 listenBare(QHttpServer& bare) {
  bare.setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& r) {
    r.write(QByteArray("Route not found"),
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
            QHttpServerResponder::StatusCode::NotFound);
  });
  auto* tcp = new QTcpServer;
  tcp->listen(QHostAddress::LocalHost, 0);
  bare.bind(tcp);
  return tcp->serverPort();
}

// A client that announces `announced` bytes and sends up to `send` of them.
struct BodyClient {
  std::atomic<bool> done{false};
  qint64 sent = 0;
  std::string answer;
  std::thread thread;

  BodyClient(quint16 port, qint64 announced, qint64 send) {
    thread = std::thread([this, port, announced, send] {
      const int fd = connectTo(port);
      const std::string head =
          "POST /orders.json HTTP/1.1\r\nHost: till\r\nContent-Length: " + std::to_string(announced) +
          "\r\n\r\n";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      const std::vector<char> part(64 * 1024, 'x');
      while (sent < send) {
        const ssize_t n =
            ::send(fd, part.data(), size_t(std::min<qint64>(qint64(part.size()), send - sent)), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      setReceiveTimeout(fd, 5000);
      answer = readAll(fd);
      ::close(fd);
      done = true;
    });
  }
  ~BodyClient() { thread.join(); }
};

void bodyFigures() {
  std::printf("-- a large body\n");
  {
    LocalPOSServer::setPort(0);
    bench::Clock::time_point t0;
    QCoro::waitFor(LocalPOSServer::startServer());
    const long base = statusKb("VmRSS:");
    resetPeak();
    t0 = bench::Clock::now();
    BodyClient client(LocalPOSServer::port(), qint64(1) << 30, qint64(256) << 20);
    runUntil([&] { return client.done.load(); }, 30'000);
    std::printf(
        "guarded: 1 GB announced, client sent %lld MB before the close, answer \"%s\", %.0f ms;"
        " peak memory +%ld MB\n",
        static_cast<long long>(client.sent >> 20), statusLine(client.answer).c_str(), bench::msSince(t0),
        (statusKb("VmHWM:") - base) / 1024);
    LocalPOSServer::stopServer();
  }
  {
    QHttpServer bare;
    const quint16 barePort = listenBare(bare);
    const qint64 body = qint64(64) << 20;
    const long base = statusKb("VmRSS:");
    resetPeak();
    const auto t0 = bench::Clock::now();
    BodyClient client(barePort, body, body);
    runUntil([&] { return client.done.load(); }, 30'000);
    std::printf("bare QHttpServer: a 64 MB body read whole, answer \"%s\", %.0f ms; peak memory +%ld MB\n",
                statusLine(client.answer).c_str(), bench::msSince(t0), (statusKb("VmHWM:") - base) / 1024);
  }
}

// Fills every free descriptor, so that the next accept fails with EMFILE.
std::vector<int> fillDescriptors() {
  std::vector<int> fds;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  return fds;
}

// One client connects while the process has no descriptor left: CPU spent
// in two seconds of that, then whether its request is answered once
// descriptors are free again.
void acceptFailure(const char* name, quint16 port) {
  // An ordinary round of accepts first: it ends in "would block", the error
  // Qt's socket engine would keep and report for every later failure.
  {
    std::atomic<bool> warm{false};
    std::thread first([&] {
      const int c = connectTo(port);
      const char* get = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
      ::send(c, get, std::strlen(get), MSG_NOSIGNAL);
      setReceiveTimeout(c, 3000);
      readAll(c);
      ::close(c);
      warm = true;
    });
    runUntil([&] { return warm.load(); }, 5000);
    first.join();
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::vector<int> filler = fillDescriptors();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // the kernel completes it; accept fails
  const char* get = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
  ::send(fd, get, std::strlen(get), MSG_NOSIGNAL);
  const double cpu0 = cpuMs();
  runUntil([] { return false; }, 2000);
  const double cpu = cpuMs() - cpu0;
  for (int f : filler) ::close(f);

  std::atomic<bool> done{false};
  std::string answer;
  std::thread reader([&] {
    setReceiveTimeout(fd, 4000);
    answer = readAll(fd);
    done = true;
  });
  const auto t0 = bench::Clock::now();
  runUntil([&] { return done.load(); }, 5000);
  const double recovered = bench::msSince(t0);
  reader.join();
  ::close(fd);

  // Then ordinary connections, one after the other.
  std::atomic<int> answered{0};
  done = false;
  const auto t1 = bench::Clock::now();
  std::thread later([&] {
    for (int i = 0; i < 5; ++i) {
      const int c = connectTo(port);
      ::send(c, get, std::strlen(get), MSG_NOSIGNAL);
      setReceiveTimeout(c, 3000);
      const bool got = !readAll(c).empty();
      ::close(c);
      if (!got) break;
      ++answered;
    }
    done = true;
  });
  runUntil([&] { return done.load(); }, 20'000);
  const double laterMs = bench::msSince(t1);
  later.join();
  std::printf(
      "%s: %zu descriptors filled; CPU %.0f ms in 2 s of failing accepts; afterwards %s;"
      " then %d of 5 further connections answered in %.0f ms\n",
      name, filler.size(), cpu,
      answer.empty() ? "no answer within 4 s"
                     : ("\"" + statusLine(answer) + "\" " + std::to_string(int(recovered)) +
                        " ms after descriptors were freed")
                           .c_str(),
      answered.load(), laterMs);
}

void acceptFigures() {
  std::printf("-- out of file descriptors\n");
  {
    LocalPOSServer::setPort(0);
    QCoro::waitFor(LocalPOSServer::startServer());
    acceptFailure("guarded", LocalPOSServer::port());
    LocalPOSServer::stopServer();
  }
  {
    QHttpServer bare;
    const quint16 barePort = listenBare(bare);
    acceptFailure("bare QHttpServer", barePort);
  }
}

// 300 clients connect and say nothing, with an idle timeout of one second.
void silentCrowd() {
  std::printf("-- 300 silent clients\n");
  lan_server::ConnectionLimits limits;
  limits.idleTimeout = 1s;
  LocalPOSServer::setLimits(limits);
  LocalPOSServer::setPort(0);
  QCoro::waitFor(LocalPOSServer::startServer());
  // In groups, with the event loop between them: a burst of 300 at once
  // would only fill the kernel's queue of 50 unaccepted connections.
  std::vector<int> clients;
  for (int i = 0; i < 300; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(LocalPOSServer::port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    clients.push_back(fd);
    if (i % 20 == 19) runUntil([] { return false; }, 10);
  }
  const auto closedCount = [&] {
    int closed = 0;
    for (int fd : clients) {
      pollfd p{fd, POLLIN | POLLRDHUP, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ++closed;
    }
    return closed;
  };
  const double cpu0 = cpuMs();
  runUntil([] { return false; }, 200);
  const int early = closedCount();
  runUntil([&] { return closedCount() == int(clients.size()); }, 5000);
  std::printf("closed at once: %d of 300 (cap %d); all closed after %s; CPU %.0f ms\n", early,
              limits.maxConnections, closedCount() == 300 ? "the idle timeout" : "5 s: NOT ALL",
              cpuMs() - cpu0);
  for (int fd : clients) ::close(fd);
  LocalPOSServer::stopServer();
  LocalPOSServer::setLimits({});
}

// 5,000 GETs one after the other on one kept connection: what the guard
// costs an ordinary request.
double keptConnectionUs(quint16 port) {
  std::atomic<bool> done{false};
  double us = 0;
  std::thread client([&] {
    const int fd = connectTo(port);
    setReceiveTimeout(fd, 3000);
    const char* get = "GET /tables HTTP/1.1\r\nHost: till\r\n\r\n";
    char buf[4096];
    const auto t0 = bench::Clock::now();
    int answered = 0;
    for (; answered < 5000; ++answered) {
      ::send(fd, get, std::strlen(get), MSG_NOSIGNAL);
      std::string answer;
      while (answer.find("Route not found") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, size_t(n));
      }
      if (answer.find("Route not found") == std::string::npos) break;
    }
    us = answered == 5000 ? bench::msSince(t0) * 1000 / 5000 : -1;
    ::close(fd);
    done = true;
  });
  runUntil([&] { return done.load(); }, 60'000);
  client.join();
  return us;
}

void keptConnectionFigures() {
  std::printf("-- ordinary requests\n");
  LocalPOSServer::setPort(0);
  QCoro::waitFor(LocalPOSServer::startServer());
  const double guarded = keptConnectionUs(LocalPOSServer::port());
  LocalPOSServer::stopServer();
  QHttpServer bare;
  const quint16 barePort = listenBare(bare);
  std::printf("5,000 GETs on one kept connection: guarded %.1f us each, bare QHttpServer %.1f us each\n",
              guarded, keptConnectionUs(barePort));
}

// Fifty phones polling on kept connections while the till's UI thread runs a
// 1 ms timer: the latency each phone sees, and the longest gap between two
// timer ticks, beside the same timer with no phones (A and B interleaved).
struct CrowdFigures {
  std::vector<double> latencyMs;
  std::vector<double> gapMs;
};

void crowdRound(bool withPhones, int ms, CrowdFigures& out) {
  std::atomic<bool> stop = false;
  std::vector<std::thread> phones;
  std::vector<std::vector<double>> latencies(withPhones ? 50 : 0);
  const quint16 port = LocalPOSServer::port();
  for (std::size_t i = 0; i < latencies.size(); ++i) {
    phones.emplace_back([&, i] {
      const int fd = connectTo(port);
      if (fd < 0) return;
      setReceiveTimeout(fd, 5000);
      const std::string request = "GET /get_waiter_calls HTTP/1.1\r\nHost: till\r\n\r\n";
      char buf[4096];
      while (!stop) {
        const auto t0 = bench::Clock::now();
        if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size())) break;
        std::string answer;
        // The list is an empty JSON array: the answer ends with "[]".
        while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "[]") != 0) {
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          answer.append(buf, size_t(n));
        }
        if (answer.empty()) break;
        latencies[i].push_back(bench::msSince(t0));
        std::this_thread::sleep_for(2ms);  // a phone polls, it does not flood
      }
      ::close(fd);
    });
  }
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    out.gapMs.push_back(double(now - last) / 1e6);
    last = now;
  });
  tick.start(1);
  runUntil([] { return false; }, ms);
  tick.stop();
  stop = true;
  for (auto& p : phones) p.join();
  for (auto& l : latencies) out.latencyMs.insert(out.latencyMs.end(), l.begin(), l.end());
}

void printSpread(const char* what, const std::vector<double>& v) {
  if (v.empty()) {
    std::printf("%-34s (none)\n", what);
    return;
  }
  std::printf("%-34s n=%zu min %.2f median %.2f p95 %.2f p99 %.2f max %.2f ms\n", what, v.size(),
              *std::min_element(v.begin(), v.end()), bench::percentile(v, 0.5), bench::percentile(v, 0.95),
              bench::percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
}

void crowdWithUiTimer() {
  std::printf("-- 50 polling phones beside the till's 1 ms UI timer (5 rounds of 2 s each way)\n");
  LocalPOSServer::setPort(0);
  QCoro::waitFor(LocalPOSServer::startServer());
  CrowdFigures idle, crowd;
  for (int round = 0; round < 5; ++round) {
    crowdRound(false, 2000, idle);
    crowdRound(true, 2000, crowd);
  }
  LocalPOSServer::stopServer();
  printSpread("phone latency", crowd.latencyMs);
  printSpread("UI timer gap, phones polling", crowd.gapMs);
  printSpread("UI timer gap, no phones", idle.gapMs);
}

ORBAY_BENCH_CASE(lan_bench) {
  QCoreApplication app(argc, argv);
  keptConnectionFigures();
  crowdWithUiTimer();
  bodyFigures();
  silentCrowd();
  acceptFigures();
  return 0;
}

}  // namespace lan_bench
