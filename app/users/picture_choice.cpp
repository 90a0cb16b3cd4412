#include <app/users/picture_choice.h>

#include <app/capture/camera_page.h>
#include <app/platform/data_paths.h>
#include <app/platform/tasks.h>
#include <app/ui/pick_image.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace users {

namespace {

// The camera's picture lies in the temporary folder: the record keeps a
// copy in the images folder, named by the moment it was taken.
std::optional<QString> keepCameraPicture(const QString& taken) {
  const QString suffix =
      QFileInfo(taken).suffix().isEmpty() ? QStringLiteral("jpg") : QFileInfo(taken).suffix();
  const QString target = QDir(platform::AppFileSystem::getResourcesDir())
                             .filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + "." + suffix);
  if (!QFile::copy(taken, target)) {
    qWarning().noquote() << "Camera picture could not be kept: " + taken + " -> " + target;
    return std::nullopt;
  }
  QFile::remove(taken);
  return target;
}

QCoro::Task<> run(QPointer<QWidget> context, PictureSource source, std::function<void(const QString&)> done) {
  std::optional<QString> path;
  if (source == PictureSource::photoLibrary) {
    auto picking = ui::pickImage();
    path = co_await picking;
  } else {
    auto taking = capture::CameraPage::open(context);
    const std::optional<QString> taken = co_await taking;
    if (taken) path = keepCameraPicture(*taken);
  }
  if (!context || !path) co_return;
  done(*path);
}

}  // namespace

void choosePicture(QWidget* context, PictureSource source, std::function<void(const QString&)> done) {
  platform::fireAndForget(run(context, source, std::move(done)), QStringLiteral("Picture choice"));
}

}  // namespace users
