// The asset bundle: which keys come from the pack and which from the assets
// folder, the asynchronous and synchronous loads, and the picture helpers.

#include <tests/app/platform/asset_test_pack.h>
#include <tests/support/source_tree.h>

#include <app/platform/asset_bundle.h>
#include <app/ui/engine_root.h>

#include <engine/engine.h>

#include <QCoreApplication>
#include <QMovie>
#include <QWidget>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

using asset_test::record;
using platform::AssetError;
using platform::AssetPackSource;
using platform::ProtectedAssets;

const QString kLogo = "assets/images/logo com9.jpg";
const QString kArabicJson = "assets/localization/ar_auto.json";

// The same two keys exist in the pack and in the assets folder with
// different contents, so every answer shows where it came from.
class AssetBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    asset_test::writeFile(assetsDir() + "/" + kLogo, "folder logo");
    asset_test::writeFile(assetsDir() + "/" + kArabicJson, "folder json");
    packPath_ = asset_test::writePack(
        dir_, {{"records", QJsonArray{record(kLogo, "pack logo"), record(kArabicJson, "pack json")}}});
  }

  QString assetsDir() const { return dir_.filePath("app_assets"); }

  static QString failure(ProtectedAssets& bundle, const QString& key) {
    try {
      bundle.loadSync(key);
      return {};
    } catch (const AssetError& e) {
      return e.message();
    }
  }

  // The failure that an awaited load raises, or "" when it served. (An
  // exception must not escape into waitFor, which would never return.)
  static QCoro::Task<QString> loadFailure(ProtectedAssets& bundle, QString key) {
    try {
      co_await bundle.load(key);
      co_return QString();
    } catch (const AssetError& e) {
      co_return e.message();
    }
  }

  QTemporaryDir dir_;
  QString packPath_;
};

TEST_F(AssetBundleTest, ImageKeysComeFromThePackOtherKeysFromTheFolder) {
  struct Source {
    const char* name;
    AssetPackSource source;
  };
  const Source sources[] = {{"resource", AssetPackSource::embedded(asset_test::readFile(packPath_))},
                            {"legacy file", AssetPackSource::file(packPath_)}};
  for (const Source& s : sources) {
    ProtectedAssets bundle(s.source, assetsDir());
    EXPECT_TRUE(bundle._protected(kLogo)) << s.name;
    EXPECT_FALSE(bundle._protected(kArabicJson)) << s.name;
    EXPECT_FALSE(bundle._protected("assets/imagesX/a.png")) << s.name;
    EXPECT_EQ(bundle.loadSync(kLogo), "pack logo") << s.name;
    EXPECT_EQ(bundle.loadSync(kArabicJson), "folder json") << s.name;
  }
}

TEST_F(AssetBundleTest, WithoutAnyPackImageKeysComeFromTheFolder) {
  ProtectedAssets bundle(AssetPackSource::none(), assetsDir());
  EXPECT_FALSE(bundle._protected(kLogo));
  EXPECT_EQ(bundle.loadSync(kLogo), "folder logo");
  EXPECT_EQ(failure(bundle, "assets/images/missing.png"), "Unable to load asset: assets/images/missing.png");
}

TEST_F(AssetBundleTest, BrokenResourceFailsImageKeysOnly) {
  ProtectedAssets bundle(AssetPackSource::brokenEmbedded("Cannot map embedded image resource"), assetsDir());
  EXPECT_TRUE(bundle._protected(kLogo));
  EXPECT_EQ(failure(bundle, kLogo), "Cannot map embedded image resource");
  EXPECT_EQ(bundle.loadSync(kArabicJson), "folder json");
}

TEST_F(AssetBundleTest, AsynchronousLoadServesAndFailsLikeTheSynchronousOne) {
  ProtectedAssets bundle(AssetPackSource::file(packPath_), assetsDir());
  EXPECT_EQ(QCoro::waitFor(bundle.load(kLogo)), "pack logo");
  EXPECT_EQ(QCoro::waitFor(bundle.load(kArabicJson)), "folder json");
  EXPECT_EQ(QCoro::waitFor(loadFailure(bundle, "assets/images/none.png")),
            "Protected asset not found: assets/images/none.png");
}

TEST_F(AssetBundleTest, TextIsKeptPerKeyUnlessAskedNotTo) {
  ProtectedAssets bundle(AssetPackSource::none(), assetsDir());
  EXPECT_EQ(QCoro::waitFor(bundle.loadString(kArabicJson)), "folder json");
  asset_test::writeFile(assetsDir() + "/" + kArabicJson, "changed");
  EXPECT_EQ(QCoro::waitFor(bundle.loadString(kArabicJson)), "folder json");
  EXPECT_EQ(QCoro::waitFor(bundle.loadString(kArabicJson, false)), "changed");
}

TEST_F(AssetBundleTest, FindsThePackAndFolderOfTheRunningEngine) {
  const QString exeDir = dir_.filePath("exe");
  const engine::Project project = engine::Project::forExecutable(exeDir);
  asset_test::writeFile(project.dataDir + "/orbay_assets.dat", asset_test::readFile(packPath_));
  asset_test::writeFile(project.assetsDir + "/" + kArabicJson, "engine json");
  engine::Engine engine(project);
  ProtectedAssets bundle;
  EXPECT_EQ(bundle.assetsDir(), project.assetsDir);
  EXPECT_EQ(bundle.loadSync(kLogo), "pack logo");
  EXPECT_EQ(bundle.loadSync(kArabicJson), "engine json");
}

TEST(AssetBundleDefaults, WithoutEngineTheFoldersAreBesideTheProgram) {
  ASSERT_EQ(engine::Engine::current(), nullptr);
  ProtectedAssets bundle;
  EXPECT_EQ(bundle.assetsDir(), QCoreApplication::applicationDirPath() + "/data/app_assets");
}

TEST(AssetBundleApp, RootWidgetGoesIntoTheEngine) {
  auto* early = new QWidget;
  EXPECT_FALSE(ui::runOrbayProtectedApp(early));  // no engine yet
  delete early;
  engine::Engine engine(engine::Project::forExecutable(QCoreApplication::applicationDirPath()));
  auto* root = new QWidget;
  EXPECT_TRUE(ui::runOrbayProtectedApp(root));
  EXPECT_EQ(engine.rootWidget(), root);
  EXPECT_EQ(platform::orbayEmbeddedAssetChild(root), root);
}

// The shipped pictures, packed by the independent writer, through the helpers
// that screens use.
class AssetPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QJsonArray records;
    for (const char* name : {"logo com9.jpg", "splesh.gif", "10363.svg", "touch.png"})
      records.append(
          QJsonObject{{"key", QString("assets/images/") + name},
                      {"file", test_support::sourcePath(QStringLiteral("assets/images/") + name)}});
    bundle_ = std::make_unique<ProtectedAssets>(
        AssetPackSource::embedded(asset_test::readFile(asset_test::writePack(dir_, {{"records", records}}))),
        dir_.path());
  }
  QTemporaryDir dir_;
  std::unique_ptr<ProtectedAssets> bundle_;
};

TEST_F(AssetPictureTest, PicturesDecodeAtTheirOwnOrAGivenSize) {
  EXPECT_EQ(bundle_->image(kLogo).size(), QSize(1000, 360));
  EXPECT_EQ(bundle_->image("assets/images/10363.svg", QSize(84, 84)).size(), QSize(84, 84));
  EXPECT_EQ(bundle_->image("assets/images/touch.png", QSize(64, 64)).size(), QSize(64, 64));
}

TEST_F(AssetPictureTest, SplashIsAnAnimation) {
  QObject owner;
  QMovie* movie = bundle_->movie("assets/images/splesh.gif", &owner);
  ASSERT_NE(movie, nullptr);
  EXPECT_GT(movie->frameCount(), 10);
  ASSERT_TRUE(movie->jumpToNextFrame());
  EXPECT_EQ(movie->currentImage().size(), QSize(400, 400));
}

// A picture decoded ahead is the picture image() would decode, handed out
// once and only at its own size; a later screen's pictures replace the
// earlier ones.
TEST_F(AssetPictureTest, PicturesDecodedAheadAreThePicturesAtTheirOwnSizeOnce) {
  const QString touch = QStringLiteral("assets/images/touch.png");
  const QImage direct = bundle_->image(touch);
  ASSERT_FALSE(direct.isNull());
  bundle_->decodeAhead({touch, kLogo});
  EXPECT_EQ(bundle_->image(touch, QSize(64, 64)).size(), QSize(64, 64)) << "a given size decodes afresh";
  const QImage ahead = bundle_->image(touch);
  EXPECT_EQ(ahead, direct);
  EXPECT_NE(bundle_->image(touch).cacheKey(), ahead.cacheKey()) << "taken once";
  bundle_->decodeAhead({touch});
  EXPECT_EQ(bundle_->image(kLogo).size(), QSize(1000, 360)) << "dropped, decoded afresh";
  EXPECT_EQ(bundle_->image(touch), direct);
}

QStringList g_messages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages.append(text); }

TEST_F(AssetPictureTest, FailuresAreLoggedAndGiveNothing) {
  g_messages.clear();
  auto previous = qInstallMessageHandler(captureMessage);
  const QImage missing = bundle_->image("assets/images/nothing.png");
  QObject owner;
  QMovie* absent = bundle_->movie("assets/images/nothing.gif", &owner);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(missing.isNull());
  EXPECT_EQ(absent, nullptr);
  EXPECT_TRUE(
      g_messages.contains("Image asset assets/images/nothing.png: Protected asset not found: "
                          "assets/images/nothing.png"))
      << g_messages.join('\n').toStdString();
}

}  // namespace
