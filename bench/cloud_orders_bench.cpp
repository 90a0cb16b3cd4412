// The cloud orders at the counter, at shop scale, against a fake gateway
// over loopback TLS:
//  1. a refresh of the cloud orders screen over an inbox of `inbox` rows:
//     the UI thread's CPU time and longest stall of the whole refresh (the
//     receiving run, the inbox read and decode on a worker, the first
//     cards), with the request layer on its network thread against the
//     same on the UI thread (as it was), interleaved; then against the
//     receiving run and the inbox read alone, and a plain Qt widget given
//     the same first screenful of labels;
//  2. the completed invoice's PDF, English and Arabic, against bare
//     QPdfWriter/QPainter drawing the same lines and a QR-sized block on the
//     same page, interleaved;
//  3. the re-publication run over `eligible` paid cloud invoices among
//     `orders` stored orders: its wall time and the bytes the gateway got;
//  4. the selling screen's badge: the rights reads of 20 refreshes for the
//     primary user and for a staff user.
//   build/bin/cloud_orders_bench [inbox=10000] [orders=50000] [eligible=500] [rounds=9]

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/cloud_pages/retail_cloud_orders_page.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/pos_pages/cloud_badge.h>
#include <app/sales/work_periods.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <bench/bench_data_root.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>
#include <engine/plugin_registry.h>
#include <tests/support/fake_gateway.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroTask>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <tuple>

namespace cloud_orders_bench {

using bench::MemorySecrets;

using store::Record;

std::string hex32(long long n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032llx", n);
  return buf;
}

Record cartOf(int lines) {
  Record cart = Record::object();
  for (int i = 0; i < lines; ++i)
    cart["l" + std::to_string(i)] = {
        {"baseProductId", "p1"}, {"quantity", 1 + i}, {"name", "Tea"}, {"price", 11.5}};
  return cart;
}

void fillStore(int inboxRows, int orders, int eligible) {
  store::Order::ensureTable();
  std::mt19937 rnd(7);
  store::Transaction tx;
  SQLite::Statement in(tx.db(),
                       "INSERT INTO retail_cloud_inbox (slug, order_id, payload, received_at, review_status) "
                       "VALUES ('retail-bench', ?, ?, ?, ?)");
  for (int i = 0; i < inboxRows; ++i) {
    const Record o = {{"id", "cloud-cash-" + hex32(i)},
                      {"customerName", "Customer " + std::to_string(i % 97)},
                      {"customerPhone", "0501234567"},
                      {"finalTotal", 34.5},
                      {"cart", cartOf(3)}};
    in.bind(1, o.at("id").get<std::string>());
    in.bind(2, o.dump());
    in.bind(3, static_cast<std::int64_t>(1735689600000 + i));
    in.bind(4, i % 3 == 0 ? "new" : "reviewed");
    in.exec();
    in.reset();
  }
  for (int i = 0; i < orders; ++i) {
    Record o = bench::syntheticOrder(i, rnd);
    const std::string id = "INV-LW0-" + std::to_string(100000 + i);
    o["id"] = id;
    o["paymentStatus"] = "Paid";
    const int step = std::max(1, orders / std::max(1, eligible));
    if (i % step == 0 && i / step < eligible) {
      o["cloudOrderId"] = "cloud-pay-" + hex32(i);
      o["cart"] = cartOf(10);
    }
    store::Order::insertRow(tx.db(), QString::fromStdString(id), o);
  }
  tx.commit();
}

template <class T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}
void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// The plain baseline of a screenful: 12 blocks of the labels a card holds.
void plainScreenful(QWidget* host) {
  auto* w = new QWidget(host);
  auto* column = new QVBoxLayout(w);
  for (int i = 0; i < 12; ++i)
    for (const char* text :
         {"Table: Take Away", "PENDING", "Customer 12", "📞 0501234567", "12:00", "Order Details:", "• 1x Tea",
          "• 2x Tea", "• 3x Tea", "SAR 11.50", "Estimated Total", "SAR 34.50", "Cash not collected"})
      column->addWidget(new QLabel(QString::fromUtf8(text)));
  w->resize(1000, 700);
  w->show();
  QCoreApplication::processEvents();
  delete w;
}

// Bare QPdfWriter/QPainter: the invoice's lines and a QR-sized block on the
// same 80 mm page.
QByteArray barePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(226.77, 807.87), QPageSize::Point));
  writer.setPageMargins(QMarginsF(13, 13, 13, 13), QPageLayout::Point);
  QPainter p(&writer);
  QFont f(QStringLiteral("Noto Sans"));
  f.setPointSizeF(8);
  p.setFont(f);
  double y = 0;
  for (int i = 0; i < 30; ++i) {
    p.drawText(QRectF(0, y, 200, 12), QStringLiteral("Invoice line %1   2 x 3.50   7.00").arg(i));
    y += 12;
  }
  for (int r = 0; r < 29; ++r)
    for (int c = 0; c < 29; ++c)
      if ((r * 7 + c * 3) % 5 < 2) p.fillRect(QRectF(40 + c * 4, y + r * 4, 4, 4), Qt::black);
  p.end();
  return bytes;
}

ORBAY_BENCH_CASE(cloud_orders_bench) {
  const int inboxRows = bench::argOr(argc, argv, 1, 10000);
  const int orders = bench::argOr(argc, argv, 2, 50000);
  const int eligible = bench::argOr(argc, argv, 3, 500);
  const int rounds = bench::argOr(argc, argv, 4, 9);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  auto secrets = std::make_shared<MemorySecrets>();
  engine::plugins().unregisterPlugin("secure_storage");
  engine::plugins().registerPlugin("secure_storage", secrets);
  secrets->writeBlocking(QString::fromLatin1(cloud::kCloudTokenKey), QString(48, QLatin1Char('t')));
  cloud::CloudCompletedInvoiceSync::setTokenSource(&cloud::readCloudToken);
  // The gateway answers on a thread of its own: its side of the TLS work is
  // not the program's, and must not count in the UI thread's time.
  test_support::FakeGateway gateway(/*trusted=*/true, /*ownThread=*/true);
  platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                   gateway.baseUrl().toString());
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-bench");
  gateway.on("GET", "/internal/v1/orders", test_support::GatewayReply::json({{"orders", Record::array()}}));
  gateway.on("POST", "/internal/v1/invoices/complete", test_support::GatewayReply::json({{"ok", true}}));
  store::Product::add(Record{{"id", "p1"}, {"name", "Tea"}, {"retailPrice", 115}, {"tax", 15}});
  store::Account::add(
      Record{{"name", "Al Noor Trading"}, {"taxNo", "300000000000003"}, {"address", "Riyadh"}});
  sales::WorkPeriod::start("Bench");
  std::printf("cloud_orders_bench: %d inbox rows, %d orders (%d eligible)\n", inboxRows, orders, eligible);
  fillStore(inboxRows, orders, eligible);

  // 1. The screen's refresh.
  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  auto* page = new cloud::RetailCloudOrdersPage;
  (void)nav.push(page);
  while (page->loading() || page->busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf("  %zu entries, %d pending, %lld cards made\n", page->entries().size(), page->pendingCount(),
              static_cast<long long>(page->cards().size()));
  // The refresh with the request layer on its network thread (now) against
  // the same refresh with the request on the UI thread (as it was): the UI
  // thread's CPU and its longest stall.
  std::vector<double> nowStalls, beforeStalls, nowBusy, beforeBusy;
  const auto refreshOnce = [&](std::vector<double>& stalls) {
    bench::StallWatch watch;
    run(page->_refresh(false));
    stalls.push_back(watch.worstMs());
    (&stalls == &nowStalls ? nowBusy : beforeBusy).push_back(watch.busiestMs());
  };
  const bench::Comparison refresh = bench::compare(
      "A refresh of the cloud orders screen", rounds,
      "RetailCloudOrdersPage::_refresh, request on its thread", [&](int) { refreshOnce(nowStalls); },
      "the same, request on the UI thread (before)",
      [&](int) {
        platform::setGatewayOnCallerThreadForTesting(true);
        refreshOnce(beforeStalls);
        platform::setGatewayOnCallerThreadForTesting(false);
      },
      "under 50 ms of UI-thread time");
  for (const auto& [side, stalls, busiest] :
       {std::tuple{"now", &nowStalls, &nowBusy}, std::tuple{"before", &beforeStalls, &beforeBusy}})
    std::printf(
        "  longest UI stall per refresh, %s: min %.3f / median %.3f / max %.3f ms; busiest gap (UI-thread "
        "CPU) "
        "min %.3f / median %.3f / max %.3f ms\n",
        side, bench::percentile(*stalls, 0), bench::percentile(*stalls, 0.5), bench::percentile(*stalls, 1),
        bench::percentile(*busiest, 0), bench::percentile(*busiest, 0.5), bench::percentile(*busiest, 1));
  // B is the receiving run and the inbox read without the screen, so A - B
  // is the screen's own UI-thread work.
  const bench::Comparison own = bench::compare(
      "The refresh against its receiving run and inbox read alone", rounds,
      "RetailCloudOrdersPage::_refresh, UI thread CPU", [&](int) { run(page->_refresh(false)); },
      "the receiving run and the inbox read alone",
      [&](int) {
        (void)run(cloud::RetailCloudSync::pollCloudOrders());
        // Freed on a worker, as the screen frees the entries it replaces.
        (void)QtConcurrent::run(
            [entries = run(cloud::RetailCloudSync::getCloudInbox())]() mutable { entries.clear(); });
      });
  std::printf("  the screen's own UI-thread CPU at the median: %.3f ms (refresh %.3f ms)\n",
              own.a.cpuMedian() - own.b.cpuMedian(), refresh.a.cpuMedian());
  // A plain widget given the first screenful of labels is the floor of
  // drawing them.
  bench::Series plain;
  for (int r = 0; r < rounds; ++r) bench::timeInto(plain, [&] { plainScreenful(&nav); });
  plain.print(" ", "a plain widget with the same screenful of labels");

  // 2. The PDF.
  Record sale = {{"id", "INV-W10-001"},
                 {"cloudOrderId", "cloud-pay-" + hex32(1)},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Card"},
                 {"timestamp", 1714568709000000LL},
                 {"customerName", "Sara"},
                 {"cart", cartOf(10)},
                 {"taxableTotal", 100},
                 {"taxTotal", 15},
                 {"finalTotal", 115}};
  const Record account = *store::Account::getAll().begin();
  std::size_t englishBytes = 0, arabicBytes = 0;
  bench::compare(
      "The completed invoice's English PDF (10 lines, tax QR)", rounds, "renderPdf English",
      [&](int) { englishBytes = cloud::CloudCompletedInvoiceSync::renderPdf(sale, account, false).size(); },
      "bare QPdfWriter/QPainter, same lines and block", [&](int) { (void)barePdf(); }, "under 150 ms");
  bench::compare(
      "The completed invoice's Arabic PDF (10 lines, tax QR)", rounds, "renderPdf Arabic",
      [&](int) { arabicBytes = cloud::CloudCompletedInvoiceSync::renderPdf(sale, account, true).size(); },
      "bare QPdfWriter/QPainter, same lines and block", [&](int) { (void)barePdf(); }, "under 150 ms");
  std::printf("  English %zu bytes, Arabic %zu bytes\n", englishBytes, arabicBytes);

  // 3. The re-publication run, and its two reads of the candidates on a
  // bare connection: by the cloud order index, and the orders that name
  // `cloudQrOrderId` in their text.
  {
    bench::BareDb bare(store::Database::openPath().toStdString());
    bench::Series indexed, named;
    long long found[2] = {0, 0};
    for (int r = 0; r < rounds; ++r) {
      bench::timeInto(indexed, [&] {
        found[0] = bare.scalar(
            "SELECT COUNT(*) FROM orders WHERE key_cloudOrderId >= 'cloud-' AND key_cloudOrderId < 'cloud.'");
      });
      bench::timeInto(named, [&] {
        found[1] = bare.scalar(
            "SELECT COUNT(*) FROM orders WHERE (key_cloudOrderId IS NULL OR key_cloudOrderId = '') AND "
            "instr(data, '\"cloudQrOrderId\"') > 0");
      });
    }
    indexed.print(" ", "candidates by the cloud order index");
    named.print(" ", "candidates naming cloudQrOrderId (text search)");
    std::printf("  (%lld and %lld rows)\n", found[0], found[1]);
  }
  {
    gateway.clearRequests();
    const auto t0 = bench::Clock::now();
    run(cloud::CloudCompletedInvoiceSync::retryPending());
    const double ms = bench::msSince(t0);
    std::size_t bytes = 0;
    const auto sent = gateway.requestsTo("/internal/v1/invoices/complete");
    for (const auto& r : sent) bytes += std::size_t(r.body.size());
    std::printf("retryPending over %d eligible among %d orders: %zu requests, %.1f ms wall, %.1f MB sent\n",
                eligible, orders, sent.size(), ms, double(bytes) / 1e6);
  }

  // 4. The badge's reads.
  store::Waiter::add(
      Record{{"id", "w1"},
             {"name", "Sam"},
             {"retailUserRightsV1", {{"retail_cloud_scan_cash", true}, {"retail_cloud_4", true}}}});
  for (const Record& user : {Record{{"id", "acc1"}}, Record{{"id", "w1"}, {"role", "waiter"}}}) {
    pos::OrbayPosCloudBadge badge(user);
    const int before = badge.rightsReads();
    const auto t0 = bench::Clock::now();
    for (int i = 0; i < 20; ++i) run(badge.refresh());
    std::printf("badge, %s: %d rights reads in 20 refreshes (one per 3 s tick), %.3f ms each\n",
                user.contains("role") ? "staff user" : "primary user", badge.rightsReads() - before,
                bench::msSince(t0) / 20);
  }
  return 0;
}

}  // namespace cloud_orders_bench
