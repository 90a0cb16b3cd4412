#include <engine/engine.h>

#include <QDebug>
#include <QFontDatabase>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace engine {

namespace {
Engine* g_current = nullptr;
}

Engine::Engine(Project project, QObject* parent) : QObject(parent), project_(std::move(project)) {
  view_ = new QWidget;
  view_->setObjectName("engineView");
  auto* layout = new QVBoxLayout(view_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  g_current = this;
  setRunningProject(&project_);
}

Engine::~Engine() {
  if (g_current == this) g_current = nullptr;
  if (runningProject() == &project_) setRunningProject(nullptr);
  // The view may already belong to (and be deleted with) the host window.
  if (view_ && !view_->parent()) delete view_.data();
}

Engine* Engine::current() { return g_current; }

bool Engine::load(QString* error) {
  if (entry_) return true;
  library_.setFileName(project_.appLibraryPath);
  // Lazy binding: a function of a dependency is bound at its first call, so
  // the libraries behind screens the start never opens cost no lookups. The
  // library is linked with every symbol resolved, so none is missing.
  library_.setLoadHints({});
  if (!library_.load()) {
    if (error) *error = library_.errorString();
    return false;
  }
  entry_ = reinterpret_cast<AppEntry>(library_.resolve(kAppEntrySymbol));
  if (!entry_) {
    if (error) *error = library_.errorString();
    return false;
  }
  return true;
}

int Engine::runApp() {
  if (!entry_) return 1;
  return entry_();
}

void Engine::setRootWidget(QWidget* root) {
  if (root_ == root) return;
  if (root_) {
    view_->layout()->removeWidget(root_);
    root_->deleteLater();
  }
  root_ = root;
  if (root_) {
    view_->layout()->addWidget(root_);
    if (!firstFrameDrawn_ && !framePending_) {
      framePending_ = true;
      QTimer::singleShot(0, this, [this] { frameDrawn(); });
    }
  }
}

void Engine::setFirstFrameCallback(std::function<void()> callback) {
  firstFrameCallback_ = std::move(callback);
  if (firstFrameDrawn_ && firstFrameCallback_) {
    auto cb = std::move(firstFrameCallback_);
    firstFrameCallback_ = nullptr;
    cb();
  }
}

void Engine::frameDrawn() {
  framePending_ = false;
  if (firstFrameDrawn_ || !root_) return;
  // Lay the frame out as it will be shown, so the window opens complete.
  view_->ensurePolished();
  if (view_->layout()) view_->layout()->activate();
  firstFrameDrawn_ = true;
  if (firstFrameCallback_) {
    auto cb = std::move(firstFrameCallback_);
    firstFrameCallback_ = nullptr;
    cb();
  }
}

void Engine::reloadSystemFonts() {
  // Qt follows system font changes itself; repolish so the view picks them up.
  if (view_) view_->update();
}

}  // namespace engine
