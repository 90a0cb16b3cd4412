// Receipt printing: one Arabic painted line at 80 mm, cold and from the
// painted-line cache; a 100-line ticket encoded to bytes; a 30-item Arabic
// sale receipt built into its 80 mm ticket, cold and with the cache warm;
// and a 3 MB ticket sent to a printer on 127.0.0.1 through the real network
// connector.
// A small timed program: run it by hand.

#include <bench/bench_support.h>

#include <app/printing/printer_connection.h>
#include <app/printing/receipt_ticket.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/zatca/zatca_qr_service.h>

#include <host/plugins/esc_pos_printer.h>

#include <engine/plugin_registry.h>

#include <QApplication>
#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

namespace {

using printing::ReceiptTicket;
using printing::TextStyles;

void paintedLine() {
  const QString line = QStringLiteral("شكراً لزيارتكم - نتمنى لكم يوماً سعيداً");
  // The very first painting also loads the font faces.
  auto t0 = bench::Clock::now();
  ReceiptTicket::textBytes(QStringLiteral("مرحبا"), 80, {});
  const double first = bench::msSince(t0);
  std::vector<double> cold, warm;
  for (int i = 0; i < 50; ++i) {
    ReceiptTicket::clearCacheForTesting();
    t0 = bench::Clock::now();
    ReceiptTicket::textBytes(line, 80, TextStyles::centred(true));
    cold.push_back(bench::msSince(t0));
    t0 = bench::Clock::now();
    ReceiptTicket::textBytes(line, 80, TextStyles::centred(true));
    warm.push_back(bench::msSince(t0));
  }
  std::printf(
      "painted Arabic line, 80 mm: first of the process %.2f ms; cold median %.2f ms, p95 %.2f ms; "
      "cached median %.4f ms (aims: 10 ms, 0.1 ms)\n",
      first, bench::percentile(cold, 0.5), bench::percentile(cold, 0.95), bench::percentile(warm, 0.5));
}

void hundredLines() {
  std::vector<double> runs;
  std::size_t size = 0;
  for (int run = 0; run < 10; ++run) {
    ReceiptTicket::clearCacheForTesting();
    const auto t0 = bench::Clock::now();
    ReceiptTicket t(80);
    t.reset();
    for (int i = 0; i < 100; ++i) {
      switch (i % 4) {
        case 0:
          t.text(QStringLiteral("Item %1  x2  12.50").arg(i));
          break;
        case 1:
          t.localizedText(QStringLiteral("قهوة عربية %1").arg(i), "ar", 80, {});
          break;
        case 2:
          t.arabicColumns(
              {QStringLiteral("%1.00").arg(i), "2", QStringLiteral("شاي %1").arg(i), QString::number(i)},
              {3, 2, 6, 1}, 80, {});
          break;
        default:
          t.separator();
      }
    }
    t.cut();
    size = std::size_t(t.bytes().size());
    runs.push_back(bench::msSince(t0));
  }
  std::printf(
      "100-line ticket (a quarter each text, painted, column row, separator), cold cache: median %.1f ms, "
      "max %.1f ms, %zu bytes (aim: 50 ms)\n",
      bench::percentile(runs, 0.5), bench::percentile(runs, 1.0), size);
}

// The standard layout without the network: what a sale waits for before its
// bytes can leave.
void arabicSaleReceipt() {
  store::Record cart = store::Record::object();
  for (int i = 0; i < 30; ++i)
    cart["P" + std::to_string(i)] = {{"name", QStringLiteral("قهوة عربية %1").arg(i).toStdString()},
                                     {"price", 11.5 + i},
                                     {"tax", 15},
                                     {"quantity", 1 + i % 3},
                                     {"taxType", "inclusive"}};
  const store::Record order = {{"id", "INV-A1-0042"},         {"timestamp", 1735732800000000},
                               {"paymentStatus", "Paid"},     {"paymentMethod", "Cash"},
                               {"customerName", "عميل نقدي"}, {"cart", cart},
                               {"taxableTotal", 1000},        {"taxTotal", 150},
                               {"finalTotal", 1150},          {"cashAmount", 1150}};
  const store::Record account = {{"name", "مؤسسة النور"}, {"taxNo", "300000000000003"},
                                 {"taxName", "VAT"},      {"address", "طريق الملك فهد، الرياض"},
                                 {"phone", "0501234567"}, {"currencySymbol", "ر.س"}};
  const printing::UsbNetworkPrinterConfig config{"network", "bench", "127.0.0.1", 9100, 80, false};
  std::vector<double> cold, warm;
  std::size_t size = 0;
  for (int run = 0; run < 10; ++run) {
    ReceiptTicket::clearCacheForTesting();
    auto t0 = bench::Clock::now();
    size = std::size_t(printing::UsbNetworkPrinterService::_buildReceipt(config, order, account, "ar", true)
                           ->bytes()
                           .size());
    cold.push_back(bench::msSince(t0));
    t0 = bench::Clock::now();
    printing::UsbNetworkPrinterService::_buildReceipt(config, order, account, "ar", true);
    warm.push_back(bench::msSince(t0));
  }
  std::printf(
      "30-item Arabic sale receipt, 80 mm, built into its ticket: cold median %.1f ms, max %.1f ms; "
      "painted-line cache warm median %.1f ms, max %.1f ms; %zu bytes (aims: 150 ms, 30 ms)\n",
      bench::percentile(cold, 0.5), bench::percentile(cold, 1.0), bench::percentile(warm, 0.5),
      bench::percentile(warm, 1.0), size);
}

QCoro::Task<> throughput(quint16 port, double* ms) {
  printing::PrinterConnectionManager manager;
  const QByteArray ticket(3 * 1024 * 1024, '\x55');
  const auto t0 = bench::Clock::now();
  auto sending = printing::UsbNetworkPrinterService::_sendTicket(
      &manager, {"network", "bench", "127.0.0.1", port, 80, false}, ticket);
  co_await sending;
  auto closing = manager.disconnect();
  co_await closing;
  *ms = bench::msSince(t0);
}

void loopback() {
  engine::plugins().registerPlugin("esc_pos_printer", std::make_shared<host::EscPosPrinter>());
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  qint64 received = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = server.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, [s, &received] { received += s->readAll().size(); });
  });
  double ms = 0;
  const auto t0 = bench::Clock::now();
  QCoro::waitFor(throughput(server.serverPort(), &ms));
  while (received < 3 * 1024 * 1024 + 2) QCoreApplication::processEvents();
  const double all = bench::msSince(t0);
  std::printf(
      "3 MB ticket to a loopback printer: sent (connect, ESC @, write, disconnect) in %.1f ms, "
      "all of it received in %.1f ms, %.0f MB/s\n",
      ms, all, 3.0 / (all / 1000.0));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  paintedLine();
  hundredLines();
  arabicSaleReceipt();
  loopback();
  return 0;
}
