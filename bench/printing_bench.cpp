// Receipt printing: one Arabic painted line at 80 mm, cold and from the
// painted-line cache; a 100-line ticket encoded to bytes; a 30-item Arabic
// sale receipt built into its 80 mm ticket, cold and with the cache warm;
// and a 3 MB ticket sent to a printer on 127.0.0.1 through the real network
// connector. Each against the bare floor in the same run, A and B
// interleaved: bare QPainter drawing the same line into one bit a dot, bare
// bytes for the text lines, a bare QTcpSocket sending the same bytes.
// A small timed program: run it by hand:
//   build/bin/printing_bench [runs=50]

#include <bench/bench_support.h>

#include <app/printing/printer_connection.h>
#include <app/printing/receipt_ticket.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/zatca/zatca_qr_service.h>

#include <host/plugins/esc_pos_printer.h>

#include <engine/plugin_registry.h>

#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace printing_bench {

using printing::ReceiptTicket;
using printing::TextStyles;

// B for a painted line: bare QPainter drawing the same text into a white
// line 576 dots wide (80 mm at 203 dpi), turned into one bit a dot, as a
// raster line is sent.
QByteArray bareLine(const QString& text) {
  QImage line(576, 36, QImage::Format_RGB32);
  line.fill(Qt::white);
  {
    QPainter p(&line);
    QFont font;
    font.setPixelSize(24);
    p.setFont(font);
    p.drawText(line.rect(), Qt::AlignCenter, text);
  }
  const QImage mono = line.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  return QByteArray(reinterpret_cast<const char*>(mono.constBits()), int(mono.sizeInBytes()));
}

void paintedLine(int runs) {
  const QString line = QStringLiteral("شكراً لزيارتكم - نتمنى لكم يوماً سعيداً");
  // The very first painting also loads the font faces.
  bench::Comparison first;
  bench::pairRound(
      first, 0, [&] { ReceiptTicket::textBytes(QStringLiteral("مرحبا"), 80, {}); },
      [&] { bareLine(QStringLiteral("مرحبا")); });
  bench::report("painted Arabic line, first of the process (one sample)", "ReceiptTicket::textBytes",
                "bare QPainter line to one bit a dot", first);
  bench::compare(
      "painted Arabic line, 80 mm, cold cache", runs, "ReceiptTicket::textBytes",
      [&](int) {
        ReceiptTicket::clearCacheForTesting();
        ReceiptTicket::textBytes(line, 80, TextStyles::centred(true));
      },
      "bare QPainter line to one bit a dot", [&](int) { bareLine(line); }, "A under 10 ms");
  bench::compare(
      "painted Arabic line, 80 mm, from the cache", runs, "ReceiptTicket::textBytes, cached",
      [&](int) { ReceiptTicket::textBytes(line, 80, TextStyles::centred(true)); },
      "bare QPainter line to one bit a dot", [&](int) { bareLine(line); }, "A under 0.1 ms");
}

void hundredLines(int runs) {
  std::size_t size = 0;
  bench::compare(
      "100-line ticket, cold cache", runs, "ReceiptTicket, a quarter each kind of line",
      [&](int) {
        ReceiptTicket::clearCacheForTesting();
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
      },
      "bare bytes, the Arabic lines painted bare",
      [&](int) {
        QByteArray out("\x1b@");
        for (int i = 0; i < 100; ++i) {
          switch (i % 4) {
            case 0:
              out += QStringLiteral("Item %1  x2  12.50\n").arg(i).toLatin1();
              break;
            case 1:
              out += bareLine(QStringLiteral("قهوة عربية %1").arg(i));
              break;
            case 2:
              out += bareLine(QStringLiteral("%1.00  2  شاي %2  %2").arg(i).arg(i));
              break;
            default:
              out += QByteArray(48, '-') + '\n';
          }
        }
        out += "\x1dV\x00";
      },
      "A under 50 ms");
  std::printf("  (%zu bytes)\n", size);
}

// The standard layout without the network: what a sale waits for before its
// bytes can leave.
void arabicSaleReceipt(int runs) {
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
  // B: the same 30 lines and eight heading and total lines painted bare.
  auto bare = [&](int) {
    QByteArray out;
    for (const char* head : {"مؤسسة النور", "طريق الملك فهد، الرياض", "0501234567", "300000000000003",
                             "INV-A1-0042", "عميل نقدي", "1000.00  150.00", "1150.00 ر.س"})
      out += bareLine(QString::fromUtf8(head));
    for (int i = 0; i < 30; ++i)
      out += bareLine(QStringLiteral("قهوة عربية %1  %2  %3").arg(i).arg(1 + i % 3).arg(11.5 + i));
  };
  std::size_t size = 0;
  bench::compare(
      "30-item Arabic sale receipt, cold cache", runs, "the receipt built into its ticket",
      [&](int) {
        ReceiptTicket::clearCacheForTesting();
        size =
            std::size_t(printing::UsbNetworkPrinterService::_buildReceipt(config, order, account, "ar", true)
                            ->bytes()
                            .size());
      },
      "the same lines painted bare", bare, "A under 150 ms");
  bench::compare(
      "30-item Arabic sale receipt, cache warm", runs, "the receipt built into its ticket",
      [&](int) { printing::UsbNetworkPrinterService::_buildReceipt(config, order, account, "ar", true); },
      "the same lines painted bare", bare, "A under 30 ms");
  std::printf("  (%zu bytes)\n", size);
}

QCoro::Task<> throughput(quint16 port) {
  printing::PrinterConnectionManager manager;
  const QByteArray ticket(3 * 1024 * 1024, '\x55');
  auto sending = printing::UsbNetworkPrinterService::_sendTicket(
      &manager, {"network", "bench", "127.0.0.1", port, 80, false}, ticket);
  co_await sending;
  auto closing = manager.disconnect();
  co_await closing;
}

// A: a 3 MB ticket through the real network connector, until all of it is
// received. B: a bare QTcpSocket writing the same bytes to the same server.
void loopback(int runs) {
  engine::plugins().registerPlugin("esc_pos_printer", std::make_shared<host::EscPosPrinter>());
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  qint64 received = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = server.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, [s, &received] { received += s->readAll().size(); });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  });
  const qint64 size = 3 * 1024 * 1024;
  bench::compare(
      "3 MB ticket to a loopback printer", runs, "the network connector, all received",
      [&](int) {
        received = 0;
        QCoro::waitFor(throughput(server.serverPort()));
        while (received < size + 2) QCoreApplication::processEvents();
      },
      "bare QTcpSocket, same bytes, all received",
      [&](int) {
        received = 0;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, server.serverPort());
        s.waitForConnected();
        s.write("\x1b@");
        s.write(QByteArray(int(size), '\x55'));
        while (s.bytesToWrite() > 0 || received < size + 2) {
          s.waitForBytesWritten(1);
          QCoreApplication::processEvents();
        }
        s.disconnectFromHost();
      });
}

ORBAY_BENCH_CASE(printing_bench) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = bench::argOr(argc, argv, 1, 50);
  paintedLine(runs * 20);
  hundredLines(runs);
  arabicSaleReceipt(runs);
  loopback(std::max(5, runs / 5));
  return 0;
}

}  // namespace printing_bench
