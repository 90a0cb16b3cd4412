/*
 * Runs a small device sync against the gateway, publishes the master catalogue and registers the
 * device for invoices, all from one form. Work that changes the page goes through action(), which
 * lets one job run at a time and redraws before and after it. The pilot's data lives in the JSON
 * record state_: jobs change a copy, persist() stores it and redraw() copies the result to the
 * widgets. Gateway calls pass through requestJson(), which notes the HTTP code and status. One
 * timer drives both the pilot sync and the catalogue sync, and arm() must follow a change to
 * either switch or the interval.
 */
#include <app/cloud_pages/device_sync_pilot_page.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud/invoice_exchange.h>
#include <app/cloud/master_catalog.h>
#include <app/cloud_pages/sync_status_chip.h>
#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>
#include <app/sales/device_sync.h>
#include <app/sales/invoice_numbering.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/translate.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <chrono>

namespace cloud {

namespace {

using std::chrono::milliseconds;

const i18n::ScreenTexts& pilotTexts() {
  return i18n::ScreenTexts::builtin(QStringLiteral("device_sync_pilot_texts.json"));
}

// The statuses that have a "status_" text. statusText() shows any other key as idle, so a new
// status needs an entry here as well as its text.
const QStringList& statusKeys() {
  static const QStringList keys = {
      QStringLiteral("idle"),     QStringLiteral("connecting"), QStringLiteral("connected"),
      QStringLiteral("failed"),   QStringLiteral("disabled"),   QStringLiteral("auth"),
      QStringLiteral("conflict"), QStringLiteral("saved"),      QStringLiteral("storage")};
  return keys;
}

// loadState() lays the stored keys over these, so a stored state that lacks a key still gets a
// usable value. "device" and "last" are left out on purpose of the defaults: they read as empty
// until a sync sets them, and the page shows a dash.
store::Record defaultState() {
  return {{"cursor", 0},
          {"pending", store::Record::array()},
          {"records", store::Record::object()},
          {"automatic", false},
          {"interval", 30}};
}

// The pilot's own failures: their message is the status key they end in,
// or the sentence of a publish.
[[noreturn]] void pilotFailure(const QString& message) {
  throw core::Failure(core::FailureKind::Failed, message);
}

// A core::Failure carries its own QString message; for other exceptions what() is read as UTF-8.
QString messageOf(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

// Strict on type: a missing key, the number 1 or the string "true" all count as false, so a
// malformed gateway reply is never taken as a yes.
bool isTrue(const store::Record& r, const char* key) {
  const auto it = r.find(key);
  return it != r.end() && it->is_boolean() && it->get<bool>();
}

// A record that is no object, a missing key and a null all give an empty string, so callers can
// compare or test for empty without checking the shape first.
QString textAt(const store::Record& r, const char* key) {
  if (!r.is_object()) return {};
  const auto it = r.find(key);
  return it == r.end() || it->is_null() ? QString() : QString::fromStdString(store::textOf(*it));
}

QPushButton* outlined(ui::FormColumn* f, const QString& label, const char* name) {
  auto* button = new QPushButton(label);
  button->setObjectName(QString::fromLatin1(name));
  ui::setVariant(button, "loginOutline", "primary");
  button->setMinimumHeight(ui::metrics::barButton);
  f->addSpacing(ui::space::s);
  f->addWidget(button);
  return button;
}

}  // namespace

QString DeviceSyncPilotPage::menuTitle() { return pilotTexts().text(QStringLiteral("title")); }

QString DeviceSyncPilotPage::t(const QString& key) const { return pilotTexts().text(key); }

DeviceSyncPilotPage::DeviceSyncPilotPage(QWidget* parent) : PageScaffold(menuTitle(), parent) {
  setObjectName(QStringLiteral("DeviceSyncPilotPage"));
  addBackButton();
  // redraw() reads state_ before anything has been loaded, so the defaults have to be in place by
  // then.
  state_ = defaultState();
  ui::FormColumn* f = form();

  auto* header = new QWidget;
  ui::setVariant(header, "card");
  auto* headerRow = new QHBoxLayout(header);
  auto* sign = new QLabel;
  sign->setPixmap(ui::makeIcon(ui::IconKind::cloudUpload, ui::ColorStyle::primary).pixmap(ui::metrics::icon));
  headerRow->addWidget(sign);
  auto* headerTexts = new QVBoxLayout;
  auto* headline = new ui::Text(QStringLiteral("Catalog & images V4 — invoices remain local"));
  headline->setTextStyle(ui::type::bodyStrong.font());
  headerTexts->addWidget(headline);
  // Just the host part of the gateway address is shown; with no address stored it is empty.
  const QString host =
      QUrl(platform::Preferences::getString(QString::fromLatin1(platform::kGatewayUrlPreference), QString()))
          .host();
  headerTexts->addWidget(new ui::Text(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), host}}));
  headerRow->addLayout(headerTexts, 1);
  f->addWidget(header);

  auto* hint = new ui::Text(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), t(QStringLiteral("hint"))}});
  hint->setSoftWrap(true);
  f->addWidget(hint);

  token_ = new ui::CustomTextFromField(QString(), true);
  token_->setObjectName(QStringLiteral("deviceToken"));
  // Asks the input method not to remember or predict the token, and not to capitalise its first
  // letter, which would change it.
  if (QLineEdit* line = token_->lineEdit())
    line->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  tokenRow_ = f->addField(QStringLiteral("@arg0"), token_);
  tokenRow_->label()->setText(QStringLiteral("@arg0"),
                              {{QStringLiteral("arg0"), t(QStringLiteral("token_label"))}});
  saveToken_ = outlined(f, t(QStringLiteral("token_button")), "saveDeviceToken");
  // Dropping the returned task does not cancel it: the coroutine runs on by itself and may outlast
  // the page. That is why the coroutines hold a QPointer to the page and test it after a wait. The
  // other connections below work the same way.
  connect(saveToken_, &QPushButton::clicked, this, [this] { (void)saveToken(); });

  auto_ = new ui::SwitchButton;
  auto_->setObjectName(QStringLiteral("pilotAutomatic"));
  auto_->setCheckable(true);
  f->addRow(QStringLiteral("@arg0"), auto_)
      ->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), t(QStringLiteral("auto_switch"))}});
  // clicked comes from the user and not from setChecked(), so redraw() can set the switch without
  // starting another save. With toggled, each redraw that changed the switch would call back into
  // setAutomatic().
  connect(auto_, &QAbstractButton::clicked, this, [this](bool on) { (void)setAutomatic(on); });

  interval_ = new ui::FormDropDown;
  interval_->setObjectName(QStringLiteral("pilotInterval"));
  // setInterval() accepts exactly these three values, so a new choice has to be added there too.
  for (int seconds : {15, 30, 60}) interval_->addItem(QString::number(seconds), seconds);
  f->addRow(QStringLiteral("@arg0"), interval_)
      ->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), t(QStringLiteral("interval"))}});
  // activated, like clicked above, is not sent when redraw() calls setCurrentIndex().
  connect(interval_, &QComboBox::activated, this,
          [this](int at) { (void)setInterval(interval_->itemData(at).toInt()); });

  // The order is fixed: redraw() fills infoValues_ by position, 0 for the device up to 4 for the
  // last sync, and infoValue() takes the same row numbers.
  for (const char* key : {"info_device", "info_status", "info_pending", "info_received", "info_last"}) {
    auto* title =
        new ui::Text(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), t(QString::fromLatin1(key))}});
    title->setColor(ui::Palette::textMuted);
    f->addWidget(title);
    auto* value = new ui::Text;
    value->setObjectName(QStringLiteral("pilot_") + QString::fromLatin1(key));
    value->setSoftWrap(true);
    f->addWidget(value);
    infoValues_.append(value);
  }

  progress_ = new QProgressBar;
  // An empty range turns the bar into a moving busy indicator, as the length of a job is not
  // known.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  f->addWidget(progress_);

  syncNow_ = new QPushButton(t(QStringLiteral("sync_now")));
  syncNow_->setObjectName(QStringLiteral("pilotSyncNow"));
  ui::setVariant(syncNow_, "loginFilled", "primary");
  syncNow_->setMinimumHeight(ui::metrics::barButton);
  f->addSpacing(ui::space::s);
  f->addWidget(syncNow_);
  connect(syncNow_, &QPushButton::clicked, this, [this] { (void)sync(); });
  newRecord_ = outlined(f, t(QStringLiteral("new_record")), "pilotNewRecord");
  connect(newRecord_, &QPushButton::clicked, this, [this] { (void)newRecord(); });
  f->addDivider();

  publish_ = outlined(f, ui::translate(QStringLiteral("Publish Windows master catalog")), "publishCatalog");
  connect(publish_, &QPushButton::clicked, this, [this] { (void)masterCatalog(); });
  catalogAuto_ = new ui::SwitchButton;
  catalogAuto_->setObjectName(QStringLiteral("catalogAutomatic"));
  catalogAuto_->setCheckable(true);
  f->addRow(QStringLiteral("Automatic master catalog and images"), catalogAuto_);
  auto* catalogNote = new ui::Text(
      QStringLiteral("Runs on Dashboard and this page. Pauses on sales and editing screens. Back up first."));
  catalogNote->setSoftWrap(true);
  catalogNote->setColor(ui::Palette::textMuted);
  f->addWidget(catalogNote);
  connect(catalogAuto_, &QAbstractButton::clicked, this, [this](bool on) { (void)setCatalogAutomatic(on); });
  chip_ = new SharedDashboardSyncStatus([this] { return chipSync(); });
  chip_->setObjectName(QStringLiteral("catalogChip"));
  f->addWidget(chip_);
  catalogText_ = new ui::Text;
  catalogText_->setObjectName(QStringLiteral("catalogMessage"));
  catalogText_->setSoftWrap(true);
  f->addWidget(catalogText_);

  register_ = outlined(f, t(QStringLiteral("register_button")), "registerInvoiceDevice");
  connect(register_, &QPushButton::clicked, this, [this] { (void)registerDevice(); });
  registerText_ = new ui::Text;
  registerText_->setObjectName(QStringLiteral("registerMessage"));
  registerText_->setSoftWrap(true);
  f->addWidget(registerText_);

  exchange_ =
      outlined(f, ui::translate(QStringLiteral("Invoice Exchange (Stage 5 pilot)")), "openInvoiceExchange");
  // Opening the exchange is no job of this page, so it does not go through action() and has to
  // test busy_ itself.
  connect(exchange_, &QPushButton::clicked, this, [this] {
    if (busy_) return;
    if (ui::Navigator* nav = ui::Navigator::of(this))
      (void)nav->push(ui::Routes::make(ui::routes::kInvoiceExchange));
  });

  auto* holder = new QWidget;
  records_ = new QVBoxLayout(holder);
  records_->setContentsMargins(0, 0, 0, 0);
  f->addWidget(holder);

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { (void)tick(); });
  // All widgets must exist by now, since redraw() touches them and loadState() starts running at
  // once, up to its first wait.
  redraw();
  (void)loadState();
}

// The widgets are still alive in this body, so the timer can be stopped and a typed token wiped
// from its field before the base classes delete them.
DeviceSyncPilotPage::~DeviceSyncPilotPage() {
  timer_->stop();
  token_->clear();
}

// What redraw() locks while a job runs. A control that starts work belongs in this list; the chip
// is not in it and is switched separately in redraw().
QList<QWidget*> DeviceSyncPilotPage::controls() const {
  return {token_,     saveToken_, auto_,        interval_, syncNow_,
          newRecord_, publish_,   catalogAuto_, register_, exchange_};
}

// Adds the code of the latest gateway answer when there is one: a failed sync with code 503 reads
// as the failed text followed by " (HTTP 503)". action() clears the code, so it belongs to the
// current or latest job.
QString DeviceSyncPilotPage::statusText() const {
  const QString key = statusKeys().contains(statusKey_) ? statusKey_ : QStringLiteral("idle");
  QString text = t(QStringLiteral("status_") + key);
  if (httpCode_) text += QStringLiteral(" (HTTP %1)").arg(*httpCode_);
  return text;
}

QString DeviceSyncPilotPage::infoValue(int row) const {
  return row >= 0 && row < infoValues_.size() ? infoValues_[row]->shownText() : QString();
}

bool DeviceSyncPilotPage::timerRunning() const { return timer_->isActive(); }
int DeviceSyncPilotPage::timerInterval() const { return timer_->interval(); }

// Being visible is not enough when a navigator is present: the page must also be its current one.
// Without a navigator visibility alone decides.
bool DeviceSyncPilotPage::onTop() const {
  const ui::Navigator* nav = ui::Navigator::of(this);
  return isVisible() && (!nav || nav->isCurrent(this));
}

// Brings the widgets in line with the members and writes nothing back. Because it also runs after
// a failed or declined job, a switch the user has flipped returns to the value that is really in
// force.
void DeviceSyncPilotPage::redraw() {
  for (QWidget* control : controls()) control->setEnabled(!busy_);
  progress_->setVisible(busy_);
  auto_->setChecked(isTrue(state_, "automatic"));
  catalogAuto_->setChecked(catalogOn_);
  const int interval = int(state_.value("interval", 30));
  // findData() gives -1 for a value not in the list, and max() turns that into the first entry.
  interval_->setCurrentIndex(std::max(0, interval_->findData(interval)));
  // The hint gives way as soon as the field holds text.
  tokenRow_->setHint(tokenSaved_ && token_->text().isEmpty() ? t(QStringLiteral("token_saved")) : QString());

  const QString device = textAt(state_, "device");
  infoValues_[0]->setText(QStringLiteral("@arg0"),
                          {{QStringLiteral("arg0"), device.isEmpty() ? QStringLiteral("—") : device}});
  infoValues_[1]->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), statusText()}});
  const auto pending = state_.find("pending");
  infoValues_[2]->setText(
      QStringLiteral("@arg0"),
      {{QStringLiteral("arg0"),
        QString::number(pending != state_.end() && pending->is_array() ? pending->size() : 0)}});
  const auto records = state_.find("records");
  infoValues_[3]->setText(
      QStringLiteral("@arg0"),
      {{QStringLiteral("arg0"),
        QString::number(records != state_.end() && records->is_object() ? records->size() : 0)}});
  // The time is stored in UTC and shown in local time. An empty or unreadable value gives an
  // invalid QDateTime, shown as a dash.
  const QDateTime last = QDateTime::fromString(textAt(state_, "last"), Qt::ISODateWithMs);
  infoValues_[4]->setText(
      QStringLiteral("@arg0"),
      {{QStringLiteral("arg0"), last.isValid()
                                    ? last.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                    : QStringLiteral("—")}});
  chip_->setEnabled(!busy_);
  catalogText_->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), catalogMessage_}});
  catalogText_->setVisible(!catalogMessage_.isEmpty());
  registerText_->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), registrationMessage_}});
  registerText_->setVisible(!registrationMessage_.isEmpty());
  // redraw() runs at least twice per job, so the rows are rebuilt only when the serialised records
  // differ from those last shown.
  const std::string shown = state_.contains("records") ? state_["records"].dump() : std::string();
  if (shown != recordsShown_) {
    recordsShown_ = shown;
    rebuildRecords();
  }
}

void DeviceSyncPilotPage::rebuildRecords() {
  // takeAt() hands the item over to the caller, so the item is deleted here. Its widget is a
  // separate object and goes through deleteLater(), once control is back in the event loop.
  while (QLayoutItem* item = records_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const auto records = state_.find("records");
  if (records == state_.end() || !records->is_object()) return;
  for (const auto& [id, change] : records->items()) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* mark = new QLabel;
    mark->setPixmap(ui::makeIcon(ui::IconKind::checkCircleRounded, ui::Palette::messageSuccess)
                        .pixmap(ui::metrics::icon));
    h->addWidget(mark);
    auto* texts = new QVBoxLayout;
    const store::Record value =
        change.is_object() && change.contains("value") ? change["value"] : store::Record();
    QString label = textAt(value, "label");
    // A change without a label is shown by its id.
    if (label.isEmpty()) label = QString::fromStdString(id);
    texts->addWidget(new ui::Text(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), label}}));
    auto* revision = new ui::Text(QStringLiteral("Revision @arg0"),
                                  {{QStringLiteral("arg0"), textAt(change, "revision")}});
    revision->setColor(ui::Palette::textMuted);
    texts->addWidget(revision);
    h->addLayout(texts, 1);
    records_->addWidget(row);
  }
}

// Reads the stored state first, then the secure store, then the catalogue switch, and arms the
// timer last, when both switches are known. A failure on the way skips the remaining steps and
// ends in the "storage" status.
QCoro::Task<> DeviceSyncPilotPage::loadState() {
  QPointer<DeviceSyncPilotPage> self(this);
  bool failed = false;
  try {
    if (const auto stored = platform::Preferences::getString(QString::fromLatin1(kStateKey))) {
      store::Record decoded = core::parseJsonOrDiscarded<store::Record>(stored->toStdString());
      // Text that does not parse, or parses to something other than an object, is refused here;
      // state_ then keeps its defaults.
      if (!decoded.is_object()) pilotFailure(QStringLiteral("storage"));
      // A stored {"interval": 60} thus ends up with interval 60, cursor 0 and empty pending and
      // records.
      store::Record merged = defaultState();
      for (const auto& [key, value] : decoded.items()) merged[key] = value;
      state_ = std::move(merged);
    }
    auto reading = platform::SecureStore::read(QString::fromLatin1(sales::numbering::kDeviceTokenKey));
    const engine::SecureResult secret = co_await reading;
    if (!self) co_return;
    if (!secret.ok) pilotFailure(QStringLiteral("storage"));
    // The saved token stays in the secure store: the field only says there
    // is one, so it never shows on screen or in a screenshot.
    tokenSaved_ = secret.found && !secret.value.trimmed().isEmpty();
    token_->clear();
    catalogOn_ = platform::Preferences::getBool(CatalogBackgroundSync::kAutoPreference, false);
    // Cleared only after all the reads have succeeded: a failure before this point leaves busy_ as
    // it was.
    busy_ = false;
    arm();
  } catch (const std::exception&) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) statusKey_ = QStringLiteral("storage");
  loading_ = false;
  redraw();
}

// Runs one job under the busy_ lock. A call made while another job runs, or while the page is
// hidden, is dropped and not queued. The job is taken by value so that it stays in this
// coroutine's frame: the lambdas passed in are coroutines that read their captures from the
// closure, which must live until they finish. A job that lets an exception out ends in the
// "storage" status, so jobs with a message of their own catch theirs first.
QCoro::Task<> DeviceSyncPilotPage::action(std::function<QCoro::Task<>()> work) {
  if (busy_ || !isVisible()) co_return;
  QPointer<DeviceSyncPilotPage> self(this);
  busy_ = true;
  httpCode_.reset();
  redraw();
  bool failed = false;
  try {
    auto running = work();
    co_await running;
  } catch (const std::exception&) {
    failed = true;
  }
  // The page may have been destroyed while the job was waiting; from here on members are touched.
  if (!self) co_return;
  if (failed) statusKey_ = QStringLiteral("storage");
  busy_ = false;
  redraw();
}

// Stores first and replaces state_ afterwards. If the write reports an error this throws and
// state_ keeps its old value, so memory does not run ahead of what is stored. Callers therefore
// edit a copy and pass it in.
void DeviceSyncPilotPage::persist(store::Record next) {
  platform::Preferences::setString(QString::fromLatin1(kStateKey), QString::fromStdString(next.dump()));
  if (platform::Preferences::lastError()) pilotFailure(QStringLiteral("storage"));
  state_ = std::move(next);
}

// Serialises the body, if there is one, and hands over to requestJson(). No body stays no body and
// does not become an empty object.
QCoro::Task<store::Record> DeviceSyncPilotPage::request(QString token, QString path,
                                                        std::optional<store::Record> body) {
  std::optional<QByteArray> json;
  if (body) json = QByteArray::fromStdString(body->dump());
  auto call = requestJson(std::move(token), std::move(path), std::move(json));
  store::Record reply = co_await call;
  co_return reply;
}

// Takes a body that is already serialised, so the large catalogue need not be dumped again. It
// records the outcome for statusText() and passes a failure on, leaving it to the caller to stop
// or report.
QCoro::Task<store::Record> DeviceSyncPilotPage::requestJson(QString token, QString path,
                                                            std::optional<QByteArray> json) {
  QPointer<DeviceSyncPilotPage> self(this);
  try {
    auto call = sales::device_sync::requestJson(sales::device_sync::Caller::Pilot, std::move(token),
                                                std::move(path), std::move(json));
    store::Record reply = co_await call;
    // A reply that arrives without an exception is shown as 200.
    if (self) httpCode_ = 200;
    co_return reply;
  } catch (const sales::device_sync::DeviceSyncFailure& failure) {
    if (self) {
      httpCode_ = failure.status();
      // Only a failure that comes from the HTTP status picks a status key. That key survives the
      // catch in syncWork(), which replaces nothing but "connecting".
      if (failure.why() == sales::device_sync::DeviceSyncFailure::Why::Status)
        statusKey_ = sales::device_sync::statusKeyForHttp(failure.status());
    }
    throw;
  }
}

QCoro::Task<> DeviceSyncPilotPage::saveToken() {
  co_await action([this]() -> QCoro::Task<> {
    QPointer<DeviceSyncPilotPage> self(this);
    const QString typed = token_->text().trimmed();
    // Measured after trimming, both ends included: 32 and 256 characters pass, 31 or 257 end in
    // "auth" with nothing written.
    if (typed.size() < 32 || typed.size() > 256) {
      statusKey_ = QStringLiteral("auth");
      co_return;
    }
    auto writing =
        platform::SecureStore::write(QString::fromLatin1(sales::numbering::kDeviceTokenKey), typed);
    const engine::SecureResult written = co_await writing;
    if (!written.ok) pilotFailure(QStringLiteral("storage"));
    // Comes before the test of self because the token has already changed, whether or not the page
    // is still there.
    CatalogBackgroundSync::forgetPublished();
    if (!self) co_return;
    tokenSaved_ = true;
    statusKey_ = QStringLiteral("saved");
  });
}

// Queues a made-up record on this device; it goes out with the next sync().
QCoro::Task<> DeviceSyncPilotPage::newRecord() {
  co_await action([this]() -> QCoro::Task<> {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One UUID names both the operation and the record. The "pilot-" prefix matters: syncWork()
    // rejects a whole pulled page if any id in it lacks the prefix.
    store::Record record = {
        {"operation", uuid.toStdString()},
        {"id", ("pilot-" + uuid).toStdString()},
        {"baseRevision", 0},
        {"deleted", false},
        {"value", {{"label", ("OrbayRetail synthetic test windows " + uuid).toStdString()}}}};
    store::Record next = state_;
    if (!next["pending"].is_array()) next["pending"] = store::Record::array();
    next["pending"].push_back(std::move(record));
    persist(std::move(next));
    statusKey_ = QStringLiteral("saved");
    co_return;
  });
}

QCoro::Task<> DeviceSyncPilotPage::sync() {
  co_await action([this]() -> QCoro::Task<> { co_await syncWork(); });
}

// Checks the token and the device, sends the pending records, pulls the changes page by page and
// finally stamps the time. Progress is stored after each acknowledged record and each page, so a
// sync that breaks off resumes from there. Exceptions are caught here, so they do not reach
// action() and turn into "storage".
QCoro::Task<> DeviceSyncPilotPage::syncWork() {
  QPointer<DeviceSyncPilotPage> self(this);
  // Also a marker: if it is still set when an exception is caught, nothing more exact was found
  // and the status becomes "failed".
  statusKey_ = QStringLiteral("connecting");
  redraw();
  try {
    auto reading = sales::device_sync::readDeviceToken();
    const QString token = (co_await reading).trimmed();
    if (!self) co_return;
    if (token.isEmpty()) {
      statusKey_ = QStringLiteral("auth");
      co_return;
    }
    auto checking = request(token, QStringLiteral("status"), std::nullopt);
    const store::Record status = co_await checking;
    if (!self) co_return;
    const QString remembered = textAt(state_, "device");
    // Done before any record is sent, so that a token belonging to another device than the
    // remembered one stops the sync early.
    if (const auto wrong = sales::device_sync::statusMismatch(sales::device_sync::StatusCheck::PilotSync,
                                                              status, QString(), remembered)) {
      statusKey_ = *wrong;
      co_return;
    }
    const QString device = textAt(status, "device");
    // The first sync that passes the check fixes the device name; later ones are compared with it.
    if (remembered.isEmpty()) {
      store::Record next = state_;
      next["device"] = device.toStdString();
      persist(std::move(next));
    }

    // Sends the oldest record first and removes it only once it is acknowledged. If the connection
    // drops in between, the record stays at the front and is sent again with the same operation
    // id. Hiding the page ends the loop after the record in hand.
    while (self && isVisible() && state_["pending"].is_array() && !state_["pending"].empty()) {
      const store::Record first = state_["pending"][0];
      auto pushing = request(token, QStringLiteral("push"), first);
      const store::Record ack = co_await pushing;
      if (!self) co_return;
      // The acknowledgement must name the record just sent; otherwise the wrong entry could be
      // dropped from the queue.
      if (!isTrue(ack, "ok") || textAt(ack, "id") != textAt(first, "id"))
        pilotFailure(QStringLiteral("Invalid acknowledgement"));
      store::Record next = state_;
      next["pending"].erase(0);
      persist(std::move(next));
    }

    for (int page = 0;; ++page) {
      if (!self || !isVisible()) co_return;
      // Pages 0 to 19 are fetched, so one sync makes at most 20 pull requests even if the gateway
      // keeps reporting more. The pages already stored are kept, and the next sync goes on from
      // their cursor.
      if (page == 20) pilotFailure(QStringLiteral("More pages pending"));
      const qint64 cursor = state_.value("cursor", qint64(0));
      auto pulling = request(token, QStringLiteral("pull?after=%1").arg(cursor), std::nullopt);
      const store::Record pulled = co_await pulling;
      if (!self) co_return;
      // The new cursor must be an integer and must not go back. After asking with 40, a reply of
      // 55 is stored and used for the next page, 40 is accepted too, and 39 stops the sync.
      const auto next = pulled.find("cursor");
      if (next == pulled.end() || !(next->is_number_integer() || next->is_number_unsigned()) ||
          next->get<qint64>() < cursor)
        pilotFailure(QStringLiteral("Invalid cursor"));
      // Changes and cursor are gathered in one copy and stored together. If a change further down
      // is rejected, the whole page is discarded and the cursor stays, so the same page is asked
      // for again.
      store::Record updated = state_;
      if (!updated["records"].is_object()) updated["records"] = store::Record::object();
      const auto changes = pulled.find("changes");
      if (changes != pulled.end() && changes->is_array()) {
        for (const store::Record& change : *changes) {
          const auto id = change.is_object() ? change.find("id") : change.end();
          if (!change.is_object() || id == change.end() || !id->is_string() ||
              !QString::fromStdString(id->get<std::string>()).startsWith(QLatin1String("pilot-")))
            pilotFailure(QStringLiteral("Invalid pilot ID"));
          // A deletion of an id that is not held here does nothing; any other change replaces the
          // earlier one with the same id.
          if (isTrue(change, "deleted"))
            updated["records"].erase(id->get<std::string>());
          else
            updated["records"][id->get<std::string>()] = change;
        }
      }
      updated["cursor"] = next->get<qint64>();
      persist(std::move(updated));
      if (!isTrue(pulled, "more")) break;
    }

    if (!self || !isVisible()) co_return;
    store::Record done = state_;
    // Reached only after the last page, so the time shown is that of a complete sync.
    done["last"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    persist(std::move(done));
    statusKey_ = QStringLiteral("connected");
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Device sync pilot: %1").arg(messageOf(e));
    if (self && statusKey_ == QLatin1String("connecting")) statusKey_ = QStringLiteral("failed");
  }
}

QCoro::Task<> DeviceSyncPilotPage::masterCatalog() {
  co_await action([this]() -> QCoro::Task<> { co_await masterCatalogWork(); });
}

// Checks the gateway's view of this device, asks the user, then exports and posts the catalogue.
// The outcome, good or bad, becomes the catalogue message.
QCoro::Task<> DeviceSyncPilotPage::masterCatalogWork() {
  QPointer<DeviceSyncPilotPage> self(this);
  // The automatic runs hold the same flag: the two never export or post at
  // once, and a run that holds it is left to finish.
  if (!CatalogBackgroundSync::takeBusy()) {
    catalogMessage_ = QStringLiteral("Catalog sync already running; retry shortly");
    co_return;
  }
  QString message;
  // The flag is held from here on, so no path below returns early: errors end in the catch and a
  // declined dialog skips the export. An early co_return would leave the flag taken and block
  // later catalogue runs.
  try {
    auto reading = sales::device_sync::readDeviceToken();
    const QString token = co_await reading;
    auto identifying = sales::device_sync::thisDeviceId();
    const QString device = co_await identifying;
    auto checking = request(token, QStringLiteral("status"), std::nullopt);
    const store::Record status = co_await checking;
    // Unlike syncWork(), which compares with the remembered name, this passes the id of the device
    // itself.
    if (const auto wrong =
            sales::device_sync::statusMismatch(sales::device_sync::StatusCheck::PilotPublish, status, device))
      pilotFailure(*wrong);
    bool confirmed = false;
    if (self && isVisible()) {
      auto* cancel = ui::DialogBox::textAction(ui::translate(QStringLiteral("Cancel")), 0);
      auto* go = ui::DialogBox::textAction(ui::translate(QStringLiteral("Continue")), 1);
      auto* box = new ui::DialogBox(
          QStringLiteral("Publish Windows master catalog"),
          QStringLiteral(
              "Back up both devices first. Products, categories and images only. No deletions. Existing IDs "
              "must match. Close all sales and editing screens before continuing."),
          {cancel, go}, window());
      box->setObjectName(QStringLiteral("publishCatalogDialog"));
      connect(cancel, &QPushButton::clicked, box, [box] { box->done(0); });
      connect(go, &QPushButton::clicked, box, [box] { box->done(1); });
      auto asking = ui::Navigator::showDialog(box, this);
      confirmed = co_await asking == 1;
    }
    if (confirmed && self && isVisible()) {
      auto exporting = CatalogBackgroundSync::exportWhileWriting();
      MasterCatalog::Exported exported = co_await exporting;
      const store::Record& record = exported.record;
      const auto products = record.find("products");
      const auto categories = record.find("categories");
      int images = 0;
      // Counts the products that carry image data, for the message below.
      if (products != record.end() && products->is_array())
        for (const auto& p : *products)
          if (p.is_object() && p.contains("imageData")) ++images;
      const int categoryCount =
          categories != record.end() && categories->is_array() ? int(categories->size()) : 0;
      const QStringList warnings = MasterCatalog::exportWarnings();
      // Only the serialised text is moved out; the product count in exported is still read for the
      // message.
      auto posting = requestJson(token, QStringLiteral("master-catalog"), std::move(exported.json));
      const store::Record reply = co_await posting;
      if (!isTrue(reply, "ok")) pilotFailure(QStringLiteral("Publish failed"));
      // The warnings are filled in last, so a marker such as %1 inside one of them is not replaced
      // by a later arg().
      message = QStringLiteral("Published %1 products and %2 categories. Images: %3.\n%4")
                    .arg(exported.products)
                    .arg(categoryCount)
                    .arg(images)
                    .arg(warnings.join(QLatin1Char('\n')));
    }
  } catch (const std::exception& e) {
    message = QStringLiteral("Catalog sync stopped: ") + ui::translate(messageOf(e));
  }
  // Both calls run after success, failure and refusal alike.
  CatalogBackgroundSync::forgetPublished();
  CatalogBackgroundSync::releaseBusy();
  // The message is empty when the user declined, and the earlier one then stays on screen.
  if (self && !message.isEmpty()) catalogMessage_ = message;
}

QCoro::Task<> DeviceSyncPilotPage::setAutomatic(bool on) {
  co_await action([this, on]() -> QCoro::Task<> {
    store::Record next = state_;
    next["automatic"] = on;
    // Throws if the setting cannot be stored, so arm() is not reached and the timer keeps
    // following the old setting.
    persist(std::move(next));
    arm();
    co_return;
  });
}

QCoro::Task<> DeviceSyncPilotPage::setInterval(int seconds) {
  co_await action([this, seconds]() -> QCoro::Task<> {
    if (seconds != 15 && seconds != 30 && seconds != 60) co_return;
    store::Record next = state_;
    next["interval"] = seconds;
    persist(std::move(next));
    // A second copy of the interval under a key of its own, outside the state JSON.
    // setCatalogAutomatic() writes it as well, so the two places must stay in step.
    platform::Preferences::setInt(QString::fromLatin1(kCatalogIntervalKey), seconds);
    CatalogBackgroundSync::forgetPublished();
    arm();
  });
}

// Switching on asks for consent first; switching off takes effect without a question.
QCoro::Task<> DeviceSyncPilotPage::setCatalogAutomatic(bool on) {
  co_await action([this, on]() -> QCoro::Task<> {
    QPointer<DeviceSyncPilotPage> self(this);
    if (on) {
      auto* cancel = ui::DialogBox::textAction(ui::translate(QStringLiteral("Cancel")), 0);
      auto* enable = ui::DialogBox::textAction(ui::translate(QStringLiteral("Enable")), 1);
      auto* box = new ui::DialogBox(
          QStringLiteral("Enable automatic catalog sync?"),
          QStringLiteral("Back up both devices. Windows publishes, Android applies. Close sales "
                         "and product editing screens. No stock or invoice sync."),
          {cancel, enable}, window());
      box->setObjectName(QStringLiteral("catalogAutoDialog"));
      connect(cancel, &QPushButton::clicked, box, [box] { box->done(0); });
      connect(enable, &QPushButton::clicked, box, [box] { box->done(1); });
      auto asking = ui::Navigator::showDialog(box, this);
      const int answer = co_await asking;
      // Leaves before anything is stored. catalogOn_ is unchanged, so the redraw at the end of
      // action() puts the switch back to off.
      if (!self || answer != 1 || !isVisible()) co_return;
    }
    platform::Preferences::setBool(CatalogBackgroundSync::kAutoPreference, on);
    if (platform::Preferences::lastError()) pilotFailure(QStringLiteral("Cannot save setting"));
    platform::Preferences::setInt(QString::fromLatin1(kCatalogIntervalKey),
                                  int(state_.value("interval", 30)));
    // Set only after the write went through, so the switch on screen matches the stored
    // preference.
    catalogOn_ = on;
    CatalogBackgroundSync::forgetPublished();
    arm();
  });
}

QCoro::Task<> DeviceSyncPilotPage::registerDevice() {
  co_await action([this]() -> QCoro::Task<> {
    QPointer<DeviceSyncPilotPage> self(this);
    QString message;
    // Caught here so that the reason is shown beside the button; left to action(), it would become
    // a bare "storage" status.
    try {
      auto registering = sales::InvoiceNumbering::registerDevice();
      message = co_await registering;
    } catch (const std::exception& e) {
      message = ui::translate(messageOf(e));
    }
    if (self) registrationMessage_ = message;
  });
}

// One timer serves both automatic syncs and runs if either is on. Stopping first means that with
// both off it stays stopped, and that a new interval counts from now. An interval of 30 gives
// 30000 ms.
void DeviceSyncPilotPage::arm() {
  timer_->stop();
  if ((isTrue(state_, "automatic") || catalogOn_)) {
    timer_->setInterval(int(state_.value("interval", 30)) * 1000);
    timer_->start();
  }
}

// Runs outside action(), so busy_ is not set and the page's controls stay usable meanwhile.
QCoro::Task<> DeviceSyncPilotPage::chipSync() {
  if (!onTop() || busy_) co_return;
  QPointer<DeviceSyncPilotPage> self(this);
  // "Sync now" means now: neither the interval nor an unchanged catalogue
  // holds it back.
  CatalogBackgroundSync::forgetPublished();
  // The check can be asked again later in the run: it says no once the page is gone, covered or
  // busy with a job. It captures the QPointer, not the bare page, for that reason.
  auto ticking = CatalogBackgroundSync::tick([self] { return self && self->onTop() && !self->busy_; });
  co_await ticking;
}

// A timeout that finds the page covered or busy is skipped; the timer keeps running and the next
// one tries again.
QCoro::Task<> DeviceSyncPilotPage::tick() {
  if (!onTop() || busy_) co_return;
  QPointer<DeviceSyncPilotPage> self(this);
  if (isTrue(state_, "automatic")) {
    auto syncing = sync();
    co_await syncing;
  }
  // Tested again because the sync above may have taken a while: the page can have been closed,
  // covered or given another job since.
  if (!self || !onTop() || !catalogOn_ || busy_) co_return;
  // Not awaited, unlike in chipSync(), so the redraw below does not wait for the catalogue run to
  // end.
  CatalogBackgroundSync::tick([self] { return self && self->onTop() && !self->busy_; });
  redraw();
}

}  // namespace cloud
