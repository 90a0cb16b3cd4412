// The receipt of a sale on a device that holds its production e-invoicing
// credential: printed right after the sale, it already carries the
// nine-field tax QR of the signed e-invoice the sale stored.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/escpos_picture.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/records.h>

#include <app/platform/preferences.h>
#include <app/pos/cart_lines.h>
#include <app/printing/print_invoice.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/account.h>
#include <app/users/account_record.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/gateway_client.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_secure_store.h>
#include <app/zatca/zatca_submission_queue.h>
#include <host/plugins/esc_pos_printer.h>

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using sale_test::SaleTest;
using store::Record;
using zatca::ZatcaEnvironment;
using zatca::ZatcaSecureStore;

std::vector<QByteArray> tlvFields(const QByteArray& base64) {
  const QByteArray bytes = QByteArray::fromBase64(base64);
  std::vector<QByteArray> fields;
  for (qsizetype at = 0; at + 2 <= bytes.size();) {
    const int length = quint8(bytes[at + 1]);
    EXPECT_EQ(int(quint8(bytes[at])), int(fields.size()) + 1) << "tags in order";
    fields.push_back(bytes.mid(at + 2, length));
    at += 2 + length;
  }
  return fields;
}

class EInvoiceReceipt : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    if (IsSkipped()) return;
    addCompany(
        {{users::account_keys::autoPrintOnSale, true}, {users::account_keys::invoicePrinterType, "receipt"}});
    openPeriod();
    addProduct("T", "Tea", 100);
    printing::PrintLimits quick;
    saved_ = printing::UsbNetworkPrinterService::limits();
    quick.settleMs = 0;
    quick.writeMs = 2000;
    quick.connectMs = 2000;
    printing::UsbNetworkPrinterService::setLimitsForTesting(quick);
    // HPRT printers draw the QR with their own command: its text is in the bytes.
    printing::UsbNetworkPrinterService::saveConfig(
        {"network", "HPRT TP80", "127.0.0.1", printer_.port(), 80, false});
    // No gateway answers: the queue's run after the sale leaves the order
    // pending, and nothing reaches outside.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    platform::Preferences::setString(QString::fromLatin1(zatca::kGatewayHostKey),
                                     QStringLiteral("127.0.0.1:%1").arg(port));
  }
  void TearDown() override {
    if (!IsSkipped()) {
      test_support::runTask(ZatcaSecureStore::clearCurrentEnvironment(ZatcaEnvironment::sandbox));
      printing::UsbNetworkPrinterService::setLimitsForTesting(saved_);
    }
    SaleTest::TearDown();
  }

  // The sandbox device as onboarding leaves it: key, both credentials,
  // processing on; with the production one only when `production`.
  void onboard(bool production) {
    using test_support::runTask;
    const QString key = zatca::EcPrivateKey::generate().toPem();
    const zatca::ZatcaCredential credential{authority_.issueForKey(key), QStringLiteral("secret"),
                                            QStringLiteral("1")};
    runTask(ZatcaSecureStore::saveConfig(test_support::validConfig(), ZatcaEnvironment::sandbox));
    runTask(ZatcaSecureStore::savePrivateKey(key, ZatcaEnvironment::sandbox));
    runTask(ZatcaSecureStore::saveCompliance(credential, ZatcaEnvironment::sandbox));
    if (production) runTask(ZatcaSecureStore::saveProduction(credential, ZatcaEnvironment::sandbox));
    runTask(ZatcaSecureStore::setEnabled(true, ZatcaEnvironment::sandbox));
  }

  // Sells one tea and answers the stored order and the QR text its receipt
  // printed.
  std::pair<Record, QByteArray> sellAndPrint() {
    const int before = printer_.closed();
    const qsizetype offset = printer_.received().size();
    auto result = complete(checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}}));
    EXPECT_TRUE(result) << toast().toStdString();
    EXPECT_TRUE(printer_.waitForClose(before + 1));
    test_support::runTask(zatca::ZatcaSubmissionQueue::processPending());  // the run the sale started
    const auto print = test_support::decodeEscPos(printer_.received().mid(offset), 576);
    const QString id = result ? store::text(result->order, "id") : QString();
    return {store::Order::get(id).value_or(Record()), print.lastQrText};
  }

  test_support::DeviceAuthority authority_;
  test_support::EscPosPrinterScope driver_{std::make_shared<host::EscPosPrinter>()};
  test_support::LoopbackPrinter printer_;
  printing::PrintLimits saved_;
};

TEST_F(EInvoiceReceipt, AReceiptPrintedRightAfterTheSaleCarriesTheNineFieldQrOfTheStoredEInvoice) {
  onboard(true);
  const auto [order, qr] = sellAndPrint();
  ASSERT_FALSE(qr.isEmpty());
  const std::vector<QByteArray> fields = tlvFields(qr);
  ASSERT_EQ(fields.size(), 9u);
  const QString hash = store::text(order, "zatcaInvoiceHash");
  EXPECT_EQ(QString::fromLatin1(fields[5]), hash);
  EXPECT_EQ(zatca::XmlUtil::invoiceHashOf(store::text(order, "zatcaSignedXml")), hash);
  EXPECT_EQ(QString::fromLatin1(qr), store::text(order, "zatcaQr"));
  EXPECT_EQ(order["zatcaIcv"], 1);
  EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "pending") << "reporting stays in the queue";
}

TEST_F(EInvoiceReceipt, BeforeTheProductionCredentialTheReceiptKeepsTheFiveFieldQr) {
  onboard(false);
  const auto [order, qr] = sellAndPrint();
  EXPECT_EQ(tlvFields(qr).size(), 5u);
  EXPECT_FALSE(order.contains("zatcaSignedXml"));
  EXPECT_EQ(store::text(order, "zatcaQueueStatus"), "pending");
}

}  // namespace
