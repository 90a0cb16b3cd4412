// The build's packer, read back by the independent Python reader, and the
// packs that the built executables carry.

#include <tests/app/platform/asset_test_pack.h>
#include <tests/support/source_tree.h>

#include <app/platform/asset_pack.h>
#include <tests/support/outside_tool.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using platform::AssetPack;
using platform::AssetPackSource;

// Checks the packer and what the build makes with it, in three stages: a run over a few sample
// files, the finished pack against the source pictures, and the pack inside the executables. The
// sample run is read back twice, by the Python dump and by the program's own reader, so an error
// shared by packer and reader can still show. The tests need the packer, the pack and both
// executables to be built beforehand, at paths relative to the binary folder.
QString binPath(const QString& name) { return (test_support::binDir() + QStringLiteral("/")) + name; }

// Gives lower-case hex, which must match the dump's spelling since the two are compared as text.
QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST(AssetPacker, WritesEveryImageUnderItsEncodedKey) {
  QTemporaryDir dir;
  const QString images = dir.filePath("images");
  struct File {
    QString path;
    QString key;
    QByteArray bytes;
  };
  // The keys are written out by hand rather than computed, so the encoding is tested too:
  // parentheses stay, a space becomes %20 and é becomes %C3%A9.
  const File files[] = {
      {"logo com9.jpg", "assets/images/logo%20com9.jpg", "logo"},
      {"pos/Pay.png", "assets/images/pos/Pay.png", "pay"},
      {"deshboard/ai tool.jpg", "assets/images/deshboard/ai%20tool.jpg", "ai"},
      {"é(1).png", "assets/images/%C3%A9(1).png", "accent"},
  };
  for (const File& f : files) ASSERT_TRUE(asset_test::writeFile(images + "/" + f.path, f.bytes));
  asset_test::writeFile(images + "/.gitkeep", "x");  // hidden files stay out

  const QString out = dir.filePath("pack.dat");
  QProcess packer;
  packer.start(binPath("orbay_asset_packer"), {images, out});
  // Also false when the program could not be started, hence the hint; the exit code means
  // something only after this wait.
  ASSERT_TRUE(packer.waitForFinished(30000)) << "build orbay_asset_packer first";
  ASSERT_EQ(packer.exitCode(), 0) << packer.readAllStandardError().toStdString();

  const QJsonObject dump = asset_test::dumpPack(out);
  EXPECT_EQ(dump["magic"].toString(), "OPASSET2");
  const QJsonObject entries = dump["entries"].toObject();
  // Catches extra entries, such as the hidden file, which the loop over the expected files would
  // not notice.
  EXPECT_EQ(entries.size(), qsizetype(std::size(files)));
  AssetPack pack(AssetPackSource::file(out));
  for (const File& f : files) {
    // A missing key converts to an empty object and then an empty text, so it shows up as a wrong
    // hash.
    EXPECT_EQ(entries[f.key].toObject()["sha256"].toString(), sha256(f.bytes)) << f.key.toStdString();
    EXPECT_EQ(pack.read("assets/images/" + f.path), f.bytes) << f.path.toStdString();
  }
}

TEST(AssetPacker, BuiltPackHoldsEveryCommittedPicture) {
  const QString images = test_support::sourcePath(QStringLiteral("assets/images"));
  AssetPack pack(AssetPackSource::file(binPath("../assets/orbay_assets.pack")));
  int count = 0;
  // Without QDir::Hidden the walk skips dot files, in line with what the packer leaves out.
  QDirIterator it(images, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString key = "assets/images/" + QDir(images).relativeFilePath(path);
    EXPECT_EQ(pack.read(key), asset_test::readFile(path)) << key.toStdString();
    ++count;
  }
  // The loop proves that every picture is in the pack; the equal count proves that the pack holds
  // nothing more.
  EXPECT_EQ(pack.entryCount(), count);
}

// The pictures that the screens ask for by name, each a picture Qt can draw.
TEST(AssetPacker, ScreensFindTheirPictures) {
  AssetPack pack(AssetPackSource::file(binPath("../assets/orbay_assets.pack")));
  for (const char* key : {"assets/images/logo com9.jpg", "assets/images/logo com3.jpg",
                          "assets/images/splesh.gif", "assets/images/touch.png", "assets/images/forgot.png",
                          "assets/images/power2.png", "assets/images/suc.png", "assets/images/no-image.jpg",
                          "assets/images/10363.svg", "assets/images/2748558.png"}) {
    // A missing picture throws and ends the test at once, while one that cannot be decoded is
    // reported and the loop goes on.
    const QByteArray bytes = pack.read(key);
    EXPECT_FALSE(QImage::fromData(bytes).isNull()) << key;
  }
}

class ExecutablePack : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Editions, ExecutablePack, ::testing::Values("orbay_retail_pos", "OrbayRest"),
                         [](const auto& param_info) { return std::string(param_info.param); });

TEST_P(ExecutablePack, ExecutableCarriesThePackAndExportsItsGetter) {
  const QByteArray exe = asset_test::readFile(binPath(GetParam()));
  const QByteArray built = asset_test::readFile(binPath("../assets/orbay_assets.pack"));
  ASSERT_FALSE(exe.isEmpty()) << "build " << GetParam() << " first";
  // An empty pack would be found at offset 0 of any file, so the search below would prove nothing.
  ASSERT_FALSE(built.isEmpty());
  // The search needs the pack to lie in the executable unbroken and uncompressed. The reader then
  // gets everything from there to the end of the file, so it must cope with bytes after the pack.
  const qsizetype at = exe.indexOf(built);
  ASSERT_GE(at, 0) << "the pack is not inside " << GetParam();

  // Read in place, the way the running program reads its resource.
  AssetPack pack(AssetPackSource::embedded(exe.constData() + at, exe.size() - at));
  EXPECT_FALSE(QImage::fromData(pack.read("assets/images/logo com9.jpg")).isNull());

  const test_support::ToolRun nm =
      test_support::runTool("nm", {"-D", "--defined-only", binPath(GetParam())}, 30000);
  ASSERT_TRUE(nm.finished);
  // In nm's output T marks a global symbol in the code section. The space before it and the line
  // break after the name make sure that a longer name does not match.
  EXPECT_TRUE(nm.out.contains(" T orbay_resource_30101\n"));
}

}  // namespace
