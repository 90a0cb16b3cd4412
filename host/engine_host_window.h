#pragma once

#include <host/edition.h>
#include <host/window_commands.h>

#include <engine/engine.h>
#include <engine/project.h>

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <future>
#include <memory>

namespace host {

// The icon of both executables: the picture of the Windows icon resource 101.
QIcon applicationIcon();
// Its pictures, one for each size in the file. Reads the resource only, so
// any thread may decode them; the icon is made of them on the UI thread.
QList<QImage> applicationIconPictures();
QIcon iconOf(const QList<QImage>& pictures);

// The main window: hosts the engine's view, registers the plug-ins and shows
// itself only once the application has drawn its first frame. Its message
// loop serves the window-frame commands.
class EngineHostWindow : public QWidget {
  Q_OBJECT
 public:
  EngineHostWindow(engine::Project project, Edition edition);
  // With the application icon's pictures being decoded elsewhere, or left
  // to decode (a deferred future: decoded on a worker once this window is
  // on show): the process's icon is set from them once this window has
  // shown its first frame and they are in; nothing waits on the decoding.
  EngineHostWindow(engine::Project project, Edition edition, std::future<QList<QImage>> iconPictures);
  ~EngineHostWindow() override;

  // Publishes the window-frame commands, creates the window hidden with its
  // full frame, starts the engine and the application. False when the
  // window, the engine or its view cannot be created.
  bool create(const QString& title, QPoint origin, QSize size);

  // Applies the start frame and runs the UI thread's message loop until the
  // window closes; returns the process exit code.
  int runMessageLoop();

  // Runs an application linked into the caller (a test) in place of the
  // project's library; set before create().
  void setAppEntry(engine::AppEntry entry) { appEntry_ = entry; }

  engine::Engine* engine() const { return engine_.get(); }
  int appExitCode() const { return appExitCode_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool onWindowCreated();
  // Sets the application icon from the pictures once they are in, looking
  // again every kIconCheckMs until then; deferred pictures are begun on a
  // worker by the first look (the window is on show by then).
  void setIconOnceDecoded();
  static constexpr int kIconCheckMs = 10;

  engine::Project project_;
  Edition edition_;
  WindowCommands commands_;
  std::unique_ptr<engine::Engine> engine_;
  engine::AppEntry appEntry_ = nullptr;
  int appExitCode_ = 0;
  std::future<QList<QImage>> iconPictures_;
};

}  // namespace host
