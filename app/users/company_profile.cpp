#include <app/users/company_profile.h>

#include <app/users/account_record.h>
#include <app/users/create_account_rules.h>

#include <stdexcept>
#include <string>

namespace users {

namespace k = account_keys;

namespace {

// A key the form shows as typed text: absent or null reads `fallback`,
// text reads as it is, anything else refuses the load.
QString typedText(const store::Record& r, const char* key, const QString& fallback = {}) {
  const store::Record* v = store::find(r, key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_string())
    throw std::runtime_error(std::string("the stored ") + key + " is " + v->type_name() + ", not text");
  return store::toQString(v->get<std::string>());
}

bool isOneOf(const QString& value, const auto& choices) {
  for (const Choice& c : choices)
    if (value == QLatin1String(c.value)) return true;
  return false;
}

}  // namespace

QString companyLayout(const store::Record& account) {
  const store::Record* v = store::find(account, k::posScreen);
  const QString stored = v && v->is_string() ? store::toQString(v->get<std::string>()) : QString();
  return isOneOf(stored, kPosScreens) ? stored : QStringLiteral("pos1");
}

QString companyPrinterType(const store::Record& account) {
  const QString stored = store::text(account, k::invoicePrinterType).toLower();
  return isOneOf(stored, kInvoicePrinterTypes) ? stored : QStringLiteral("receipt");
}

QString companyCurrencyCode(const std::vector<CurrencyRow>& table, const store::Record& account) {
  const QString symbol = typedText(account, k::currencySymbol, QStringLiteral("₹"));
  const CurrencyRow* row = findCurrencyBySymbol(table, symbol);
  return row ? row->code : QStringLiteral("INR");
}

CompanyForm companyFormFrom(const std::vector<CurrencyRow>& table, const store::Record& r) {
  CompanyForm f;
  f.posScreen = companyLayout(r);
  f.invoicePrinterType = companyPrinterType(r);
  if (const store::Record* logo = store::find(r, k::logo); logo && logo->is_string())
    f.logo = store::toQString(logo->get<std::string>());
  f.name = typedText(r, k::name);
  f.email = typedText(r, k::email);
  f.phone = typedText(r, k::phone);
  f.address = typedText(r, k::address);
  f.invoiceFooter = typedText(r, k::foodLicenseNo);
  f.taxNo = typedText(r, k::taxNo);
  f.arabicName = store::text(r, k::arabicName);
  f.buildingNo = store::text(r, k::buildingNo);
  f.additionalNo = store::text(r, k::additionalNo);
  f.streetName = store::text(r, k::streetName);
  f.district = store::text(r, k::district);
  f.city = store::text(r, k::city);
  f.country = store::text(r, k::country);
  f.postalCode = store::text(r, k::postalCode);
  f.crNo = store::text(r, k::crNo);
  f.terms = store::text(r, k::termsConditions);
  f.taxName = typedText(r, k::taxName, QStringLiteral("GST"));
  f.defaultTaxRate = store::isNullOrMissing(r, k::defaultTaxRate) ? QStringLiteral("0.0")
                                                                  : store::text(r, k::defaultTaxRate);
  f.currencyCode = companyCurrencyCode(table, r);
  return f;
}

store::Record companyPatch(const std::vector<CurrencyRow>& table, const CompanyForm& f) {
  const CurrencyRow* row = findCurrencyByCode(table, f.currencyCode);
  if (!row && !table.empty()) row = &table.front();
  const QString symbol = row && !row->symbol.isEmpty() ? row->symbol : QStringLiteral("₹");
  auto s = [](const QString& v) { return store::toStd(v); };
  auto trimmed = [](const QString& v) { return store::toStd(v.trimmed()); };
  store::Record keys = store::Record::object();
  keys[k::name] = s(f.name);
  keys[k::logo] = f.logo ? store::Record(s(*f.logo)) : store::Record(nullptr);
  keys[k::email] = s(f.email);
  keys[k::phone] = s(f.phone);
  keys[k::address] = s(f.address);
  keys[k::foodLicenseNo] = s(f.invoiceFooter);
  keys[k::taxNo] = s(f.taxNo);
  keys[k::taxName] = s(f.taxName);
  keys[k::defaultTaxRate] = readDefaultTaxRate(f.defaultTaxRate);
  keys[k::currencySymbol] = s(symbol);
  keys[k::invoicePrinterType] = s(f.invoicePrinterType);
  keys[k::posScreen] = s(f.posScreen);
  keys[k::arabicName] = trimmed(f.arabicName);
  keys[k::buildingNo] = trimmed(f.buildingNo);
  keys[k::additionalNo] = trimmed(f.additionalNo);
  keys[k::streetName] = trimmed(f.streetName);
  keys[k::district] = trimmed(f.district);
  keys[k::city] = trimmed(f.city);
  keys[k::country] = trimmed(f.country);
  keys[k::postalCode] = trimmed(f.postalCode);
  keys[k::crNo] = trimmed(f.crNo);
  keys[k::termsConditions] = trimmed(f.terms);
  return keys;
}

QString printerTypeTextKey(const QString& value) {
  if (value == QLatin1String("receipt")) return QStringLiteral("receipt");
  if (value == QLatin1String("a4_2")) return QStringLiteral("a41");
  if (value == QLatin1String("a4_3")) return QStringLiteral("a42");
  if (value == QLatin1String("a4")) return QStringLiteral("a43");
  return {};
}

QString layoutTextKey(const QString& value) {
  static const char* const keys[][2] = {{"pos1", "pos1Standard"},     {"pos2", "pos2Grocery"},
                                        {"pos3", "pos3Mobile"},       {"pos4", "pos4Gold"},
                                        {"pos5", "pos5Construction"}, {"pos6", "pos6CarService"}};
  for (const auto& [v, key] : keys)
    if (value == QLatin1String(v)) return QString::fromLatin1(key);
  return {};
}

}  // namespace users
