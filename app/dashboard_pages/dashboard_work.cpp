/*
 * Four repeating timers and a few signals drive the hub's periodic work, and what comes back is
 * gathered in one alert state: two pending-order counts, the list of waiter calls, and the flags
 * of the bell and the voice. Slow work runs as coroutines or network replies, which test that the
 * object is still there before they touch it. The bell follows applyBellRule; the voice runs in a
 * cycle of speech, pause and speech again. start() takes effect once and dispose() is final, so a
 * disposed object cannot be started again.
 */
#include <app/dashboard_pages/dashboard_work.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud/invoice_exchange.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/core/json_parse.h>
#include <app/finance/finance_sync.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/tasks.h>
#include <app/store/dining_models.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>

#include <engine/plugin_registry.h>

#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWidget>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <utility>

namespace dashboard {

// An entry left empty switches that piece of work off, because each caller tests the function
// before it calls it.
DashboardServices DashboardServices::application() {
  DashboardServices s;
  s.financeSync = &finance::FinanceSync::sync;
  // This entry returns nothing, so the coroutine is handed to fireAndForget here instead of being
  // awaited by the tick. The predicate moves along with it and can be asked again while the
  // publishing runs.
  s.catalogTick = [](std::function<bool()> safeScreen) {
    platform::fireAndForget(cloud::CatalogBackgroundSync::tick(std::move(safeScreen)),
                            QStringLiteral("Automatic catalog publishing"));
  };
  s.exchangeTick = &cloud::InvoiceExchangeService::tick;
  s.cloudSyncAll = &cloud::RetailCloudSync::syncAll;
  s.pollCloudOrders = &cloud::RetailCloudSync::pollCloudOrders;
  s.retryPendingInvoices = &cloud::CloudCompletedInvoiceSync::retryPending;
  return s;
}

// Periods and connections are set here, but no timer runs before start(). The hub is also the
// QObject parent, so this object goes with it at the latest.
DashboardWork::DashboardWork(QWidget* hub, std::function<bool()> posOpen, std::function<bool()> muted,
                             DashboardWorkOptions options)
    : QObject(hub),
      hub_(hub),
      posOpen_(std::move(posOpen)),
      muted_(std::move(muted)),
      options_(std::move(options)) {
  financeTimer_.setInterval(options_.financePeriod);
  catalogTimer_.setInterval(options_.catalogPeriod);
  cloudSyncTimer_.setInterval(options_.cloudSyncPeriod);
  pollTimer_.setInterval(options_.pollPeriod);
  announcementTimer_.setSingleShot(true);
  announcementTimer_.setInterval(options_.announcementPause);
  connect(&financeTimer_, &QTimer::timeout, this, &DashboardWork::_financeImportTick);
  connect(&catalogTimer_, &QTimer::timeout, this, &DashboardWork::_catalogV4Tick);
  connect(&cloudSyncTimer_, &QTimer::timeout, this, [this] {
    platform::fireAndForget(runCloudSync(), QStringLiteral("Retail cloud background sync"));
  });
  connect(&pollTimer_, &QTimer::timeout, this, [this] {
    _fetchPendingQrOrdersCount();
    _fetchWaiterCalls();
    platform::fireAndForget(runCloudPoll(), QStringLiteral("Retail cloud order poll"));
  });
  connect(&announcementTimer_, &QTimer::timeout, this, &DashboardWork::_triggerVoiceAnnouncement);
}

DashboardWork::~DashboardWork() { dispose(); }

void DashboardWork::start() {
  // A second start() would connect the signals twice and replace the player and the voice. One
  // after dispose() would bring back work that has been ended.
  if (started_ || disposed_) return;
  started_ = true;
  financeTimer_.start();
  // A zero timer fires once control is back in the event loop, so the first import does not hold
  // up the caller. dispose() may come in between, hence the test inside.
  QTimer::singleShot(0, this, [this] {
    if (!disposed_) _financeImportTick();
  });
  catalogTimer_.start();
  QTimer::singleShot(0, this, [this] {
    if (!disposed_) _catalogV4Tick();
  });
  if (options_.services.retryPendingInvoices)
    platform::fireAndForget(options_.services.retryPendingInvoices(), QStringLiteral("Cloud invoice retry"));
  // The immersive system interface mode has no desktop counterpart.

  if (auto* audio = engine::plugins().get<engine::AudioPlugin>("audio")) {
    player_ = audio->createPlayer();
    player_->setReleaseMode(engine::AudioPlayer::ReleaseMode::Loop);
    // The listeners are plain callbacks, not Qt connections, so nothing removes them when this
    // object dies. The QPointer turns a late call into a no-op.
    QPointer<DashboardWork> self(this);
    player_->setErrorListener([self](const QString& error) {
      if (!self) return;
      // With the flag cleared, the next run of applyBellRule sees a bell that is due but not
      // playing and tries it again. Left set, the bell would stay silent until the orders had gone
      // and come back.
      self->soundPlaying_ = false;
      qWarning().noquote() << QStringLiteral("Retail cloud order sound: ") + error;
    });
  }
  if (auto* tts = engine::plugins().get<engine::TextToSpeechPlugin>("text_to_speech")) {
    speech_ = tts->createEngine();
    speech_->setLanguage(_ttsLanguageCode(i18n::AppLocale::languageCode()));
    // Normal rate and pitch: Qt's scale puts them at 0.0.
    speech_->setRate(0.0);
    speech_->setPitch(0.0);
    QPointer<DashboardWork> self(this);
    // The state travels as an int because the header only forward-declares SpeechEngine and cannot
    // name its nested enum. onSpeechState casts it back.
    speech_->setStateListener([self](engine::SpeechEngine::State state) {
      if (self) self->onSpeechState(int(state));
    });
  }
  localeLink_ = connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    if (speech_) speech_->setLanguage(_ttsLanguageCode(i18n::AppLocale::languageCode()));
  });

  // The timer's first tick comes a whole period after its start, 90 seconds by default, so the
  // first upload is started by hand.
  platform::fireAndForget(runCloudSync(), QStringLiteral("Retail cloud background sync"));
  cloudSyncTimer_.start();

  counterLink_ = connect(&cloud::RetailCloudSync::pendingOrderCount(), &cloud::PendingOrderCounter::changed,
                         this, &DashboardWork::_onRetailCloudCountChanged);
  // The signal reports only later changes. The present value is read once here so that orders
  // already waiting ring the bell at once.
  pendingCloudCount_ = cloud::RetailCloudSync::pendingOrderCount().value();
  applyBellRule();
  // The mute switch is the hub's and read before the work starts.
  platform::fireAndForget(runCloudPoll(), QStringLiteral("Retail cloud order poll"));

  network_ = new QNetworkAccessManager(this);
  // The requests go to the server on this same computer, so a proxy configured for the system must
  // not be asked to carry them.
  network_->setProxy(QNetworkProxy::NoProxy);
  _fetchPendingQrOrdersCount();
  _fetchWaiterCalls();
  pollTimer_.start();
}

// Works without a preceding start() too: the player, the voice and the network manager are then
// null, and stopping an idle timer does nothing.
void DashboardWork::dispose() {
  if (disposed_) return;
  // Set before anything is stopped, so that a callback set off by one of the stops below already
  // finds the object disposed and returns.
  disposed_ = true;
  disconnect(counterLink_);
  cloudSyncTimer_.stop();
  catalogTimer_.stop();
  pollTimer_.stop();
  soundPlaying_ = false;
  if (player_) player_->stop();
  announcing_ = false;
  announcementTimer_.stop();
  if (speech_) speech_->stop();
  // (The system interface goes back to its normal mode: nothing to undo on
  // the desktop.)
  financeTimer_.stop();
  disconnect(localeLink_);
  // Requests still under way are given up: the server hears nothing more.
  if (network_) {
    const auto replies = network_->findChildren<QNetworkReply*>();
    for (QNetworkReply* r : replies) {
      // abort() emits finished at once. Without this disconnect, waiterAnswered would be entered
      // from the middle of the teardown.
      r->disconnect(this);
      r->abort();
    }
    // The replies are children of the manager and are deleted together with it. The null pointer
    // makes later fetches return early.
    network_->deleteLater();
    network_ = nullptr;
  }
}

// Counts the one-shot announcement timer as well, which is active only in the pause between two
// announcements.
bool DashboardWork::timersActive() const {
  return financeTimer_.isActive() || catalogTimer_.isActive() || cloudSyncTimer_.isActive() ||
         pollTimer_.isActive() || announcementTimer_.isActive();
}

// ---- finance ----

void DashboardWork::_financeImportTick() {
  // The busy flag keeps imports from piling up: if one takes 150 seconds at a period of 60, the
  // two ticks in between are skipped and not queued.
  if (disposed_ || !hub_ || financeImportBusy_ || !options_.services.financeSync) return;
  financeImportBusy_ = true;
  platform::fireAndForget(runFinanceImport(), QStringLiteral("Accounting import"));
}

QCoro::Task<> DashboardWork::runFinanceImport() {
  QPointer<DashboardWork> self(this);
  // The exception must end here. If it left the coroutine, the busy flag would never be cleared
  // and no later import would start.
  try {
    auto importing = options_.services.financeSync();
    co_await importing;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Accounting import: ") + QString::fromUtf8(e.what());
  }
  // The object may have been deleted during the wait, and then the flag is gone with it.
  if (self) financeImportBusy_ = false;
}

// ---- catalogue and exchange ----

bool DashboardWork::_catalogSafe() const {
  if (disposed_ || !hub_) return false;
  ui::Navigator* nav = ui::Navigator::of(hub_);
  // The hub must be the current page with no dialog open. A missing navigator counts as not safe.
  if (!nav || !nav->isCurrent(hub_) || nav->hasOpenDialog()) return false;
  // With no posOpen_ function given, the selling screen counts as closed.
  return !(posOpen_ && posOpen_());
}

void DashboardWork::_catalogV4Tick() {
  if (!_catalogSafe()) return;
  QPointer<DashboardWork> self(this);
  // The tick gets the test itself and not just its present answer, so longer work can ask again
  // between its steps. The test also turns false once this object is deleted.
  if (options_.services.catalogTick)
    options_.services.catalogTick([self] { return self && self->_catalogSafe(); });
  // self is tested again because the call above runs outside code, during which this object may
  // have gone.
  if (self && options_.services.exchangeTick) options_.services.exchangeTick();
}

// ---- cloud ----

QCoro::Task<> DashboardWork::runCloudSync() {
  if (!options_.services.cloudSyncAll) co_return;
  try {
    auto syncing = options_.services.cloudSyncAll();
    co_await syncing;  // the result text is not shown
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Retail cloud background sync: ") + QString::fromUtf8(e.what());
  }
}

QCoro::Task<> DashboardWork::runCloudPoll() {
  if (!options_.services.pollCloudOrders) co_return;
  try {
    // The number the poll returns is not used. The count on the banner comes from the shared
    // counter, read in _onRetailCloudCountChanged.
    auto polling = options_.services.pollCloudOrders();
    co_await polling;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Retail cloud order poll: ") + QString::fromUtf8(e.what());
  }
}

void DashboardWork::_onRetailCloudCountChanged() {
  if (disposed_ || !hub_) return;
  const int count = cloud::RetailCloudSync::pendingOrderCount().value();
  // The banners are redrawn only for a real change, while the bell rule below runs on each signal.
  if (count != pendingCloudCount_) {
    pendingCloudCount_ = count;
    Q_EMIT alertsChanged();
  }
  _updateRetailOrderSound();
}

// ---- QR orders and the bell ----

void DashboardWork::_fetchPendingQrOrdersCount() {
  if (disposed_) return;
  // The number is taken when the poll starts, not when it answers. If polls 4 and 5 overlap and 4
  // answers last, 4 no longer equals qrSequence_ and its count is dropped.
  platform::fireAndForget(runQrCount(++qrSequence_), QStringLiteral("QR orders count"));
}

QCoro::Task<> DashboardWork::runQrCount(quint64 sequence) {
  QPointer<DashboardWork> self(this);
  // The count reads the store on a pool thread to keep the UI responsive. The code after the
  // co_await is back on the UI thread and may touch the members.
  auto work = QtConcurrent::run([] { return store::QrOrder::countPendingChecked(); });
  const store::StoreResult<std::int64_t> out = co_await work;
  if (!self || disposed_ || !hub_) co_return;
  if (sequence == qrSequence_) {
    // A failed read keeps the last known count and leaves the bell as it is, so a passing error
    // neither silences nor starts it.
    if (out.failed) {
      qWarning().noquote() << QStringLiteral("Error fetching QR orders count: ") + out.error;
    } else {
      const int count = int(out.value);
      if (count != pendingQrCount_) {
        pendingQrCount_ = count;
        Q_EMIT alertsChanged();
      }
      applyBellRule();
    }
  }
  // Emitted for outdated and failed counts too, but not after disposal.
  Q_EMIT qrPollFinished();
}

void DashboardWork::_updateRetailOrderSound() { applyBellRule(); }

// Acts only when the state changes. With unmuted counts going 0, 2, 3, 0 the bell starts at 2, is
// left alone at 3, where the loop already runs, and stops at the last 0. Calling it again with
// nothing changed is harmless.
void DashboardWork::applyBellRule() {
  if (disposed_) return;
  const bool waiting = pendingQrCount_ >= 1 || pendingCloudCount_ >= 1;
  const bool muted = muted_ && muted_();
  if (waiting && !muted && !soundPlaying_) {
    soundPlaying_ = true;
    playBell();
  } else if ((!waiting || muted) && soundPlaying_) {
    soundPlaying_ = false;
    stopBell();
  }
}

QString DashboardWork::bellPath() const {
  return QDir(platform::orbayProtectedAssets().assetsDir()).filePath(kBellAsset);
}

void DashboardWork::playBell() {
  // Without an audio plug-in there is no sound to make; the state still
  // says the bell is due, so a player that appears later is not needed.
  if (player_) player_->play(bellPath());
}

void DashboardWork::stopBell() {
  if (player_) player_->stop();
}

// ---- waiter calls and the voice ----

QString DashboardWork::serverBase() const {
  // The port is asked for on each request and not kept, so the address follows the server's
  // present port.
  return QStringLiteral("http://127.0.0.1:%1").arg(lan_server::LocalPOSServer::port());
}

void DashboardWork::_fetchWaiterCalls() {
  if (disposed_ || !network_) return;
  const quint64 sequence = ++waiterSequence_;
  QNetworkRequest request(QUrl(serverBase() + QStringLiteral("/get_waiter_calls")));
  QNetworkReply* reply = network_->get(request);
  // One deadline for the whole answer: Qt's transfer time-out counts only
  // silence, so a server that trickles bytes would never be left.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
  deadline->start(options_.waiterTimeout);
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, sequence] { waiterAnswered(reply, sequence); });
}

void DashboardWork::waiterAnswered(QNetworkReply* reply, quint64 sequence) {
  // The reply is still emitting its own signal here, so it must not be deleted directly.
  reply->deleteLater();
  if (disposed_ || !hub_) return;
  const bool latest = sequence == waiterSequence_;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An outdated or failed answer keeps the old list and leaves a running announcement alone. A
  // reply without any HTTP status gives 0 and ends here as well.
  if (!latest || reply->error() != QNetworkReply::NoError || status != 200) {
    Q_EMIT waiterPollFinished();
    return;
  }
  const QByteArray body = reply->readAll();
  const auto doc = core::parseJsonOrDiscarded<store::Record>(std::string_view(body.constData(), body.size()));
  // Text that is not an array counts as a failed answer and not as an empty list, which would
  // silence calls still open.
  if (!doc.is_array()) {
    Q_EMIT waiterPollFinished();
    return;
  }
  QList<WaiterCallEntry> calls;
  for (const store::Record& e : doc) {
    // One malformed entry is skipped without losing the others.
    if (!e.is_object()) continue;
    const auto name = e.find("tableName");
    if (name == e.end() || !name->is_string()) continue;
    calls.append({QString::fromStdString(name->get<std::string>()), qint64(store::num(e, "time"))});
  }
  // Compared before the move below replaces the old list. Order and times count too, and lists of
  // different length are never the same, so a repeated answer causes no redraw.
  const bool same = std::equal(calls.begin(), calls.end(), waiterCalls_.begin(), waiterCalls_.end(),
                               [](const WaiterCallEntry& a, const WaiterCallEntry& b) {
                                 return a.tableName == b.tableName && a.time == b.time;
                               });
  waiterCalls_ = std::move(calls);
  if (!same) Q_EMIT alertsChanged();
  const bool muted = muted_ && muted_();
  // Starts the cycle only if it is not running. A further call that arrives during it is picked up
  // by the next announcement, which builds its text from the current list.
  if (!waiterCalls_.isEmpty() && !announcing_ && !muted) {
    announcing_ = true;
    _triggerVoiceAnnouncement();
  } else if ((waiterCalls_.isEmpty() || muted) && announcing_) {
    // Cleared before the speech is stopped, so that a Ready state caused by the stop does not
    // start the pause timer again.
    announcing_ = false;
    announcementTimer_.stop();
    if (speech_) speech_->stop();
  }
  Q_EMIT waiterPollFinished();
}

QString DashboardWork::announcementText() const {
  QStringList sentences;
  for (const WaiterCallEntry& c : waiterCalls_) {
    QString name = c.tableName;
    // A table listed as "Table_5" is spoken as "Table 5".
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    sentences << ui::translate(QStringLiteral("waiter_call_announcement"), {{QStringLiteral("table"), name}});
  }
  return sentences.join(QLatin1Char(' '));
}

void DashboardWork::_triggerVoiceAnnouncement() {
  // The timer may fire after the calls were resolved or the switch was muted, so the conditions
  // are all tested again before speaking.
  if (disposed_ || !announcing_ || (muted_ && muted_()) || waiterCalls_.isEmpty()) return;
  if (speech_) speech_->speak(announcementText());
}

void DashboardWork::onSpeechState(int state) {
  using State = engine::SpeechEngine::State;
  if (disposed_) return;
  switch (State(state)) {
    case State::Speaking:
      speaking_ = true;
      break;
    case State::Ready:
      // Only a Ready that follows Speaking marks the end of an announcement. An engine that merely
      // reports itself ready must not start the pause.
      if (!speaking_) break;
      speaking_ = false;
      // Here the cycle closes: the pause runs out, _triggerVoiceAnnouncement speaks, and the next
      // Ready comes back to this line.
      if (announcing_ && !(muted_ && muted_()) && !waiterCalls_.isEmpty()) announcementTimer_.start();
      break;
    case State::Error:
      // The failed call is not caught: the cycle stays on until the list
      // empties or the user mutes.
      speaking_ = false;
      qWarning().noquote() << QStringLiteral("Waiter call announcement: the speech engine failed");
      break;
    case State::Paused:
      break;
  }
}

void DashboardWork::_resolveWaiterCall(const QString& tableName) {
  if (disposed_ || !network_) return;
  // A list read before the clear is older than it.
  ++waiterSequence_;
  QNetworkRequest request(QUrl(serverBase() + QStringLiteral("/clear_waiter_call")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  const store::Record body{{"tableName", tableName.toStdString()}};
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(body.dump()));
  // The list is asked for again whether or not the clear succeeded. The entry is not removed
  // locally, so the banner goes on showing what the server lists.
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    if (!disposed_) _fetchWaiterCalls();
  });
}

void DashboardWork::muteChanged() {
  if (disposed_) return;
  if (muted_ && muted_()) {
    // The flags fall before the outputs stop, for the same reason as in waiterAnswered.
    soundPlaying_ = false;
    announcing_ = false;
    if (player_) player_->stop();
    announcementTimer_.stop();
    if (speech_) speech_->stop();
    return;
  }
  // Unmuting acts on the state already known, without waiting for the next poll. The flags keep a
  // bell or voice that is already running from being started twice.
  if ((pendingQrCount_ > 0 || pendingCloudCount_ > 0) && !soundPlaying_) {
    soundPlaying_ = true;
    playBell();
  }
  if (!waiterCalls_.isEmpty() && !announcing_) {
    announcing_ = true;
    _triggerVoiceAnnouncement();
  }
}

QString DashboardWork::_ttsLanguageCode(const QString& languageCode) {
  static const QHash<QString, QString> kTags{{QStringLiteral("ar"), QStringLiteral("ar-SA")},
                                             {QStringLiteral("bn"), QStringLiteral("bn-BD")},
                                             {QStringLiteral("fr"), QStringLiteral("fr-FR")},
                                             {QStringLiteral("ur"), QStringLiteral("ur-PK")},
                                             {QStringLiteral("tr"), QStringLiteral("tr-TR")}};
  return kTags.value(languageCode, QStringLiteral("en-IN"));
}

}  // namespace dashboard
