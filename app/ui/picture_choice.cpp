#include <app/ui/picture_choice.h>

#include <app/platform/data_paths.h>
#include <app/platform/tasks.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/device_routes.h>
#include <app/ui/navigator.h>
#include <app/ui/pick_image.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroTimer>

#include <memory>

namespace ui {

namespace {

// The camera's picture lies in the temporary folder: the record keeps a
// copy in the images folder, named by the moment it was taken. The work
// file goes either way.
std::optional<QString> keepCameraPicture(const QString& taken) {
  const auto removeTaken = qScopeGuard([taken] { QFile::remove(taken); });
  const QString suffix =
      QFileInfo(taken).suffix().isEmpty() ? QStringLiteral("jpg") : QFileInfo(taken).suffix();
  const QString target = QDir(platform::AppFileSystem::getResourcesDir())
                             .filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + "." + suffix);
  if (!QFile::copy(taken, target)) {
    qWarning().noquote() << "Camera picture could not be kept: " + taken + " -> " + target;
    return std::nullopt;
  }
  return target;
}

QCoro::Task<> run(QPointer<QWidget> context, PictureSource source, std::function<void(const QString&)> done) {
  std::optional<QString> path;
  if (source == PictureSource::photoLibrary) {
    auto picking = ui::pickImage();
    path = co_await picking;
  } else {
    auto taking = ui::takePicture(context);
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

QCoro::Task<> askForPicture(QWidget* context, PictureSheet sheet, std::function<void(const QString&)> done) {
  QPointer<QWidget> self(context);
  auto chosen = std::make_shared<int>(-1);
  QList<QWidget*> actions;
  const struct {
    PictureSource source;
    const char* name;
    const QString& label;
    const QIcon& icon;
  } sources[] = {{PictureSource::photoLibrary, "photoLibrary", sheet.photoLibrary, sheet.photoLibraryIcon},
                 {PictureSource::camera, "camera", sheet.camera, sheet.cameraIcon}};
  for (const auto& s : sources) {
    auto* b = ui::DialogBox::textAction(s.label, QDialog::Accepted);
    b->setObjectName(QString::fromLatin1(s.name));
    if (!s.icon.isNull()) {
      b->setIcon(s.icon);
      b->setIconSize(QSize(22, 22));
    }
    const int value = int(s.source);
    QObject::connect(b, &QPushButton::pressed, b, [chosen, value] { *chosen = value; });
    actions.append(b);
  }
  auto* box = new ui::DialogBox(sheet.title, QString(), actions, context);
  box->setObjectName(QStringLiteral("pictureSourceSheet"));
  box->setDismissible(sheet.dismissible);
  auto asking = ui::Navigator::showDialog(box, context);
  co_await asking;
  if (!self || *chosen < 0) co_return;
  const auto source = PictureSource(*chosen);
  if (source == PictureSource::photoLibrary) {
    // The sheet is gone from the screen before the system's dialog opens.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(400);
    co_await pause;
    if (!self) co_return;
  }
  choosePicture(context, source, std::move(done));
}

}  // namespace ui
