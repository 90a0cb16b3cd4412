// The LAN server's routes at shop scale, over loopback only.
//   1. The table bill: `clients` phones each ask for their table's bill every
//      `period` ms for `seconds`, over a store of `orders` orders (`open` of
//      them unpaid, one table each) and `qr` QR orders. Latency min / median
//      / p95 / max, and the server thread's CPU per request (the thread that
//      parses and routes; the store's work is on the pool). Baseline: bare
//      SQLite on its own connection selecting the same table's rows by
//      json_extract, A and B interleaved request by request.
//   2. A device reading /orders.json, `reads` times, parsing as it reads
//      (it keeps no copy): latency, the memory the process added (peak),
//      and the gaps of a 1 ms timer on this (the UI) thread while each side
//      runs. Baseline: bare SQLite reading every data text of the table
//      into a page of 256 KiB at a time, interleaved.
//   3. Hostile traffic beside 20 honest phones that order and read bills:
//      `hostile` malformed requests (bad lines, 64 KiB heads, invalid UTF-8,
//      deep JSON, wrong types, ".." paths), 20 announced bodies of 50 MB,
//      300 silent connections from 127.0.0.2-11 and 1,000 wrong keys. Every
//      honest order must be stored once, nothing hostile; the memory the
//      process added is reported. All of it on loopback addresses only.
//   build/bin/lan_routes_bench [orders=50000] [open=1000] [qr=2000] [clients=50]
//                              [period=5000] [seconds=30] [reads=20] [hostile=10000]

#include <app/lan_server/device_key.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/store/order.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <QCoroTask>

#include <SQLiteCpp/SQLiteCpp.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lan_routes_bench {

using lan_server::LocalPOSServer;
using namespace std::chrono_literals;

using bench::resetPeak;
using bench::statusKb;

// CPU of the thread named "LAN server", in ms (utime + stime of its stat).
double serverThreadCpuMs() {
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return -1;
  double ms = -1;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    QFile comm(QString("/proc/self/task/%1/comm").arg(e->d_name));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "LAN server") continue;
    QFile stat(QString("/proc/self/task/%1/stat").arg(e->d_name));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12)
      ms = (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / sysconf(_SC_CLK_TCK);
  }
  ::closedir(d);
  return ms;
}

int connectTo(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// One request on a kept connection; the body of the answer (by its
// Content-Length, or its chunks), empty on failure. With `keep` false the
// body is only counted, as a device that parses as it reads would: the
// memory measured is the server's, not this client's. `size` gets the
// body's size either way.
std::string roundTrip(int fd, const std::string& request, bool keep = true, std::size_t* size = nullptr) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return {};
  std::string in;
  char buf[65536];
  auto more = [&] {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in.append(buf, std::size_t(n));
    return true;
  };
  std::size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos)
    if (!more()) return {};
  const std::string head = in.substr(0, headEnd);
  in.erase(0, headEnd + 4);
  std::string body;
  std::size_t counted = 0;
  auto take = [&](std::size_t n) {
    if (keep) body.append(in, 0, n);
    counted += n;
    in.erase(0, n);
  };
  if (head.find("Transfer-Encoding: chunked") == std::string::npos) {
    const std::size_t at = head.find("Content-Length: ");
    const std::size_t length = at != std::string::npos ? std::stoul(head.substr(at + 16)) : 0;
    while (counted < length) {
      if (in.empty() && !more()) return {};
      take(std::min(in.size(), length - counted));
    }
  } else {
    for (;;) {
      std::size_t line;
      while ((line = in.find("\r\n")) == std::string::npos)
        if (!more()) return {};
      std::size_t chunk = std::stoul(in.substr(0, line), nullptr, 16);
      in.erase(0, line + 2);
      if (chunk == 0) {
        while (in.size() < 2)
          if (!more()) return {};
        in.erase(0, 2);
        break;
      }
      while (chunk > 0) {
        if (in.empty() && !more()) return {};
        const std::size_t n = std::min(in.size(), chunk);
        take(n);
        chunk -= n;
      }
      while (in.size() < 2)
        if (!more()) return {};
      in.erase(0, 2);
    }
  }
  if (size) *size = counted;
  return keep ? body : std::string(counted > 0 ? 1 : 0, 'x');
}

std::string post(const char* path, const std::string& body) {
  return std::string("POST ") + path +
         " HTTP/1.1\r\nHost: till\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The store in one statement per table: `orders` orders, of which `open` are
// unpaid bills of tables "T<i>"; `qr` QR orders spread over the same tables.
void fill(int orders, int open, int qr) {
  lan_server::LocalPOSServer::stopServer();
  store::Order::ensureTable();
  store::QrOrder::ensureTable();
  const std::string cart =
      R"({"p1":{"id":"p1","name":"Tea","price":5,"quantity":2},"p2":{"id":"p2","name":"Cake","price":12.5,"quantity":1}})";
  store::Database::write([&](SQLite::Database& db) {
    store::Transaction tx;
    SQLite::Statement o(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO orders(id, data) SELECT 'O' || i, json_object('id', 'O' || i, 'tableName', "
        "'T' || (i % ?2), 'deviceId', 'dev' || (i % ?2), 'paymentStatus', CASE WHEN i < ?2 THEN "
        "'Unpaid' ELSE 'Paid' END, 'finalTotal', 22.5, 'timestamp', 1700000000000 + i, 'cart', "
        "json(?3)) FROM n");
    o.bind(1, orders);
    o.bind(2, open);
    o.bind(3, cart);
    o.exec();
    SQLite::Statement q(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO qr_orders(id, data) SELECT 'Q' || i, json_object('id', 'Q' || i, 'tableName', "
        "'T' || (i % ?2), 'deviceId', 'dev' || (i % ?2), 'isPending', 1, 'finalTotal', 22.5, "
        "'cart', json(?3)) FROM n");
    q.bind(1, qr);
    q.bind(2, open);
    q.bind(3, cart);
    q.exec();
    tx.commit();
  });
}

template <class Done>
void runUntil(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || t.elapsed() >= ms) loop.quit();
  });
  tick.start(5);
  loop.exec();
}

void printSpread(const char* what, std::vector<double> v) {
  if (v.empty()) return (void)std::printf("  %-44s (none)\n", what);
  std::printf("  %-44s n=%zu min %8.2f / median %8.2f / p95 %8.2f / max %8.2f ms\n", what, v.size(),
              bench::percentile(v, 0), bench::percentile(v, 0.5), bench::percentile(v, 0.95),
              bench::percentile(v, 1));
}

// Bare SQLite: the rows of one table name among the open orders and the QR
// orders, as a plain query by json_extract would find them.
std::size_t bareBill(SQLite::Database& db, const std::string& table) {
  std::size_t bytes = 0;
  for (const char* sql : {"SELECT data FROM orders WHERE json_extract(data,'$.tableName') = ? AND "
                          "json_extract(data,'$.paymentStatus') NOT IN ('Paid','Credit')",
                          "SELECT data FROM qr_orders WHERE json_extract(data,'$.tableName') = ?"}) {
    SQLite::Statement s(db, sql);
    s.bind(1, table);
    while (s.executeStep()) bytes += s.getColumn(0).getString().size();
  }
  return bytes;
}

int connectFrom(int host, quint16 port);

void tableBills(const QString& dbFile, int open, int clients, int periodMs, int seconds) {
  std::printf("-- table bill: %d phones every %d ms for %d s\n", clients, periodMs, seconds);
  const quint16 port = LocalPOSServer::port();
  std::mutex lock;
  std::vector<double> server, bare;
  std::atomic<int> requests = 0;
  const double cpu0 = serverThreadCpuMs();
  std::vector<std::thread> phones;
  for (int c = 0; c < clients; ++c) {
    phones.emplace_back([&, c] {
      SQLite::Database db(dbFile.toStdString(), SQLite::OPEN_READONLY);
      // Each phone from an address of its own, as on the shop's network.
      const int fd = connectFrom(100 + c, port);
      if (fd < 0) return;
      const int table = (c * 7919) % open;
      const std::string body = R"({"tableName": "T)" + std::to_string(table) + R"(", "deviceId": "dev)" +
                               std::to_string(table) + R"("})";
      const std::string request = post("/get_table_bill", body);
      // Phones start spread over the period, as they would in a room.
      std::this_thread::sleep_for(std::chrono::milliseconds(periodMs * c / std::max(1, clients)));
      const auto end = bench::Clock::now() + std::chrono::seconds(seconds);
      int round = 0;
      while (bench::Clock::now() < end) {
        const auto next = bench::Clock::now() + std::chrono::milliseconds(periodMs);
        // A then B, then B then A: a change of load falls on both.
        for (int side = 0; side < 2; ++side) {
          const bool server_side = (side == 0) == (round % 2 == 0);
          const auto t0 = bench::Clock::now();
          bool ok = true;
          if (server_side) {
            ok = !roundTrip(fd, request).empty();
            ++requests;
          } else {
            bareBill(db, "T" + std::to_string(table));
          }
          const double ms = bench::msSince(t0);
          std::lock_guard g(lock);
          if (ok) (server_side ? server : bare).push_back(ms);
        }
        ++round;
        std::this_thread::sleep_until(next);
      }
      ::close(fd);
    });
  }
  runUntil([] { return false; }, seconds * 1000 + periodMs + 500);
  for (auto& p : phones) p.join();
  const double cpu = serverThreadCpuMs() - cpu0;
  printSpread("A  POST /get_table_bill over HTTP", server);
  printSpread("B  bare SQLite, the same table's rows", bare);
  if (!server.empty() && !bare.empty())
    std::printf("  median ratio A/B %.2f; server thread CPU %.3f ms a request (%d requests)\n",
                bench::percentile(server, 0.5) / bench::percentile(bare, 0.5),
                requests ? cpu / requests : 0.0, requests.load());
}

void ordersRead(const QString& dbFile, int reads) {
  std::printf("-- a device reads /orders.json %d times\n", reads);
  const quint16 port = LocalPOSServer::port();
  const std::string key = lan_server::DeviceKey::current().toStdString();
  const std::string request =
      "GET /orders.json HTTP/1.1\r\nHost: till\r\nAuthorization: Bearer " + key + "\r\n\r\n";
  std::vector<double> server, bare, gapsA, gapsB;
  std::size_t bytes = 0, bareBytes = 0;
  const long before = statusKb("VmRSS:");
  resetPeak();
  std::atomic<bool> done = false;
  std::atomic<int> side = 0;  // 1: A runs, 2: B runs
  std::thread device([&] {
    SQLite::Database db(dbFile.toStdString(), SQLite::OPEN_READONLY);
    const int fd = connectTo(port);
    for (int i = 0; i < reads && fd >= 0; ++i) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool server_side = (turn == 0) == (i % 2 == 0);
        side = server_side ? 1 : 2;
        const auto t0 = bench::Clock::now();
        if (server_side) {
          roundTrip(fd, request, false, &bytes);
          server.push_back(bench::msSince(t0));
        } else {
          // The same texts a sender would write, a page of 256 KiB at a
          // time into one buffer.
          std::string page = "[";
          std::size_t sent = 0;
          SQLite::Statement s(db, "SELECT data FROM orders");
          while (s.executeStep()) {
            page += s.getColumn(0).getString();
            page += ',';
            if (page.size() >= 256 * 1024) {
              sent += page.size();
              page.clear();
            }
          }
          sent += page.size();
          bareBytes = sent;
          bare.push_back(bench::msSince(t0));
        }
        side = 0;
      }
    }
    if (fd >= 0) ::close(fd);
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const int s = side.load();
    if (s == 1) gapsA.push_back(double(now - last) / 1e6);
    if (s == 2) gapsB.push_back(double(now - last) / 1e6);
    last = now;
  });
  tick.start(1);
  runUntil([&] { return done.load(); }, 600'000);
  tick.stop();
  device.join();
  printSpread("A  GET /orders.json over HTTP", server);
  printSpread("B  bare SQLite, every data text", bare);
  printSpread("UI thread 1 ms timer gap while A runs", gapsA);
  printSpread("UI thread 1 ms timer gap while B runs", gapsB);
  std::printf(
      "  answer %.1f MB (bare %.1f MB); peak memory added %ld MB; median ratio A/B %.2f\n", bytes / 1048576.0,
      bareBytes / 1048576.0, (statusKb("VmHWM:") - before) / 1024,
      server.empty() || bare.empty() ? 0 : bench::percentile(server, 0.5) / bench::percentile(bare, 0.5));
}

// A connection from a loopback address of its own (127.0.0.<host>).
int connectFrom(int host, quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl((127u << 24) | unsigned(host));
  ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

void sendAndDrain(int fd, const std::string& bytes) {
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char buf[4096];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

void hostileTraffic(int hostile) {
  std::printf("-- %d hostile requests beside 20 honest phones\n", hostile);
  const quint16 port = LocalPOSServer::port();
  const long before = statusKb("VmRSS:");
  resetPeak();
  std::atomic<bool> done = false;
  std::atomic<int> honestSent = 0, honestFailed = 0;
  std::thread attack([&] {
    std::vector<int> silent;
    for (int i = 0; i < 300; ++i)
      if (const int fd = connectFrom(2 + i % 10, port); fd >= 0) silent.push_back(fd);
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::vector<std::string> bad = {
        "GARBAGE\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + std::string(64 * 1024, 'h') + "\r\n\r\n",
        post("/submit_order", "{\"tableName\": \"T\xff\xfe\"}"),
        post("/submit_order", deep),
        post("/submit_order", R"({"cart": {"p": {"quantity": "many", "price": {"x": 1}}}})"),
        post("/submit_order",
             R"({"tableName": "<script>alert(1)</script>", "cart": {"p": {"quantity": 0}}})"),
        post("/get_table_bill", "[1,2,3]"),
        post("/delete_pending_item", R"({"billId": 5, "itemId": []})"),
        "GET /images/../../etc/passwd HTTP/1.1\r\n\r\n",
        "GET /image?path=..%2F..%2Fetc%2Fpasswd HTTP/1.1\r\n\r\n",
        "POST /submit_order HTTP/1.1\r\nContent-Length: 52428800\r\n\r\n",
    };
    for (int i = 0; i < hostile; ++i) {
      const int fd = connectFrom(12 + i % 40, port);
      if (fd < 0) continue;
      sendAndDrain(fd, bad[std::size_t(i) % bad.size()]);
      ::close(fd);
    }
    for (int i = 0; i < 20; ++i) {
      const int fd = connectFrom(60 + i, port);
      if (fd < 0) continue;
      sendAndDrain(
          fd, "POST /products.json HTTP/1.1\r\nContent-Length: 52428800\r\n\r\n" + std::string(1 << 20, 'x'));
      ::close(fd);
    }
    for (int i = 0; i < 1000; ++i) {
      const int fd = connectFrom(90 + i % 10, port);
      if (fd < 0) continue;
      sendAndDrain(fd, "GET /accounts.json HTTP/1.1\r\nAuthorization: Bearer WRONGKEY" + std::to_string(i) +
                           "\r\nConnection: close\r\n\r\n");
      ::close(fd);
    }
    for (int fd : silent) ::close(fd);
  });
  std::vector<std::thread> honest;
  for (int c = 0; c < 20; ++c) {
    honest.emplace_back([&, c] {
      const int fd = connectFrom(200 + c, port);
      if (fd < 0) return;
      for (int i = 0; i < 10; ++i) {
        const std::string order = R"({"tableName": "H)" + std::to_string(c) + R"(", "deviceId": "honest)" +
                                  std::to_string(c) +
                                  R"(", "cart": {"p1": {"id": "p1", "price": 5, "quantity": 1}}})";
        const std::string reply = roundTrip(fd, post("/submit_order", order));
        ++honestSent;
        if (reply.find("success") == std::string::npos) ++honestFailed;
        roundTrip(fd, post("/get_table_bill", R"({"tableName": "H)" + std::to_string(c) +
                                                  R"(", "deviceId": "honest)" + std::to_string(c) + "\"}"));
        std::this_thread::sleep_for(100ms);
      }
      ::close(fd);
    });
  }
  std::thread waiter([&] {
    attack.join();
    for (auto& h : honest) h.join();
    done = true;
  });
  runUntil([&] { return done.load(); }, 300'000);
  waiter.join();
  const auto stored = store::QrOrder::getAll();
  int honestStored = 0, other = 0;
  for (const store::Record& o : stored) {
    const std::string device = o.value("deviceId", "");
    if (device.rfind("honest", 0) == 0)
      ++honestStored;
    else if (o.value("tableName", "").rfind("T", 0) != 0)
      ++other;
  }
  std::printf("  honest orders sent %d, failed %d, stored %d; stored from hostile requests %d\n",
              honestSent.load(), honestFailed.load(), honestStored, other);
  std::printf("  memory: %ld MB at the start, peak %ld MB added, %ld MB added at the end\n", before / 1024,
              (statusKb("VmHWM:") - before) / 1024, (statusKb("VmRSS:") - before) / 1024);
}

int arg(int argc, char** argv, const char* name, int fallback) {
  const std::string prefix = std::string(name) + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atoi(argv[i] + prefix.size());
  return fallback;
}

ORBAY_BENCH_CASE(lan_routes_bench) {
  QCoreApplication app(argc, argv);
  const int orders = arg(argc, argv, "orders", 50'000);
  const int open = arg(argc, argv, "open", 1'000);
  const int qr = arg(argc, argv, "qr", 2'000);
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  // No secret service here: the device routes would refuse, so the device
  // reads go through the switch for unpaired devices.
  std::printf("store: %d orders (%d open bills), %d QR orders\n", orders, open, qr);
  fill(orders, open, qr);
  LocalPOSServer::setPort(0);
  QCoro::waitFor(LocalPOSServer::startServer());
  const QString dbFile = root.filePath("TillwisePOS.db");
  tableBills(dbFile, open, arg(argc, argv, "clients", 50), arg(argc, argv, "period", 5000),
             arg(argc, argv, "seconds", 30));
  platform::Preferences::setBool(lan_server::kAllowUnpairedPreference, true);
  ordersRead(dbFile, arg(argc, argv, "reads", 20));
  platform::Preferences::setBool(lan_server::kAllowUnpairedPreference, false);
  // The guests' orders start from none waiting: the store's 2,000 would
  // be over the cap of waiting orders, and every honest order refused.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM qr_orders"); });
  hostileTraffic(arg(argc, argv, "hostile", 10'000));
  LocalPOSServer::stopServer();
  return 0;
}

}  // namespace lan_routes_bench
