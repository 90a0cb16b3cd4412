#include <app/zatca/zatca_qr_service.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/zatca/simple_zatca_manager.h>

#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <limits>

namespace zatca {

namespace {

QString textForm(const store::Record* value) {
  if (!value || value->is_null()) return {};
  return store::toQString(store::textOf(*value));
}

// The first of the keys that holds a value: a present empty text wins over
// a later key.
const store::Record* vatValue(const store::Record& account) {
  for (const char* key : {"taxNo", "vatNumber", "vatNo"}) {
    const store::Record* v = store::find(account, key);
    if (v && !v->is_null()) return v;
  }
  return nullptr;
}

struct Facts {
  QString sellerName;
  QString vatNumber;
  std::optional<QDateTime> time;
  double total = 0;
  double vat = 0;
};

Facts factsOf(const store::Record& account, const store::Record& order) {
  Facts f;
  f.sellerName = store::text(account, "name").trimmed();
  f.vatNumber = ZatcaQrService::_normalizeVatNumber(vatValue(account));
  f.time = ZatcaQrService::_invoiceDateTime(store::find(order, "timestamp"));
  f.total = ZatcaQrService::_asDouble(store::find(order, "finalTotal"));
  f.vat = ZatcaQrService::_asDouble(store::find(order, "taxTotal"));
  return f;
}

// An optional sign and decimal digits, blanks around them allowed: no
// fraction and no exponent.
std::optional<std::int64_t> invoiceMicros(const store::Record* value) {
  static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (!value->is_string()) return std::nullopt;
  const QString text = textForm(value);
  if (!integer.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong micros = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return std::int64_t(micros);
}

}  // namespace

QString ZatcaQrService::_normalizeVatNumber(const store::Record* value) {
  QString digits;
  for (const char32_t c : textForm(value).toUcs4()) {
    if (c >= U'0' && c <= U'9')
      digits += QChar(char16_t(c));
    else if (c >= 0x0660 && c <= 0x0669)
      digits += QChar(char16_t(u'0' + (c - 0x0660)));
    else if (c >= 0x06F0 && c <= 0x06F9)
      digits += QChar(char16_t(u'0' + (c - 0x06F0)));
  }
  return digits;
}

bool ZatcaQrService::_isValidVatNumber(const QString& number) {
  return SimpleZatcaManager::isValidTrn(number);
}

std::optional<QDateTime> ZatcaQrService::_invoiceDateTime(const store::Record* value) {
  const std::optional<std::int64_t> micros = invoiceMicros(value);
  if (!micros) return std::nullopt;
  return core::fromMicros(*micros);
}

double ZatcaQrService::_asDouble(const store::Record* value) {
  if (!value || value->is_null()) return 0;
  if (value->is_number()) return value->get<double>();
  const QString text = textForm(value).trimmed();
  if (text == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (text == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
  if (text == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
  return store::parseNumber(text.toStdString()).value_or(0);
}

std::optional<QString> ZatcaQrService::generate(const store::Record& account, const store::Record& order) {
  try {
    const store::Record* phase = store::find(order, "zatcaPhase");
    if (phase && phase->is_number() && phase->get<double>() == 2) {
      const QString stored = store::text(order, "zatcaQr").trimmed();
      if (!stored.isEmpty()) return stored;
    }
    const Facts f = factsOf(account, order);
    if (f.sellerName.isEmpty() || !_isValidVatNumber(f.vatNumber)) return std::nullopt;
    if (!f.time || f.total < 0 || f.vat < 0) return std::nullopt;
    SimpleZatcaManager& manager = SimpleZatcaManager::instance();
    manager.initialize(f.sellerName, f.vatNumber);
    return manager.generateQrString(*f.time, f.total, f.vat);
  } catch (const std::exception&) {
    // Every refusal means the same to a receipt: no tax QR text.
    return std::nullopt;
  }
}

QString ZatcaQrService::generatePrintable(const store::Record& account, const store::Record& order) {
  if (std::optional<QString> qr = generate(account, order)) return *qr;
  const std::optional<std::int64_t> micros = invoiceMicros(store::find(order, "timestamp"));
  const QString date = micros ? core::isoLocalFromMicros(*micros) : QString();
  nlohmann::ordered_json info;
  info["type"] = "RECEIPT";
  info["invoice"] = store::text(order, "id").toStdString();
  info["seller"] = store::text(account, "name").toStdString();
  info["vatNumber"] = _normalizeVatNumber(vatValue(account)).toStdString();
  info["date"] = date.toStdString();
  info["total"] = core::fixed2(_asDouble(store::find(order, "finalTotal"))).toStdString();
  info["tax"] = core::fixed2(_asDouble(store::find(order, "taxTotal"))).toStdString();
  return QString::fromStdString(info.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace zatca
