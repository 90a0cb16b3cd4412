// Carts priced the way shops price them (halalas, VAT in or on top, 5 % and
// 15 %, half and weighed quantities, discounts, service charge and write-off)
// through the checkout's own totals, the stored order and its e-invoice: the
// document's amounts must pass the authority's checks without a warning, and
// the VAT the receipt prints, the QR's tag 5, the document and the stored
// order must be one figure, the payable amount what the checkout showed.

#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/temp_data_root.h>

#include <app/core/number_text.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/pos/sale_writer.h>
#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_manager.h>
#include <app/zatca/zatca_phase2_service.h>
#include <app/zatca/zatca_qr_service.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace checkout_einvoice_test {

using store::Record;
using test_support::DeviceAuthority;

const QString kPih = QStringLiteral(
    "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==");
constexpr std::int64_t kSaleTime = 1735732800000000;

struct RandomCart {
  Record cart = Record::object();
  pos::TotalsInput input;
  QString what;  // for the failure message
};

// One cart as a shop prices it. Every sixth has a service charge, every
// sixth a write-off by amount (at most half the bill) and every sixth one
// by percent.
RandomCart randomCart(std::mt19937& rng, int n) {
  const auto pick = [&](auto const& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(rng)];
  };
  static const double quantities[] = {1, 1, 2, 3, 0.5, 2.25, 12};
  static const double rates[] = {15, 15, 15, 5};
  static const char* const types[] = {"inclusive", "exclusive", nullptr};
  static const double discounts[] = {0, 0, 0, 10, 7.5, 33};
  RandomCart c;
  const int lines = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int i = 0; i < lines; ++i) {
    const bool whole = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
    const double price = whole ? double(std::uniform_int_distribution<int>(1, 300)(rng))
                               : double(std::uniform_int_distribution<int>(50, 50000)(rng)) / 100;
    Record line = {{"name", "Item " + std::to_string(i + 1)},
                   {"price", price},
                   {"originalPrice", price},
                   {"quantity", pick(quantities)},
                   {"tax", pick(rates)},
                   {"dineInDiscount", pick(discounts)}};
    if (const char* type = pick(types)) line["taxType"] = type;
    c.cart["P" + std::to_string(i)] = line;
  }
  c.what = QString::fromStdString(c.cart.dump());
  switch (n % 6) {
    case 1:
      c.input.serviceCharge = core::fixed2(double(std::uniform_int_distribution<int>(1, 2500)(rng)) / 100);
      break;
    case 2: {
      const double gross = pos::computeTotals(c.cart, c.input).gross;
      const int most = std::max(1, int(gross * 50));
      c.input.writeOffAmount = core::fixed2(double(std::uniform_int_distribution<int>(1, most)(rng)) / 100);
      break;
    }
    case 3:
      c.input.writeOffMode = pos::WriteOffMode::percent;
      c.input.writeOffPercent = QString::number(pick(std::array<double, 4>{5, 10, 12.5, 3.33}));
      break;
    default:
      break;
  }
  c.what += QStringLiteral(" service ") + c.input.serviceCharge + QStringLiteral(" write-off ") +
            c.input.writeOffAmount + QStringLiteral(" / ") + c.input.writeOffPercent + QStringLiteral(" %");
  return c;
}

// The sale as the checkout stores it.
Record orderOf(const RandomCart& c, const pos::CheckoutTotals& totals, const QString& id) {
  Record stored = Record::object();
  for (const auto& [key, line] : c.cart.items())
    stored[key] = pos::storedLine(line, totals.linePricing[key], QStringLiteral("VAT"));
  pos::DocumentHead head;
  head.id = id;
  head.customerName = QStringLiteral("Walk In Customer");
  head.timestamp = kSaleTime;
  return pos::buildOrderDocument(
      head, stored, totals,
      pos::paymentParts(QStringLiteral("Paid"), QStringLiteral("Cash"), totals.finalTotal, {}, {}, {}, {}));
}

QString unsignedXml(const Record& order) {
  const auto document = zatca::ZatcaPhase2Service::documentOfOrder(
      order, kPih, QStringLiteral("8e6000cf-1a98-4174-b3e7-b5d5954bc10d"));
  return zatca::writeDocument(zatca::XmlUtil::generateZATCAXml(*document, test_support::sampleSeller(), 7));
}

QString element(const QString& xml, const char* path) {
  const QRegularExpression re(QString::fromLatin1(path), QRegularExpression::DotMatchesEverythingOption);
  return re.match(xml).captured(1);
}

// The VAT of the QR text (tag 5 of its TLV) and its total with VAT (tag 4).
std::map<int, QString> qrTags(const QString& qr) {
  const QByteArray bytes = QByteArray::fromBase64(qr.toLatin1());
  std::map<int, QString> tags;
  for (qsizetype i = 0; i + 1 < bytes.size();) {
    const int tag = static_cast<unsigned char>(bytes[i]), length = static_cast<unsigned char>(bytes[i + 1]);
    tags[tag] = QString::fromUtf8(bytes.mid(i + 2, length));
    i += 2 + length;
  }
  return tags;
}

// What one sale must satisfy: its document passes the authority's checks
// without a warning, and every place states one VAT.
void expectOneFigure(const RandomCart& c, const pos::CheckoutTotals& totals, const Record& order,
                     const QString& xml) {
  const DeviceAuthority::AmountFindings found = DeviceAuthority::checkAmounts(xml);
  EXPECT_TRUE(found.errors.isEmpty()) << found.errors.join(QStringLiteral("; ")).toStdString() << "\n"
                                      << c.what.toStdString();
  EXPECT_TRUE(found.warnings.isEmpty()) << found.warnings.join(QStringLiteral("; ")).toStdString() << "\n"
                                        << c.what.toStdString();
  const store::OrderView view(order);
  const QString vat = element(xml, "</cac:PaymentMeans>.*?<cac:TaxTotal>\\s*<cbc:TaxAmount[^>]*>([^<]+)<");
  EXPECT_EQ(vat, core::fixed2(totals.taxTotal)) << c.what.toStdString();
  EXPECT_EQ(core::fixed2(view.taxTotal()), core::fixed2(totals.taxTotal)) << "the stored order";
  EXPECT_EQ(element(xml, "<cbc:PayableAmount[^>]*>([^<]+)<"), core::fixed2(double(totals.finalTotal)))
      << "the customer pays what the checkout showed: " << c.what.toStdString();
  const QString rounding = element(xml, "<cbc:PayableRoundingAmount[^>]*>([^<]+)<");
  EXPECT_EQ(rounding.isEmpty() ? QStringLiteral("0.00") : rounding, core::fixed2(totals.roundOff))
      << c.what.toStdString();
}

std::unique_ptr<DeviceAuthority> gAuthority;

class CheckoutEInvoice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gAuthority = std::make_unique<DeviceAuthority>();
    const QString key = zatca::EcPrivateKey::generate().toPem();
    zatca::ZatcaManager::instance().initializeZatca(
        gAuthority->issueForKey(key), key, QStringLiteral("Al Noor Trading"),
        QStringLiteral("399999999900003"), test_support::sampleSeller());
  }
  static void TearDownTestSuite() {
    zatca::ZatcaManager::instance().resetForTesting();
    gAuthority.reset();
  }
};

TEST_F(CheckoutEInvoice, RandomCartsPassTheAuthoritysChecksWithOneVatFigure) {
  std::mt19937 rng(87);
  int withRounding = 0, withCharges = 0;
  for (int n = 0; n < 2000; ++n) {
    const RandomCart c = randomCart(rng, n);
    const pos::CheckoutTotals totals = pos::computeTotals(c.cart, c.input);
    const Record order = orderOf(c, totals, QStringLiteral("INV-R-") + QString::number(n));
    QString xml;
    try {
      xml = unsignedXml(order);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << c.what.toStdString();
      continue;
    }
    expectOneFigure(c, totals, order, xml);
    withRounding += totals.roundOff != 0;
    withCharges += xml.contains(QLatin1String("<cac:AllowanceCharge>"));
    // The credit note that cancels it states the same figures.
    const Record note = sales::Order::buildCreditNote(order);
    const QString noteXml = unsignedXml(note);
    EXPECT_TRUE(noteXml.contains(QLatin1String(">381<")));
    expectOneFigure(c, totals, note, noteXml);
    if (::testing::Test::HasFailure()) break;  // one cart's story is enough
  }
  // The carts exercise what they are for.
  EXPECT_GT(withRounding, 1300);
  EXPECT_GT(withCharges, 600);
}

TEST_F(CheckoutEInvoice, SignedAtTheSaleTheReceiptQrCarriesTheReceiptsVat) {
  std::mt19937 rng(1087);
  const Record account = {{"name", "Al Noor Trading"}, {"taxNo", "399999999900003"}};
  for (int n = 0; n < 120; ++n) {
    const RandomCart c = randomCart(rng, n);
    const pos::CheckoutTotals totals = pos::computeTotals(c.cart, c.input);
    Record order = orderOf(c, totals, QStringLiteral("INV-S-") + QString::number(n));
    const zatca::IssuedInvoice issued = zatca::ZatcaPhase2Service::signOrder(
        order, n + 1, kPih, QStringLiteral("8e6000cf-1a98-4174-b3e7-b5d5954bc10d"));
    expectOneFigure(c, totals, order, issued.signedXml);
    order["zatcaPhase"] = 2;
    order["zatcaQr"] = issued.qr.toStdString();
    const std::optional<QString> receiptQr = zatca::ZatcaQrService::generate(account, order);
    ASSERT_TRUE(receiptQr);
    const std::map<int, QString> tags = qrTags(*receiptQr);
    EXPECT_EQ(tags.size(), 9u) << "the phase-2 QR";
    EXPECT_EQ(tags.at(5), core::fixed2(store::OrderView(order).taxTotal())) << c.what.toStdString();
    EXPECT_EQ(tags.at(4), element(issued.signedXml, "<cbc:TaxInclusiveAmount[^>]*>([^<]+)<"));
    if (::testing::Test::HasFailure()) break;
  }
}

class CheckoutEInvoiceWrite : public test_support::DataTest {};

// Through the sale's own write and back: the stored numbers give the same
// document to the halala.
TEST_F(CheckoutEInvoiceWrite, StoredSalesGiveTheDocumentTheCheckoutComputed) {
  sales::WorkPeriod::start(QStringLiteral("Owner"));
  std::mt19937 rng(2087);
  for (int n = 0; n < 150; ++n) {
    const RandomCart c = randomCart(rng, n);
    const pos::CheckoutTotals totals = pos::computeTotals(c.cart, c.input);
    const QString id = QStringLiteral("INV-W-") + QString::number(n);
    pos::SalePlan plan;
    plan.document = orderOf(c, totals, id);
    plan.timestampMicros = kSaleTime;
    (void)pos::writeSale(plan);
    const std::optional<Record> stored = store::Order::get(id);
    ASSERT_TRUE(stored);
    expectOneFigure(c, totals, *stored, unsignedXml(*stored));
    EXPECT_EQ(unsignedXml(*stored), unsignedXml(plan.document));
    if (::testing::Test::HasFailure()) break;
  }
}

// What has no exact document form is refused with its reason, before
// anything is signed.
TEST(CheckoutEInvoiceRefusals, ChargesWithoutAnExactFormNameTheirReason) {
  const Record tea = {{"T", {{"name", "Tea"}, {"price", 11.5}, {"quantity", 2}, {"tax", 15}}}};
  struct Case {
    const char* what;
    const char* serviceCharge;
    const char* writeOff;
    const char* reason;
  };
  const Case cases[] = {
      {"a write-off beyond the bill", "", "30", "write-off"},
      {"a negative service charge", "-2", "", "service charge"},
      {"a negative write-off", "", "-1", "write-off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RandomCart cart{tea, {}, QString::fromLatin1(c.what)};
    cart.input.serviceCharge = QString::fromLatin1(c.serviceCharge);
    cart.input.writeOffAmount = QString::fromLatin1(c.writeOff);
    const pos::CheckoutTotals totals = pos::computeTotals(cart.cart, cart.input);
    const Record order = orderOf(cart, totals, QStringLiteral("INV-X"));
    try {
      (void)unsignedXml(order);
      ADD_FAILURE() << "no refusal";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("ZATCA submission paused: ") + c.reason +
                                           " needs a UBL document-level allowance/charge mapping.");
    }
  }
}

}  // namespace checkout_einvoice_test
