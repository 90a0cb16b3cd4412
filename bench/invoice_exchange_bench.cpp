// The invoice exchange between the store's devices at shop scale, each part
// against bare SQLite doing the same reads and writes on its own connection:
//  1. the candidates of an automatic run over `orders` orders of this
//     device, all but 20 already pushed (the usual run), against a bare read
//     of the same id range; then once with none pushed yet (the first run);
//  2. one pulled page of 200 rows committed into a cache of `cached` rows
//     (each page's repeats looked up and replaced), against bare SQLite
//     inserting the same 200 rows in one transaction;
//  3. received() over the `cached` rows against a bare read of the same
//     payload texts;
//  4. the exchange screen at `orders` orders, in the language `lang`: the
//     turn that makes and shows it, its first rows, the whole count, and the
//     UI thread's longest stall meanwhile; then its refresh (the load after a
//     run or a timer tick) over the rows it shows. The first opening in the
//     process is told apart from the later ones, since it pays the toolkit's
//     first-time costs. Baseline: the same event loop left idle as long as
//     the screen took to load, interleaved, for the stalls the machine
//     itself gives. With `shots`, the loaded screen is saved there as
//     invoice_exchange_<lang>.png, and its whole scrolling body as
//     invoice_exchange_<lang>_body.png.
//   build/bin/invoice_exchange_bench [orders=50000] [cached=10000] [rounds=15] [lang=en] [shots]

#include <app/cloud/cloud_worker.h>
#include <app/cloud/invoice_exchange.h>
#include <app/cloud_pages/invoice_exchange_page.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <bench/bench_data_root.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>
#include <engine/plugin_registry.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <QCoroTask>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <random>

namespace invoice_exchange_bench {

using bench::StallWatch;
using cloud::InvoiceExchangeService;
using store::Record;

// Secrets in memory: the secure store's own cost is the numbering bench's.
class MemorySecrets : public engine::SecureStoragePlugin {
 public:
  void read(const QString& k, Callback done) override { done(readBlocking(k)); }
  void write(const QString& k, const QString& v, Callback done) override { done(writeBlocking(k, v)); }
  void remove(const QString& k, Callback done) override { done(removeBlocking(k)); }
  engine::SecureResult readBlocking(const QString&) override {
    engine::SecureResult r;
    r.ok = true;
    return r;
  }
  engine::SecureResult writeBlocking(const QString&, const QString&) override {
    engine::SecureResult r;
    r.ok = true;
    return r;
  }
  engine::SecureResult removeBlocking(const QString&) override { return writeBlocking({}, {}); }
};

std::string number(int n) { return "INV-W101-" + std::to_string(100000 + n); }

void fillOrders(int orders) {
  store::Order::ensureTable();
  std::mt19937 rnd(11);
  store::Transaction tx;
  for (int i = 0; i < orders; ++i) {
    Record o = bench::syntheticOrder(i, rnd);
    o["id"] = number(i);
    o["paymentStatus"] = "Paid";
    o["paymentMethod"] = "Cash";
    o["creditAmount"] = 0;
    o["cart"] = {{"l1", {{"name", "Tea"}, {"quantity", 1}, {"price", 10}}}};
    store::Order::insertRow(tx.db(), QString::fromStdString(number(i)), o);
  }
  tx.commit();
}

void markSent(int orders, int leave) {
  InvoiceExchangeService::ensure();
  store::Database::write([&](SQLite::Database& db) {
    db.exec("DELETE FROM invoice_exchange_sent_details_v5b5");
    SQLite::Statement q(db,
                        "INSERT INTO invoice_exchange_sent_details_v5b5 VALUES('retail-windows-101', ?, ?)");
    for (int i = leave; i < orders; ++i) {
      q.bind(1, number(i));
      q.bind(2, static_cast<int64_t>(std::int64_t(1735689600000000) + std::int64_t(i) * 60'000'000));
      q.exec();
      q.reset();
    }
  });
}

Record pulledRow(std::int64_t seq) {
  return {{"seq", seq},
          {"origin", "retail-android-101"},
          {"invoice",
           {{"id", "INV-A101-" + std::to_string(seq)},
            {"timestamp", 1735689600000000 + seq},
            {"paymentMethod", "Card"},
            {"customerName", "Customer " + std::to_string(seq % 97)},
            {"finalTotal", 115.0},
            {"taxTotal", 15.0},
            {"items", {{{"name", "Chicken Burger Deluxe"}, {"quantity", 2.0}, {"price", 50.0}}}}}}};
}

template <class T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

ORBAY_BENCH_CASE(invoice_exchange_bench) {
  const int orders = bench::argOr(argc, argv, 1, 50000);
  const int cached = bench::argOr(argc, argv, 2, 10000);
  const int rounds = bench::argOr(argc, argv, 3, 15);
  const QString lang = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("en");
  const QString shots = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
  QApplication app(argc, argv);
  // The program's look: its style sheet's polish and paint are much of the
  // screen's cost.
  ui::applyTheme();
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  // The translations installed before any screen, as the start-up does:
  // otherwise the first text shown would build every table on the UI thread.
  i18n::BulkTranslations::setAssetsDir(QStringLiteral(ORBAY_SOURCE_DIR));
  platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, lang);
  i18n::AppLocale::initialize();
  std::printf("invoice_exchange_bench: %d orders of this device, %d cached rows\n", orders, cached);
  fillOrders(orders);
  engine::plugins().unregisterPlugin("secure_storage");
  engine::plugins().registerPlugin("secure_storage", std::make_shared<MemorySecrets>());
  cloud::ExchangeIdentities who;
  bench::offThread([&] { who = cloud::exchangeIdentitiesOnWorker(); });
  const std::string dbPath = store::Database::openPath().toStdString();
  bench::BareDb bare(dbPath);
  const std::string lead = "INV-W101-", end = "INV-W101.";

  // 1. The candidates.
  markSent(orders, 20);
  std::size_t found = 0;
  bench::compare(
      "Candidates of an automatic run, all but 20 pushed before", rounds, "dueCandidates on a worker",
      [&](int) { bench::offThread([&] { found = InvoiceExchangeService::dueCandidates(who).size(); }); },
      "bare SQLite reading the ids of the same range",
      [&](int) {
        (void)bare.rows("SELECT id FROM orders WHERE id > ? AND id < ?", {lead, end});
      },
      "under 100 ms");
  std::printf("  candidates found: %zu\n", found);
  markSent(orders, orders);
  bench::compare(
      "Candidates of the first automatic run, none pushed before", std::max(3, rounds / 3),
      "dueCandidates on a worker, the 20 a run pushes",
      [&](int) { bench::offThread([&] { found = InvoiceExchangeService::dueCandidates(who, 20).size(); }); },
      "bare SQLite reading the documents of the same range",
      [&](int) {
        (void)bare.rows("SELECT data FROM orders WHERE id > ? AND id < ?", {lead, end});
      });
  std::printf("  candidates found: %zu\n", found);

  // 2. Pulled pages into a cache of `cached` rows.
  std::int64_t seq = 0;
  for (int filled = 0; filled < cached; filled += 200) {
    store::RecordList page;
    for (int i = 0; i < 200 && filled + i < cached; ++i) page.push_back(pulledRow(++seq));
    InvoiceExchangeService::storePage(page, seq - std::int64_t(page.size()), who);
  }
  bare.db().exec(
      "CREATE TABLE IF NOT EXISTS bare_cache (device TEXT NOT NULL, seq INTEGER NOT NULL, payload TEXT NOT "
      "NULL, "
      "PRIMARY KEY(device,seq))");
  bench::Comparison pages;
  std::int64_t bareSeq = 0;
  for (int r = 0; r < rounds; ++r) {
    store::RecordList page;
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
      page.push_back(pulledRow(seq + 1 + i));
      texts.push_back(page.back().dump());
    }
    bench::pairRound(
        pages, r, [&] { bench::offThread([&] { seq = InvoiceExchangeService::storePage(page, seq, who); }); },
        [&] {
          SQLite::Transaction tx(bare.db());
          auto& q = bare.st("INSERT INTO bare_cache VALUES('retail-windows-101', ?, ?)");
          for (const std::string& text : texts) {
            q.bind(1, static_cast<int64_t>(++bareSeq));
            q.bind(2, text);
            q.exec();
            q.reset();
          }
          tx.commit();
        });
  }
  bench::report("One pulled page of 200 rows committed", "storePage on a worker (repeats looked up)",
                "bare SQLite inserting the same rows in one transaction", pages, "under 50 ms");
  std::printf("  cache now %lld rows\n", static_cast<long long>(seq));

  // 3. received() over the cache.
  std::size_t rows = 0;
  bench::compare(
      "received() over the cache", rounds, "received (read and decode on a worker)",
      [&](int) { rows = run(InvoiceExchangeService::received()).size(); },
      "bare SQLite reading the same payload texts",
      [&](int) {
        (void)bare.rows("SELECT payload FROM invoice_exchange_cache_v5 WHERE device=? ORDER BY seq DESC",
                        {"retail-windows-101"});
      },
      "under 100 ms");
  std::printf("  rows: %zu\n", rows);

  // 4. The screen's first rows and its count, with the longest stall; the
  // thread CPU beside a stall is the most the UI thread itself spent
  // between two ticks, which tells its own work from waiting for a core.
  // The first opening in the process is kept apart from the later ones.
  bench::Series firstMade, made, first, all, firstStall, stall, idleStall, again, againStall;
  std::vector<double> worstCpu;
  // Pushed onto the main view already on screen, as the program opens it:
  // the window and its backing store are there before the screen is.
  ui::Navigator nav;
  nav.resize(1280, 720);
  // The page beneath, to go back to: the view keeps its last page.
  (void)nav.push(new QWidget);
  nav.show();
  for (const auto shown = bench::Clock::now(); bench::msSince(shown) < 300;)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  const int openings = std::max(3, rounds / 3);
  for (int r = 0; r < openings; ++r) {
    const auto t0 = bench::Clock::now();
    const double c0 = bench::threadCpuMs();
    auto* page = new cloud::InvoiceExchangePage;
    (void)nav.push(page);
    (r == 0 ? firstMade : made).add(bench::msSince(t0), bench::threadCpuMs() - c0);
    // The stalls of the loading, from the first turn after the screen is made.
    StallWatch watch;
    while (page->localShown().empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double firstMs = bench::msSince(t0);
    while (page->isLoading() || page->buildingRows())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    all.add(bench::msSince(t0), 0);
    // What the last turn left queued: the layout and paint of the last row.
    for (const auto settled = bench::Clock::now(); bench::msSince(settled) < 50;)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double loadedMs = bench::msSince(t0);
    first.add(firstMs, 0);
    (r == 0 ? firstStall : stall).add(watch.worstMs(), watch.busiestMs());
    worstCpu.push_back(watch.worstCpuMs());
    std::printf("    opening %d: longest stall %.1f ms (its own CPU %.1f ms) ending at %.0f ms of %.0f\n",
                r + 1, watch.worstMs(), watch.worstCpuMs(), watch.worstEndMs(), loadedMs);
    if (!shots.isEmpty() && r == 0) {
      // The window as shown, and the whole of the scrolling body with every row.
      const auto save = [&](QWidget* w, const QString& name) {
        const QString file = QDir(shots).filePath(name.arg(lang));
        std::printf("    %s %s\n", w->grab().toImage().save(file) ? "saved" : "could not save",
                    qPrintable(file));
      };
      save(&nav, QStringLiteral("invoice_exchange_%1.png"));
      save(page->scrollArea()->widget(), QStringLiteral("invoice_exchange_%1_body.png"));
    }
    {
      // The refresh after a run or a timer tick, over the rows on show.
      const auto t1 = bench::Clock::now();
      StallWatch reloading;
      auto loading = page->load();
      while (!loading.isReady() || page->buildingRows())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      again.add(bench::msSince(t1), 0);
      againStall.add(reloading.worstMs(), reloading.busiestMs());
    }
    QPointer<cloud::InvoiceExchangePage> gone(page);
    nav.pop();
    while (gone) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      // Outside an event loop of its own a deferred deletion waits for this.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
      // The baseline: the idle loop as long as the screen took to load.
      StallWatch idle;
      for (const auto since = bench::Clock::now(); bench::msSince(since) < loadedMs;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      idleStall.add(idle.worstMs(), idle.busiestMs());
    }
  }
  firstMade.print(" ", "first opening: made and shown (one turn)");
  firstStall.print(" ", "first opening: longest UI stall (aim under 16 ms)");
  made.print(" ", "later openings: made and shown (one turn)");
  stall.print(" ", "later openings: longest UI stall (aim under 16 ms)");
  std::printf("      its own CPU in the longest stall: min %.3f / median %.3f / max %.3f ms\n",
              bench::percentile(worstCpu, 0), bench::percentile(worstCpu, 0.5),
              bench::percentile(worstCpu, 1));
  idleStall.print("B", "idle event loop as long: longest stall");
  first.print(" ", "exchange screen: first rows shown (aim under 500 ms)");
  all.print(" ", "exchange screen: the count of all in the heading");
  again.print(" ", "exchange screen: refreshed, rows and count");
  againStall.print(" ", "longest UI stall meanwhile (aim under 16 ms)");
  return 0;
}

}  // namespace invoice_exchange_bench
