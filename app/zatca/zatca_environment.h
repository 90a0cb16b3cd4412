#pragma once
// The tax authority's three e-invoicing environments and the gateway address
// of each. The wire name is what the secure store keeps as the active
// environment and what heads the status texts written onto orders.

#include <QMap>
#include <QString>

#include <optional>

namespace zatca {

enum class ZatcaEnvironment { sandbox = 0, simulation = 1, production = 2 };

// "sandbox", "simulation", "production".
QString wireName(ZatcaEnvironment environment);
// "production" and "simulation" exactly; any other text (letter case
// included) is the sandbox.
ZatcaEnvironment environmentFromWireName(const QString& text);

// The preference that names the gateway's host (optionally with ":port");
// the scheme is always https. Unset or blank: kDefaultGatewayHost.
inline constexpr const char* kGatewayHostKey = "orbay_retail_zatca_gateway_host";
// The host of the authority's published developer portal, simulation and
// core gateways.
inline constexpr const char* kDefaultGatewayHost = "gw-fatoora.zatca.gov.sa";

// The developer sandbox's fixed test values: the one-time password it
// accepts and the VAT number of its test taxpayer. Only the sandbox uses
// them; the flows take both from their callers.
inline constexpr const char* kSandboxOtp = "907418";
inline constexpr const char* kSandboxVatNumber = "399999999900003";

// The gateway host in use: the preference, trimmed, an "https://" prefix and
// trailing "/" taken off; the default when that leaves nothing.
QString gatewayHost();

// The gateway address of one environment; callers append the operation path
// ("/compliance", "invoices/reporting/single", ...). A new value per request,
// so a changed preference takes effect at the next call.
class API {
 public:
  explicit API(ZatcaEnvironment environment) : environment_(environment) {}

  ZatcaEnvironment environment() const { return environment_; }

  // "https://" + host + the environment's base path.
  QString getBaseUrl() const;

  // "API_VERSION" = "V2", and "SANDBOX_BASEURL", "SIMULATION_BASEURL",
  // "PRODUCTION_BASEURL" on the current host.
  static QMap<QString, QString> settings();
  static QString setting(const QString& name);

  // "/e-invoicing/developer-portal", "/e-invoicing/simulation",
  // "/e-invoicing/core".
  static QString basePath(ZatcaEnvironment environment);

 private:
  ZatcaEnvironment environment_;
};

}  // namespace zatca
