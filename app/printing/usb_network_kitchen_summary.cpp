// The kitchen order ticket and the summary on the USB or network printer.
#include <app/core/time_util.h>
#include <app/printing/print_localizations.h>
#include <app/printing/receipt_parts.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/catalog_models.h>
#include <app/ui_base/background_work.h>

#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace printing {

namespace {

using L10n = PrintLocalizations;

// The kitchen's own record: the first whose trimmed name matches without
// regard to case; an empty record when none does or the table cannot be
// read (the receipt printer then takes the ticket).
QCoro::Task<store::Record> kitchenRecord(QString kitchenName) {
  auto reading = ui::runInBackground([] { return store::Kitchen::getAllChecked(); });
  const auto kitchens = co_await reading;
  if (kitchens.failed || kitchens.value.failed) {
    qWarning().noquote() << "Kitchen printing: kitchens lookup failed: " +
                                (kitchens.failed ? kitchens.error : kitchens.value.error);
    co_return store::Record::object();
  }
  const QString wanted = kitchenName.trimmed().toLower();
  for (const store::Record& k : kitchens.value.value)
    if (store::text(k, "name").trimmed().toLower() == wanted) co_return k;
  co_return store::Record::object();
}

}  // namespace

QString UsbNetworkPrinterService::_kitchenQuantity(const store::Record& item) {
  const store::Record* q = store::find(item, "quantity");
  if (!q || q->is_null()) return QStringLiteral("0");
  static const QRegularExpression trailingZeros(QStringLiteral("\\.0+$"));
  return store::text(item, "quantity").remove(trailingZeros);
}

std::unique_ptr<ReceiptTicket> UsbNetworkPrinterService::_buildKitchenTicket(
    const UsbNetworkPrinterConfig& config, const store::Record& items, const QString& kitchenName,
    const QString& l, const QString& orderType, const QString& tableName, const QString& staffName) {
  const int paper = config.paperWidth;
  auto t = std::make_unique<ReceiptTicket>(paper);
  const TextStyles bold{true, Align::left, false, false};
  const TextStyles boldCentred{true, Align::center, false, false};
  auto line = [&](const QString& text, const TextStyles& style) { t->localizedText(text, l, paper, style); };
  auto text = [&l](const char* key) { return L10n::text(QString::fromLatin1(key), l); };

  line(text("kitchenTicket"), boldCentred);
  line(kitchenName, boldCentred);
  t->separator();
  line(L10n::label(QStringLiteral("orderType"), L10n::value(orderType, l), l), bold);
  if (!tableName.isEmpty()) line(L10n::label(QStringLiteral("table"), tableName, l), bold);
  if (!staffName.isEmpty()) {
    static const QHash<QString, QString> user{{QStringLiteral("ar"), QStringLiteral("المستخدم")},
                                              {QStringLiteral("ur"), QStringLiteral("صارف")},
                                              {QStringLiteral("fr"), QStringLiteral("Utilisateur")},
                                              {QStringLiteral("bn"), QStringLiteral("ব্যবহারকারী")},
                                              {QStringLiteral("tr"), QStringLiteral("Kullanıcı")}};
    line(user.value(l, QStringLiteral("User")) + QStringLiteral(": ") + staffName, {});
  }
  line(
      L10n::label(QStringLiteral("date"),
                  core::formatDate(QDateTime::currentDateTime(), QStringLiteral("dd/MM/yyyy hh:mm a"), l), l),
      {});
  t->separator();
  if (items.is_object()) {
    int serial = 0;
    for (const auto& [key, item] : items.items()) {
      ++serial;
      if (!item.is_object()) throw std::runtime_error("The kitchen item " + key + " is not a map");
      line(QString::number(serial) + QStringLiteral(". ") + store::text(item, "name"), bold);
      line(text("qty") + QStringLiteral(": ") + _kitchenQuantity(item), bold);
      if (const QString note = receipt_parts::lineNote(item); !note.isEmpty())
        line(text("note") + QStringLiteral(": ") + note, bold);
    }
  } else if (!items.is_null()) {
    throw std::runtime_error("The kitchen items are not a map");
  }
  t->separator();
  t->feed(3);
  _finishCut(*t, config);
  return t;
}

QCoro::Task<std::optional<QString>> UsbNetworkPrinterService::printKitchenIfConfigured(
    store::Record items, QString kitchenName, QString languageCode, QString orderType,
    std::optional<QString> tableName, std::optional<QString> staffName) {
  const QString language = L10n::language(languageCode);
  auto finding = kitchenRecord(kitchenName);
  const store::Record kitchen = co_await finding;
  std::optional<UsbNetworkPrinterConfig> config;
  if (const store::Record* own = store::find(kitchen, "usbNetworkPrinter"))
    config = UsbNetworkPrinterConfig::fromMap(*own);
  if (!config) config = loadConfig();
  if (!config) co_return std::nullopt;
  const UsbNetworkPrinterConfig c = *config;
  const QString table = tableName.value_or(QString());
  const QString staff = staffName.value_or(QString());
  auto build = [c, items, kitchenName, language, orderType, table, staff]() -> std::unique_ptr<EscPosTicket> {
    return _buildKitchenTicket(c, items, kitchenName, language, orderType, table, staff);
  };
  auto job = printJob(c, build,
                      {QStringLiteral("Kitchen ticket printed successfully via ") +
                           (c.isUsb() ? QStringLiteral("USB") : QStringLiteral("network")),
                       QStringLiteral("Could not print to ") + c.name + QStringLiteral(": "),
                       QStringLiteral("Kitchen printing failed: ")});
  co_return co_await job;
}

QCoro::Task<std::optional<QString>> UsbNetworkPrinterService::printSummaryIfConfigured(
    SummaryReceipt receipt) {
  const std::optional<UsbNetworkPrinterConfig> config = loadConfig();
  if (!config) co_return std::nullopt;
  const UsbNetworkPrinterConfig c = *config;
  auto build = [c, receipt]() -> std::unique_ptr<EscPosTicket> { return receipt.buildTicket(c.paperWidth); };
  auto job = printJob(c, build,
                      {QStringLiteral("Printed successfully"),
                       QStringLiteral("Could not print to ") + c.name + QStringLiteral(": "), QString()});
  co_return co_await job;
}

}  // namespace printing
