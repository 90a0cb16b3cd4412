#include <app/users/account_record.h>

#include <app/store/account.h>
#include <app/users/pin.h>

namespace users {

namespace {
QString textOr(const store::Record& r, const char* key, const QString& fallback) {
  return store::isNullOrMissing(r, key) ? fallback : store::text(r, key);
}
}  // namespace

const std::array<Choice, 7> kInvoicePrinterTypes = {{
    {"receipt", "Receipt Printer (80mm)"},
    {"receipt_2", "Receipt Print 80mm 2 / إيصال ٢"},
    {"a4_2", "A4 Invoice 1 (Bilingual PDF)"},
    {"a4_3", "A4 Invoice 2 (Detailed Tax Invoice)"},
    {"a4", "A4 Invoice 3 (PDF)"},
    {"a4_4", "A4 Invoice 4 / فاتورة ٤"},
    {"a4_5", "A4 Invoice 5 / فاتورة ٥"},
}};

const std::array<Choice, 6> kPosScreens = {{
    {"pos1", "POS 1 - Standard"},
    {"pos2", "POS 2 - Grocery"},
    {"pos3", "POS 3 - Classic"},
    {"pos4", "POS 4 - Gold & Jewellery"},
    {"pos5", "POS 5 - Construction Work"},
    {"pos6", "POS 6 - Car Service & Repair"},
}};

QString layoutPrefKey(const QString& accountId) { return QLatin1String(kLayoutPrefPrefix) + accountId; }

store::Record makeFirstRunAccount(const AccountSetup& s) {
  namespace k = account_keys;
  store::Record r = store::Record::object();
  r[k::name] = s.name.toStdString();
  r[k::logo] = nullptr;
  r[k::image] = nullptr;
  r[k::email] = s.email.toStdString();
  r[k::phone] = s.phone.toStdString();
  r[k::address] = s.address.toStdString();
  r[k::pin] = makeStoredPin(s.pin).toStdString();
  r[k::foodLicenseNo] = s.crNumber.toStdString();
  r[k::taxNo] = s.taxNo.toStdString();
  r[k::taxName] = s.taxName.toStdString();
  r[k::defaultTaxRate] = s.defaultTaxRate;
  r[k::currencySymbol] = s.currencySymbol.toStdString();
  r[k::autoPrintOnSale] = false;
  return r;
}

QString invoicePrinterType(const store::Record& a) {
  return textOr(a, account_keys::invoicePrinterType, QStringLiteral("receipt"));
}
QString posScreen(const store::Record& a) {
  return textOr(a, account_keys::posScreen, QStringLiteral("pos1"));
}
QString taxName(const store::Record& a) { return textOr(a, account_keys::taxName, QStringLiteral("GST")); }
QString currencySymbol(const store::Record& a) {
  return textOr(a, account_keys::currencySymbol, QStringLiteral("₹"));
}
double defaultTaxRate(const store::Record& a) { return store::num(a, account_keys::defaultTaxRate); }
bool autoPrintOnSale(const store::Record& a) {
  const store::Record* v = store::find(a, account_keys::autoPrintOnSale);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() == 1;
  if (v->is_string())
    return QString::fromStdString(v->get<std::string>())
               .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  return false;
}

store::StoreResult<std::optional<store::Record>> companyProfile() {
  // The accounts table holds the one profile (and rarely an older second
  // row): reading it whole is reading one record.
  store::StoreResult<store::RecordList> all = store::Account::getAllChecked();
  store::StoreResult<std::optional<store::Record>> out;
  out.failed = all.failed;
  out.error = all.error;
  out.problem = all.problem;
  if (!all.failed && !all.value.empty()) out.value = std::move(all.value.front());
  return out;
}

}  // namespace users
