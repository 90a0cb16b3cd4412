#include <app/pos/tax_switch.h>

#include <app/core/json_parse.h>
#include <app/store/database.h>
#include <app/store/record.h>
#include <app/store/settings_row.h>
#include <app/ui_base/background_work.h>

#include <QCoroFuture>

#include <QDebug>
#include <QString>

#include <exception>
#include <stdexcept>

namespace pos {

std::optional<bool> fetchGlobalTaxToggle() {
  const auto settingsError = [](const QString& reason) {
    qWarning().noquote() << QStringLiteral("Settings table error (Defaulting to true): ") + reason;
  };
  try {
    const store::StoreResult<std::optional<std::string>> read =
        store::SettingsRow::dataChecked(QStringLiteral("setting-tax-toggle"));
    if (read.failed) {
      if (read.problem == store::StorageProblem::CannotOpen)
        qWarning().noquote() << QStringLiteral("Local DB Tax Toggle Fetch Error: ") + read.error;
      else
        settingsError(read.error);
      return std::nullopt;
    }
    if (!read.value) return std::nullopt;
    const store::Record setting = core::parseJson<store::Record>(*read.value);
    if (!setting.is_object()) throw std::runtime_error("the setting is not a JSON object");
    const store::Record* flag = store::find(setting, "isTaxEnabled");
    if (flag && flag->is_boolean()) return flag->get<bool>();
    if (flag && !flag->is_null()) throw std::runtime_error("isTaxEnabled is not a boolean");
    return std::nullopt;
  } catch (const std::exception& e) {
    settingsError(QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

QCoro::Task<std::optional<bool>> readGlobalTaxToggle() {
  auto work = ui::runInBackground([] { return fetchGlobalTaxToggle(); });
  auto out = co_await work;
  if (out.failed) {
    qWarning().noquote() << QStringLiteral("Settings table error (Defaulting to true): ") + out.error;
    co_return std::nullopt;
  }
  co_return out.value;
}

}  // namespace pos
