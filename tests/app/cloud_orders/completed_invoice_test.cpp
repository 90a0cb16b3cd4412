// Publishing the completed invoice of a cloud order against the fake
// gateway: which orders go, the body the gateway gets, the token and size
// rules, a hostile gateway, the re-publication run; and the invoice PDF
// itself as poppler and a QR reader see it.

#include <tests/app/cloud_orders/cloud_orders_fixture.h>
#include <tests/support/outside_tool.h>
#include <tests/support/qr_reader.h>
#include <tests/support/source_tree.h>

#include <app/platform/data_paths.h>
#include <app/zatca/zatca_qr_service.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

namespace cloud_orders_test {
namespace {

using cloud::CloudCompletedInvoiceSync;

const std::string kPayRef = "cloud-pay-" + kHex;

// The token source is handed over as the address of a plain function, which can carry no value of
// its own, so the value travels through this global. Set it before publishing.
QString g_fixedToken;
QCoro::Task<QString> fixedToken() { co_return QString(g_fixedToken); }

Record paidSale(const std::string& id = "INV-W10-001", const std::string& ref = kPayRef) {
  return {{"id", id},
          {"cloudOrderId", ref},
          {"paymentStatus", "Paid"},
          {"paymentMethod", "Card"},
          {"timestamp", 1714568709000000LL},
          {"customerName", "Sara"},
          {"cart", {{"p1", {{"name", "Tea"}, {"quantity", 2}, {"price", 3.5}}}}},
          {"taxableTotal", 6.09},
          {"taxTotal", 0.91},
          {"finalTotal", 7}};
}

Record shop() { return {{"name", "Al Noor Trading"}, {"address", "King Fahd Road"}}; }

// Adds the invoice route to the shared scene and puts back the process-wide test switches after
// each test, so that a test may set them and leave them.
class CompletedInvoice : public CloudOrdersTest {
 protected:
  void SetUp() override {
    CloudOrdersTest::SetUp();
    // A skip in the base SetUp does not end this one, and gateway() would then dereference a null
    // pointer.
    if (IsSkipped()) return;
    CloudCompletedInvoiceSync::setTokenSource(&cloud::readCloudToken);
    gateway().on("POST", "/internal/v1/invoices/complete", GatewayReply::json({{"ok", true}}));
  }
  // Runs even when a test stops at a failed ASSERT, so a forced PDF size, a missing font or a
  // changed time scale cannot reach the next test.
  void TearDown() override {
    CloudCompletedInvoiceSync::setTokenSource(nullptr);
    cloud::FontProvider::setArabicUnavailableForTesting(false);
    CloudCompletedInvoiceSync::setEnglishPdfSizeForTesting(0);
    platform::setGatewayTimeScaleForTesting(1);
    CloudOrdersTest::TearDown();
  }
  // Runs the task to its end, so the requests and log lines can be checked as soon as this
  // returns.
  static void publish(const Record& order, const Record& account = shop()) {
    test_support::runTask(CloudCompletedInvoiceSync::publish(order, account));
  }
  std::vector<test_support::GatewayRequest> sent() {
    return gateway().requestsTo("/internal/v1/invoices/complete");
  }
};

// ---- which orders are published

TEST(CompletedInvoiceRules, EligibleOnlyForAFinalizedPaidCloudOrderWithACartMap) {
  // Each refused case differs from an accepted one in a single respect. The reference must be
  // "cloud-pay-" or "cloud-cash-" with a suffix of at least 16 characters: 15 are refused, 16
  // pass. The status is compared without regard to case, and the older `cloudQrOrderId` serves
  // when `cloudOrderId` is absent.
  const struct {
    const char* what;
    Record order;
    bool eligible;
  } cases[] = {
      {"a paid cloud order", paidSale(), true},
      {"the older key, status in capitals",
       {{"id", "INV-1"}, {"cloudQrOrderId", kPayRef}, {"paymentStatus", "PAID"}, {"cart", Record::object()}},
       true},
      {"a cash order", paidSale("INV-2", "cloud-cash-" + kHex), true},
      {"another middle word", paidSale("INV-3", "cloud-card-" + kHex), false},
      {"a suffix of 15 characters", paidSale("INV-4", "cloud-pay-0123456789abcde"), false},
      {"a suffix of 16 characters", paidSale("INV-5", "cloud-pay-0123456789abcdef"), true},
      {"no invoice id", paidSale(""), false},
      {"not paid",
       [] {
         Record r = paidSale();
         r["paymentStatus"] = "Credit";
         return r;
       }(),
       false},
      {"a list cart",
       [] {
         Record r = paidSale();
         // The type of the cart decides and not its content: an empty map passes in the second
         // case, while an empty list is refused here.
         r["cart"] = Record::array();
         return r;
       }(),
       false},
      {"no reference",
       [] {
         Record r = paidSale();
         r.erase("cloudOrderId");
         return r;
       }(),
       false},
  };
  // The rule is called directly and needs neither gateway nor secret store, which is why this is a
  // plain TEST that runs without a secret service too.
  for (const auto& c : cases) EXPECT_EQ(CloudCompletedInvoiceSync::_eligible(c.order), c.eligible) << c.what;
}

TEST_F(CompletedInvoice, SendsBothVersionsWithTheKeysInTheGatewaysOrder) {
  test_support::LogCapture log;
  publish(paidSale());
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + kToken.toUtf8());
  EXPECT_TRUE(requests[0].header("content-type").startsWith("application/json"));
  // ordered_json keeps the keys as they were sent. The default json type would sort them, and the
  // comparison of the order below would mean nothing.
  const nlohmann::ordered_json body = nlohmann::ordered_json::parse(requests[0].body.toStdString());
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"cloudOrderId", "invoiceNumber", "paymentStatus", "invoiceFinalized",
                                      "pdfBase64", "pdfEnglishBase64", "pdfArabicBase64"}));
  EXPECT_EQ(body["cloudOrderId"], kPayRef);
  EXPECT_EQ(body["invoiceNumber"], "INV-W10-001");
  EXPECT_EQ(body["paymentStatus"], "Paid");
  EXPECT_EQ(body["invoiceFinalized"], true);
  // The English version goes twice, under the general key and under its own. The Arabic one must
  // differ, or the same document would have been sent under all three keys.
  EXPECT_EQ(body["pdfBase64"], body["pdfEnglishBase64"]);
  EXPECT_NE(body["pdfArabicBase64"], body["pdfBase64"]);
  EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(body["pdfArabicBase64"])).startsWith("%PDF"));
  EXPECT_EQ(
      log.startingWith("[CLOUD-INVOICE] SUCCESS: gateway accepted PDF for " + QString::fromStdString(kPayRef))
          .size(),
      1);
  for (const QString& line : log.lines())
    EXPECT_FALSE(line.contains(kToken)) << "the token never reaches the log";
}

TEST_F(CompletedInvoice, WithoutTheArabicFaceOnlyTheEnglishVersionGoes) {
  // Stands for a machine that has never cached the Arabic font. TearDown switches it back.
  cloud::FontProvider::setArabicUnavailableForTesting(true);
  test_support::LogCapture log;
  publish(paidSale());
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::ordered_json body = nlohmann::ordered_json::parse(requests[0].body.toStdString());
  // The key is left out altogether, not sent as null or as an empty text.
  EXPECT_FALSE(body.contains("pdfArabicBase64"));
  EXPECT_EQ(body["pdfBase64"], body["pdfEnglishBase64"]);
  EXPECT_EQ(log.startingWith("[CLOUD-INVOICE] Arabic PDF unavailable; will retry later: Arabic PDF font "
                             "unavailable. Connect to internet to cache the Noto Naskh Arabic font before "
                             "publishing.")
                .size(),
            1);
  // The line on sizes is still written, with 0 bytes for the version that could not be made.
  const QStringList sizes = log.startingWith("[CLOUD-INVOICE] PDF versions English=");
  ASSERT_EQ(sizes.size(), 1);
  EXPECT_TRUE(sizes[0].endsWith(", Arabic=0 bytes; sending to gateway")) << sizes[0].toStdString();
}

TEST_F(CompletedInvoice, ATokenUnder32CharactersSendsNothingAndNamesOnlyItsKey) {
  CloudCompletedInvoiceSync::setTokenSource(&fixedToken);
  // The two sides of the limit: 31 characters send nothing and log one line, 32 send one request
  // and log no such line. The short one goes first, so the second round also shows that a skipped
  // order can be published afterwards.
  for (int length : {31, 32}) {
    g_fixedToken = QString(length, QLatin1Char('Z'));
    // Cleared in each round, so that the count below belongs to this length alone.
    gateway().clearRequests();
    test_support::LogCapture log;
    publish(paidSale());
    const QStringList skipped =
        log.startingWith("[CLOUD-INVOICE] SKIPPED: Retail Cloud private token is unavailable or too short (");
    EXPECT_EQ(sent().size(), length < 32 ? 0u : 1u) << length;
    ASSERT_EQ(skipped.size(), length < 32 ? 1 : 0) << length;
    if (!skipped.isEmpty()) {
      // The line has to tell the user which key is at fault without giving away the value, even a
      // value that was refused.
      EXPECT_TRUE(skipped[0].contains("orbay_retail_cloud_token"));
      EXPECT_FALSE(skipped[0].contains(g_fixedToken));
    }
  }
}

TEST_F(CompletedInvoice, TwoQuickPublicationsOfOneOrderSendOneRequest) {
  // A QCoro task starts when it is called, so the second publication begins before anything has
  // waited for the first. Calling publish() of the fixture twice would run them one after the
  // other and test something else.
  auto first = CloudCompletedInvoiceSync::publish(paidSale(), shop());
  auto second = CloudCompletedInvoiceSync::publish(paidSale(), shop());
  test_support::runTask(std::move(first));
  // The second task must come to an end as well, although it sends nothing.
  test_support::runTask(std::move(second));
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(CompletedInvoice, TheEnglishPdfMayBeThreeMillionBytesAndNoMore) {
  for (qint64 size : {qint64(3'000'000), qint64(3'000'001)}) {
    // Forces the size the limit is checked against, so no invoice of three million bytes has to be
    // laid out. The limit itself is still allowed: 3,000,000 goes out, 3,000,001 is refused before
    // any request.
    CloudCompletedInvoiceSync::setEnglishPdfSizeForTesting(size);
    gateway().clearRequests();
    test_support::LogCapture log;
    publish(paidSale());
    EXPECT_EQ(sent().size(), size <= 3'000'000 ? 1u : 0u) << size;
    EXPECT_EQ(log.startingWith("[CLOUD-INVOICE] FAILED: English invoice PDF is over 3MB").size(),
              size <= 3'000'000 ? 0 : 1)
        << size;
  }
}

// Each hostile answer ends the publication with one line of its own, no
// second request and the sale as it was.
TEST_F(CompletedInvoice, AHostileGatewayGivesOneLineAndNoRetry) {
  // The stalled case ends only at the time limit, and the scale keeps that wait short for a test.
  platform::setGatewayTimeScaleForTesting(100);
  const struct {
    const char* what;
    GatewayReply reply;
    const char* line;
  } cases[] = {
      {"a 500", GatewayReply::raw(QByteArray(1000, 'e'), 500), "[CLOUD-INVOICE] HTTP 500: "},
      {"a 302", GatewayReply::redirect(QUrl("https://example.com/x")), "[CLOUD-INVOICE] HTTP 302: "},
      {"a 401", GatewayReply::raw("no", 401), "[CLOUD-INVOICE] HTTP 401: no"},
      {"a stall", GatewayReply::hold(), "[CLOUD-INVOICE] FAILED: "},
      {"an endless body", GatewayReply::oversized(200LL * 1024 * 1024), "[CLOUD-INVOICE] FAILED: "},
  };
  Record sale = paidSale();
  store::Order::add(sale);
  // Read back from the store and not taken from `sale`, so that both sides of the last comparison
  // have been through the same storing and reading.
  const Record before = *store::Order::get("INV-W10-001");
  for (const auto& c : cases) {
    // Replaces the reply of the round before for the same path.
    gateway().on("POST", "/internal/v1/invoices/complete", c.reply);
    gateway().clearRequests();
    test_support::LogCapture log;
    publish(paidSale());
    // Exactly one request shows two things: the order was not held back by the failure of the
    // round before, and this failure was not followed by a second try.
    EXPECT_EQ(sent().size(), 1u) << c.what;
    // The stall and the endless body have no HTTP status to report, so they share the general
    // FAILED prefix.
    const QStringList outcome = log.startingWith(c.line);
    ASSERT_EQ(outcome.size(), 1) << c.what;
    EXPECT_EQ(log.startingWith("[CLOUD-INVOICE] SUCCESS").size(), 0) << c.what;
    if (QString(c.what) == "a 500") {
      // The body has 1,000 characters and only 320 of them may reach the log, so a long error page
      // cannot flood it.
      EXPECT_EQ(outcome[0], "[CLOUD-INVOICE] HTTP 500: " + QString(320, 'e')) << "the first 320 characters";
    }
  }
  EXPECT_EQ(*store::Order::get("INV-W10-001"), before) << "the sale itself is never touched";
}

TEST_F(CompletedInvoice, TheRetryRunPublishesEachEligibleInvoiceNewestRowFirst) {
  test_support::LogCapture quiet;
  // Runs before any account is stored. The run must stop at that point without a word, because it
  // can happen on a shop that has not been set up yet.
  test_support::runTask(CloudCompletedInvoiceSync::retryPending());
  EXPECT_TRUE(quiet.startingWith("[CLOUD-INVOICE] ").isEmpty()) << "no account: nothing, not even a line";

  store::Account::add(shop());
  // This and the next three are to be passed over, for one reason each: a credit note, a deleted
  // invoice, a sale without an online reference and an unpaid order. Apart from the counter sale,
  // each has a valid reference of its own, so the reference cannot be what stops it.
  Record credit = paidSale("CN-INV-W10-003", "cloud-pay-" + std::string(32, 'c'));
  credit["documentType"] = "creditNote";
  Record cancelled = paidSale("INV-W10-004", "cloud-pay-" + std::string(32, 'd'));
  cancelled["isDeleted"] = true;
  Record counter = paidSale("INV-W10-005");
  counter.erase("cloudOrderId");
  Record unpaid = paidSale("INV-W10-006", "cloud-cash-" + std::string(32, 'e'));
  unpaid["paymentStatus"] = "Unpaid";
  // Orders whose reference is their `cloudQrOrderId`: beside no, a null or
  // an empty `cloudOrderId`; the last one's reference is too short.
  const auto byQr = [](const char* id, const std::string& ref, std::optional<Record> cloudId) {
    // `cloudId` tells three cases apart: nullopt leaves `cloudOrderId` out, a null Record stores
    // it as null and Record("") stores it empty. In all three `cloudQrOrderId` has to be used
    // instead.
    Record doc = paidSale(id);
    doc.erase("cloudOrderId");
    if (cloudId) doc["cloudOrderId"] = *cloudId;
    doc["cloudQrOrderId"] = ref;
    doc["paymentStatus"] = "PAID";
    return doc;
  };
  // The order of adding matters, as it sets the order of the rows. INV-W10-007 goes in before
  // INV-W10-002, so sorting by invoice number would give another result than going by row. The
  // timestamps are all equal and cannot decide either.
  for (Record doc :
       {paidSale("INV-W10-001"), byQr("INV-W10-007", "cloud-pay-" + std::string(32, 'f'), std::nullopt),
        paidSale("INV-W10-002", "cloud-cash-" + std::string(32, 'b')), credit, cancelled, counter, unpaid,
        byQr("INV-W10-008", "cloud-cash-" + std::string(32, 'a'), Record("")),
        byQr("INV-W10-009", "cloud-pay-" + std::string(30, 'a'), Record(nullptr)),
        byQr("INV-W10-010", "cloud-pay-" + std::string(15, 'a'), std::nullopt)})
    store::Order::add(doc);
  test_support::LogCapture log;
  test_support::runTask(CloudCompletedInvoiceSync::retryPending());
  // Ten invoices are stored, but the count names just the five eligible ones.
  EXPECT_EQ(log.startingWith("[CLOUD-INVOICE] retryPending: scanned 5 local invoices").size(), 1);
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 5u);
  // The rows in reverse, less the ineligible ones. The last row added, INV-W10-010, is absent
  // because its suffix has 15 characters; INV-W10-009 passes with 30.
  const char* newestFirst[] = {"INV-W10-009", "INV-W10-008", "INV-W10-002", "INV-W10-007", "INV-W10-001"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(requests[i].body.contains("\"invoiceNumber\":\"" + QByteArray(newestFirst[i]) + "\""))
        << newestFirst[i];
}

// ---- the PDF as a reader sees it

class InvoicePdf : public test_support::DataTest {
 protected:
  // One PDF as outside programs see it: the output of pdfinfo, the plain text, and the first page
  // as an image at 200 dpi.
  struct Read {
    QString info, text;
    QImage page;
  };
  // Lays out the invoice, writes it to disk and reads it back with the poppler tools, so the tests
  // check what a reader would show and not what the code meant to draw. It needs pdfinfo,
  // pdftotext and pdftoppm. The counter keeps several PDFs of one test apart.
  Read render(const Record& order, const Record& account, bool arabic) {
    const QByteArray pdf = test_support::runTask(CloudCompletedInvoiceSync::_pdf(order, account, arabic));
    // Kept with the test output, to be looked at.
    QDir().mkpath(folder());
    // Named after the test: the suite runs tests side by side.
    const QString stem = folder() + QLatin1Char('/') +
                         QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                         QStringLiteral("_%1_%2").arg(++n_).arg(arabic ? "ar" : "en");
    const QString path = stem + QStringLiteral(".pdf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closed here so that every byte is on disk before another process opens the file.
    f.close();
    Read r;
    r.info = test_support::runTool("pdfinfo", {path}).text();
    // Arabic comes out of the file in its presentation forms, between
    // direction marks: compared in its plain letters.
    r.text = test_support::runTool("pdftotext", {"-layout", path, "-"})
                 .text()
                 .normalized(QString::NormalizationForm_KC);
    r.text.remove(
        QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    // The name goes in without an ending: pdftoppm adds ".png" itself, and with -singlefile it
    // adds no page number.
    const QString png = stem;
    (void)test_support::runTool("pdftoppm", {"-png", "-r", "200", "-f", "1", "-singlefile", path, png});
    // If the tool made no image this is a null QImage and nothing fails here, so a test that uses
    // the page must check it first.
    r.page = QImage(png + ".png");
    return r;
  }
  static QString folder() { return (test_support::testOutputDir() + QStringLiteral("/cloud_invoice")); }
  // "Page size:" has 10 characters, and what follows them is the size with its padding. Without
  // such a line the result is empty and matches no expected size.
  static QString pageSize(const QString& info) {
    for (const QString& line : info.split('\n'))
      if (line.startsWith("Page size:")) return line.mid(10).trimmed();
    return {};
  }
  // Makes missing folders, replaces a file of the same name and gives the path back, so it can be
  // used inside an expression. The file is closed when `f` goes out of scope.
  QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A real image that decodes, so a logo refused in a test is refused for its place, size or type
  // and not for damage.
  static QByteArray png(int w = 40, int h = 20) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  QTemporaryDir dir_;
  int n_ = 0;
};

TEST_F(InvoicePdf, ThePageIs80mmWideAndAsHighAsItsQrAndLogoAsk) {
  const QString logo = writeFile(platform::AppFileSystem::getResourcesDir() + "/logo.png", png());
  // No QR symbol holds a printable text of over 3,000 bytes.
  QString longName;
  // 700 times 5 characters make 3,500. With a name of that length the QR text cannot be encoded,
  // which is how the first case gets a page without a QR.
  for (int i = 0; i < 700; ++i) longName += "Shop ";
  const Record taxAccount = {{"name", "Al Noor"}, {"taxNo", "300000000000003"}};
  Record withLogo = taxAccount;
  withLogo["logo"] = logo.toStdString();
  const struct {
    const char* what;
    Record account;
    // In points, at 72 to 25.4 mm: 226.77 is 80 mm wide. The heights are 230, 285 and 313 mm, so a
    // QR adds 55 mm and a logo another 28 mm.
    const char* size;
  } cases[] = {
      {"no QR", {{"name", longName.toStdString()}}, "226.77 x 651.97 pts"},
      {"a QR, no logo", taxAccount, "226.77 x 807.87 pts"},
      {"a QR and a logo", withLogo, "226.77 x 887.24 pts"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pageSize(render(paidSale(), c.account, false).info), c.size) << c.what;
}

TEST_F(InvoicePdf, TheQrReadsAsTheTaxQrText) {
  const Record account = {{"name", "Al Noor"}, {"taxNo", "300000000000003"}};
  const Record sale = paidSale();
  // The text comes from the tax QR service directly, with the same account and sale, and is
  // compared with what a QR reader finds in the rendered page.
  const std::optional<QString> expected = zatca::ZatcaQrService::generate(account, sale);
  ASSERT_TRUE(expected);
  for (bool arabic : {false, true}) {
    const Read r = render(sale, account, arabic);
    ASSERT_FALSE(r.page.isNull());
    // Comparing whole lists also requires that there is exactly one code on the page.
    EXPECT_EQ(test_support::readQrCodes(r.page), QStringList{*expected}) << arabic;
    EXPECT_TRUE(r.text.contains(arabic ? "فاتورة إلكترونية" : "ZATCA E-INVOICE")) << r.text.toStdString();
  }
}

TEST_F(InvoicePdf, PaymentLabelsNumbersAndOptionalLinesInBothLanguages) {
  Record sale = paidSale();
  // "UPI" has to come out as "Transfer", and the raw word must not be seen anywhere on the page.
  sale["paymentMethod"] = "UPI";
  sale["roundOff"] = -0.5;
  // An amount given as text. It is zero, so its line is to be left out, while the negative
  // rounding above is printed.
  sale["serviceCharge"] = "0.00";
  // A fractional quantity keeps its decimals, "1.25 x 4.00", where the whole one of p1 is printed
  // as "2".
  sale["cart"]["p2"] = {{"name", "Dates"}, {"quantity", 1.25}, {"price", 4}, {"itemNote", "boxed"}};
  // With an empty account the page still has to come out: it shows "POS" and has no VAT line.
  const Read en = render(sale, Record::object(), false);
  for (const char* shown : {"Transfer", "2 x 3.50", "7.00", "1.25 x 4.00", "boxed", "Rounding", "-0.50",
                            "POS", "2024-05-01", "Thank you!"})
    EXPECT_TRUE(en.text.contains(shown)) << shown << "\n" << en.text.toStdString();
  for (const char* absent : {"Service charge", "VAT No.", "UPI"})
    EXPECT_FALSE(en.text.contains(absent)) << absent;
  const Read ar = render(sale, Record::object(), true);
  for (const char* shown : {"تحويل", "التقريب", "-0.50", "لزيارتكم"})
    EXPECT_TRUE(ar.text.contains(QString::fromUtf8(shown))) << shown << "\n" << ar.text.toStdString();
  EXPECT_EQ(CloudCompletedInvoiceSync::paymentLabel("Moyasar", false), "Moyasar");
  // Blanks around the method and its case do not matter when the label is looked up.
  EXPECT_EQ(CloudCompletedInvoiceSync::paymentLabel(" moyasar ", true), "ميسر");
}

TEST_F(InvoicePdf, TheLogoComesOnlyFromTheImagesFolderOrByNameFromTheOtherFolders) {
  const QString images = platform::AppFileSystem::getResourcesDir();
  const QString inImages = writeFile(images + "/shop.png", png());
  // A valid PNG whose name does not occur in the images folder, so neither its content nor its
  // name can decide: it is refused for its place.
  const QString outside = writeFile(dir_.filePath("elsewhere/secret.png"), png());
  // 2 x 1024 x 1024 is 2,097,152, and this file has one byte more. It begins with a whole PNG and
  // is filled up with zeros, so the size is what rules it out. The log line is the one for a logo
  // that was not found.
  const QString large = writeFile(images + "/large.png", png() + QByteArray(2'097'153 - png().size(), '\0'));
  const QString gif = writeFile(images + "/shop.gif", QByteArray("GIF89a") + QByteArray(40, '\0'));
  // The folders of this path are gone, but its last part is shop.png, which was written to the
  // images folder above. Logo paths saved on another computer are found again in this way.
  const QString missingWindowsPath = "C:\\Users\\old\\Pictures\\shop.png";
  const struct {
    const char* what;
    QString value;
    bool loaded;
    const char* line;
  } cases[] = {
      {"a file in the images folder", inImages, true, nullptr},
      {"a gone Windows path whose name is in the images folder", missingWindowsPath, true, nullptr},
      {"a file elsewhere", outside, false, "[CLOUD-INVOICE] Company logo outside the images folder"},
      {"a file of 2,097,153 bytes", large, false, "[CLOUD-INVOICE] Company logo not found in local storage"},
      {"a GIF", gif, false, "[CLOUD-INVOICE] Company logo must be PNG or JPEG."},
      {"a data address", "data:image/png;base64," + QString::fromLatin1(png().toBase64()), true, nullptr},
      {"raw Base64", QString::fromLatin1(png(60, 60).toBase64()), true, nullptr},
      {"a broken data address", "data:image/png;base64,@@@", false,
       "[CLOUD-INVOICE] Company logo load failed: "},
      {"nothing", "  ", false, nullptr},
  };
  for (const auto& c : cases) {
    test_support::LogCapture log;
    const std::optional<QByteArray> logo = CloudCompletedInvoiceSync::_companyLogo(c.value);
    EXPECT_EQ(logo.has_value(), c.loaded) << c.what;
    // A case without a line that does not load must be silent as well: a blank value means that no
    // logo was chosen, which is no failure. For logos that load, the log is not checked.
    if (c.line) {
      EXPECT_EQ(log.startingWith(c.line).size(), 1) << c.what;
    } else if (!c.loaded) {
      EXPECT_TRUE(log.startingWith("[CLOUD-INVOICE] ").isEmpty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace cloud_orders_test
