#include <app/zatca/zatca_environment.h>

#include <app/platform/preferences.h>

namespace zatca {

QString wireName(ZatcaEnvironment environment) {
  switch (environment) {
    case ZatcaEnvironment::simulation:
      return QStringLiteral("simulation");
    case ZatcaEnvironment::production:
      return QStringLiteral("production");
    case ZatcaEnvironment::sandbox:
      break;
  }
  return QStringLiteral("sandbox");
}

ZatcaEnvironment environmentFromWireName(const QString& text) {
  if (text == QLatin1String("production")) return ZatcaEnvironment::production;
  if (text == QLatin1String("simulation")) return ZatcaEnvironment::simulation;
  return ZatcaEnvironment::sandbox;
}

QString gatewayHost() {
  QString host = platform::Preferences::getString(QString::fromLatin1(kGatewayHostKey), QString()).trimmed();
  if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) host = host.mid(8);
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  if (host.isEmpty()) return QString::fromLatin1(kDefaultGatewayHost);
  return host;
}

QString API::basePath(ZatcaEnvironment environment) {
  switch (environment) {
    case ZatcaEnvironment::simulation:
      return QStringLiteral("/e-invoicing/simulation");
    case ZatcaEnvironment::production:
      return QStringLiteral("/e-invoicing/core");
    case ZatcaEnvironment::sandbox:
      break;
  }
  return QStringLiteral("/e-invoicing/developer-portal");
}

QMap<QString, QString> API::settings() {
  const QString origin = QStringLiteral("https://") + gatewayHost();
  return {
      {QStringLiteral("API_VERSION"), QStringLiteral("V2")},
      {QStringLiteral("SANDBOX_BASEURL"), origin + basePath(ZatcaEnvironment::sandbox)},
      {QStringLiteral("SIMULATION_BASEURL"), origin + basePath(ZatcaEnvironment::simulation)},
      {QStringLiteral("PRODUCTION_BASEURL"), origin + basePath(ZatcaEnvironment::production)},
  };
}

QString API::setting(const QString& name) { return settings().value(name); }

QString API::getBaseUrl() const {
  // Chosen by the wire name, as the stored active environment is.
  const QString wire = wireName(environment_);
  if (wire == QLatin1String("production")) return setting(QStringLiteral("PRODUCTION_BASEURL"));
  if (wire == QLatin1String("simulation")) return setting(QStringLiteral("SIMULATION_BASEURL"));
  return setting(QStringLiteral("SANDBOX_BASEURL"));
}

}  // namespace zatca
