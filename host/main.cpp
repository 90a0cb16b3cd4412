// Process start of both executables: prepare the process, describe the
// application to the engine, open the main window and run the message loop.

#include <host/edition.h>
#include <host/engine_host_window.h>
#include <host/process_setup.h>

#include <engine/project.h>

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QScopeGuard>
#include <QThreadPool>

#include <future>
#include <thread>

int main(int argc, char** argv) {
  host::attachConsole();
  host::startFontConfiguration();
  host::ComApartment com;

  QApplication app(argc, argv);
  // Work on the pool (a PDF, a receipt) uses the toolkit and may draw
  // text: it ends while the application object and its fonts are there,
  // however this function returns (a start that cannot load the
  // application library returns at once).
  const auto poolDone = qScopeGuard([] { QThreadPool::globalInstance()->waitForDone(10000); });
  // Made once, for whichever thread asks first: the image readers of the
  // start-up pictures (GIF, JPEG plug-ins) and the toolkit's list of the
  // system's faces. Made on a thread of their own while the application
  // library loads, the splash and the login's keypad (which installs the
  // fonts) find them ready. The readers first: the splash is made a few
  // milliseconds after the library's load, the fonts are wanted after the
  // login's first frame, and the list waits for the font configuration.
  // Not on the pool: on a machine of two cores it has two threads, and the
  // start's reads and the login's border would wait behind the list.
  // Joined before the application object goes.
  const std::jthread lookAhead([] {
    for (const char* format : {"gif", "jpeg"}) {
      QBuffer nothing;
      nothing.open(QIODevice::ReadOnly);
      QImageReader(&nothing, format).canRead();
    }
    QFontDatabase::families();
  });
  // The icon's eight pictures (about 5 ms) are decoded on a worker once the
  // window is first shown (EngineHostWindow): any sooner, they would take a
  // core from the start on a machine of two.
  std::future<QList<QImage>> iconPictures = std::async(std::launch::deferred, host::applicationIconPictures);
  QApplication::setApplicationName(host::windowTitle(host::kEdition));

  engine::Project project = engine::Project::forExecutable(QCoreApplication::applicationDirPath());
  project.entryArguments = host::entryArguments(argc, argv);

  host::EngineHostWindow window(project, host::kEdition, std::move(iconPictures));
  if (!window.create(host::windowTitle(host::kEdition), QPoint(10, 10), QSize(1280, 720))) return 1;
  const int status = window.runMessageLoop();
  // And, after a run, before the window and the application's plug-ins go.
  QThreadPool::globalInstance()->waitForDone(10000);
  return status;
}
