#include <app/ui/pick_image.h>

#include <app/platform/data_paths.h>
#include <app/store/document_model.h>
#include <app/ui_base/background_work.h>
#include <engine/plugin_registry.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPromise>

#include <QCoroFuture>

#include <memory>
#include <stdexcept>

namespace ui {
namespace {

constexpr int kMaxSide = 300;
constexpr int kJpegQuality = 40;

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// The picker's filter: the picture formats this program can read.
QString imageFilter() {
  QStringList patterns;
  for (const char* ext : {"jpg", "jpeg", "png", "gif", "bmp", "webp"})
    if (QImageReader::supportedImageFormats().contains(QByteArray(ext)) || QByteArray(ext) == "jpg")
      patterns << QStringLiteral("*.") + QString::fromLatin1(ext);
  return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

}  // namespace

QString keepPictureCopy(const QString& source) {
  // Never opened here: closing a descriptor of it drops SQLite's locks.
  if (platform::isLiveDatabaseFile(source)) throw failure(source + QStringLiteral(": not a picture"));
  QImageReader reader(source);
  reader.setAutoTransform(true);  // a phone's photo stands as it was taken
  const QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) throw failure(source + QStringLiteral(": ") + reader.errorString());

  const QString folder = platform::AppFileSystem::getResourcesDir();
  const QString name = QFileInfo(source).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot >= 0 ? name.mid(dot + 1) : QStringLiteral("jpg");
  const QString target =
      folder + QLatin1Char('/') + store::getRandomString(32) + QLatin1Char('.') + extension;

  if (!QImageWriter::supportedImageFormats().contains(format)) {
    // A format that can be read but not written (GIF) is kept as it came.
    if (!QFile::copy(source, target)) throw failure(QStringLiteral("cannot copy to ") + target);
    return target;
  }
  if (image.width() > kMaxSide || image.height() > kMaxSide)
    image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImageWriter writer(target, format);
  if (format == "jpeg" || format == "jpg") writer.setQuality(kJpegQuality);
  if (!writer.write(image)) {
    QFile::remove(target);
    throw failure(target + QStringLiteral(": ") + writer.errorString());
  }
  return target;
}

QCoro::Task<std::optional<QString>> pickImage() {
  try {
    auto* dialogs = engine::plugins().get<engine::FileDialogsPlugin>("file_selector");
    if (!dialogs) throw failure(QStringLiteral("no file dialog on this machine"));
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> chosen = promise->future();
    engine::FileDialogOptions options;
    options.filters = {imageFilter()};
    dialogs->openFile(options, [promise](std::optional<QString> path) {
      promise->addResult(path);
      promise->finish();
    });
    const std::optional<QString> path = co_await chosen;
    if (!path || path->isEmpty()) co_return std::nullopt;

    const QString source = *path;
    auto saving = runInBackground([source] { return keepPictureCopy(source); });
    const auto saved = co_await saving;
    if (saved.failed) throw failure(saved.error);
    co_return saved.value;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Error picking image: " + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

}  // namespace ui
