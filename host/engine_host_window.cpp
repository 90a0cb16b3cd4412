#include <host/engine_host_window.h>

#include <host/native_window.h>
#include <host/plugins/register_plugins.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace host {

QList<QImage> applicationIconPictures() {
  QImageReader reader(QStringLiteral(":/orbay/orbay.ico"));
  QList<QImage> pictures;
  const int count = std::max(1, reader.imageCount());
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    const QImage picture = reader.read();
    if (!picture.isNull()) pictures.append(picture);
  }
  return pictures;
}

QIcon iconOf(const QList<QImage>& pictures) {
  QIcon icon;
  for (const QImage& picture : pictures) icon.addPixmap(QPixmap::fromImage(picture));
  return icon;
}

QIcon applicationIcon() { return iconOf(applicationIconPictures()); }

EngineHostWindow::EngineHostWindow(engine::Project project, Edition edition)
    : project_(std::move(project)), edition_(edition), commands_(*this, edition) {
  // The application's icon, when the process has set one, is this window's
  // already: the file's pictures are decoded once per start.
  if (QApplication::windowIcon().isNull()) setWindowIcon(applicationIcon());
}

EngineHostWindow::EngineHostWindow(engine::Project project, Edition edition,
                                   std::future<QList<QImage>> iconPictures)
    : project_(std::move(project)),
      edition_(edition),
      commands_(*this, edition),
      iconPictures_(std::move(iconPictures)) {}

EngineHostWindow::~EngineHostWindow() {
  commands_.unpublish();
  engine::PluginRegistry::instance().clear();
  engine_.reset();
}

bool EngineHostWindow::create(const QString& title, QPoint origin, QSize size) {
  // Both editions accept commands from before the window exists; they wait
  // in the queue until the message loop runs.
  commands_.publish();
  setWindowTitle(title);
  move(origin);
  resize(size);
  // The native window exists from here on, still hidden and with its frame.
  winId();
  if (!windowHandle()) {
    qWarning().noquote() << "Could not create the main window";
    return false;
  }
  enableNonClientDpiScaling(reinterpret_cast<void*>(winId()));
  applyTitleBarTheme(reinterpret_cast<void*>(winId()));
  return onWindowCreated();
}

bool EngineHostWindow::onWindowCreated() {
  engine_ = std::make_unique<engine::Engine>(project_);
  if (appEntry_) engine_->setEntry(appEntry_);
  QString error;
  if (!engine_->load(&error)) {
    qWarning().noquote() << "Could not load the application library" << project_.appLibraryPath << ":"
                         << error;
    return false;
  }
  if (!engine_->view()) return false;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(engine_->view());
  engine_->view()->setFocus();

  // Registered before the application starts: its entry point runs at once,
  // inside this call, and asks for plug-ins from its first line.
  registerNativePlugins(*this);

  engine_->setFirstFrameCallback([this] {
    qInfo().noquote() << "[HOST] first frame";
    show();
    // Every window of the application shows it, dialogs included; the
    // frame is out before its pictures are turned into an icon.
    QTimer::singleShot(0, this, [this] { setIconOnceDecoded(); });
  });
  appExitCode_ = engine_->runApp();
  return true;
}

void EngineHostWindow::setIconOnceDecoded() {
  if (!iconPictures_.valid()) return;
  // Pictures left to decode are decoded now, on a worker; never waited for
  // on this thread: a worker still decoding (a busy machine, two cores)
  // would hold the start's next screen behind the icon.
  if (iconPictures_.wait_for(std::chrono::seconds(0)) == std::future_status::deferred)
    iconPictures_ = std::async(std::launch::async,
                               [pictures = std::move(iconPictures_)]() mutable { return pictures.get(); });
  if (iconPictures_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    QTimer::singleShot(kIconCheckMs, this, [this] { setIconOnceDecoded(); });
    return;
  }
  QApplication::setWindowIcon(iconOf(iconPictures_.get()));
}

int EngineHostWindow::runMessageLoop() {
  if (appExitCode_ != 0) return appExitCode_;
  commands_.applyStartFrame();
  const int rc = QApplication::exec();
  // The retail export answers 0 again once the loop has ended; the
  // restaurant's stays published for as long as its receiver exists.
  if (edition_ == Edition::Retail) commands_.unpublish();
  return rc;
}

// A close that the window manager plug-in intercepts never arrives here.
void EngineHostWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  QApplication::quit();
}

bool EngineHostWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ApplicationFontChange:
      if (engine_) engine_->reloadSystemFonts();
      break;
    case QEvent::ThemeChange:
      applyTitleBarTheme(reinterpret_cast<void*>(winId()));
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace host
