// The pack reader against packs written by the independent Python writer,
// both as embedded bytes (the executable's resource) and as the legacy file.

#include <tests/app/platform/asset_test_pack.h>
#include <tests/support/source_tree.h>

#include <app/platform/asset_pack.h>

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using asset_test::record;
using platform::AssetError;
using platform::AssetPack;
using platform::AssetPackSource;

// Drives the pack reader over small packs that a helper writes into a temporary folder from JSON
// layouts. The fixture turns a list of layouts into readers, over bytes in memory or over a file
// path, so the parameterised tests run once for either source. Broken packs are checked through
// the text of the error that a read raises, and some of those texts differ by source. Tests with
// several packs match reader to case by position, so the order of the layouts must be kept. Two
// plain tests at the end cover the in-memory view and the search for a source.
enum class Variant { Embedded, File };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Variant; without it a failure would print the parameter as raw bytes.
void PrintTo(Variant v, std::ostream* os) { *os << (v == Variant::Embedded ? "Embedded" : "File"); }

// Read during static initialisation, before main runs, so nothing can be asserted here; the first
// test that uses it checks that it is not empty.
const QByteArray kLogoBytes =
    asset_test::readFile(test_support::sourcePath(QStringLiteral("assets/images/logo com9.jpg")));

// GoogleTest builds a fresh fixture for each test, so the folder and the counter are never shared
// between tests.
class AssetPackTest : public ::testing::TestWithParam<Variant> {
 protected:
  bool embedded() const { return GetParam() == Variant::Embedded; }

  // Readers over the packs that `layouts` describe, from the parameter's source.
  std::vector<std::unique_ptr<AssetPack>> packs(const QList<QJsonObject>& layouts) {
    std::vector<std::unique_ptr<AssetPack>> out;
    // The counter gives each call its own file prefix, "set1-" then "set2-", so a second call in
    // one test cannot overwrite packs that earlier readers still use.
    for (const QString& path : asset_test::writePacks(dir_, layouts, QString("set%1-").arg(++count_))) {
      if (embedded())
        out.push_back(std::make_unique<AssetPack>(AssetPackSource::embedded(asset_test::readFile(path))));
      else
        out.push_back(std::make_unique<AssetPack>(AssetPackSource::file(path)));
    }
    return out;
  }
  // The vector is a temporary, so the pointer is moved out of it before it is destroyed. The list
  // must give back at least one pack, since front() on an empty vector is undefined.
  std::unique_ptr<AssetPack> pack(const QJsonObject& layout) { return std::move(packs({layout}).front()); }

  // The failure message of reading `key`, or "" when it was served.
  static QString failure(const AssetPack& p, const QString& key) {
    // Only AssetError becomes text. Any other exception leaves this function and fails the test,
    // so it cannot pass for an expected refusal.
    try {
      p.read(key);
      return {};
    } catch (const AssetError& e) {
      return e.message();
    }
  }

  // Deleted with its packs when the fixture goes. Readers are locals of the test bodies, so they
  // are gone before their files are.
  QTemporaryDir dir_;
  int count_ = 0;
};

// The generated suffix becomes part of the test name, for example
// Sources/AssetPackTest.KeyHeldVerbatimIsFoundAsIs/File, and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sources, AssetPackTest, ::testing::Values(Variant::Embedded, Variant::File),
                         [](const auto& param_info) {
                           return param_info.param == Variant::Embedded ? "Embedded" : "File";
                         });

TEST_P(AssetPackTest, KeyWithSpaceIsServedFromItsEncodedName) {
  ASSERT_FALSE(kLogoBytes.isEmpty());
  auto p = pack({{"records", QJsonArray{record("assets/images/logo com9.jpg", kLogoBytes),
                                        record("assets/images/pos/Pay.png", "pay")}}});
  // The space is stored as %20 while the slashes stay as they are. The list comparison also fixes
  // the order of the keys.
  EXPECT_EQ(p->storedKeys(), QStringList({"assets/images/logo%20com9.jpg", "assets/images/pos/Pay.png"}));
  const QByteArray logo = p->read("assets/images/logo com9.jpg");
  EXPECT_EQ(logo, kLogoBytes);
  EXPECT_FALSE(QImage::fromData(logo).isNull());
  EXPECT_EQ(p->read("assets/images/pos/Pay.png"), "pay");
}

TEST_P(AssetPackTest, EveryKeyEncodesLikeAUriComponent) {
  // The Python writer encodes these; the reader must find each one.
  const QStringList keys = {"assets/images/a!~*'()-_.b.png", "assets/images/deshboard/ai tool.jpg",
                            "assets/images/é ü.png",         "assets/images/x#?&=+,;:@$.png",
                            "assets/images/100%.png",        "assets/images/images (86).jpg"};
  QJsonArray records;
  // Each record holds its own key as data, so a lookup that lands on the wrong record shows up as
  // a mismatch.
  for (const QString& k : keys) records.append(record(k, k.toUtf8()));
  auto p = pack({{"records", records}});
  for (const QString& k : keys) EXPECT_EQ(p->read(k), k.toUtf8()) << k.toStdString();
  // Escapes are upper-case hex of the UTF-8 bytes: '#' is 23, and in the next line é is the two
  // bytes C3 A9.
  EXPECT_TRUE(p->storedKeys().contains("assets/images/x%23%3F%26%3D%2B%2C%3B%3A%40%24.png"));
  EXPECT_TRUE(p->storedKeys().contains("assets/images/%C3%A9%20%C3%BC.png"));
}

// Here the index holds the raw key. A lookup that tried nothing but the encoded form would search
// for "50%25.png" and miss "50%.png".
TEST_P(AssetPackTest, KeyHeldVerbatimIsFoundAsIs) {
  auto p = pack(
      {{"records",
        QJsonArray{QJsonObject{{"key", "assets/images/a b.png"}, {"text", "plain"}, {"verbatim", true}},
                   QJsonObject{{"key", "assets/images/50%.png"}, {"text", "half"}, {"verbatim", true}}}}});
  EXPECT_EQ(p->read("assets/images/a b.png"), "plain");
  EXPECT_EQ(p->read("assets/images/50%.png"), "half");
}

struct EntryCase {
  const char* name;
  QJsonValue entry;
};

TEST_P(AssetPackTest, EntryThatIsNotTwoIntegersIsNotFound) {
  // The record itself is sound in every case and only its index entry is replaced. "three numbers"
  // begins with the valid pair 0, 4, so the extra element alone has to make it fail, and "0" and
  // "4" as texts must not be converted.
  const EntryCase cases[] = {{"three numbers", QJsonArray{0, 4, 1}},
                             {"text", "0,4"},
                             {"one number", QJsonArray{0}},
                             {"fractions", QJsonArray{0.5, 4}},
                             {"texts in a list", QJsonArray{"0", "4"}},
                             {"object", QJsonObject{{"offset", 0}, {"length", 4}}}};
  QList<QJsonObject> layouts;
  for (const EntryCase& c : cases)
    layouts.append({{"records", QJsonArray{QJsonObject{
                                    {"key", "assets/images/x.png"}, {"text", "abcd"}, {"entry", c.entry}}}}});
  // One more pack with a normal entry goes last, beyond the cases that the loop covers. Asking it
  // for a key it lacks shows that a malformed entry and a missing one give the same message.
  layouts.append({{"records", QJsonArray{record("assets/images/x.png", "abcd")}}});
  const auto p = packs(layouts);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(failure(*p[i], "assets/images/x.png"), "Protected asset not found: assets/images/x.png")
        << cases[i].name;
  EXPECT_EQ(failure(*p.back(), "assets/images/y.png"), "Protected asset not found: assets/images/y.png");
}

TEST_P(AssetPackTest, IndexLengthOutOfRangeFailsEveryImage) {
  const QString message = embedded() ? "Invalid embedded image index" : "Invalid image index";
  const QJsonArray records{record("assets/images/a.png", "aaaa"), record("assets/images/b.png", "bbbb")};
  // Doubles hold these whole numbers exactly, and 4294967295, the largest unsigned 32-bit value,
  // would not fit an int.
  const double lengths[] = {0.0, 10'000.0, double(0x4000001), 4294967295.0};
  QList<QJsonObject> layouts;
  for (const double length : lengths) layouts.append({{"records", records}, {"index_length", length}});
  const auto p = packs(layouts);
  for (size_t i = 0; i < std::size(lengths); ++i) {
    // The failure is kept: later requests, for any key, fail the same way.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(failure(*p[i], "assets/images/a.png"), message) << lengths[i];
      EXPECT_EQ(failure(*p[i], "assets/images/b.png"), message) << lengths[i];
    }
  }
}

TEST_P(AssetPackTest, WrongMagicIsNotAnOrbayPackage) {
  QList<QJsonObject> layouts;
  // All three are eight characters long, so only the content is wrong: another digit, another
  // case, and the PNG signature. Latin-1 keeps the byte 0x89 as one character, where UTF-8
  // decoding would reject it.
  for (const char* magic : {"OPASSET3", "opasset2", "\x89PNG\r\n\x1a\n"})
    layouts.append({{"records", QJsonArray{record("assets/images/a.png", "aaaa")}},
                    {"magic", QString::fromLatin1(magic)}});
  for (const auto& p : packs(layouts))
    EXPECT_EQ(failure(*p, "assets/images/a.png"), "Invalid OrbayPOS image package");
}

TEST_P(AssetPackTest, IndexThatIsNotAJsonObjectIsInvalid) {
  QList<QJsonObject> layouts;
  // In turn: valid JSON of the wrong type, an object that is never closed, and text that is not
  // JSON.
  for (const char* text : {"[1, 2]", "{\"a\": [0, 1]", "not json"}) layouts.append({{"raw_index", text}});
  // Nested without end: refused while it is read, never walked.
  layouts.append({{"raw_index", QString("{\"a\": " + QString(50000, '[') + QString(50000, ']') + "}")}});
  for (const auto& p : packs(layouts))
    EXPECT_EQ(failure(*p, "assets/images/a.png"), "Invalid image package index");
}

TEST_P(AssetPackTest, PackShorterThanItsHeaderFails) {
  auto p = pack({{"records", QJsonArray{record("assets/images/a.png", "aaaa")}}, {"truncate", 11}});
  EXPECT_EQ(failure(*p, "assets/images/a.png"),
            embedded() ? "Invalid embedded image resource" : "Incomplete image package");
}

// A default-constructed entry is a JSON null, which leaves the writer's own offset and length in
// place.
struct BoundsCase {
  const char* name;
  const char* magic;
  int dataLength;
  QJsonValue entry;  // null: [0, dataLength]
  bool served;
};

TEST_P(AssetPackTest, RecordBoundsFollowThePackVersion) {
  const QString invalid = embedded() ? "Invalid embedded image record" : "Invalid protected image record";
  // An entry is offset and length within the data. With 4 bytes, [1, 3] ends at 4 and is served,
  // while [1, 4] ends at 5 and is refused. A zero length is refused even though it lies inside.
  // For OPASSET1, 27 bytes are too few, and 28 bytes at offset 1 end at 29, one past the data.
  const BoundsCase cases[] = {
      {"v2 one byte", "OPASSET2", 1, {}, true},
      {"v2 empty", "OPASSET2", 4, QJsonArray{0, 0}, false},
      {"v2 negative offset", "OPASSET2", 4, QJsonArray{-1, 2}, false},
      {"v2 past the end", "OPASSET2", 4, QJsonArray{1, 4}, false},
      {"v2 exactly to the end", "OPASSET2", 4, QJsonArray{1, 3}, true},
      {"v2 huge offset", "OPASSET2", 4, QJsonArray{double(1LL << 53), 2}, false},
      {"v1 27 bytes", "OPASSET1", 27, {}, false},
      {"v1 28 bytes past the end", "OPASSET1", 28, QJsonArray{1, 28}, false},
  };
  QList<QJsonObject> layouts;
  for (const BoundsCase& c : cases) {
    QJsonObject rec = record("assets/images/r.png", QByteArray(c.dataLength, 'r'));
    if (!c.entry.isNull()) rec["entry"] = c.entry;
    layouts.append({{"records", QJsonArray{rec}}, {"magic", c.magic}});
  }
  const auto p = packs(layouts);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(failure(*p[i], "assets/images/r.png"), cases[i].served ? QString() : invalid) << cases[i].name;
}

// At 28 bytes the record passes the bounds that refuse 27, yet the read still fails, now with a
// message that names the format and ends with the key.
TEST_P(AssetPackTest, Version1RecordWithinBoundsIsRefusedClearly) {
  auto p = pack(
      {{"records", QJsonArray{record("assets/images/old.png", QByteArray(28, 'x'))}}, {"magic", "OPASSET1"}});
  const QString message = failure(*p, "assets/images/old.png");
  EXPECT_TRUE(message.contains("OPASSET1")) << message.toStdString();
  EXPECT_TRUE(message.endsWith("assets/images/old.png")) << message.toStdString();
}

// Index errors surface from read, not from the constructor, and nothing is read before the threads
// start, so the first reads meet the index concurrently.
TEST_P(AssetPackTest, ManyThreadsShareOneIndex) {
  QJsonArray records;
  for (int i = 0; i < 50; ++i)
    records.append(record(QString("assets/images/%1.png").arg(i), QByteArray::number(i)));
  auto p = pack({{"records", records}});
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop changes it. Steps of 3 make the ranges
  // overlap: threads 0 and 3 both read record 3. An exception that left a thread would end the
  // whole program.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < 50; i += 3)
        if (p->read(QString("assets/images/%1.png").arg(i)) != QByteArray::number(i)) ++wrong;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(p->entryCount(), 50);
}

TEST(AssetPackEmbedded, RecordIsAViewIntoThePackBytes) {
  QTemporaryDir dir;
  const QByteArray bytes = asset_test::readFile(asset_test::writePack(
      dir, {{"records", QJsonArray{record("assets/images/logo com9.jpg", kLogoBytes)}}}));
  // This form takes a bare pointer and size, so the bytes must outlive both the reader and what it
  // returns; the order of the locals ensures that.
  AssetPack p(AssetPackSource::embedded(bytes.constData(), bytes.size()));
  const QByteArray logo = p.read("assets/images/logo com9.jpg");
  // Equal content would not reveal a copy, so the start and end of the result are checked to lie
  // inside the pack's memory.
  EXPECT_GE(logo.constData(), bytes.constData());
  EXPECT_LE(logo.constData() + logo.size(), bytes.constData() + bytes.size());
  EXPECT_EQ(logo, kLogoBytes);
}

TEST(AssetPackLocate, WithoutResourceTheLegacyFileIsUsedWhenItExists) {
  // The test program exports no resource 30101.
  QTemporaryDir dir;
  // An empty folder gives the kind None rather than an exception.
  EXPECT_EQ(AssetPackSource::locate(dir.path()).kind(), AssetPackSource::Kind::None);
  asset_test::writePack(dir, {{"records", QJsonArray{record("assets/images/a.png", "aaaa")}}},
                        "orbay_assets.dat");
  const AssetPackSource found = AssetPackSource::locate(dir.path());
  // Stops here on a wrong kind, because the read below means something only for the file just
  // written.
  ASSERT_EQ(found.kind(), AssetPackSource::Kind::File);
  EXPECT_EQ(AssetPack(found).read("assets/images/a.png"), "aaaa");
}

}  // namespace
