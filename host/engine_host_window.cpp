#include "engine_host_window.h"

#include "plugins/register_plugins.h"
#include "plugins/window_manager.h"
#include "window_commands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QVBoxLayout>

namespace host {

EngineHostWindow::EngineHostWindow(engine::Project project) : project_(std::move(project)) {}

EngineHostWindow::~EngineHostWindow() {
  engine::PluginRegistry::instance().clear();
  engine_.reset();
}

bool EngineHostWindow::create(const QString& title, QPoint origin, QSize size) {
  setWindowTitle(title);
  setGeometry(QRect(origin, size));
  return onWindowCreated();
}

bool EngineHostWindow::onWindowCreated() {
  engine_ = std::make_unique<engine::Engine>(project_);
  QString error;
  if (!engine_->load(&error)) {
    qWarning().noquote() << "Could not load the application library" << project_.appLibraryPath
                         << ":" << error;
    return false;
  }
  if (!engine_->view()) return false;
  registerNativePlugins(*this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(engine_->view());
  engine_->view()->setFocus();

  engine_->setFirstFrameCallback([this] {
    qInfo().noquote() << "[HOST] first frame";
    show();
  });
  appExitCode_ = engine_->runApp();
  return true;
}

int EngineHostWindow::runMessageLoop() {
  if (appExitCode_ != 0) return appExitCode_;
  WindowCommands commands(*this);
  commands.start();
  const int rc = QApplication::exec();
  commands.stop();
  return rc;
}

void EngineHostWindow::closeEvent(QCloseEvent* event) {
  // The window manager plug-in decides whether a close goes through.
  if (auto* wm = windowManagerFor(this); wm && wm->interceptClose()) {
    event->ignore();
    return;
  }
  event->accept();
  QApplication::quit();
}

bool EngineHostWindow::event(QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange && engine_) engine_->reloadSystemFonts();
  return QWidget::event(event);
}

}  // namespace host
