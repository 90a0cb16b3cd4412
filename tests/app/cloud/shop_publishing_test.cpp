// Publishing the shop against a fake gateway: the catalogue body with its
// rotating picture batch and budget, where pictures may come from (the
// managed images folder only), the branding, and the sales report snapshot
// with its lenient reading of stored orders.

#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/cloud/sales_snapshot.h>
#include <app/cloud/shop_catalogue.h>
#include <app/cloud/shop_pictures.h>
#include <app/core/failure.h>
#include <app/platform/data_paths.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace shop_publishing_test {

using store::Record;
using test_support::FakeGateway;
using test_support::GatewayReply;

// Runs the whole cloud sync against a fake HTTP gateway and judges it by what arrives there: the
// posted bodies, the result text, the log lines and the stored picture cursor. The fixture first
// sets up the token, gateway address and slug that a sync reads. A test then adds products or
// orders, calls syncAll and parses the latest catalogue body. Snapshot tests write raw rows into
// the orders table and build the report directly, so they can store documents of odd shapes. The
// last test needs no fixture, because it calls the picture and text rules on plain values.
const QString kTokenKey = QString::fromLatin1(cloud::kCloudTokenKey);
const QString kCataloguePath = QStringLiteral("/internal/v1/catalog");
const QString kReportPath = QStringLiteral("/internal/v1/report-snapshot");
// The key ends in the slug that SetUp stores. If the two differ, the tests set and read a cursor
// that the sync never touches.
const QString kCursorKey = QStringLiteral("orbay_retail_cloud_image_batch_cursor_v2:retail-shop1");

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// RGB32 has no transparency, and a single colour compresses to a tiny PNG, so these pictures stay
// far below the size limits unless a test pads them.
QImage solid(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A JPEG of noise, which compresses badly: large for its size.
QByteArray noisyJpeg(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // The fixed seed gives the same noise on each run, so the file size does not vary between runs.
  QRandomGenerator random(7);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // RGB32 expects the top byte of each pixel to be 0xFF, so the random value has it forced on.
    for (int x = 0; x < w; ++x) line[x] = random.generate() | 0xFF000000u;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Quality 100 keeps the noise almost intact and the file large, which the size check in the
  // large picture test depends on.
  image.save(&buffer, "JPEG", 100);
  return bytes;
}

// Creates the missing parent folders first, since opening a file for writing does not. The path
// comes back so that a call can stand directly in a product's field.
QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit from the low end. A test that edits a
// PNG header needs it to write a matching check value.
quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= quint8(c);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// ASSERT_TRUE needs a function returning void, and it leaves only this helper: after a failed add
// the calling test still runs on.
void addProduct(Record doc) { ASSERT_TRUE(store::Product::add(doc)); }

// Inserts the document straight into the table, past the order model, so that broken carts and
// mistyped amounts reach the snapshot exactly as written. The table has to exist before the
// insert.
void storeOrder(const Record& doc) {
  store::Order::ensureTable();
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db, "INSERT INTO orders (id, data) VALUES (?, ?)");
    // A document without an id still gets a row key; the made-up key goes into the column only,
    // not into the stored document.
    q.bind(1, doc.value("id", std::string("x") + std::to_string(std::rand())));
    q.bind(2, doc.dump());
    q.exec();
  });
}

Record snapshotOf() { return Record::parse(cloud::snapshot::build().json.toStdString()); }

// Each test gets its own data root, secret store and gateway. The helpers live behind pointers so
// that they can be created after the skip check and destroyed before the base fixture cleans up.
class ShopPublishing : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Skipping here leaves SetUp early, but googletest still calls TearDown; both pointers are
    // then empty and resetting them does nothing.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{kTokenKey});
    // 40 characters lie within the 32 to 256 that configuring the link accepts.
    secrets_->put(kTokenKey, QString(40, QLatin1Char('k')));
    gateway_ = std::make_unique<FakeGateway>();
    // The address is known only once the fake gateway exists, so the gateway is created before
    // this preference is written.
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-shop1");
    // Both uploads succeed by default. A test that wants a failure registers another reply for the
    // same path, which then takes over.
    gateway_->on("POST", kCataloguePath, GatewayReply::json({{"ok", true}}));
    gateway_->on("POST", kReportPath, GatewayReply::json({{"ok", true}}));
    images_ = platform::AppFileSystem::getResourcesDir();
  }
  void TearDown() override {
    gateway_.reset();
    secrets_.reset();
    DataTest::TearDown();
  }
  QString syncAll() { return test_support::runTask(cloud::RetailCloudSync::syncAll()); }
  // Reads the last request, because the gateway keeps earlier ones and some tests sync more than
  // once. With no request at all the expectation fails and an empty record is returned.
  Record sentCatalogue() {
    const auto sent = gateway_->requestsTo(kCataloguePath);
    EXPECT_FALSE(sent.empty());
    return sent.empty() ? Record() : Record::parse(sent.back().body.toStdString());
  }
  // The ids of the products sent with a picture.
  std::vector<std::string> withPictures() {
    std::vector<std::string> ids;
    const Record body = sentCatalogue();
    for (const Record& p : body["products"])
      if (p.contains("imageData")) ids.push_back(p["id"].get<std::string>());
    return ids;
  }
  // Puts a file in the managed folder and returns its full path, ready for a product's image
  // field.
  QString picture(const QString& name, const QByteArray& bytes) {
    return writeFile(images_ + "/" + name, bytes);
  }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<FakeGateway> gateway_;
  QString images_;
};

// A batch covers four positions and wraps at the end. From 8 with ten products it takes 8, 9, 0
// and 1, and the next start is (8 + 4) mod 10 = 2. Position 9 has no price, so three pictures go
// out.
TEST_F(ShopPublishing, TheBatchTurnsOverEveryProductRecord) {
  for (int i = 0; i < 10; ++i) {
    Record p{{"id", "p" + std::to_string(i)}, {"name", "Item " + std::to_string(i)}, {"retailPrice", 5 + i}};
    p["imagePath"] =
        picture(QStringLiteral("p%1.png").arg(i), pngOf(solid(8, 8, 0xFF000000u + i))).toStdString();
    if (i == 9) p.erase("retailPrice");  // left out of the body, still a position of the batch
    addProduct(p);
  }
  // Set before the sync, which reads the cursor to choose its batch and then stores the next
  // start.
  platform::Preferences::setInt(kCursorKey, 8);
  test_support::LogCapture log;
  EXPECT_EQ(syncAll(), "Catalog synced: 9 products; image batch uploaded. Reports synced: 0 invoices.");
  // The list follows the order of the products in the body, not the order in which the batch
  // visited them, so p8 comes last.
  EXPECT_EQ(withPictures(), (std::vector<std::string>{"p0", "p1", "p8"}));
  EXPECT_EQ(platform::Preferences::getInt(kCursorKey, -1), 2);
  EXPECT_TRUE(
      log.contains("Retail Cloud image batch: start=8 total=10 uploaded=3 missingLocal=0 "
                   "deferredByBudget=0"))
      << "the product without a price is not tried";

  // A cursor beyond the list wraps: 25 mod 10 = 5, so positions 5 to 8 are sent and the next start
  // is 9.
  platform::Preferences::setInt(kCursorKey, 25);
  (void)syncAll();
  EXPECT_EQ(withPictures(), (std::vector<std::string>{"p5", "p6", "p7", "p8"}));
  EXPECT_EQ(platform::Preferences::getInt(kCursorKey, -1), 9);
}

// With an empty list there is no position to advance to, so the stored 3 must survive rather than
// be reset or reduced.
TEST_F(ShopPublishing, WithNoProductsTheCursorStays) {
  platform::Preferences::setInt(kCursorKey, 3);
  EXPECT_TRUE(syncAll().startsWith("Catalog synced: 0 products"));
  EXPECT_EQ(platform::Preferences::getInt(kCursorKey, -1), 3);
  const Record body = sentCatalogue();
  // No account is stored here, so the name falls back to this fixed text and no logo key is
  // written.
  EXPECT_EQ(body["restaurantName"], "OrbayRetail");
  EXPECT_FALSE(body.contains("logoData"));
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  // Record keeps its keys in the order written, so this checks the order of the body's fields as
  // well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"restaurantName", "products", "categories"}));
}

TEST_F(ShopPublishing, TheBudgetDefersWhatDoesNotFit) {
  // Four pictures of 650,000 bytes, 866,668 Base64 characters each: three
  // fill 2,600,004 of the 3,145,728; the fourth would pass it.
  QByteArray big = pngOf(solid(2, 2, 0xFF112233u));
  // Filler after the end of the PNG brings the file to exactly 650,000 bytes. At that size it is
  // sent unchanged, as the payload count below shows.
  big.append(QByteArray(650'000 - big.size(), 'x'));
  for (int i = 0; i < 4; ++i)
    addProduct({{"id", "b" + std::to_string(i)},
                {"name", "Big"},
                {"price", 1},
                {"image", picture(QStringLiteral("b%1.png").arg(i), big).toStdString()}});
  test_support::LogCapture log;
  (void)syncAll();
  EXPECT_EQ(withPictures(), (std::vector<std::string>{"b0", "b1", "b2"}));
  // payloadBytes counts Base64 characters: 3 x 866,668 = 2,600,004. The fourth picture would make
  // it 3,466,672, so it is counted as deferred and not as missing.
  EXPECT_TRUE(log.contains("uploaded=3 missingLocal=0 deferredByBudget=1 payloadBytes=2600004"));
}

TEST_F(ShopPublishing, ALargePictureGoesAsANarrowerPng) {
  const QByteArray jpeg = noisyJpeg(1400, 1000);
  // Guards the test itself: if the encoder produced a small file, the reduction below would not be
  // exercised.
  ASSERT_GT(jpeg.size(), 1'500'000);
  addProduct({{"id", "j"}, {"name", "Photo"}, {"price", 2}, {"image", picture("j.jpg", jpeg).toStdString()}});
  (void)syncAll();
  const QByteArray sent =
      QByteArray::fromBase64(QByteArray::fromStdString(sentCatalogue()["products"][0]["imageData"]));
  // The same 650,000 bytes that the budget test sends unchanged is the ceiling for a picture that
  // had to be re-encoded.
  EXPECT_LE(sent.size(), 650'000);
  EXPECT_TRUE(sent.startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(sent).width(), 420);
}

// Only the first product may be sent. Its image field holds a web address, so the sync goes on to
// imagePath, which lies in the folder. The other three name a file outside, a link leading outside
// and a link that leads nowhere.
TEST_F(ShopPublishing, PicturesComeOnlyFromTheImagesFolder) {
  const QByteArray png = pngOf(solid(4, 4, 0xFF00FF00u));
  const QString outside = writeFile(data().path("elsewhere/secret.png"), png);
  const QString link = images_ + "/link.png";
  // The link itself lies inside the folder while its target does not, so comparing the plain path
  // would let it through. The refusal shows that the target decides.
  ASSERT_TRUE(QFile::link(outside, link));
  const QString loop = images_ + "/loop.png";
  // A link to itself has no final target, so resolving it fails; the product must end as missing
  // without hanging the sync.
  ASSERT_TRUE(QFile::link(loop, loop));
  addProduct({{"id", "web"},
              {"name", "Web"},
              {"price", 1},
              {"image", "https://cdn.example/x.png"},
              {"imagePath", picture("web.png", png).toStdString()}});
  addProduct({{"id", "out"}, {"name", "Out"}, {"price", 1}, {"image", outside.toStdString()}});
  addProduct({{"id", "lnk"}, {"name", "Link"}, {"price", 1}, {"image", link.toStdString()}});
  addProduct({{"id", "lp"}, {"name", "Loop"}, {"price", 1}, {"image", loop.toStdString()}});
  test_support::LogCapture log;
  (void)syncAll();
  EXPECT_EQ(withPictures(), (std::vector<std::string>{"web"}));
  // A small picture from the folder goes out byte for byte, without re-encoding.
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(sentCatalogue()["products"][0]["imageData"])),
            png);
  EXPECT_TRUE(log.contains("missingLocal=3"));
  EXPECT_TRUE(log.contains("Retail Cloud image read failed for out (image): Outside managed images folder"));
  EXPECT_TRUE(log.contains("Retail Cloud image read failed for lnk (image): Outside managed images folder"));
}

// Each file fails at a different stage, yet all must end the same way: the sync completes, no
// picture is sent and four are counted as missing.
TEST_F(ShopPublishing, HostilePicturesEndAsMissing) {
  const QByteArray png = pngOf(solid(64, 64, 0xFF123456u));
  // A PNG header claiming 30,000 x 30,000 pixels: refused before any pixel is allocated.
  QByteArray vast = pngOf(solid(1, 1, 0xFFFFFFFFu));
  // Writes a number with its highest byte first, the order PNG uses. For 30,000 the four bytes are
  // 0, 0, 0x75 and 0x30.
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) vast[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  // The width is at byte 16, after 8 bytes of signature, 4 of length and 4 of chunk type. The
  // height follows at 20, and the chunk's check value at 29, after 13 bytes of data.
  put32(16, 30'000);
  put32(20, 30'000);
  // The check covers the 4 type bytes and 13 data bytes, 17 from offset 12. With a stale value the
  // file could be refused for its checksum, and its claimed size would go untested.
  put32(29, crc32(vast.mid(12, 17)));  // the header chunk's own check
  // The padding takes the file past 650,000 bytes, so it cannot go out as it stands.
  vast.append(QByteArray(700'000, '\0'));
  // The cut at 40 bytes keeps the 8-byte signature and the 25-byte header chunk, so the damage
  // shows only after a good header. 12,582,913 is one more than 12 MiB, before the signature is
  // added.
  const std::pair<const char*, QByteArray> cases[] = {
      {"truncated", png.left(40) + QByteArray(700'000, 'z')},
      {"vast", vast},
      {"too big to read", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(12'582'913, 'q')},
      {"not a picture", QByteArray(200, 'a')},
  };
  // Elements of a braced list are evaluated from left to right, so the id reads n before the file
  // name increments it, and both carry the same number.
  int n = 0;
  for (const auto& [what, bytes] : cases)
    addProduct({{"id", "h" + std::to_string(n)},
                {"name", what},
                {"price", 1},
                {"image", picture(QStringLiteral("h%1.png").arg(n++), bytes).toStdString()}});
  test_support::LogCapture log;
  (void)syncAll();
  EXPECT_TRUE(withPictures().empty());
  EXPECT_TRUE(log.contains("missingLocal=4"));
}

// Pictures held as text inside the record, in three forms: URL-safe Base64 without padding, a data
// address in a product and one in the account's logo. Ids, names and prices are tidied on the way.
TEST_F(ShopPublishing, InlineTextsIdsAndBranding) {
  const QByteArray png = pngOf(solid(30, 30, 0xFF0000FFu));
  QString urlSafe =
      QString::fromLatin1(png.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // Needs every kind of tidying: characters in the id that become underscores, blanks around the
  // name, a category id with a space, and a price stored as text.
  addProduct({{"id", "a/b c"},
              {"name", "  Tea "},
              {"category", "hot drinks"},
              {"price", "4.5"},
              {"imageBase64", urlSafe.toStdString()}});
  addProduct(
      {{"id", "d"}, {"name", "Data"}, {"retailPrice", -1}, {"price", 3}});  // a negative price: left out
  addProduct({{"id", "e"},
              {"name", "Address"},
              {"price", 3},
              {"photo", "data:image/png;base64," + png.toBase64().toStdString()}});
  // Stored under the raw id. Products and categories must have their ids cleaned in the same way,
  // or hot_drinks on the product would match no category.
  ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "hot drinks"}, {"name", " Hot "}}));
  // The account's name is blank, so the trimmed company name is used instead.
  ASSERT_TRUE(store::Account::add(Record{{"id", "acc"},
                                         {"name", " "},
                                         {"companyName", " Noor Store "},
                                         {"logo", "data:image/png;base64," + png.toBase64().toStdString()}}));
  (void)syncAll();
  const Record body = sentCatalogue();
  EXPECT_EQ(body["restaurantName"], "Noor Store");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body["logoData"])), png);
  // Stops here if the count is wrong, because the lines below index both products. The one with
  // the negative retailPrice is gone although its price of 3 is usable.
  ASSERT_EQ(body["products"].size(), 2u);
  const Record& tea = body["products"][0];
  // Comparing the written text catches a stray field, a changed field order and a price left as
  // text. The picture comes back in standard Base64 with padding.
  EXPECT_EQ(tea.dump(), Record({{"id", "a_b_c"},
                                {"name", "Tea"},
                                {"categoryId", "hot_drinks"},
                                {"dineInPrice", 4.5},
                                {"takeawayPrice", 4.5},
                                {"imageData", png.toBase64().toStdString()}})
                            .dump());
  EXPECT_EQ(body["products"][1]["id"], "e");
  EXPECT_TRUE(body["products"][1].contains("imageData"));
  EXPECT_EQ(body["categories"], Record::parse(R"([{"id":"hot_drinks","name":"Hot"}])"));
}

// The two uploads fail differently. A refused report is only told in the result text, since the
// catalogue has already been accepted; a refused catalogue raises a Failure.
TEST_F(ShopPublishing, AFailedReportUploadIsToldAndTheCatalogueStands) {
  addProduct({{"id", "p"}, {"name", "P"}, {"price", 1}});
  gateway_->on("POST", kReportPath, GatewayReply::raw("overloaded", 503, "text/plain"));
  EXPECT_EQ(syncAll(),
            "Product catalog and image batch uploaded successfully. Cloud reports failed separately: "
            "/internal/v1/report-snapshot HTTP 503: overloaded");
  EXPECT_EQ(platform::Preferences::getInt(kCursorKey, -1), 0) << "(0 + 4) mod 1";

  platform::Preferences::setInt(kCursorKey, 0);
  addProduct({{"id", "q"}, {"name", "Q"}, {"price", 1}});
  gateway_->on("POST", kCataloguePath, GatewayReply::raw("no", 500, "text/plain"));
  EXPECT_THROW(syncAll(), core::Failure);
  EXPECT_EQ(platform::Preferences::getInt(kCursorKey, -1), 0) << "a failed catalogue keeps the cursor";
  // The report path still answers 503, so a sync that works again returns the text about
  // separately failed reports, not the usual one.
  gateway_->on("POST", kCataloguePath, GatewayReply::json({{"ok", true}}));
  EXPECT_TRUE(syncAll().startsWith("Product catalog and image batch uploaded")) << "the flag was cleared";
}

// Ten orders go in and seven sales come out: the credit note, the deleted order and the one with a
// blank id are left out. The rest keep their order of insertion, which the indexes below rely on.
TEST_F(ShopPublishing, TheSnapshotReadsOrdersLeniently) {
  const auto sale = [](const char* id) { return Record{{"id", id}}; };
  Record micro = sale("micro");
  // Microseconds here, milliseconds and a text of seconds in the next two. 1.7e15 / 1000 and
  // 1700000000 x 1000 both give 1,700,000,000,000.
  micro["timestamp"] = 1.7e15;
  Record milli = sale("milli");
  milli["timestamp"] = 1'700'000'000'000LL;
  Record secs = sale("secs");
  secs["timestamp"] = "1700000000";
  secs["finalTotal"] = -12;  // the order view reads it as it is; the snapshot has no negative amount
  secs["taxTotal"] = " -1.5";
  Record late = sale("late");
  late["timestamp"] = 1'710'455'400'000LL;  // 2024-03-14 22:30 UTC
  late["paymentStatus"] = "Paid";
  late["paymentMethod"] = " Card ";
  late["finalTotal"] = "115";
  late["cashAmount"] = -5;
  late["transferAmount"] = 20;
  late["taxTotal"] = 15;
  // A cart stored as JSON text and keyed by line. k1 keeps its own total of 9 over 2 x 5 = 10, k2
  // is named by its key and reads qty from a text, and k3 has no quantity and gives no line.
  late["cart"] =
      R"({"k1":{"name":"Tea","quantity":2,"price":5,"total":9},"k2":{"price":5,"qty":"1"},"k3":{"price":5}})";
  Record written = sale("written");
  // Read with the day first, so this is 5 March. A date alone gives no timestamp, and the row
  // carries 0.
  written["date"] = "5/3/2024";
  written["upiAmount"] = 7;
  written["transferAmount"] = 20;
  // A cart may also be an array. A name wins over an id, the id serves where there is no name, and
  // qty and unitPrice are read too: 3 x 2 = 6.
  written["cart"] = Record::parse(
      R"([{"id":"tea-1","name":"Tea","quantity":1,"price":5},{"id":"cake","qty":3,"unitPrice":2}])");
  Record broken = sale("broken");
  // An unreadable cart costs the order its product lines, not its place among the sales.
  broken["cart"] = "{not json";
  Record note = sale("CN-1");
  note["documentType"] = "creditNote";
  Record cancelled = sale("cancelled");
  cancelled["isDeleted"] = true;
  Record zoned = sale("zoned");
  // 23:30 at +03:00 is 20:30 UTC on the same day.
  zoned["date"] = "2024-03-14T23:30:00+03:00";
  for (const Record& o :
       {micro, milli, secs, late, written, broken, note, cancelled, zoned, Record{{"id", " "}}})
    storeOrder(o);

  const Record s = snapshotOf();
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"sales", "periods", "products", "productLines"}));
  ASSERT_EQ(s["sales"].size(), 7u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s["sales"][i]["timestamp"], 1'700'000'000'000LL) << i;
  // The instant is 22:13:20 UTC on 14 November, so a row with a timestamp is dated in a local zone
  // ahead of UTC.
  EXPECT_EQ(s["sales"][0]["date"], "2023-11-15");
  EXPECT_EQ(s["sales"][2]["total"], 0.0) << "a negative total reads 0";
  EXPECT_EQ(s["sales"][2]["tax"], 0.0) << "a negative tax in a text reads 0";
  const Record& row = s["sales"][3];
  // Amounts the order lacks are written as 0.0 and missing texts as empty, so a row has all its
  // fields. The cash of -5 also reads 0.
  EXPECT_EQ(row.dump(), Record::parse(R"({"id":"late","date":"2024-03-15","timestamp":1710455400000,
      "status":"Paid","method":"Card","type":"retail","total":115.0,"cash":0.0,"card":0.0,"transfer":20.0,
      "tax":15.0,"time":"","period":""})")
                            .dump());
  EXPECT_EQ(s["sales"][4]["date"], "2024-03-05");
  EXPECT_EQ(s["sales"][4]["timestamp"], 0);
  EXPECT_EQ(s["sales"][4]["status"], "Unpaid");
  EXPECT_EQ(s["sales"][4]["transfer"], 7.0) << "upiAmount first";
  EXPECT_EQ(s["sales"][5]["id"], "broken");
  EXPECT_EQ(s["sales"][6]["date"], "2024-03-14") << "a zoned date-time is dated in UTC";
  EXPECT_EQ(s["periods"], Record::array());
  EXPECT_EQ(s["productLines"], Record::parse(R"([
      {"invoiceId":"late","name":"Tea","quantity":2.0,"sales":9.0},
      {"invoiceId":"late","name":"k2","quantity":1.0,"sales":5.0},
      {"invoiceId":"written","name":"Tea","quantity":1.0,"sales":5.0},
      {"invoiceId":"written","name":"cake","quantity":3.0,"sales":6.0}])"));
  // Lines are summed by name across orders, in the order first met: Tea is 2 + 1 = 3 pieces for 9
  // + 5 = 14.
  EXPECT_EQ(s["products"], Record::parse(R"([
      {"name":"Tea","quantity":3.0,"sales":14.0},{"name":"k2","quantity":1.0,"sales":5.0},
      {"name":"cake","quantity":3.0,"sales":6.0}])"));
}

// Holds the snapshot's own text to what Record::dump writes for the same values, byte for byte,
// using values where two writers easily differ: escapes, control characters, negative zero and
// very large or small numbers.
TEST_F(ShopPublishing, TheSnapshotsTextsAndNumbersAreWrittenAsTheDocumentWriterWritesThem) {
  // Wide and no-break blanks are trimmed like ordinary ones, but the control character in the id
  // stays. The line's name is blank after trimming, so its key is used, line break included.
  Record odd{{"id", " a\"b\\c\u0001\t "},
             {"timestamp", 1'710'455'400'000LL},
             {"paymentStatus", "\u00a0نقد\u00a0"},
             {"paymentMethod", "\u2003Card"},
             {"finalTotal", -0.0},
             {"cashAmount", 0.1},
             {"cardAmount", 123456789012345678.0},
             {"upiAmount", "1e-7"},
             {"taxTotal", 18446744073709551615ull},
             {"cart", {{"k\n1", {{"name", " \u00a0"}, {"quantity", "2"}, {"price", 0.3}}}}}};
  storeOrder(odd);
  // Amounts are written as floating-point numbers even where the order held a whole number or a
  // text. Negative zero keeps its sign, because it is not below zero.
  const Record row{{"id", "a\"b\\c\u0001"},
                   {"date", "2024-03-15"},
                   {"timestamp", 1'710'455'400'000LL},
                   {"status", "نقد"},
                   {"method", "Card"},
                   {"type", "retail"},
                   {"total", -0.0},
                   {"cash", 0.1},
                   {"card", 123456789012345678.0},
                   {"transfer", 1e-7},
                   {"tax", 18446744073709551615.0},
                   {"time", ""},
                   {"period", ""}};
  // The line's sales are 2 x 0.3, and doubling is exact in binary, so the result prints as 0.6.
  const Record line{{"invoiceId", "a\"b\\c\u0001"}, {"name", "k\n1"}, {"quantity", 2.0}, {"sales", 0.6}};
  const Record total{{"name", "k\n1"}, {"quantity", 2.0}, {"sales", 0.6}};
  EXPECT_EQ(cloud::snapshot::build().json.toStdString(), Record({{"sales", Record::array({row})},
                                                                 {"periods", Record::array()},
                                                                 {"products", Record::array({total})},
                                                                 {"productLines", Record::array({line})}})
                                                             .dump());
}

// A body this large has to arrive as one request and equal the text that build() returns, with
// nothing lost or doubled where the chunks meet.
TEST_F(ShopPublishing, TheUploadSendsTheSnapshotAsWrittenOverManyChunks) {
  store::Order::ensureTable();
  // Enough sales for a body of several chunks, in one statement.
  store::Database::write([](SQLite::Database& db) {
    // Order i holds two lines, Tea (i mod 40) and Cake, and the timestamps lie a minute apart.
    // That makes 3,000 sales and 6,000 product lines.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO orders (id, data) SELECT 'INV-' || i, json_object('id', 'INV-' || i, 'timestamp', "
        "1700000000000 + i * 60000, 'paymentStatus', 'Paid', 'finalTotal', i * 1.5, 'cart', "
        "json_object('a', json_object('name', 'Tea ' || (i % 40), 'quantity', 1 + i % 3, 'price', 2.5), "
        "'b', json_object('name', 'Cake', 'qty', 1, 'price', 4))) FROM n");
  });
  EXPECT_TRUE(syncAll().endsWith("Reports synced: 3000 invoices.")) << "the sales counted";
  const auto sent = gateway_->requestsTo(kReportPath);
  ASSERT_EQ(sent.size(), 1u);
  // Built again after the sync. The orders have not changed in between, so the text must be the
  // same.
  const QByteArray written = cloud::snapshot::build().json;
  // Two chunks of 256 KiB are 524,288 bytes; a smaller body would not cross enough chunk borders
  // to test them.
  EXPECT_GT(written.size(), 2 * 256 * 1024) << "more than two chunks";
  EXPECT_EQ(sent[0].body, written) << "byte for byte";
  const Record body = Record::parse(sent[0].body.toStdString());
  EXPECT_EQ(body["sales"].size(), 3000u);
  EXPECT_EQ(body["productLines"].size(), 6000u);
  // The remainders 0 to 39 give 40 teas, and Cake makes 41. The first order sells Tea 1 and then
  // Cake, so Cake is at index 1.
  EXPECT_EQ(body["products"].size(), 41u);
  EXPECT_EQ(body["products"][1]["name"], "Cake") << "in the order first sold";
  EXPECT_EQ(body["products"][1]["quantity"], 3000.0);
}

TEST(ShopPictureRules, SignaturesBase64AndIds) {
  // The lengths are given explicitly because some of these texts hold zero bytes, at which a plain
  // C string would end.
  EXPECT_TRUE(cloud::pictures::isImageBytes(QByteArray("\x89PNG\r\n\x1A\n....", 12)));
  EXPECT_TRUE(cloud::pictures::isImageBytes(QByteArray("\xFF\xD8\xFF\xE0........", 12)));
  EXPECT_TRUE(cloud::pictures::isImageBytes(QByteArray("RIFF\0\0\0\0WEBP", 12)));
  // RIFF is a container shared with sound files, so the four letters at offset 8 decide, not the
  // first four alone.
  EXPECT_FALSE(cloud::pictures::isImageBytes(QByteArray("RIFF\0\0\0\0WAVE", 12)));
  EXPECT_FALSE(cloud::pictures::isImageBytes(QByteArray("\x89PNG\r\n\x1A\n", 8))) << "under 12 bytes";
  // URL-safe letters without padding: the values 62, 63 and 60 give 18 bits, of which the first 16
  // are 0xFB 0xFF and the last two are dropped.
  EXPECT_EQ(cloud::pictures::decodeBase64("-_8"), QByteArray("\xFB\xFF", 2));
  EXPECT_FALSE(cloud::pictures::decodeBase64("not base64!"));
  EXPECT_EQ(cloud::shop::cleanId("a/b c"), "a_b_c");
  EXPECT_EQ(cloud::shop::cleanId("ok_-9Z"), "ok_-9Z");
  // The number is not a text and the second value is blank, so both are passed over and the third
  // is returned trimmed.
  EXPECT_EQ(cloud::shop::firstText(Record{{"a", 5}, {"b", "  "}, {"c", " x "}}, {"a", "b", "c"}), "x");
}

}  // namespace shop_publishing_test
