#include <app/startup/app_main.h>

#include <app/backup/staged_restore.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/data_paths.h>
#include <app/platform/private_files.h>
#include <app/startup/root_screen.h>
#include <app/startup/startup_trace.h>
#include <app/store/ui_commit_rule.h>
#include <app/ui/engine_root.h>

#include <engine/plugin_registry.h>

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>

#include <exception>
#include <future>

namespace startup {

namespace {

// Platforms without a screen a person could look at.
bool headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Runs a task to its end on a local event loop and rethrows what it raised
// (waiting on a task that ends with an exception would never return).
void runToEnd(QCoro::Task<> task) {
  std::exception_ptr error;
  auto wrapper = [](QCoro::Task<> t, std::exception_ptr& out) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      out = std::current_exception();
    }
  };
  QCoro::waitFor(wrapper(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

}  // namespace

void reportStartupFailure(const QString& sentence) {
  qCritical().noquote() << "Start-up stopped: " + sentence;
  // Before the first frame the host's window is still hidden: without this
  // box the process would keep running with nothing on the screen.
  if (headless() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("OrbayRetail POS"), sentence, QMessageBox::Ok);
  box.exec();
}

int main() {
  // Everything the program writes holds shop data: its owner alone reads it.
  traceMark(QStringLiteral("entry"));
  platform::restrictNewFiles();
  // A commit waits for the disk: on this thread it would hold every frame.
  // A debug build stops at one. A till in a shop is never stopped by it (a
  // stall of a few milliseconds, against a sale lost halfway): a release
  // build logs each one and goes on. ORBAY_UI_COMMIT_RULE set makes any
  // build stop at the first ("log": list them all), for a run to look for
  // them.
  store::setUiCommitRule(store::UiCommitRule::Always);
#ifdef QT_NO_DEBUG
  store::setUiCommitAnswer(store::UiCommitAnswer::Log);
#endif
  if (qEnvironmentVariableIsSet("ORBAY_UI_COMMIT_RULE"))
    store::setUiCommitAnswer(qgetenv("ORBAY_UI_COMMIT_RULE") == "log" ? store::UiCommitAnswer::Log
                                                                      : store::UiCommitAnswer::Stop);
  try {
    // The toolkit is up: the host created the application object.
    if (auto* wm = engine::plugins().get<engine::WindowManagerPlugin>("window_manager"))
      wm->ensureInitialized();
    traceMark(QStringLiteral("window manager"));
    // The data core opens its one SQLite connection itself at first use;
    // the folder it opens in is chosen here, before any table is touched.
    platform::selectDatabaseFolder();
    // The host's message loop has not started yet: run the lock (and a
    // pending restore) to its end on a local loop. A restore that cannot be
    // applied ends the start here, before any table is opened.
    platform::WindowsRestore::setPendingRestoreStep(&backup::WindowsRestore::applyPendingStep);
    try {
      runToEnd(platform::WindowsRestore::initialize());
    } catch (const platform::DataFolderNotWritable& e) {
      // Not the end: the first screen tells it in the user's language, and
      // its Retry takes the lock once this user may write there.
      qWarning().noquote() << "Instance lock not taken: " + e.text();
    }
    // Work files of earlier runs that were killed before removing them.
    traceMark(QStringLiteral("instance lock"));
    platform::sweepPrivateTemp();
  } catch (const std::exception& e) {
    reportStartupFailure(QString::fromUtf8(e.what()));
    return 1;
  }
  // The language file is read on a worker while the root screen (theme,
  // fonts, splash) is made and the accounts are read: none of them shows a
  // text before the first screen, which is made after the language is set.
  // Only the shown language's file: the root reads the others once the
  // first screen has been drawn.
  std::future<i18n::TranslationTables> languageFiles =
      std::async(std::launch::async, [] { return i18n::AppLocale::firstTables(); });
  auto* root = new MyApp;
  traceMark(QStringLiteral("root screen made"));
  try {
    i18n::AppLocale::initialize(languageFiles.get());
    traceMark(QStringLiteral("language"));
  } catch (const std::exception& e) {
    delete root;
    reportStartupFailure(QString::fromUtf8(e.what()));
    return 1;
  }
  if (!ui::runOrbayProtectedApp(root)) {
    delete root;
    reportStartupFailure(QStringLiteral("The application could not be started"));
    return 1;
  }
  return 0;
}

}  // namespace startup
