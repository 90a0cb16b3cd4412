// The guests' web menu and the counter's QR orders list at shop scale, over
// loopback only.
//   1. GET /menu with the whole translation catalogue, while `clients` phones
//      ask for their table's bill every 5 s: latency min / median / p95 / max
//      and the page's size. Baseline: a bare socket on its own thread sending
//      the same bytes for each request, A and B interleaved.
//   2. GET /products.json without the key at `products` products. Baseline:
//      bare SQLite reading every product's data text, interleaved.
//   3. The QR orders screen's read at `waiting` waiting orders, on a worker.
//      Baseline: bare SQLite reading the same rows' texts, interleaved. Then
//      the screen itself polling (its list changing each time): the longest
//      gap of a 1 ms timer on the UI thread while it reads and redraws.
//   build/bin/lan_menu_bench [products=5000] [waiting=1000] [clients=50] [reads=200]

#include <app/i18n/translations.h>
#include <app/lan_server/local_pos_server.h>
#include <app/lan_server/qr_acceptance.h>
#include <app/lan_server_pages/qr_orders_page.h>
#include <app/platform/preferences.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <SQLiteCpp/SQLiteCpp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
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

std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: till\r\n\r\n"; }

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

// Turns the UI loop until `done` or `ms`, and the longest gap between two
// ticks of a 1 ms timer meanwhile.
template <class Done>
double longestGapWhile(Done done, int ms) {
  QElapsedTimer t, last;
  t.start();
  last.start();
  double longest = 0;
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    longest = std::max(longest, double(last.nsecsElapsed()) / 1e6);
    last.restart();
    if (done() || t.elapsed() >= ms) loop.quit();
  });
  tick.start(1);
  loop.exec();
  return longest;
}

ORBAY_BENCH_CASE(lan_menu_bench) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int products = argNamed(argc, argv, "products", 5'000);
  const int waiting = argNamed(argc, argv, "waiting", 1'000);
  const int clients = argNamed(argc, argv, "clients", 50);
  const int reads = argNamed(argc, argv, "reads", 200);
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  i18n::BulkTranslations::setAssetsDir(QStringLiteral(ORBAY_SOURCE_DIR));
  i18n::BulkTranslations::load();
  i18n::TranslationService::install(i18n::AppTranslations::keys());
  fill(products, waiting);
  std::printf("store: %d products, %d waiting QR orders; %d phones polling the bill every 5 s\n", products,
              waiting, clients);
  LocalPOSServer::setPort(0);
  QCoro::waitFor(LocalPOSServer::startServer());
  const quint16 port = LocalPOSServer::port();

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

  // 1. The menu.
  const int menuFd = connectTo(port);
  const std::string menuRequest = get("/menu?table=Patio_A");
  const std::string page = roundTrip(menuFd, menuRequest);
  std::printf("-- GET /menu: page of %zu bytes (%.1f KiB)\n", page.size(), page.size() / 1024.0);
  {
    BareSender bare(page);
    const int bareFd = connectTo(bare.port());
    const bench::Comparison c = bench::compare(
        "GET /menu against a bare socket sending the same bytes", reads, "GET /menu",
        [&](int) { roundTrip(menuFd, menuRequest); }, "bare socket, same bytes",
        [&](int) { roundTrip(bareFd, get("/")); }, "p95 under 20 ms");
    printSpread("GET /menu", c.a.wall);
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

    lan_server::QROrdersPage::setRefreshIntervalForTesting(100);
    auto* screen = new lan_server::QROrdersPage(store::Record::object());
    screen->resize(1280, 800);
    screen->show();
    longestGapWhile([&] { return !screen->loading(); }, 20000);
    std::vector<double> gaps;
    for (int i = 0; i < 20; ++i) {
      // A new order each round: the list changes and the cards are made again.
      store::Record o = {
          {"id", "N" + std::to_string(i)},  {"isPending", 1},  {"tableName", "T_1"},
          {"timestamp", 1800000000000 + i}, {"finalTotal", 3}, {"cart", store::Record::object()}};
      store::QrOrder::add(o);
      const std::size_t want = std::size_t(waiting + i + 1);
      gaps.push_back(longestGapWhile([&] { return screen->orders().size() == want; }, 10000));
    }
    printSpread("UI thread: longest 1 ms-timer gap a poll", gaps);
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
