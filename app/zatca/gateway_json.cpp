#include <app/zatca/gateway_json.h>

#include <app/core/json_parse.h>

#include <QRegularExpression>
#include <QStringList>

namespace zatca {

std::optional<GatewayJson> decodeGatewayJson(const QByteArray& body) {
  GatewayJson value =
      core::parseJsonOrDiscarded<GatewayJson>(std::string_view(body.constData(), size_t(body.size())));
  if (value.is_discarded()) return std::nullopt;
  return value;
}

QString textForm(const GatewayJson& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return QStringLiteral("null");
  if (value.is_array()) {
    QStringList parts;
    for (const GatewayJson& item : value) parts << textForm(item);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
  }
  if (value.is_object()) {
    QStringList parts;
    for (const auto& [key, item] : value.items())
      parts << QString::fromStdString(key) + QStringLiteral(": ") + textForm(item);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
  return QString::fromStdString(value.dump());
}

std::optional<QString> memberText(const GatewayJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return textForm(*it);
}

QString maskCredentials(const QString& text) {
  static const QRegularExpression credential(
      QStringLiteral(R"re(("(?:binarySecurityToken|secret)"\s*:\s*)("(?:[^"\\]|\\.)*"|[^\s,}\]]+))re"));
  QString out = text;
  out.replace(credential, QStringLiteral("\\1\"***\""));
  return out;
}

}  // namespace zatca
