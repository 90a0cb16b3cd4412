// The master catalogue export and its automatic publisher against a fake
// device-sync service: the record's keys and order, the pictures brought to
// size or left out with a warning, the 4 MiB bound, and each way a
// publishing run ends.

#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud/master_catalog.h>
#include <app/core/failure.h>
#include <app/platform/data_paths.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/device_sync.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace catalog_publisher_test {

using cloud::CatalogBackgroundSync;
using cloud::MasterCatalog;
using store::Record;
using test_support::FakeGateway;
using test_support::GatewayReply;

// The token is 40 characters, "dst_" and 36 times 't'. Tests derive a different one by appending
// to it, as PublishesOnceAndThenOnlyAsksTheStatus does with "2".
const QString kToken = QStringLiteral("dst_") + QString(36, QLatin1Char('t'));
const QString kTokenKey = QString::fromLatin1(sales::device_sync::kTokenKey);
const QString kStatus = QStringLiteral("/internal/v1/device-sync/status");
const QString kPublish = QStringLiteral("/internal/v1/device-sync/master-catalog");

// The status answer the publisher accepts while no numbering state is registered. Its protocol and
// device are both checked: protocol 2 or "retail-windows-9" ends a run with "Wrong store or
// device", so tests for other outcomes must leave them as they are.
Record goodStatus() {
  return {{"protocol", 1}, {"mode", "pilot-only"}, {"slug", "retail-101"}, {"device", "retail-windows-101"}};
}

// Encodes in memory: the buffer writes straight into `bytes`, which must therefore outlive it.
// `format` picks the encoder, so the same pixels can be had as JPEG, PNG or BMP.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Random pixels hardly compress, so the encoded size stays near the raw size: a 600 x 400 PNG
// comes to about 720,000 bytes (240,000 pixels of 3 bytes). The fixed seed gives the same picture
// on every run.
QImage noise(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Format_RGB32 expects the top byte of a pixel to be 0xFF, hence the OR over the random value.
    for (int x = 0; x < w; ++x) line[x] = random.generate() | 0xFF000000u;
  }
  return image;
}

// Creates the missing parent directories first, since opening a file for writing does not. The
// data is flushed when `f` goes out of scope, so the file is complete once the path is returned.
QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// Inserts JSON text directly, past the model classes, so a test can store rows in any key order or
// with faulty content. The id column and the "id" inside `data` are independent here, which is how
// the "Invalid local ID" cases are made.
void rawRow(const char* table, const std::string& id, const std::string& data) {
  store::Database::write([&](SQLite::Database& db) {
    // A table name cannot be a bound parameter in SQL, so it is joined into the text; the id and
    // the data are bound.
    SQLite::Statement q(db, std::string("INSERT INTO ") + table + " (id, data) VALUES (?, ?)");
    q.bind(1, id);
    q.bind(2, data);
    q.exec();
  });
}

// Returns the message of the failure that stopped the export, or an empty string when the export
// succeeds. Any exception other than core::Failure passes through and fails the test.
std::string exportFailure() {
  try {
    (void)test_support::runTask(MasterCatalog::exportCatalog());
  } catch (const core::Failure& f) {
    return f.message().toStdString();
  }
  return {};
}

// Gives each test empty product and category tables to fill with rawRow(), and the resources
// directory for its pictures. Pictures have to lie in that directory: a path outside it, or a link
// leading out of it, is left out of the export with a warning.
class CatalogExport : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The picture cache is static state of MasterCatalog and would otherwise carry over from one
    // test to the next in the same process.
    MasterCatalog::clearPictureCacheForTesting();
    // rawRow() inserts with plain SQL and creates nothing, so both tables must exist before the
    // first row.
    store::Product::ensureTable();
    store::ProductCategory::ensureTable();
    images_ = platform::AppFileSystem::getResourcesDir();
  }
  // Returns the absolute path of the written file, ready to be stored as a product's `image`.
  QString picture(const QString& name, const QByteArray& bytes) {
    return writeFile(images_ + "/" + name, bytes);
  }
  static MasterCatalog::Exported exported() { return test_support::runTask(MasterCatalog::exportCatalog()); }
  QString images_;
};

TEST_F(CatalogExport, TheFixedKeysInTheirOrderAndNothingElse) {
  // "color" is not an exported key and must disappear. The second category has no name, and unlike
  // a product's absent keys it is exported as an explicit null.
  rawRow("product_categories", "c1", R"({"id":"c1","name":"Drinks","color":"red"})");
  rawRow("product_categories", "c2", R"({"id":"c2"})");
  // The exported keys are stored in exactly the reverse of the expected order, so the order can
  // only come from the export. "stock", "variants", "image" and "translations" must not appear.
  // The empty variants list does not stop the export, and the image of two spaces counts as no
  // picture, so it causes no warning.
  rawRow("products", "p1",
         R"({"stock":4,"secondNameLanguage":"ar","as":"item","tax":15,"taxType":"inclusive","foodType":"veg",
             "takeawayDiscount":0,"deliveryDiscount":0,"dineInDiscount":0,"takeawayPrice":"9",
             "deliveryPrice":8,"dineInPrice":7.5,"purchasePrice":3,"wholesalePrice":6,"retailPrice":9,
             "price":9,"barcode":"123","hsnCode":"0901","description":"d","category":"c1",
             "secondName":"شاي","name":"Tea","id":"p1","variants":[],"image":"  ","translations":{}})");
  // The numeric id 7 matches the text "7" of the id column and is exported as a number. The
  // indexes below expect p1 first, as inserted, although "7" sorts before "p1" as text.
  rawRow("products", "7", R"({"id":7,"name":"Seven","tax":null})");
  const auto out = exported();
  const Record& products = out.record["products"];
  std::vector<std::string> keys;
  for (auto it = products[0].begin(); it != products[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "name",
                                            "secondName",
                                            "category",
                                            "description",
                                            "hsnCode",
                                            "barcode",
                                            "price",
                                            "retailPrice",
                                            "wholesalePrice",
                                            "purchasePrice",
                                            "dineInPrice",
                                            "deliveryPrice",
                                            "takeawayPrice",
                                            "dineInDiscount",
                                            "deliveryDiscount",
                                            "takeawayDiscount",
                                            "foodType",
                                            "taxType",
                                            "tax",
                                            "as",
                                            "secondNameLanguage"}));
  EXPECT_EQ(products[0]["takeawayPrice"], "9") << "values as stored";
  EXPECT_EQ(products[1].dump(), R"({"id":7,"name":"Seven"})") << "null and absent keys are left out";
  EXPECT_EQ(out.record["categories"].dump(), R"([{"id":"c1","name":"Drinks"},{"id":"c2","name":null}])");
  EXPECT_EQ(out.json, QByteArray::fromStdString(out.record.dump()));
  EXPECT_EQ(exported().json, out.json) << "an unchanged catalogue exports the same text";
  EXPECT_TRUE(MasterCatalog::exportWarnings().isEmpty());
}

// Each of these rows stops the whole export instead of being skipped. The last case holds
// 4,200,000 characters of description against a bound of 4 MiB (4,194,304 bytes), and with no
// picture to drop there is nothing left to shrink.
TEST_F(CatalogExport, RowsThatCannotBeExpressedStopTheExport) {
  const struct {
    const char* what;
    std::string id;
    std::string data;
    std::string failure;
  } cases[] = {
      {"one variant", "v", R"({"id":"v","variants":[{"name":"L"}]})", "Variants require a later update"},
      {"variants not a list", "w", R"({"id":"w","variants":{"a":1}})", "Variants require a later update"},
      {"another id", "7", R"({"id":"8"})", "Invalid local ID"},
      {"no id", "9", R"({"name":"x"})", "Invalid local ID"},
      {"over 4 MiB without pictures", "big",
       R"({"id":"big","description":")" + std::string(4'200'000, 'd') + R"("})",
       "Product data exceeds 4 MB limit"},
  };
  for (const auto& c : cases) {
    // Emptying the table leaves one row per case, so the failure can only come from that row.
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM products"); });
    rawRow("products", c.id, c.data);
    EXPECT_EQ(exportFailure(), c.failure) << c.what;
  }
  // The counterpart to the first two cases: null variants count as none, and the export goes
  // through.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM products"); });
  rawRow("products", "n", R"({"id":"n","variants":null})");
  EXPECT_EQ(exportFailure(), "") << "no variants";
}

TEST_F(CatalogExport, PicturesAreBroughtToSizeOrLeftOutWithAWarning) {
  const QByteArray smallJpeg = encoded(noise(40, 40), "JPEG");
  // 1.5 MiB: the picture itself and junk after its end, which readers pass over.
  QByteArray widePng = encoded(noise(600, 400), "PNG");
  // Fills the file up to exactly 1.5 MiB. The PNG has to be smaller than that or the count of
  // zeros would be negative; at about 720,000 bytes it leaves room for some 850,000.
  widePng.append(QByteArray(1'572'864 - widePng.size(), '\0'));
  const QByteArray bmp = encoded(noise(50, 20), "BMP");
  const QString outside = writeFile(data().path("elsewhere/x.png"), smallJpeg);
  // The link lies inside the resources directory but its target does not, so checking the path as
  // written would not be enough. This is an ASSERT because without the link, product f would get
  // the same warning merely for a missing file.
  ASSERT_TRUE(QFile::link(outside, images_ + "/escape.png"));

  // The "N-" name shows that warnings refer to a product by its name, not its id.
  const auto product = [](const char* id, const QString& image) {
    return Record{{"id", id}, {"name", std::string("N-") + id}, {"image", image.toStdString()}}.dump();
  };
  rawRow("products", "a", product("a", picture("a.jpg", smallJpeg)));
  rawRow("products", "b", product("b", picture("b.png", widePng)));
  rawRow("products", "c", product("c", picture("c.bmp", bmp)));
  rawRow("products", "d", product("d", images_ + "/missing.png"));
  rawRow("products", "e", product("e", outside));
  rawRow("products", "f", product("f", images_ + "/escape.png"));
  // A file that exists but is empty is handled like a missing one: a warning, and the product
  // still goes out.
  rawRow("products", "g", product("g", picture("g.png", QByteArray())));
  // 16,777,217 bytes is one more than 16 MiB.
  rawRow("products", "h", product("h", picture("h.png", QByteArray(16'777'217, 'x'))));

  const auto out = exported();
  const Record& p = out.record["products"];
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(p[0]["imageData"])), smallJpeg)
      << "byte for byte";
  const QImage b = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(p[1]["imageData"])));
  EXPECT_EQ(b.size(), QSize(600, 400)) << "never wider than the picture";
  EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(p[2]["imageData"])).startsWith("\x89PNG"))
      << "a format other than JPEG and PNG goes as PNG";
  // Indexes 3 to 7 are the products d to h. They stay in the record and lose only their picture.
  for (int i = 3; i < 8; ++i) EXPECT_FALSE(p[i].contains("imageData")) << i;
  EXPECT_EQ(MasterCatalog::exportWarnings(),
            QStringList({"N-d: image unavailable or unsupported", "N-e: image unavailable or unsupported",
                         "N-f: image unavailable or unsupported", "N-g: image unavailable or unsupported",
                         "N-h: image unavailable or unsupported"}));
  EXPECT_EQ(MasterCatalog::imageExtension(smallJpeg), "jpg");
  // A BMP has no extension here although the export takes one as a source, because it is turned
  // into PNG on the way out, as product c shows.
  EXPECT_THROW(MasterCatalog::imageExtension(bmp), core::Failure);
}

// Base64 turns 3 bytes into 4 characters, so each picture of 614,400 bytes takes 819,200
// characters. Five take 4,096,000, which leaves 98,304 of the 4,194,304 for the other fields; a
// sixth would bring it to 4,915,200. So p0 to p4 keep their pictures, and p9 down to p5 lose
// theirs in that order.
TEST_F(CatalogExport, PicturesAreDroppedFromTheEndUntilTheRecordFits) {
  // The length is passed explicitly, so exactly the four bytes that open a JPEG are taken. They
  // are enough to have the file treated as one.
  QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
  jpeg.append(QByteArray(600 * 1024 - 4, 'j'));  // sent byte for byte: never decoded
  for (int i = 0; i < 10; ++i) {
    const std::string id = "p" + std::to_string(i);
    rawRow("products", id,
           Record{{"id", id},
                  {"name", "P" + std::to_string(i)},
                  {"image", picture(QStringLiteral("p%1.jpg").arg(i), jpeg).toStdString()}}
               .dump());
  }
  const auto out = exported();
  EXPECT_LE(out.json.size(), MasterCatalog::kRecordLimit);
  int kept = 0;
  for (const Record& p : out.record["products"]) kept += p.contains("imageData");
  EXPECT_EQ(kept, 5);
  // The last product that still fits: pictures go from the end of the list, not by size or at
  // random.
  EXPECT_TRUE(out.record["products"][4].contains("imageData"));
  EXPECT_EQ(MasterCatalog::exportWarnings(),
            QStringList({"P9: image omitted (catalog size limit)", "P8: image omitted (catalog size limit)",
                         "P7: image omitted (catalog size limit)", "P6: image omitted (catalog size limit)",
                         "P5: image omitted (catalog size limit)"}));
}

// Adds what a publishing run needs to the export fixture: a token in secure storage, a fake
// gateway that answers well on both paths, the preferences pointing at it, and one product to
// publish. Tests change one of these and call tick().
class Publisher : public CatalogExport {
 protected:
  void SetUp() override {
    CatalogExport::SetUp();
    // GTEST_SKIP leaves SetUp at once and the test body does not run, but TearDown still does.
    // `secrets_` and `gateway_` are then null, and resetting them there does nothing.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    // Names both entries the tests touch. Only the token is set here; the numbering's state is put
    // by TheRegisteredDeviceIsThisDevice alone.
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(
        QStringList{kTokenKey, QString::fromLatin1(sales::numbering::kRegisteredStateKey)});
    secrets_->put(kTokenKey, kToken);
    gateway_ = std::make_unique<FakeGateway>();
    // Each test has its own gateway, so the address must be stored anew before the first tick.
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    platform::Preferences::setBool(CatalogBackgroundSync::kAutoPreference, true);
    gateway_->on("GET", kStatus, GatewayReply::json(goodStatus()));
    gateway_->on("POST", kPublish, GatewayReply::json({{"ok", true}}));
    // The publisher's state is static. Without the reset, a test would start with the status text,
    // the interval and the published catalogue of the one before.
    CatalogBackgroundSync::resetForTests();
    CatalogBackgroundSync::setApplicationStateForTesting(Qt::ApplicationActive);
    rawRow("products", "p", R"({"id":"p","name":"Tea","price":5})");
  }
  // The publisher is reset while the gateway and the secrets still exist, and the base fixture
  // goes last because the others were built on top of it.
  void TearDown() override {
    CatalogBackgroundSync::resetForTests();
    gateway_.reset();
    secrets_.reset();
    CatalogExport::TearDown();
  }
  // Runs one tick to its end and checks that both flags are clear, so every test that ends a run
  // in failure also proves that the run let go of them. `safe` is the screen check handed to the
  // publisher, which may ask it several times during one run.
  void tick(std::function<bool()> safe = [] { return true; }) {
    test_support::runTask(CatalogBackgroundSync::tick(std::move(safe)));
    EXPECT_FALSE(CatalogBackgroundSync::writing());
    EXPECT_FALSE(CatalogBackgroundSync::busy());
  }
  // Lets the interval pass at once.
  static void everyTick() { platform::Preferences::setInt(CatalogBackgroundSync::kIntervalPreference, 0); }
  std::size_t sent(const QString& path) { return gateway_->requestsTo(path).size(); }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<FakeGateway> gateway_;
};

TEST_F(Publisher, PublishesOnceAndThenOnlyAsksTheStatus) {
  EXPECT_EQ(CatalogBackgroundSync::status(), "Not started");
  std::vector<bool> writing;
  QObject listening;  // the signal outlives this test; the connection goes with it
  // The lambda writes to a local vector. `listening` is declared after that vector and so is
  // destroyed first, which cuts the connection before the vector goes.
  QObject::connect(&CatalogBackgroundSync::changes(), &cloud::CatalogSyncSignals::writingChanged, &listening,
                   [&](bool w) { writing.push_back(w); });
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Windows catalog ready · 1 products");
  EXPECT_EQ(writing, (std::vector<bool>{true, false})) << "writing spans the export only";
  ASSERT_EQ(sent(kPublish), 1u);
  const auto published = gateway_->requestsTo(kPublish).front();
  EXPECT_EQ(published.header("authorization"), "Bearer " + kToken.toUtf8());
  EXPECT_EQ(Record::parse(published.body.toStdString())["products"][0]["name"], "Tea");

  // No time has been made to pass since the first tick, so the count of status requests stays at
  // 1.
  tick();
  EXPECT_EQ(sent(kStatus), 1u) << "within the interval nothing is asked";
  everyTick();
  tick();
  EXPECT_EQ(sent(kStatus), 2u);
  EXPECT_EQ(sent(kPublish), 1u) << "unchanged: nothing published again";

  // The catalogue is the same as before; the new token alone causes the second publish.
  secrets_->put(kTokenKey, kToken + "2");
  tick();
  EXPECT_EQ(sent(kPublish), 2u) << "another token publishes again";
  // Token and catalogue are both unchanged now, so the third publish shows that only the memory of
  // the last one held it back.
  CatalogBackgroundSync::forgetPublished();
  tick();
  EXPECT_EQ(sent(kPublish), 3u);
}

// Each case sets both answers and runs one tick. Where the status is at fault, the publish answer
// is a good one, so the expected message can only come from the status step.
TEST_F(Publisher, EachWayARunEnds) {
  everyTick();
  // One byte over the limit: the opening {"p":" is 6 characters, the filler is the limit minus 7,
  // and the closing "} is 2, which makes the limit plus 1. The text is valid JSON, so nothing but
  // its size can be refused.
  GatewayReply tooLarge =
      GatewayReply::raw("{\"p\":\"" + QByteArray(sales::device_sync::kPublisherReplyLimit - 7, 'x') + "\"}");
  const struct {
    const char* what;
    GatewayReply status;
    GatewayReply publish;
    QString expected;
  } cases[] = {
      {"another device",
       GatewayReply::json(Record{{"protocol", 1}, {"slug", "retail-101"}, {"device", "retail-windows-9"}}),
       GatewayReply::json({{"ok", true}}), "Catalog retry pending: Wrong store or device"},
      {"protocol 2",
       GatewayReply::json(Record{{"protocol", 2}, {"slug", "retail-101"}, {"device", "retail-windows-101"}}),
       GatewayReply::json({{"ok", true}}), "Catalog retry pending: Wrong store or device"},
      {"refused token", GatewayReply::json({{"error", "auth"}}, 401), GatewayReply::json({{"ok", true}}),
       "Catalog retry pending: HTTP 401"},
      {"redirect", GatewayReply::redirect(gateway_->url("/elsewhere")), GatewayReply::json({{"ok", true}}),
       "Catalog retry pending: HTTP 302"},
      {"service down", GatewayReply::raw("down", 503, "text/plain"), GatewayReply::json({{"ok", true}}),
       "Catalog retry pending: HTTP 503"},
      {"a JSON list", GatewayReply::raw("[1]"), GatewayReply::json({{"ok", true}}),
       "Catalog retry pending: The device sync service's answer is not a JSON object."},
      {"over 5 MiB", tooLarge, GatewayReply::json({{"ok", true}}),
       "Catalog retry pending: Response too large"},
      {"not UTF-8", GatewayReply::raw("{\"a\":\"\xff\"}"), GatewayReply::json({{"ok", true}}),
       "Catalog retry pending: The cloud gateway's answer is not valid UTF-8 text."},
      {"publish refused", GatewayReply::json(goodStatus()), GatewayReply::json({{"ok", false}}),
       "Catalog retry pending: Publish failed"},
  };
  for (const auto& c : cases) {
    gateway_->on("GET", kStatus, c.status);
    gateway_->on("POST", kPublish, c.publish);
    tick();
    EXPECT_EQ(CatalogBackgroundSync::status(), c.expected) << c.what;
    // A redirect is reported as HTTP 302 and not followed, so the token is not sent on to the
    // other address.
    EXPECT_TRUE(gateway_->requestsTo("/elsewhere").empty()) << c.what;
  }
  // The next tick after a failure works.
  gateway_->on("GET", kStatus, GatewayReply::json(goodStatus()));
  gateway_->on("POST", kPublish, GatewayReply::json({{"ok", true}}));
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Windows catalog ready · 1 products");

  // The status answer is good here, so the run gets as far as the export. A failure there is
  // reported with the same "Catalog retry pending" prefix as one from the service.
  rawRow("products", "v", R"({"id":"v","variants":[{"n":1}]})");
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Catalog retry pending: Variants require a later update");
}

TEST_F(Publisher, AStatusThatNeverComesEndsTheRunAndTheNextWorks) {
  everyTick();
  platform::setGatewayTimeScaleForTesting(50);
  // The time scale applies to the whole process. The guard puts it back however the test ends;
  // otherwise later tests would run with a scale of 50.
  auto restore = qScopeGuard([] { platform::setGatewayTimeScaleForTesting(1); });
  gateway_->on("GET", kStatus, GatewayReply::hold());
  tick();  // asserts `writing` and the busy flag are clear
  EXPECT_EQ(CatalogBackgroundSync::status(),
            "Catalog retry pending: The cloud gateway did not answer in time. Try again later.");
  // The status request comes before the publish, so a run that never gets its status must not have
  // sent the catalogue.
  EXPECT_EQ(sent(kPublish), 0u);
  gateway_->on("GET", kStatus, GatewayReply::json(goodStatus()));
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Windows catalog ready · 1 products");
}

TEST_F(Publisher, AnAnswerThatTricklesOrStallsEndsTheRunAndTheNextWorks) {
  everyTick();
  platform::setGatewayTimeScaleForTesting(50);
  auto restore = qScopeGuard([] { platform::setGatewayTimeScaleForTesting(1); });
  // Never silent for the gap between chunks, and at this pace done only
  // after more than an hour: only a bound on the whole answer ends it.
  GatewayReply endless = GatewayReply::raw(QByteArray(1'000'000, ' '));
  endless.trickleMs = 5;
  // The body is one the publisher accepts from a publish, so only the pause between its chunks can
  // make that case fail.
  GatewayReply stalled = GatewayReply::json({{"ok", true}});
  stalled.trickleMs = 600;  // a gap between two chunks longer than allowed
  const QString tooSlow =
      QStringLiteral("Catalog retry pending: The cloud gateway did not answer in time. Try again later.");
  const struct {
    const char* what;
    GatewayReply status;
    GatewayReply publish;
    // How many publish requests reach the gateway: 0 when the run ends at the status, 1 when the
    // catalogue was sent and only the answer to it failed.
    std::size_t published;
  } cases[] = {
      {"a status that trickles without end", endless, GatewayReply::json({{"ok", true}}), 0},
      {"a status whose next chunk never comes", stalled, GatewayReply::json({{"ok", true}}), 0},
      {"a publish answer that trickles without end", GatewayReply::json(goodStatus()), endless, 1},
      {"a publish answer whose next chunk never comes", GatewayReply::json(goodStatus()), stalled, 1},
  };
  for (const auto& c : cases) {
    // Drops the requests of the previous case, including its successful run, so the count below
    // belongs to this case alone.
    gateway_->clearRequests();
    gateway_->on("GET", kStatus, c.status);
    gateway_->on("POST", kPublish, c.publish);
    tick();  // asserts `writing` and the busy flag are clear
    EXPECT_EQ(CatalogBackgroundSync::status(), tooSlow) << c.what;
    EXPECT_EQ(sent(kPublish), c.published) << c.what;

    gateway_->on("GET", kStatus, GatewayReply::json(goodStatus()));
    gateway_->on("POST", kPublish, GatewayReply::json({{"ok", true}}));
    tick();
    EXPECT_EQ(CatalogBackgroundSync::status(), "Windows catalog ready · 1 products") << c.what;
    // The successful run above has published this very catalogue. Unless that is forgotten, the
    // next case would find it unchanged and send nothing, and the cases that expect one publish
    // would count 0.
    CatalogBackgroundSync::forgetPublished();
  }
}

TEST_F(Publisher, NothingRunsOffTheSafeScreenOrInTheBackground) {
  platform::Preferences::setBool(CatalogBackgroundSync::kAutoPreference, false);
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Automatic catalog off");
  // With the preference off not even the status is asked.
  EXPECT_TRUE(gateway_->requests().empty());

  platform::Preferences::setBool(CatalogBackgroundSync::kAutoPreference, true);
  // The check passes twice and fails from the third call on. By then the status request has been
  // sent, so the screen is asked about again before the export. The numbers depend on how often a
  // run asks: one more call ahead of the status request would end it earlier.
  int asked = 0;
  tick([&] { return ++asked <= 2; });  // a sales screen pushed during the status request
  EXPECT_EQ(CatalogBackgroundSync::status(), "Waiting for safe screen");
  EXPECT_EQ(sent(kStatus), 1u);
  EXPECT_EQ(sent(kPublish), 0u) << "no export, no publish";

  // With the interval out of the way, the suspended state is the only thing that can hold the next
  // tick back.
  everyTick();
  CatalogBackgroundSync::setApplicationStateForTesting(Qt::ApplicationSuspended);
  tick();
  EXPECT_EQ(sent(kStatus), 1u) << "in the background nothing runs";
  CatalogBackgroundSync::setApplicationStateForTesting(std::nullopt);

  CatalogBackgroundSync::setApplicationStateForTesting(Qt::ApplicationActive);
  secrets_->remove(kTokenKey);
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Save device token first");
}

TEST_F(Publisher, TheRegisteredDeviceIsThisDevice) {
  // Once a numbering state is stored, its "device" is the one the status must name. The same
  // goodStatus() that the other tests accept is therefore refused here.
  secrets_->put(QString::fromLatin1(sales::numbering::kRegisteredStateKey),
                R"({"prefix":"W12","device":"retail-windows-12","installation":"i","counter":0})");
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Catalog retry pending: Wrong store or device")
      << "the gateway names another device than the numbering's";
  // Only the device name changes from the refused answer to the accepted one, so the comparison
  // with the stored state decides both results.
  Record status = goodStatus();
  status["device"] = "retail-windows-12";
  gateway_->on("GET", kStatus, GatewayReply::json(status));
  // Keeps the interval from holding back the second tick, which follows the first at once.
  everyTick();
  tick();
  EXPECT_EQ(CatalogBackgroundSync::status(), "Windows catalog ready · 1 products");
}

}  // namespace catalog_publisher_test
