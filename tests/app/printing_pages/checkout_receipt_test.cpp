// A completed sale prints its receipt on the configured network printer, and
// only a cash sale's receipt opens the drawer.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/loopback_printer.h>

#include <app/pos/cart_lines.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/users/account_record.h>

#include <host/plugins/esc_pos_printer.h>

#include <gtest/gtest.h>

namespace {

using printing::UsbNetworkPrinterService;
using sale_test::SaleTest;
using store::Record;

// The length is given because the bytes contain a zero: read as a C string, the array would stop
// after four bytes. The five bytes of kCheckoutPulse sit inside it, from the third byte on.
const QByteArray kCheckoutPulseAndCut = QByteArray("\x1c\x2e\x1b\x70\x00\x32\xfa\x1d\x56\x31", 10);
const QByteArray kCheckoutPulse("\x1b\x70\x00\x32\xfa", 5);

class CheckoutReceipt : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // A skip in the base SetUp only leaves that function, so it has to be asked for again before
    // the store is used.
    if (IsSkipped()) return;
    addCompany({{users::account_keys::autoPrintOnSale, true}});
    openPeriod();
    addProduct("T", "Tea", 100);
    // The limits belong to the service as a whole, not to this fixture; they are kept here so that
    // TearDown can put them back for later tests.
    saved_ = UsbNetworkPrinterService::limits();
    printing::PrintLimits quick;
    quick.settleMs = 0;
    UsbNetworkPrinterService::setLimitsForTesting(quick);
    // printer_ is a member, so it already exists and its port is known when the configuration is
    // saved.
    UsbNetworkPrinterService::saveConfig({"network", "Counter", "127.0.0.1", printer_.port(), 80, false});
  }
  void TearDown() override {
    UsbNetworkPrinterService::setLimitsForTesting(saved_);
    SaleTest::TearDown();
  }
  // The bytes the printer took for one sale paid by `method`.
  QByteArray sell(const QString& method) {
    // received() keeps growing, so the length before the sale marks where this receipt starts.
    const qsizetype before = printer_.received().size();
    auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
    s->paymentMethod = method;
    EXPECT_TRUE(complete(s));
    EXPECT_EQ(toast(), "Printed successfully via network printer");
    // Waits for a closed connection before reading, so that the tail of the receipt has arrived as
    // well.
    EXPECT_TRUE(printer_.waitForClose(printer_.closed() > 0 ? printer_.closed() : 1));
    return printer_.received().mid(before);
  }

  test_support::EscPosPrinterScope driver{std::make_shared<host::EscPosPrinter>()};
  test_support::LoopbackPrinter printer_;
  printing::PrintLimits saved_;
};

TEST_F(CheckoutReceipt, ACashSaleEndsWithTheDrawerPulseAndTheCut) {
  const QByteArray cash = sell(QStringLiteral("Cash"));
  EXPECT_TRUE(cash.endsWith(kCheckoutPulseAndCut)) << cash.right(12).toHex().toStdString();
  EXPECT_TRUE(cash.contains("Tea"));
}

TEST_F(CheckoutReceipt, ACardSaleKeepsTheDrawerShut) {
  const QByteArray card = sell(QStringLiteral("Card"));
  // Without this check an empty receipt would pass the next one, as it holds no pulse either.
  EXPECT_FALSE(card.isEmpty());
  EXPECT_FALSE(card.contains(kCheckoutPulse));
}

}  // namespace
