/*
 * Turns an asset key into bytes, text, a picture or an animation. Loading goes through loadSync,
 * which sends keys under the pack prefix to the pack when there is one and other keys to loose
 * files; a key missing from the pack is not looked for among the loose files. The source is
 * settled once, at the first request. Byte and text requests throw on failure, while pictures and
 * animations log it and come back null. Cached texts and pictures decoded ahead are each guarded
 * by their own mutex.
 */
#include <app/platform/asset_bundle.h>

#include <engine/project.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMovie>
#include <QMutexLocker>

namespace platform {

namespace {

const QString kPackPrefix = QStringLiteral("assets/images/");

QString defaultDataDir() {
  if (const auto* project = engine::runningProject()) return project->dataDir;
  return QDir(QCoreApplication::applicationDirPath()).filePath("data");
}

QString defaultAssetsDir() {
  if (const auto* project = engine::runningProject()) return project->assetsDir;
  return QDir(QCoreApplication::applicationDirPath()).filePath("data/app_assets");
}

void logFailure(const QString& key, const QString& reason) {
  qWarning().noquote() << "Image asset " + key + ": " + reason;
}

}  // namespace

ProtectedAssets::ProtectedAssets() = default;

ProtectedAssets::ProtectedAssets(AssetPackSource pack, QString assetsDir)
    : given_(std::move(pack)), assetsDir_(std::move(assetsDir)) {}

ProtectedAssets::~ProtectedAssets() = default;

// Workers of decodeAhead and the UI thread may arrive here together: call_once lets one settle the
// source while the others wait for it. A source given beforehand is kept, along with its folder.
void ProtectedAssets::setUp() {
  std::call_once(setUpOnce_, [this] {
    if (!given_) {
      assetsDir_ = defaultAssetsDir();
      given_ = AssetPackSource::locate(defaultDataDir());
    }
    // A resource that is present but broken also counts as existing, so its image keys fail with
    // its message instead of being read as loose files.
    if (given_->exists()) pack_ = std::make_unique<AssetPack>(*given_);
  });
}

void ProtectedAssets::useLooseFilesForTesting(const QString& assetsDir, const QString& builtAssetsDir) {
  given_ = AssetPackSource::none();
  assetsDir_ = assetsDir;
  builtAssetsDir_ = builtAssetsDir;
}

QString ProtectedAssets::assetsDir() {
  setUp();
  return assetsDir_;
}

bool ProtectedAssets::_protected(const QString& key) {
  setUp();
  return pack_ && key.startsWith(kPackPrefix);
}

// Relies on loadSync having called _protected first, since that runs setUp, which may still have
// to fill assetsDir_.
QByteArray ProtectedAssets::readLoose(const QString& key) {
  QFile f(QDir(assetsDir_).filePath(key));
  if (!f.open(QIODevice::ReadOnly)) {
    if (!builtAssetsDir_.isEmpty()) f.setFileName(QDir(builtAssetsDir_).filePath(key));
    if (builtAssetsDir_.isEmpty() || !f.open(QIODevice::ReadOnly))
      throw AssetError("Unable to load asset: " + key);
  }
  return f.readAll();
}

QByteArray ProtectedAssets::loadSync(const QString& key) {
  if (_protected(key)) return pack_->read(key);
  return readLoose(key);
}

QCoro::Task<QByteArray> ProtectedAssets::load(QString key) {
  // A version 2 record is a view of mapped memory or one short file read, so
  // it is served on the caller's thread.
  co_return loadSync(key);
}

QCoro::Task<QString> ProtectedAssets::loadString(QString key, bool cache) {
  if (cache) {
    QMutexLocker lock(&textsMutex_);
    if (auto it = texts_.constFind(key); it != texts_.cend()) co_return *it;
  }
  // The lock is not held across the load, so two callers that miss the same key may both read it;
  // the later insert replaces the earlier.
  const QString text = QString::fromUtf8(co_await load(key));
  if (cache) {
    QMutexLocker lock(&textsMutex_);
    texts_.insert(key, text);
  }
  co_return text;
}

ProtectedAssets& orbayProtectedAssets() {
  static ProtectedAssets bundle;
  return bundle;
}

QImage ProtectedAssets::image(const QString& key, const QSize& size) {
  if (!size.isValid()) {
    std::shared_future<QImage> early;
    {
      // Only requests without a size get here, as pictures are decoded ahead at their own size.
      // For an unknown key take gives an invalid future, and the call goes on to decode; the wait
      // in get happens after the lock is released.
      QMutexLocker lock(&aheadMutex_);
      early = ahead_.take(key);
    }
    if (early.valid()) return early.get();
  }
  return decode(key, size);
}

void ProtectedAssets::decodeAhead(const QStringList& keys) {
  // Declared before the lock and so destroyed after it: the swap leaves the previous futures here,
  // and their destructors wait for unfinished workers without holding the mutex.
  QHash<QString, std::shared_future<QImage>> pictures;
  for (const QString& key : keys)
    pictures.insert(key, std::async(std::launch::async, [this, key] { return decode(key, {}); }).share());
  QMutexLocker lock(&aheadMutex_);
  // A dropped one still at work is waited for as it goes, after the lock.
  ahead_.swap(pictures);
}

QImage ProtectedAssets::decode(const QString& key, const QSize& size) {
  QByteArray bytes;
  try {
    bytes = loadSync(key);
  } catch (const AssetError& e) {
    logFailure(key, e.message());
    return {};
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QFileInfo(key).suffix().toLower().toLatin1());
  reader.setDecideFormatFromContent(true);  // a mislabelled file still decodes
  // The size is applied exactly as given, without keeping the picture's proportions.
  if (size.isValid()) reader.setScaledSize(size);
  QImage image = reader.read();
  if (image.isNull()) logFailure(key, "cannot decode: " + reader.errorString());
  return image;
}

QMovie* ProtectedAssets::movie(const QString& key, QObject* parent) {
  QByteArray bytes;
  try {
    bytes = loadSync(key);
  } catch (const AssetError& e) {
    logFailure(key, e.message());
    return nullptr;
  }
  auto* movie = new QMovie(parent);
  // The buffer keeps the record's view; the movie reads frames from it as it plays.
  auto* buffer = new QBuffer(movie);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  movie->setDevice(buffer);
  if (!movie->isValid()) {
    logFailure(key, "not an animation");
    // The buffer is the movie's child and goes with it.
    delete movie;
    return nullptr;
  }
  return movie;
}

QImage assetImage(const QString& key, const QSize& size) { return orbayProtectedAssets().image(key, size); }

QPixmap assetPixmap(const QString& key, const QSize& size) {
  const QImage image = orbayProtectedAssets().image(key, size);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QMovie* assetMovie(const QString& key, QObject* parent) { return orbayProtectedAssets().movie(key, parent); }

}  // namespace platform
