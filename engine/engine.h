#pragma once

#include <engine/plugin_registry.h>
#include <engine/project.h>

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace engine {

// Signature of the application library's exported entry point. It returns 0
// when the application runs; any other value means it stopped early (it has
// already told the user why) and the host ends with that code.
using AppEntry = int (*)();
inline constexpr const char* kAppEntrySymbol = "orbay_app_main";

// The UI engine: owns the view widget the host embeds and the loaded
// application library. One per process.
class Engine : public QObject {
  Q_OBJECT
 public:
  explicit Engine(Project project, QObject* parent = nullptr);
  ~Engine() override;

  static Engine* current();

  const Project& project() const { return project_; }
  PluginRegistry& plugins() const { return PluginRegistry::instance(); }

  // The engine's view; the host makes it the content of its window.
  QWidget* view() const { return view_; }

  // Loads the application library and resolves its entry point.
  bool load(QString* error);
  // Calls the entry point. Returns its result, or 1 when not loaded.
  int runApp();
  // Lets tests run an app linked into the test binary.
  void setEntry(AppEntry entry) { entry_ = entry; }

  // The app puts its root widget into the view; the first frame follows on
  // the next turn of the event loop, once the widget has been laid out.
  void setRootWidget(QWidget* root);
  QWidget* rootWidget() const { return root_; }

  // Runs once, after the first frame of the application.
  void setFirstFrameCallback(std::function<void()> callback);
  bool firstFrameDrawn() const { return firstFrameDrawn_; }

  void reloadSystemFonts();

 private:
  void frameDrawn();

  Project project_;
  QPointer<QWidget> view_;
  QPointer<QWidget> root_;
  QLibrary library_;
  AppEntry entry_ = nullptr;
  std::function<void()> firstFrameCallback_;
  bool firstFrameDrawn_ = false;
  bool framePending_ = false;
};

}  // namespace engine
