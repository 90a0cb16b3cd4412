#pragma once
// The automatic catalogue publisher: while automatic publishing is on, it
// exports the master catalogue at most once per interval and posts it to
// the device-sync service whenever the text or the device token differs
// from what it last published. It runs only while the application is in
// the foreground and the calling screen says the moment is safe, because
// the export holds a read transaction and the dashboard takes no input
// while it runs. Its progress is one observable status text.

#include <app/cloud/master_catalog.h>

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace cloud {

// Tells the screens of each change of the publisher's status and of its
// export running.
class CatalogSyncSignals : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void statusChanged(const QString& status);
  void writingChanged(bool writing);
};

class CatalogBackgroundSync {
 public:
  CatalogBackgroundSync() = delete;

  static inline const QString kAutoPreference = QStringLiteral("orbay_retail_catalog_auto_v4");
  static inline const QString kIntervalPreference = QStringLiteral("orbay_retail_catalog_interval_v4");
  static constexpr int kDefaultIntervalSeconds = 30;

  static inline const QString kNotStartedText = QStringLiteral("Not started");
  static inline const QString kOffText = QStringLiteral("Automatic catalog off");
  static inline const QString kNoTokenText = QStringLiteral("Save device token first");
  static inline const QString kConnectingText = QStringLiteral("Connecting catalog…");
  static inline const QString kWaitingText = QStringLiteral("Waiting for safe screen");
  static inline const QString kRetryPrefix = QStringLiteral("Catalog retry pending: ");
  // The other devices' exchange words its own pause with this.
  static inline const QString kNoLinkText = QStringLiteral("No store link is configured");

  // One run: gate (foreground, safe, not busy), the automatic switch, the
  // interval, the device token, the service's status, the export, the
  // publish when anything changed. `safeScreen` is asked again before the
  // export and before the publish. Never raises: a failure ends in
  // "Catalog retry pending: " + its text.
  static QCoro::Task<> tick(std::function<bool()> safeScreen);

  // The catalogue export with `writing` raised for exactly its span (also
  // when it fails), for the runs and the pilot screen's manual publish.
  static QCoro::Task<MasterCatalog::Exported> exportWhileWriting();

  static void report(const QString& status);
  static QString status();
  // True exactly while the export runs.
  static bool writing();
  static CatalogSyncSignals& changes();

  // The application is resumed (visible and active), or its state is not
  // known yet.
  static bool foreground();

  // The run guard, shared with the pilot screen's manual publish: take it
  // (false while a run holds it) and give it back.
  static bool takeBusy();
  static void releaseBusy();
  static bool busy();
  // Forgets the last run time and what was last published, so the next
  // tick runs and publishes at once.
  static void forgetPublished();

  // Tests only: `writing` as an export running would set it, with its
  // change told.
  static void setWritingForTesting(bool writing);
  // Tests only: the application state foreground() reads (none: the real one).
  static void setApplicationStateForTesting(std::optional<Qt::ApplicationState> state);
  static void resetForTests();
};

}  // namespace cloud
