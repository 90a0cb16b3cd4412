// The guests' web menu and the counter's QR orders list at shop scale, over
// loopback only.
//   1. GET /menu with the whole translation catalogue, while `clients` phones
//      ask for their table's bill every 5 s: latency min / median / p95 / max
//      and the page's size, plain and gzip-compressed (for a phone that
//      accepts it). Baseline: a bare socket on its own thread sending the
//      same bytes for each request, A and B interleaved.
//   2. GET /products.json without the key at `products` products. Baseline:
//      bare SQLite reading every product's data text, interleaved.
//   3. The QR orders screen's read at `waiting` waiting orders, on a worker.
//      Baseline: bare SQLite reading the same rows' texts, interleaved. Then
//      the screen itself polling, in the application's style and in `lang`:
//      a new order on top each poll with the list at the top; the same list
//      again; a new order each poll after the cashier scrolled down until
//      `scrolled` cards were made. Per poll, the longest gap of a 1 ms timer
//      on the UI thread and the most thread CPU between two of its ticks.
//      Baseline: the same 1 ms timer in a bare window of the same size, in
//      as many windows of the same length, before the screen opens.
//   build/bin/lan_menu_bench [products=5000] [waiting=1000] [clients=50] [reads=200]
//                            [scrolled=200] [lang=en] [mode=qr] [shots=DIR]
//   mode=qr runs only step 3 (the phones still poll); shots=DIR saves the
//   screen as PNGs there (loaded, after new orders, scrolled down, and after
//   a new order scrolled down), so two trees' pictures can be compared.
//
// Two runs of their own, over the same store:
//   mode=page [seconds=600]: a guest's page in Debian's Chromium, its order
//      placed and its details open, left for `seconds`: the bill requests
//      the server had from it (one per 5 s is right), and the page's
//      JavaScript heap and DOM nodes after a collection, once a minute,
//      beside the server process's memory. Flat is right.
//   mode=hostile [hostile=10000] [rounds=3]: `clients` honest pages (each
//      reads the menu, then orders and reads its bill in turns) while `hostile`
//      submissions go to the guests' routes: deep JSON, 10,000-line carts,
//      1 MB notes, invalid UTF-8, wrong types, script in every text field
//      of an order that is wrong in one more way. Every honest order must be
//      stored once and no hostile one; the memory the process added after
//      each of `rounds` rounds (flat from the second on is right).

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/lan_server/lan_routes.h>
#include <app/lan_server/local_pos_server.h>
#include <app/lan_server/qr_acceptance.h>
#include <app/lan_server_pages/qr_orders_page.h>
#include <app/platform/preferences.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/ui/theme.h>
#include <bench/bench_data_root.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <SQLiteCpp/SQLiteCpp.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace lan_menu_bench {

using lan_server::LocalPOSServer;

int argNamed(int argc, char** argv, const char* name, int fallback) {
  const std::string prefix = std::string(name) + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atoi(argv[i] + prefix.size());
  return fallback;
}

// A connection from 127.0.0.<host>: the server allows 16 per address, and
// each phone of a room has an address of its own.
int connectTo(quint16 port, int host = 1) {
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
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// One request on a kept connection; the answer's body, empty on failure.
std::string roundTrip(int fd, const std::string& request) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return {};
  std::string in;
  static thread_local std::vector<char> buf(1 << 16);
  std::size_t headEnd = std::string::npos, length = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::size_t at = in.find("Content-Length: ");
        length = at < headEnd ? std::stoul(in.substr(at + 16)) : 0;
      }
    }
    if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length)
      return in.substr(headEnd + 4, length);
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return {};
    in.append(buf.data(), std::size_t(n));
  }
}

std::string get(const std::string& path, const std::string& headers = {}) {
  return "GET " + path + " HTTP/1.1\r\nHost: till\r\n" + headers + "\r\n";
}

// A gzip member's contents, empty when it is not one.
std::string gunzip(const std::string& in) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
  std::string out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

using bench::resetPeak;
using bench::statusKb;

std::string post(const char* path, const std::string& body) {
  return std::string("POST ") + path +
         " HTTP/1.1\r\nHost: till\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The baseline server: one thread, one connection, the same bytes for every
// request it reads.
class BareSender {
 public:
  explicit BareSender(const std::string& body) {
    answer_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 4);
    socklen_t len = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      std::string in;
      char buf[4096];
      for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, std::size_t(n));
        for (std::size_t end; (end = in.find("\r\n\r\n")) != std::string::npos;) {
          in.erase(0, end + 4);
          ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
      }
      ::close(fd);
    });
  }
  ~BareSender() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  quint16 port() const { return port_; }

 private:
  std::string answer_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
};

void fill(int products, int waiting) {
  store::Product::ensureTable();
  store::ProductCategory::ensureTable();
  store::QrOrder::ensureTable();
  store::Database::write([&](SQLite::Database& db) {
    store::Transaction tx;
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 20) "
        "INSERT INTO product_categories(id, data) SELECT 'c' || i, json_object('id', 'c' || i, 'name', "
        "'Category ' || i, 'image', 'cat' || i || '.jpg') FROM n");
    SQLite::Statement p(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO products(id, data) SELECT 'p' || i, json_object('id', 'p' || i, 'name', "
        "'Product number ' || i, 'category', 'c' || (i % 20), 'price', 5 + (i % 40), 'dineInPrice', "
        "6 + (i % 40), 'discount', i % 3, 'tax', 15, 'taxType', 'exclusive', 'barcode', "
        "'6281000' || i, 'image', 'p' || i || '.jpg', 'purchasePrice', 2, 'quantity', 100, "
        "'description', 'A fine dish made fresh every day in our kitchen', 'variants', "
        "CASE WHEN i % 10 = 0 THEN json('[{\"name\":\"Small\",\"price\":4},{\"name\":\"Large\","
        "\"price\":8}]') ELSE json('[]') END) FROM n");
    p.bind(1, products);
    p.exec();
    SQLite::Statement q(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO qr_orders(id, data) SELECT 'Q' || i, json_object('id', 'Q' || i, 'tableName', "
        "'T_' || (i % 60), 'deviceId', 'DEV-' || i, 'isPending', 1, 'finalTotal', 22.5, "
        "'customerName', 'Walk In Customer', 'timestamp', 1700000000000 + i, 'cart', "
        "json('{\"p1\":{\"name\":\"Tea\",\"quantity\":2,\"price\":5},\"p2\":{\"name\":\"Cake\","
        "\"quantity\":1,\"price\":12.5}}')) FROM n");
    q.bind(1, waiting);
    q.exec();
    tx.commit();
  });
}

void printSpread(const char* what, const std::vector<double>& v) {
  if (v.empty()) return;
  std::printf("  %-40s n=%zu min %8.2f / median %8.2f / p95 %8.2f / max %8.2f ms\n", what, v.size(),
              bench::percentile(v, 0), bench::percentile(v, 0.5), bench::percentile(v, 0.95),
              bench::percentile(v, 1));
}

// The UI thread while one poll of the QR orders screen is read and shown:
// until `done`, and a little more for the layout, painting and deletions the
// poll leaves queued. The longest gap of a 1 ms timer, and the most thread
// CPU time between two of its ticks (the gap less the time the thread waited
// for a core on a loaded machine).
struct Stall {
  double wall = 0, cpu = 0;
};
template <class Done>
Stall pollStalls(Done done, int limitMs, int settleMs = 60) {
  bench::StallWatch watch;
  QElapsedTimer t;
  t.start();
  qint64 doneAt = -1;
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (doneAt < 0 && done()) doneAt = t.elapsed();
    if ((doneAt >= 0 && t.elapsed() - doneAt >= settleMs) || t.elapsed() >= limitMs) loop.quit();
  });
  check.start(1);
  loop.exec();
  return {watch.worstMs(), watch.busiestMs()};
}

struct PollStalls {
  std::vector<double> wall, cpu;
  void add(Stall s) {
    wall.push_back(s.wall);
    cpu.push_back(s.cpu);
  }
  void print(const char* what) const {
    std::printf("  UI thread, %s:\n", what);
    printSpread("longest 1 ms-timer gap a poll", wall);
    printSpread("most thread CPU between two ticks", cpu);
  }
};

std::string argText(int argc, char** argv, const char* name, const char* fallback) {
  const std::string prefix = std::string(name) + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return argv[i] + prefix.size();
  return fallback;
}

// The server's log lines of the table bill, counted and timed (the server
// logs one line per request, on its own thread).
std::mutex g_billLock;
std::vector<qint64> g_billTimes;
QElapsedTimer g_billClock;

void countBills(QtMsgType, const QMessageLogContext&, const QString& line) {
  if (!line.startsWith(QLatin1String("LAN ")) || !line.endsWith(QLatin1String(" /get_table_bill"))) return;
  std::lock_guard g(g_billLock);
  g_billTimes.push_back(g_billClock.elapsed());
}

// The process's memory every second while `run` runs: first, largest, last.
struct MemoryWatch {
  std::atomic<bool> stop = false;
  std::atomic<long> first = 0, largest = 0, last = 0;
  std::thread thread;
  MemoryWatch() {
    thread = std::thread([this] {
      while (!stop) {
        const long kb = statusKb("VmRSS:");
        if (first == 0) first = kb;
        largest = std::max(largest.load(), kb);
        last = kb;
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~MemoryWatch() {
    stop = true;
    thread.join();
  }
};

void pageRun(quint16 port, int seconds) {
  std::printf("-- a guest's page in Chromium with its details open for %d s\n", seconds);
  // The page's order must not meet the cap of waiting orders.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM qr_orders"); });
  g_billClock.start();
  qInstallMessageHandler(countBills);
  long rssStart = 0, rssLargest = 0, rssEnd = 0;
  QByteArray out, err;
  {
    MemoryWatch watch;
    QProcess driver;
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    driver.start(python, {QStringLiteral(ORBAY_SOURCE_DIR "/bench/lan_page_memory.py"),
                          QStringLiteral("http://127.0.0.1:%1").arg(port), QString::number(seconds)});
    driver.waitForFinished((seconds + 300) * 1000);
    out = driver.readAllStandardOutput();
    err = driver.readAllStandardError();
    rssStart = watch.first;
    rssLargest = watch.largest;
    rssEnd = watch.last;
  }
  qInstallMessageHandler(nullptr);
  const nlohmann::json seen = nlohmann::json::parse(out.toStdString(), nullptr, false);
  if (!seen.is_object()) {
    std::printf("  the browser run failed: %s\n", err.right(2000).constData());
    return;
  }
  std::printf("  %-8s %12s %8s %10s %10s\n", "t (s)", "JS heap (KB)", "nodes", "listeners", "bill asks");
  for (const auto& m : seen["samples"])
    std::printf("  %-8.0f %12.0f %8d %10d %10d\n", m.value("t", 0.0), m.value("heapUsed", 0.0) / 1024,
                m.value("nodes", 0), m.value("listeners", 0), m.value("billCalls", 0));
  std::vector<double> gaps;
  {
    std::lock_guard g(g_billLock);
    for (std::size_t i = 1; i < g_billTimes.size(); ++i)
      gaps.push_back(double(g_billTimes[i] - g_billTimes[i - 1]));
  }
  const double ran = seen.value("seconds", 0.0);
  std::printf("  the server answered %zu bill requests in %.0f s (%.2f per 5 s); the page counted %d\n",
              g_billTimes.size(), ran, ran > 0 ? g_billTimes.size() * 5.0 / ran : 0.0,
              seen.value("billCalls", 0));
  printSpread("time between two bill requests", gaps);
  std::printf("  server process memory: %ld MB at the start, largest %ld MB, %ld MB at the end\n",
              rssStart / 1024, rssLargest / 1024, rssEnd / 1024);
}

// A guest's order as the page sends it.
std::string honestOrder(int page, int round) {
  return R"({"tableName": "H_)" + std::to_string(page) + R"(", "deviceId": "honest-)" + std::to_string(page) +
         R"(", "customerName": "Guest )" + std::to_string(round) +
         R"(", "cart": {"p1": {"id": "p1", "baseProductId": "p1", "name": "Product number 1", "price": 6,)"
         R"( "quantity": 1, "note": ""}}, "finalTotal": 6})";
}

// Submissions no route may store: each is wrong in at least one way the
// guests' rules refuse, and many carry script in every text they have.
std::vector<std::string> hostileSubmissions() {
  const std::string script = R"(<script>alert(1)</script><img src=x onerror=alert(2)>)";
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  std::string bigCart = R"({"tableName": "X", "deviceId": "evil", "cart": {)";
  for (int i = 0; i < 10000; ++i)
    bigCart += (i ? "," : "") + std::string(R"("l)") + std::to_string(i) + R"(":{"quantity":1})";
  bigCart += "}}";
  const std::string megaNote =
      R"({"tableName": "X", "deviceId": "evil", "cart": {"p1": {"quantity": 1, "note": ")" +
      std::string(1 << 20, 'n') + R"("}}})";
  const std::string scripted = R"({"tableName": ")" + script + R"(", "deviceId": ")" + script +
                               R"(", "customerName": ")" + script + R"(", "customerPhone": ")" + script +
                               R"(", "customerAddress": ")" + script + R"(", "cart": {"p1": {"id": ")" +
                               script + R"(", "name": ")" + script + R"(", "note": ")" + script +
                               R"(", "quantity": )";
  return {
      post("/submit_order", deep),
      post("/submit_order", bigCart),
      post("/submit_order", megaNote),
      post("/submit_order", "{\"tableName\": \"T\xff\xfe\", \"cart\": {\"p1\": {\"quantity\": 1}}}"),
      post("/submit_order", "{\"tableName\": \"ok\", \"customerName\": \"\xc3\x28\"}"),
      post("/submit_order", R"({"tableName": 5, "cart": {"p1": {"quantity": 1}}})"),
      post("/submit_order", R"({"tableName": "X", "cart": [1, 2, 3]})"),
      post("/submit_order", R"({"tableName": "X", "cart": {"p1": {"quantity": "1"}}})"),
      post("/submit_order", R"({"tableName": "X", "cart": {"p1": {"quantity": 1, "price": -5}}})"),
      post("/submit_order", R"({"tableName": "X", "cart": {"p1": {"quantity": 1, "price": {"a": 1}}}})"),
      post("/submit_order", scripted + "0}}}"),
      post("/submit_order", scripted + "1000}}}"),
      post("/submit_order", scripted + "1.5}}}"),
      post("/submit_order", scripted + R"(1, "price": 1e999}}})"),
      post("/submit_order", "[" + scripted + "1}}}]"),
      post("/get_table_bill", deep),
      post("/get_table_bill", R"({"tableName": [1], "deviceId": {"a": 1}})"),
      post("/delete_pending_item", R"({"billId": ")" + script + R"(", "itemId": 5, "deviceId": []})"),
      post("/call_waiter", deep),
  };
}

void hostileRound(quint16 port, int pages, int hostile, long before) {
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM qr_orders"); });
  std::atomic<int> sent = 0, failed = 0, hostileAnswered = 0;
  std::atomic<bool> attackDone = false;
  std::map<int, int> statuses;
  std::mutex statusLock;
  std::thread attack([&] {
    const std::vector<std::string> bad = hostileSubmissions();
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < 8; ++lane)
      lanes.emplace_back([&, lane] {
        int fd = -1;
        for (int i = lane; i < hostile; i += 8) {
          if (fd < 0) fd = connectTo(port, 20 + lane);
          if (fd < 0) continue;
          const std::string& request = bad[std::size_t(i) % bad.size()];
          ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
          // Only the status line: the guard may answer and close before the
          // body is read, as it should for a body over the cap.
          char buf[4096];
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          int status = 0;
          if (n > 12) status = std::atoi(std::string(buf + 9, 3).c_str());
          {
            std::lock_guard g(statusLock);
            ++statuses[status];
          }
          ++hostileAnswered;
          // Each hostile request on a connection of its own: what a refused
          // body leaves behind is never read as a next request.
          ::close(fd);
          fd = -1;
        }
      });
    for (auto& l : lanes) l.join();
    attackDone = true;
  });
  std::vector<std::thread> honest;
  for (int c = 0; c < pages; ++c)
    honest.emplace_back([&, c] {
      const int fd = connectTo(port, 100 + c);
      if (fd < 0) return;
      roundTrip(fd, get("/menu?table=H_" + std::to_string(c), "Accept-Encoding: gzip\r\n"));
      // Nine orders a page, one every third turn (fifty pages stay under the
      // 500 waiting orders the server takes at once); the bill every turn,
      // until the attack is over.
      int placed = 0;
      for (int turn = 0; !attackDone || placed < 9; ++turn) {
        if (placed < 9 && turn % 3 == 0) {
          const std::string reply = roundTrip(fd, post("/submit_order", honestOrder(c, placed++)));
          ++sent;
          if (reply.find("success") == std::string::npos) ++failed;
        }
        roundTrip(fd, post("/get_table_bill", R"({"tableName": "H_)" + std::to_string(c) +
                                                  R"(", "deviceId": "honest-)" + std::to_string(c) + "\"}"));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
      }
      ::close(fd);
    });
  attack.join();
  for (auto& h : honest) h.join();
  int honestStored = 0, other = 0;
  std::map<std::string, int> perOrder;
  for (const store::Record& o : store::QrOrder::getAll()) {
    if (o.value("deviceId", "").rfind("honest-", 0) == 0) {
      ++honestStored;
      ++perOrder[o.value("deviceId", "") + "/" + o.value("customerName", "")];
    } else {
      ++other;
    }
  }
  int twice = 0;
  for (const auto& [k, n] : perOrder) twice += n > 1;
  std::printf("  hostile answered %d:", hostileAnswered.load());
  for (const auto& [status, n] : statuses) std::printf(" %d x%d", status, n);
  std::printf(
      "\n  honest orders sent %d, refused %d, stored %d (stored twice: %d); stored from hostile: %d\n",
      sent.load(), failed.load(), honestStored, twice, other);
  std::printf("  memory: peak %ld MB added, %ld MB added now\n", (statusKb("VmHWM:") - before) / 1024,
              (statusKb("VmRSS:") - before) / 1024);
}

// Rounds of the same attack in one process: memory that a round leaves
// behind and the next one adds to would be a leak; what the first leaves
// and the others reuse is the allocator's.
void hostileRun(quint16 port, int pages, int hostile, int rounds) {
  std::printf("-- %d hostile submissions to the guests' routes beside %d honest pages, %d rounds\n", hostile,
              pages, rounds);
  const long before = statusKb("VmRSS:");
  std::printf("  memory at the start: %ld MB\n", before / 1024);
  resetPeak();
  for (int round = 1; round <= rounds; ++round) {
    std::printf("  round %d\n", round);
    hostileRound(port, pages, hostile, before);
  }
}

ORBAY_BENCH_CASE(lan_menu_bench) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int products = argNamed(argc, argv, "products", 5'000);
  const int waiting = argNamed(argc, argv, "waiting", 1'000);
  const int clients = argNamed(argc, argv, "clients", 50);
  const int reads = argNamed(argc, argv, "reads", 200);
  const int scrolled = argNamed(argc, argv, "scrolled", 200);
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  i18n::BulkTranslations::setAssetsDir(QStringLiteral(ORBAY_SOURCE_DIR));
  i18n::BulkTranslations::load();
  i18n::TranslationService::install(i18n::AppTranslations::keys());
  // The screen as the till shows it: the application's style, fonts and
  // language.
  ui::applyTheme();
  if (const std::string lang = argText(argc, argv, "lang", "en"); lang != "en") {
    platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, QString::fromStdString(lang));
    i18n::AppLocale::initialize();
  }
  fill(products, waiting);
  std::printf("store: %d products, %d waiting QR orders; %d phones polling the bill every 5 s\n", products,
              waiting, clients);
  LocalPOSServer::setPort(0);
  QCoro::waitFor(LocalPOSServer::startServer());
  const quint16 port = LocalPOSServer::port();
  const std::string mode = argText(argc, argv, "mode", "all");
  if (mode == "page" || mode == "hostile") {
    if (mode == "page")
      pageRun(port, argNamed(argc, argv, "seconds", 600));
    else
      hostileRun(port, clients, argNamed(argc, argv, "hostile", 10'000), argNamed(argc, argv, "rounds", 3));
    LocalPOSServer::stopServer();
    return 0;
  }

  std::atomic<bool> stop = false;
  std::atomic<int> billAnswers = 0;
  std::vector<std::thread> phones;
  for (int c = 0; c < clients; ++c)
    phones.emplace_back([&, c] {
      const int fd = connectTo(port, 100 + c);
      if (fd < 0) return;
      const std::string request =
          post("/get_table_bill", R"({"tableName": "T_)" + std::to_string(c) + R"(", "deviceId": "DEV-)" +
                                      std::to_string(c) + R"("})");
      std::this_thread::sleep_for(std::chrono::milliseconds(5000 * c / std::max(1, clients)));
      while (!stop) {
        if (!roundTrip(fd, request).empty()) ++billAnswers;
        for (int i = 0; i < 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ::close(fd);
    });

  // Steps 1 and 2 are left out by mode=qr.
  if (mode != "qr") {
    // 1. The menu, plain and gzip-compressed.
    const int menuFd = connectTo(port);
    const std::string menuRequest = get("/menu?table=Patio_A");
    const std::string gzipRequest = get("/menu?table=Patio_A", "Accept-Encoding: gzip, deflate, br\r\n");
    const std::string page = roundTrip(menuFd, menuRequest);
    const std::string packed = roundTrip(menuFd, gzipRequest);
    std::printf("-- GET /menu: page of %zu bytes (%.1f KiB); gzip %zu bytes (%.1f KiB), %s\n", page.size(),
                page.size() / 1024.0, packed.size(), packed.size() / 1024.0,
                gunzip(packed) == page ? "the same page unpacked" : "NOT THE SAME PAGE UNPACKED");
    for (const auto& [what, request, bytes] : {std::tuple{"GET /menu, plain", menuRequest, page},
                                               std::tuple{"GET /menu, gzip", gzipRequest, packed}}) {
      BareSender bare(bytes);
      const int bareFd = connectTo(bare.port());
      const bench::Comparison c =
          bench::compare((std::string(what) + " against a bare socket sending the same bytes").c_str(), reads,
                         what, [&](int) { roundTrip(menuFd, request); }, "bare socket, same bytes",
                         [&](int) { roundTrip(bareFd, get("/")); }, "p95 under 20 ms");
      printSpread(what, c.a.wall);
      printSpread("bare socket", c.b.wall);
      ::close(bareFd);
    }

    // 2. The public product list.
    {
      const std::string request = get("/products.json");
      std::printf("-- GET /products.json without the key: %zu bytes\n", roundTrip(menuFd, request).size());
      bench::BareDb db(root.filePath("TillwisePOS.db").toStdString());
      const bench::Comparison c = bench::compare(
          "GET /products.json (public view) against bare SQLite reading the texts", 20, "GET /products.json",
          [&](int) { roundTrip(menuFd, request); }, "bare SQLite SELECT data FROM products",
          [&](int) { db.rows("SELECT data FROM products"); }, "under 200 ms");
      printSpread("GET /products.json", c.a.wall);
    }
    ::close(menuFd);
  }

  // 3. The QR orders screen's read, off the UI thread, then the screen.
  {
    bench::BareDb db(root.filePath("TillwisePOS.db").toStdString());
    std::size_t listed = 0;
    const bench::Comparison c = bench::compare(
        "QR orders read on a worker against bare SQLite", 30, "waitingQrOrders()",
        [&](int) { bench::offThread([&] { listed = lan_server::waitingQrOrders().size(); }); },
        "bare SQLite SELECT data FROM qr_orders", [&](int) { db.rows("SELECT data FROM qr_orders"); },
        "under 50 ms off the UI thread");
    std::printf("  orders listed: %zu\n", listed);

    // The baseline: the timer alone in a bare window of the screen's size,
    // for as long as a poll is watched.
    {
      QWidget bare;
      bare.resize(1280, 800);
      bare.show();
      pollStalls([] { return false; }, 500);
      PollStalls stalls;
      for (int i = 0; i < 20; ++i) stalls.add(pollStalls([] { return false; }, 150));
      stalls.print("a bare window, nothing to do (baseline)");
    }

    const std::string shots = argText(argc, argv, "shots", "");
    const std::string lang = argText(argc, argv, "lang", "en");
    lan_server::QROrdersPage::setRefreshIntervalForTesting(100);
    auto* screen = new lan_server::QROrdersPage(store::Record::object());
    screen->resize(1280, 800);
    screen->show();
    pollStalls([&] { return !screen->loading(); }, 20000);
    pollStalls([] { return false; }, 500);
    const auto shoot = [&](const char* name) {
      if (shots.empty()) return;
      pollStalls([] { return false; }, 500);
      const QString path = QString::fromStdString(shots + "/qr_orders_" + lang + "_" + name + ".png");
      std::printf("  picture %s: %s\n", qPrintable(path), screen->grab().save(path) ? "saved" : "NOT SAVED");
    };
    shoot("loaded");
    int added = 0;
    // A new order each round: the list changes and its card is made.
    const auto newOrders = [&](const char* what) {
      PollStalls stalls;
      for (int i = 0; i < 20; ++i, ++added) {
        store::Record o = {
            {"id", "N" + std::to_string(added)},  {"isPending", 1},  {"tableName", "T_1"},
            {"timestamp", 1800000000000 + added}, {"finalTotal", 3}, {"cart", store::Record::object()}};
        store::QrOrder::add(o);
        const std::size_t want = std::size_t(waiting + added + 1);
        stalls.add(pollStalls([&] { return screen->orders().size() == want; }, 10000));
      }
      stalls.print(what);
    };
    newOrders("a new order, list at the top");
    shoot("new_orders");
    // The same list again: the screen has nothing to change.
    {
      PollStalls stalls;
      for (int i = 0; i < 20; ++i) stalls.add(pollStalls([] { return false; }, 150));
      stalls.print("the same list again");
    }
    // The cashier scrolled far down: many cards made, and the new order on
    // top moves every one of them.
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    while (screen->cardsMade() < std::min(scrolled, int(screen->orders().size()))) {
      bar->setValue(bar->maximum());
      pollStalls([] { return false; }, 5);
    }
    // What the last steps of scrolling left queued is not a poll's.
    pollStalls([] { return false; }, 500);
    std::printf("  scrolled down: %d cards made\n", screen->cardsMade());
    // The pictures at one place in the list whatever the last step of
    // scrolling made: two trees make their cards in other steps.
    if (!shots.empty()) bar->setValue(std::min(bar->maximum(), 150 * scrolled));
    shoot("scrolled");
    newOrders("a new order, scrolled down");
    shoot("scrolled_new_orders");
    std::printf("  cards made: %d of %zu orders; aim: under 16 ms on the UI thread\n", screen->cardsMade(),
                screen->orders().size());
    delete screen;
  }

  stop = true;
  for (auto& t : phones) t.join();
  std::printf("-- bill answers to the phones meanwhile: %d\n", billAnswers.load());
  LocalPOSServer::stopServer();
  return 0;
}

}  // namespace lan_menu_bench
