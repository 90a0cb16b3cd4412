/*
 * Builds the settings page for the customer display and keeps its choices in members that the
 * controls mirror. load() reads the preferences in the background, fills the members and lets
 * syncControls() show them; the controls' handlers write the user's choices back. save() puts the
 * members into the preferences, and test() saves first because the send reads its settings from
 * there. Code that changes a member has to call syncControls() for the page to show it. The
 * coroutines check a QPointer before they touch the page again after a co_await, since it may have
 * been closed.
 */
#include <app/pos_pages/serial_display_settings.h>

#include <app/platform/preferences.h>
#include <app/platform/tasks.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_column.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/layout_util.h>
#include <app/ui/text.h>
#include <app/ui/users_widgets.h>

#include <engine/plugin_registry.h>

#include <QBoxLayout>
#include <QCoroFuture>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

namespace pos {

namespace {

using platform::Preferences;
namespace k = serial_keys;

QString key(const char* name) { return QString::fromLatin1(name); }

engine::SerialPortPlugin* serialPlugin() {
  return engine::plugins().get<engine::SerialPortPlugin>("serial_port");
}

// How a typed port is stored and what the QPOS preset fills in; without a
// plug-in the COM form of the display's own system.
QString storedPort(const QString& typed) {
  if (auto* p = serialPlugin()) return p->storedPortName(typed);
  // Without the plug-in, " com3 " is stored as "COM3".
  return typed.trimmed().toUpper();
}
QString presetPort() {
  if (auto* p = serialPlugin()) return p->presetPortName();
  return QStringLiteral("COM2");
}

// Carries the settings from the background read to the UI thread, so that the read needs no member
// of the page.
struct Stored {
  bool enabled = false;
  QString port;
  int baud = 9600, bits = 8, stop = 1;
  QString parity, protocol;
};

ui::FormDropDown* choice(const QStringList& items) {
  auto* box = new ui::FormDropDown;
  box->addItems(items);
  box->setFixedHeight(ui::metrics::fieldHeight);
  return box;
}

}  // namespace

// The position in this list is also the index in the combo box: build() fills the box in this
// order, the activated handler maps an index back to a rate and syncControls() looks the index up.
// Index 2 means 4800 in both directions.
const QList<int> SerialDisplaySettings::kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// These texts go into the preferences and commandBytes() compares them character for character, so
// after changing one, settings saved with the old text are written as ASCII CR.
const QStringList SerialDisplaySettings::kFormats{
    QString::fromLatin1(serial_formats::asciiRaw), QString::fromLatin1(serial_formats::asciiCr),
    QString::fromLatin1(serial_formats::asciiCrLf), QString::fromLatin1(serial_formats::escPosClear),
    QString::fromLatin1(serial_formats::qpos)};

SerialDisplaySettings::SerialDisplaySettings(const QColor& barColor, QWidget* parent)
    : PageScaffold(QString(), parent) {
  setObjectName(QStringLiteral("SerialDisplaySettings"));
  setTone(Tone::colored, barColor);
  setTitle(ui::orbayPosDisplayTitle());
  addBackButton();
  // The controls have to exist before load() starts, because it fills them.
  build();
  // The scaffold's busy state covers the first read and load() ends it; busy_ is a separate flag
  // that test() sets.
  setBusy(true);
  platform::fireAndForget(load(), QStringLiteral("Customer display settings"));
}

void SerialDisplaySettings::build() {
  ui::FormColumn* f = form();
  switch_ = new ui::SwitchButton;
  switch_->setObjectName(QStringLiteral("enabled"));
  // toggled also fires when code changes the switch, so syncControls() has to block its signals.
  connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { enabled_ = on; });
  f->addRow(QStringLiteral("Enable customer display"), switch_);
  f->addHeading(QStringLiteral("Windows COM port"));

  auto* portLine = new QWidget;
  auto* ph = new QHBoxLayout(portLine);
  ph->setContentsMargins(0, 0, 0, 0);
  ph->setSpacing(ui::space::s);
  port_ = new ui::CustomTextFromField(QString(), false);
  port_->setObjectName(QStringLiteral("port"));
  ph->addWidget(port_, 1);
  auto* reload = new QToolButton;
  reload->setObjectName(QStringLiteral("refresh"));
  reload->setText(QStringLiteral("⟳"));
  reload->setFont(ui::type::title.font());
  reload->setAutoRaise(true);
  reload->setFixedSize(ui::metrics::fieldHeight, ui::metrics::fieldHeight);
  connect(reload, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(refresh(), QStringLiteral("Serial port list")); });
  refresh_ = reload;
  ph->addWidget(reload);
  f->addField(QStringLiteral("Port / device ID"), portLine);

  portList_ = new QWidget;
  portList_->setObjectName(QStringLiteral("detectedPorts"));
  portRows_ = new QVBoxLayout(portList_);
  portRows_->setContentsMargins(0, 0, 0, 0);
  portRows_->setSpacing(ui::space::xs);
  f->addWidget(portList_);

  QStringList bauds;
  for (int b : kBaudRates) bauds << QString::number(b);
  baudBox_ = choice(bauds);
  baudBox_->setObjectName(QStringLiteral("baud"));
  f->addField(QStringLiteral("Baud rate"), baudBox_);
  bitsBox_ = choice({QStringLiteral("7"), QStringLiteral("8")});
  bitsBox_->setObjectName(QStringLiteral("bits"));
  f->addField(QStringLiteral("Data bits"), bitsBox_);
  stopBox_ = choice({QStringLiteral("1"), QStringLiteral("2")});
  stopBox_->setObjectName(QStringLiteral("stop"));
  f->addField(QStringLiteral("Stop bits"), stopBox_);
  parityBox_ = choice({QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")});
  parityBox_->setObjectName(QStringLiteral("parity"));
  f->addField(QStringLiteral("Parity"), parityBox_);
  formatBox_ = choice(kFormats);
  formatBox_->setObjectName(QStringLiteral("protocol"));
  f->addField(QStringLiteral("Command format"), formatBox_);
  // activated fires only on a choice by the user, so the setCurrentIndex() calls in syncControls()
  // do not come back through these handlers.
  connect(baudBox_, &QComboBox::activated, this, [this](int i) { baud_ = kBaudRates.value(i, 9600); });
  connect(bitsBox_, &QComboBox::activated, this, [this](int i) { bits_ = i == 0 ? 7 : 8; });
  connect(stopBox_, &QComboBox::activated, this, [this](int i) { stop_ = i == 0 ? 1 : 2; });
  connect(parityBox_, &QComboBox::activated, this, [this](int i) { parity_ = parityBox_->itemText(i); });
  // Goes through selectProtocol() because the QPOS format changes other settings too.
  connect(formatBox_, &QComboBox::activated, this, [this](int i) { selectProtocol(kFormats.value(i)); });

  amount_ = new ui::CustomTextFromField(QString(), false);
  amount_->setObjectName(QStringLiteral("testAmount"));
  amount_->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  amount_->setText(QStringLiteral("125.50"));
  f->addField(QStringLiteral("Test amount"), amount_);

  auto* buttons = new QWidget;
  auto* bh = new QHBoxLayout(buttons);
  bh->setContentsMargins(0, 0, 0, 0);
  bh->setSpacing(ui::space::s);
  struct Action {
    const char* label;
    const char* name;
    std::function<void()> run;
  };
  const Action defs[] = {
      {"Test & save", "testAndSave",
       [this] { platform::fireAndForget(test(false), QStringLiteral("Customer display test")); }},
      {"Reset display", "resetDisplay",
       [this] { platform::fireAndForget(test(true), QStringLiteral("Customer display reset")); }},
      {"Save", "save", [this] { save(true); }},
  };
  for (const Action& a : defs) {
    auto* b = new ui::PrimaryButton(ui::ColorStyle::primary, ui::metrics::formButton,
                                    QString::fromLatin1(a.label), a.run);
    b->setObjectName(QString::fromLatin1(a.name));
    bh->addWidget(b);
    // Kept so that syncControls() can switch the buttons off during a test.
    actions_.append(b);
  }
  f->addWidget(buttons);
  status_line_ = new ui::Text;
  status_line_->setObjectName(QStringLiteral("status"));
  status_line_->setSoftWrap(true);
  f->addWidget(status_line_);
}

QString SerialDisplaySettings::portText() const { return port_->text(); }
QString SerialDisplaySettings::statusText() const { return status_; }

void SerialDisplaySettings::setStatus(const QString& text) {
  status_ = text;
  status_line_->setText(text);
}

void SerialDisplaySettings::syncControls() {
  {
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(enabled_);
  }
  baudBox_->setCurrentIndex(std::max<qsizetype>(0, kBaudRates.indexOf(baud_)));
  if (kBaudRates.indexOf(baud_) < 0) baudBox_->setCurrentText(QString::number(baud_));
  // Any value other than 7 shows as 8, and any stop bits other than 1 show as 2. The members keep
  // what was stored until the user picks something.
  bitsBox_->setCurrentIndex(bits_ == 7 ? 0 : 1);
  stopBox_->setCurrentIndex(stop_ == 1 ? 0 : 1);
  // findText() gives -1 for an unknown parity, and max turns that into the first entry, None.
  parityBox_->setCurrentIndex(std::max(0, parityBox_->findText(parity_)));
  formatBox_->setCurrentIndex(std::max<qsizetype>(0, kFormats.indexOf(protocol_)));
  // The port and test amount fields are left out and stay editable during a test, which has read
  // both before it sends.
  for (QWidget* w : std::initializer_list<QWidget*>{switch_, refresh_, baudBox_, bitsBox_, stopBox_,
                                                    parityBox_, formatBox_})
    w->setEnabled(!busy_);
  for (QAbstractButton* b : actions_) b->setEnabled(!busy_);
  // showPorts() replaces the rows, so they are looked up here instead of being kept in a list like
  // the action buttons.
  for (QAbstractButton* row : portList_->findChildren<QAbstractButton*>()) row->setEnabled(!busy_);
}

void SerialDisplaySettings::showPorts() {
  ui::clearLayout(portRows_);
  for (const QString& name : ports_) {
    // A port's name is shown as the system spells it, never looked up.
    auto* row = new QPushButton(name);
    row->setObjectName(QStringLiteral("portRow"));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setFont(ui::type::body.font());
    ui::setVariant(row, "textAction", "primary");
    // Fills the field only; the preferences change when save() runs.
    connect(row, &QPushButton::clicked, this, [this, name] { port_->setText(name); });
    portRows_->addWidget(row, 0, Qt::AlignLeading);
  }
  // New rows start enabled, so the current busy_ has to be applied to them.
  syncControls();
}

QCoro::Task<> SerialDisplaySettings::load() {
  QPointer<SerialDisplaySettings> self(this);
  // The lambda captures nothing and returns plain values, so the background thread does not touch
  // the page or its widgets.
  auto reading = ui::runInBackground([] {
    Stored s;
    s.enabled = Preferences::getBool(key(k::enabled), false);
    s.port = Preferences::getString(key(k::port), QString());
    s.baud = int(Preferences::getInt(key(k::baud), 9600));
    s.bits = int(Preferences::getInt(key(k::bits), 8));
    s.stop = int(Preferences::getInt(key(k::stop), 1));
    s.parity = Preferences::getString(key(k::parity), QStringLiteral("None"));
    s.protocol = Preferences::getString(key(k::protocol), QString::fromLatin1(serial_formats::asciiCr));
    return s;
  });
  const store::StoreResult<Stored> read = co_await reading;
  if (!self) co_return;
  // A failed read gives the same values as a store without these keys: display off, no port, 9600
  // baud, 8 data bits, 1 stop bit, no parity, ASCII CR.
  const Stored s = read.failed ? Stored{false,
                                        {},
                                        9600,
                                        8,
                                        1,
                                        QStringLiteral("None"),
                                        QString::fromLatin1(serial_formats::asciiCr)}
                               : read.value;
  enabled_ = s.enabled;
  port_->setText(s.port);
  baud_ = s.baud;
  bits_ = s.bits;
  stop_ = s.stop;
  parity_ = s.parity;
  protocol_ = s.protocol;
  loading_ = false;
  setBusy(false);
  syncControls();
  // Comes last, so the page is filled and usable while the ports are being listed. A failed
  // listing shows in the status line and leaves the loaded settings alone.
  auto listing = refresh();
  co_await listing;
}

QCoro::Task<> SerialDisplaySettings::refresh() {
  QPointer<SerialDisplaySettings> self(this);
  QString failure;
  QStringList names;
  try {
    auto listing = SerialCustomerDisplay::ports();
    names = co_await listing;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) {
    // Rows from an earlier listing stay in place when a new one fails.
    setStatus(failure);
    co_return;
  }
  ports_ = names;
  showPorts();
}

void SerialDisplaySettings::selectProtocol(const QString& format) {
  protocol_ = format;
  if (format == QLatin1String(serial_formats::qpos)) {
    // The preset replaces whatever was chosen before, and picking another format afterwards does
    // not bring the old values back.
    baud_ = 2400;
    bits_ = 8;
    stop_ = 1;
    parity_ = QStringLiteral("None");
    // A port that was typed or stored earlier is kept; a field that is empty or holds only spaces
    // gets the preset.
    if (port_->text().trimmed().isEmpty()) port_->setText(presetPort());
  }
  syncControls();
}

void SerialDisplaySettings::save(bool showSaved) {
  Preferences::setBool(key(k::enabled), enabled_);
  // The stored name can differ from the typed one, and the field is not rewritten to match.
  Preferences::setString(key(k::port), storedPort(port_->text()));
  Preferences::setInt(key(k::baud), baud_);
  Preferences::setInt(key(k::bits), bits_);
  Preferences::setInt(key(k::stop), stop_);
  Preferences::setString(key(k::parity), parity_);
  Preferences::setString(key(k::protocol), protocol_);
  if (showSaved) setStatus(QStringLiteral("Saved"));
}

QCoro::Task<> SerialDisplaySettings::test(bool reset) {
  QPointer<SerialDisplaySettings> self(this);
  // A reset sends this zero, written as 0.00, and does not look at the amount field.
  double amount = 0;
  if (!reset) {
    bool ok = false;
    amount = amount_->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount < 0) {
      setStatus(QStringLiteral("Invalid test amount"));
      co_return;
    }
  }
  // Switches the buttons off before the send, since a second test during it would be refused as
  // busy.
  busy_ = true;
  syncControls();
  // Has to run before send(), which reads the port and the format back from the preferences. The
  // settings stay saved even when the send then fails.
  save(false);
  QString failure;
  try {
    // The limit of 8 digits is checked inside the send, so 1000000 passes the test above and comes
    // back as an exception here.
    auto sending = SerialCustomerDisplay::send(amount, true);
    co_await sending;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  setStatus(failure.isEmpty() ? QStringLiteral("Bytes sent. Confirm the physical display.")
                              : ui::failureText(core::FailureKind::Failed, ui::translate(failure)));
  busy_ = false;
  syncControls();
}

}  // namespace pos
