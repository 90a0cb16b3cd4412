#pragma once
// The hub's background work and its counter-side alerts, from login to
// logout: the finance import, the catalogue and exchange ticks while the
// hub is on top, the cloud upload, the polls of pending QR orders, cloud
// orders and waiter calls, the looping bell while orders wait and the voice
// that names the calling tables. Everything runs on the UI event loop.

#include <app/store/record.h>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

namespace engine {
class AudioPlayer;
class SpeechEngine;
}  // namespace engine

namespace dashboard {

using std::chrono::milliseconds;

struct WaiterCallEntry {
  QString tableName;  // as the server lists it: underscores for blanks
  qint64 time = 0;
};

// The services the work calls. By default the application's own; tests put
// fakes in their place.
struct DashboardServices {
  std::function<QCoro::Task<QString>()> financeSync;
  std::function<void(std::function<bool()> safeScreen)> catalogTick;
  std::function<void()> exchangeTick;
  std::function<QCoro::Task<QString>()> cloudSyncAll;
  std::function<QCoro::Task<int>()> pollCloudOrders;
  std::function<QCoro::Task<>()> retryPendingInvoices;
  static DashboardServices application();
};

struct DashboardWorkOptions {
  milliseconds financePeriod{60'000};
  milliseconds catalogPeriod{5'000};
  milliseconds cloudSyncPeriod{90'000};
  milliseconds pollPeriod{5'000};
  // Between the end of one announcement and the next.
  milliseconds announcementPause{2'000};
  // A waiter-call poll without its whole answer by then is given up.
  milliseconds waiterTimeout{5'000};
  DashboardServices services = DashboardServices::application();
};

class DashboardWork : public QObject {
  Q_OBJECT
 public:
  // `hub` is the page on the navigator whose being on top, open selling
  // screen and mute switch the work follows.
  DashboardWork(QWidget* hub, std::function<bool()> posOpen, std::function<bool()> muted,
                DashboardWorkOptions options = {});
  ~DashboardWork() override;

  // The timers, the first runs after the first frame, the player and the
  // voice. Once only.
  void start();
  // Stops everything in the order of the hub's end; results of runs still
  // under way are dropped. Idempotent.
  void dispose();
  bool disposed() const { return disposed_; }

  // ---- the alert state the hub's banners show
  int pendingQrCount() const { return pendingQrCount_; }
  int pendingCloudCount() const { return pendingCloudCount_; }
  const QList<WaiterCallEntry>& waiterCalls() const { return waiterCalls_; }
  bool soundPlaying() const { return soundPlaying_; }
  bool announcing() const { return announcing_; }
  bool financeImportBusy() const { return financeImportBusy_; }
  bool timersActive() const;

  // ---- the steps, run by the timers and by the hub
  void _financeImportTick();
  void _catalogV4Tick();
  bool _catalogSafe() const;
  void _fetchPendingQrOrdersCount();
  void _fetchWaiterCalls();
  void _onRetailCloudCountChanged();
  void _updateRetailOrderSound();
  void _triggerVoiceAnnouncement();
  void _resolveWaiterCall(const QString& tableName);
  // After the mute switch flipped: stops both alerts, or restarts those
  // that have something to tell.
  void muteChanged();

  // The speech language of an interface language code: "ar" ar-SA, "bn"
  // bn-BD, "fr" fr-FR, "ur" ur-PK, "tr" tr-TR, anything else en-IN.
  static QString _ttsLanguageCode(const QString& languageCode);
  // The sentence spoken for the calls at this moment.
  QString announcementText() const;
  // Where the waiter-call routes are asked.
  QString serverBase() const;

  static inline const QString kBellAsset = QStringLiteral("assets/audio/ding_dong.mp3");

 Q_SIGNALS:
  // A count or the list of calls changed: the banners are drawn again.
  void alertsChanged();
  // A QR count or waiter-call answer was used or dropped (tests, bench).
  void qrPollFinished();
  void waiterPollFinished();

 private:
  QCoro::Task<> runFinanceImport();
  QCoro::Task<> runQrCount(quint64 sequence);
  QCoro::Task<> runCloudSync();
  QCoro::Task<> runCloudPoll();
  void waiterAnswered(QNetworkReply* reply, quint64 sequence);
  void applyBellRule();
  void playBell();
  void stopBell();
  void onSpeechState(int state);
  QString bellPath() const;

  QPointer<QWidget> hub_;
  std::function<bool()> posOpen_;
  std::function<bool()> muted_;
  DashboardWorkOptions options_;

  QTimer financeTimer_;
  QTimer catalogTimer_;
  QTimer cloudSyncTimer_;
  QTimer pollTimer_;
  QTimer announcementTimer_;
  QNetworkAccessManager* network_ = nullptr;
  std::unique_ptr<engine::AudioPlayer> player_;
  std::unique_ptr<engine::SpeechEngine> speech_;
  QMetaObject::Connection counterLink_;
  QMetaObject::Connection localeLink_;

  int pendingQrCount_ = 0;
  int pendingCloudCount_ = 0;
  QList<WaiterCallEntry> waiterCalls_;
  bool soundPlaying_ = false;
  bool announcing_ = false;
  bool financeImportBusy_ = false;
  bool speaking_ = false;
  bool started_ = false;
  bool disposed_ = false;
  // Each poll of a kind takes the next number; an answer counts only while
  // its number is still the last one taken, so an older answer that arrives
  // late never overwrites a newer one (or brings back a resolved call).
  quint64 qrSequence_ = 0;
  quint64 waiterSequence_ = 0;
};

}  // namespace dashboard
