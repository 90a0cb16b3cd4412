// Test application library: reports what it receives and sees, and runs a
// script of window requests given as entry-point arguments, one step after
// the other once the window is visible.
//
//   --delay-first-frame=<ms>  set the root widget only after that time
//   --step=<what>             mode:<n> (RetailWindow::send), enter-pair
//                             (enter, and leave only when it was taken),
//                             enter, leave, call:<export name>, quit

#include <app/platform/retail_window.h>
#include <engine/engine.h>
#include <engine/executable_symbols.h>
#include <engine/plugins.h>

#include <QDebug>
#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void report(const QString& line) { qInfo().noquote() << "[PROBE]" << line; }

// After the process has left its message loop: do the exports still post?
void reportExportsAtExit() {
  for (const char* name : {"OrbayRetailWindowMode", "OrbayRestRestoreStartupFrame"}) {
    std::string error;
    void* fn = engine::findExecutableSymbol(name, &error);
    if (!fn) continue;
    const int32_t r = std::string(name) == "OrbayRetailWindowMode"
                          ? reinterpret_cast<int32_t (*)(int32_t)>(fn)(1)
                          : reinterpret_cast<int32_t (*)()>(fn)();
    std::fprintf(stderr, "[PROBE] at exit %s -> %d\n", name, r);
  }
}

QString run(const QString& step) {
  if (step.startsWith("mode:")) return QString::number(platform::RetailWindow::send(step.mid(5).toInt()));
  if (step == "enter") return QString::number(platform::RetailWindow::enter());
  if (step == "leave") {
    platform::RetailWindow::leave();
    return "done";
  }
  if (step == "enter-pair") {
    const bool entered = platform::RetailWindow::enter();
    if (entered) platform::RetailWindow::leave();
    return QString::number(entered);
  }
  if (step.startsWith("call:")) {
    std::string error;
    auto fn = reinterpret_cast<int32_t (*)()>(
        engine::findExecutableSymbol(step.mid(5).toUtf8().constData(), &error));
    if (!fn) return "missing: " + QString::fromStdString(error);
    return QString::number(fn());
  }
  if (step == "quit") {
    auto* wm = engine::plugins().get<engine::WindowManagerPlugin>("window_manager");
    if (!wm) return "no window manager";
    wm->close();
    return "closing";
  }
  return "unknown step";
}

void runSteps(std::vector<QString> steps, size_t next) {
  if (next >= steps.size()) return;
  QTimer::singleShot(150, [steps = std::move(steps), next]() mutable {
    report("step " + steps[next] + " -> " + run(steps[next]));
    runSteps(std::move(steps), next + 1);
  });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int orbay_app_main() {
  auto* engine = engine::Engine::current();
  if (!engine) return 1;
  std::atexit(reportExportsAtExit);

  int delay = 0;
  std::vector<QString> steps;
  for (const std::string& a : engine->project().entryArguments) {
    const QString arg = QString::fromStdString(a);
    report("arg " + QString::fromLatin1(QByteArray::fromStdString(a).toHex()));
    if (arg.startsWith("--delay-first-frame=")) delay = arg.mid(20).toInt();
    if (arg.startsWith("--step=")) steps.push_back(arg.mid(7));
  }
  QWidget* window = engine->view()->window();
  report(QString("main title \"%1\" visible %2").arg(window->windowTitle()).arg(window->isVisible()));
  QStringList names;
  for (const auto& n : engine->plugins().registeredNames()) names << QString::fromStdString(n);
  report("plugins " + names.join(","));

  QTimer::singleShot(delay, [engine, steps] {
    engine->setRootWidget(new QLabel("probe"));
    report("root widget set");
    runSteps(steps, 0);
  });
  return 0;
}
