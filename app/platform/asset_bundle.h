#pragma once
// The application's asset source. Keys that begin with "assets/images/" are
// served from the image asset pack when the executable has one (resource
// 30101, or the older data/orbay_assets.dat); every other key, and image keys
// when there is no pack at all, is read from the assets folder (the key below
// the engine's assetsDir).
//
// Screens use assetPixmap/assetImage/assetMovie; code that needs raw bytes
// (fonts and pictures for PDF documents) uses orbayProtectedAssets().load.

#include <app/platform/asset_pack.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <future>
#include <memory>
#include <mutex>
#include <optional>

class QMovie;
class QObject;
class QWidget;

namespace platform {

class ProtectedAssets {
 public:
  // The running executable's pack and assets folder, found at first use.
  ProtectedAssets();
  // A given pack and assets folder.
  ProtectedAssets(AssetPackSource pack, QString assetsDir);
  ~ProtectedAssets();
  ProtectedAssets(const ProtectedAssets&) = delete;
  ProtectedAssets& operator=(const ProtectedAssets&) = delete;

  // The asset's bytes; a pack record is a view of the pack (no copy).
  // Fails with AssetError.
  QCoro::Task<QByteArray> load(QString key);
  // The same, for widgets that draw at once. Throws AssetError.
  QByteArray loadSync(const QString& key);
  // The whole asset as UTF-8 text, kept per key when `cache` is set.
  QCoro::Task<QString> loadString(QString key, bool cache = true);

  // True when the key is served from the pack: it begins with
  // "assets/images/" and the executable has a pack.
  bool _protected(const QString& key);

  // Where keys outside the pack are read from.
  QString assetsDir();

  // Tests read every key, images included, as a loose file under
  // `assetsDir` (the source tree), as a program without a pack does; a key
  // missing there is read under `builtAssetsDir` (what the build makes, such
  // as the fonts copied from the font packages). Only before the first use.
  void useLooseFilesForTesting(const QString& assetsDir, const QString& builtAssetsDir = QString());

  // A picture decoded for drawing; `size`, when valid, scales it while
  // decoding (an SVG is rendered at that size). A failure is logged
  // ("Image asset " + key + ": " + reason) and gives a null image.
  QImage image(const QString& key, const QSize& size = {});
  // Decodes the pictures of a screen about to be made on workers, at once:
  // the next image(key) of each at its own size is the picture decoded
  // here (waited for while still at work), taken once. A later call drops
  // what the previous one decoded and nobody took.
  void decodeAhead(const QStringList& keys);
  // An animation (GIF) ready to start, owned by `parent`; null (and logged)
  // when the asset cannot be loaded or is not an animation.
  QMovie* movie(const QString& key, QObject* parent = nullptr);

 private:
  void setUp();
  QByteArray readLoose(const QString& key);
  QImage decode(const QString& key, const QSize& size);

  std::once_flag setUpOnce_;
  std::optional<AssetPackSource> given_;
  QString assetsDir_;
  QString builtAssetsDir_;
  std::unique_ptr<AssetPack> pack_;
  QMutex textsMutex_;
  QHash<QString, QString> texts_;
  QMutex aheadMutex_;
  QHash<QString, std::shared_future<QImage>> ahead_;
};

// The single bundle of the process, created at its first use.
ProtectedAssets& orbayProtectedAssets();

// Pictures and animations of the single bundle, for screens (see image and
// movie above).
QImage assetImage(const QString& key, const QSize& size = {});
QPixmap assetPixmap(const QString& key, const QSize& size = {});
QMovie* assetMovie(const QString& key, QObject* parent = nullptr);

// Qt has no per-widget asset bundle: the bundle above serves the whole
// process, and running the application under it is putting its root widget
// into the engine (ui::runOrbayProtectedApp, app/ui/engine_root.h).
// A route's content under the bundle: the screen itself.
inline QWidget* orbayEmbeddedAssetChild(QWidget* screen) { return screen; }

}  // namespace platform
