#include <app/printing/usb_network_printer_service.h>

#include <app/core/time_util.h>
#include <app/platform/preferences.h>

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <QCoroTimer>

#include <stdexcept>

namespace printing {

namespace {

namespace keys {
const QString type = QStringLiteral("receipt_printer_connection_type");
const QString name = QStringLiteral("receipt_printer_name");
const QString address = QStringLiteral("receipt_printer_address");
const QString port = QStringLiteral("receipt_printer_port");
const QString paperWidth = QStringLiteral("receipt_printer_paper_width");
const QString fullCut = QStringLiteral("receipt_printer_full_cut");
const QString drawerPin = QStringLiteral("receipt_cash_drawer_pin");
}  // namespace keys

PrintLimits& currentLimits() {
  static PrintLimits limits;
  return limits;
}

QString seconds(int ms) { return QString::number(ms / 1000.0); }

StepLimit connectLimit() {
  const int ms = currentLimits().connectMs;
  return {ms, QStringLiteral("The printer did not connect within %1 s.").arg(seconds(ms))};
}
StepLimit writeLimit() {
  const int ms = currentLimits().writeMs;
  return {ms, QStringLiteral("The printer did not take the ticket within %1 s.").arg(seconds(ms))};
}
StepLimit disconnectLimit() {
  const int ms = currentLimits().disconnectMs;
  return {ms, QStringLiteral("The printer did not disconnect within %1 s.").arg(seconds(ms))};
}
StepLimit disposeLimit() {
  const int ms = currentLimits().disposeMs;
  return {ms, QStringLiteral("The printer connection was not released within %1 s.").arg(seconds(ms))};
}

QString textOf(const store::Record& value, const char* key) {
  const store::Record* v = store::find(value, key);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  if (v->is_number_integer()) return QString::number(v->get<long long>());
  if (v->is_number()) {
    const double d = v->get<double>();
    return d == double(qint64(d)) ? QString::number(qint64(d)) + QStringLiteral(".0") : QString::number(d);
  }
  return QString::fromStdString(v->dump());
}

int wholeOr(const QString& text, int fallback) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : fallback;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

bool UsbNetworkPrinterConfig::isHprtTp80() const {
  static const QRegularExpression other(QStringLiteral("[^A-Z0-9]"));
  const QString plain = name.toUpper().remove(other);
  return plain.contains(QLatin1String("HPRT")) || plain.contains(QLatin1String("TP80NB"));
}

std::optional<UsbNetworkPrinterConfig> UsbNetworkPrinterConfig::fromMap(const store::Record& value) {
  if (!value.is_object()) return std::nullopt;
  const store::Record* type = store::find(value, "connectionType");
  if (!type || !type->is_string()) return std::nullopt;
  const QString kind = QString::fromStdString(type->get<std::string>());
  if (kind != QLatin1String("usb") && kind != QLatin1String("network")) return std::nullopt;
  const QString address = textOf(value, "address").trimmed();
  if (address.isEmpty()) return std::nullopt;
  UsbNetworkPrinterConfig c;
  c.connectionType = kind;
  c.address = address;
  c.name = store::find(value, "name") && !store::find(value, "name")->is_null()
               ? textOf(value, "name")
               : QStringLiteral("Kitchen Printer");
  c.port = wholeOr(textOf(value, "port"), 9100);
  c.paperWidth = wholeOr(textOf(value, "paperWidth"), 80);
  const store::Record* cut = store::find(value, "fullCut");
  c.fullCut = cut && cut->is_boolean() && cut->get<bool>();
  return c;
}

std::optional<UsbNetworkPrinterConfig> UsbNetworkPrinterService::loadConfig() {
  using platform::Preferences;
  const QString type = Preferences::getString(keys::type, QString()).trimmed();
  const QString address = Preferences::getString(keys::address, QString()).trimmed();
  if ((type != QLatin1String("usb") && type != QLatin1String("network")) || address.isEmpty())
    return std::nullopt;
  UsbNetworkPrinterConfig c;
  c.connectionType = type;
  c.address = address;
  c.name = Preferences::getString(keys::name, type == QLatin1String("usb")
                                                  ? QStringLiteral("USB Receipt Printer")
                                                  : QStringLiteral("Network Receipt Printer"));
  c.port = int(Preferences::getInt(keys::port, 9100));
  c.paperWidth = int(Preferences::getInt(keys::paperWidth, 80));
  c.fullCut = Preferences::getBool(keys::fullCut, false);
  return c;
}

void UsbNetworkPrinterService::saveConfig(const UsbNetworkPrinterConfig& c) {
  using platform::Preferences;
  Preferences::setString(keys::type, c.connectionType);
  Preferences::setString(keys::name, c.name);
  Preferences::setString(keys::address, c.address);
  Preferences::setInt(keys::port, c.port);
  Preferences::setInt(keys::paperWidth, c.paperWidth);
  Preferences::setBool(keys::fullCut, c.fullCut);
}

void UsbNetworkPrinterService::clearConfig() {
  for (const QString* key :
       {&keys::type, &keys::name, &keys::address, &keys::port, &keys::paperWidth, &keys::fullCut})
    platform::Preferences::remove(*key);
}

void UsbNetworkPrinterService::setCashDrawerPin(int pin) {
  if (pin != 0 && pin != 1) throw std::invalid_argument("pin: Use 0 (pin 2) or 1 (pin 5)");
  platform::Preferences::setInt(keys::drawerPin, pin);
}

int UsbNetworkPrinterService::_cashDrawerPin() {
  return platform::Preferences::getInt(keys::drawerPin, 0) == 1 ? 1 : 0;
}

QByteArray UsbNetworkPrinterService::_drawerPulse(int pin) {
  QByteArray pulse("\x1b\x70", 2);
  pulse += char(pin);
  pulse += QByteArray("\x32\xfa", 2);
  return pulse;
}

PrinterDevice UsbNetworkPrinterService::_deviceFor(const UsbNetworkPrinterConfig& c) {
  return {c.isUsb(), c.name, c.address, c.port};
}

QCoro::Task<> UsbNetworkPrinterService::_sendTicket(PrinterConnectionManager* manager,
                                                    UsbNetworkPrinterConfig config, QByteArray bytes) {
  auto connecting = manager->connect(_deviceFor(config), connectLimit());
  co_await connecting;
  auto writing = manager->printTicket(std::move(bytes), writeLimit());
  co_await writing;
}

void UsbNetworkPrinterService::_finishCut(EscPosTicket& ticket, const UsbNetworkPrinterConfig& config) {
  if (config.fullCut)
    ticket.rawBytes(QByteArray("\x1b\x32\x0a\x1b\x64\x02\x1d\x56\x00", 9));
  else
    ticket.cut();
}

QCoro::Task<QString> UsbNetworkPrinterService::printJob(UsbNetworkPrinterConfig config, TicketBuilder build,
                                                        PrintJobTexts texts) {
  auto manager = std::make_shared<PrinterConnectionManager>();
  QString result;
  try {
    const std::unique_ptr<EscPosTicket> ticket = build();
    auto sending = _sendTicket(manager.get(), config, ticket->bytes());
    co_await sending;
    if (const int settle = currentLimits().settleMs; settle > 0) {
      QTimer pause;
      pause.setSingleShot(true);
      pause.start(settle);
      auto paused = qCoro(pause).waitForTimeout();
      co_await paused;
    }
    auto disconnecting = manager->disconnect(disconnectLimit());
    co_await disconnecting;
    result = texts.success;
  } catch (const PrinterError& e) {
    result = QStringLiteral("Printer error: ") + errorText(e);
  } catch (const std::exception& e) {
    if (!texts.logPrefix.isEmpty()) qWarning().noquote() << texts.logPrefix + errorText(e);
    result = texts.failurePrefix + errorText(e);
  }
  try {
    auto disposing = manager->dispose(disposeLimit());
    co_await disposing;
  } catch (const std::exception& e) {
    // The caller gets a text in every case, the overrun included.
    if (!texts.logPrefix.isEmpty()) qWarning().noquote() << texts.logPrefix + errorText(e);
    result = texts.failurePrefix + errorText(e);
  }
  co_return result;
}

QCoro::Task<QString> UsbNetworkPrinterService::printTest(UsbNetworkPrinterConfig config) {
  const bool usb = config.isUsb();
  auto build = [config, usb]() -> std::unique_ptr<EscPosTicket> {
    auto t = std::make_unique<EscPosTicket>(_paperSize(config.paperWidth));
    t->styledText(QStringLiteral("PRINTER TEST"), {true, Align::center, true, true});
    t->styledText(config.name, {true, Align::center, false, false});
    t->hr();
    t->styledText(QStringLiteral("Connection: ") + (usb ? QStringLiteral("USB") : QStringLiteral("Network")));
    t->styledText(usb ? QStringLiteral("Device: ") + config.address
                      : QStringLiteral("Address: %1:%2").arg(config.address).arg(config.port));
    t->styledText(QStringLiteral("Paper: %1 mm").arg(config.paperWidth));
    t->styledText(core::formatDate(QDateTime::currentDateTime(), QStringLiteral("dd/MM/yyyy hh:mm a")));
    t->hr();
    t->styledText(QStringLiteral("Configuration successful"), {true, Align::center, false, false});
    t->feed(3);
    _finishCut(*t, config);
    return t;
  };
  auto job = printJob(config, build,
                      {QStringLiteral("Test receipt printed successfully."), QStringLiteral("Test failed: "),
                       QStringLiteral("USB/network test printing failed: ")});
  co_return co_await job;
}

QCoro::Task<QString> UsbNetworkPrinterService::testCashDrawer(int pin) {
  if (pin != 0 && pin != 1) co_return QStringLiteral("Invalid pin: use 0 or 1.");
  const std::optional<UsbNetworkPrinterConfig> config = loadConfig();
  if (!config) co_return QStringLiteral("No receipt printer configured.");
  auto manager = std::make_shared<PrinterConnectionManager>();
  QString result;
  try {
    EscPosTicket ticket(_paperSize(config->paperWidth));
    ticket.rawBytes(_drawerPulse(pin));
    auto sending = _sendTicket(manager.get(), *config, ticket.bytes());
    co_await sending;
    result = QStringLiteral("Sent drawer kick on pin %1.").arg(pin == 0 ? 2 : 5);
  } catch (const std::exception& e) {
    result = QStringLiteral("Cash drawer test failed: ") + errorText(e);
  }
  try {
    auto disposing = manager->dispose();
    co_await disposing;
  } catch (const std::exception& e) {
    result = QStringLiteral("Cash drawer test failed: ") + errorText(e);
  }
  co_return result;
}

PrintLimits UsbNetworkPrinterService::limits() { return currentLimits(); }
void UsbNetworkPrinterService::setLimitsForTesting(const PrintLimits& limits) { currentLimits() = limits; }

}  // namespace printing
