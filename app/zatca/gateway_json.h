#pragma once
// Reading the gateway's JSON answers: a value's text form whatever its type
// (a request identifier or a message may come as a number), and a body
// quoted in a message with its credentials masked.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zatca {

using GatewayJson = nlohmann::ordered_json;

// The body as JSON; none when it is not JSON (or nests too deep).
std::optional<GatewayJson> decodeGatewayJson(const QByteArray& body);

// A text as itself, a number or a boolean as written in JSON, null as
// "null"; a list as "[a, b]" and an object as "{key: value, ...}", their
// texts inside unquoted.
QString textForm(const GatewayJson& value);

// The text form of an object's member; none when it is missing or null.
std::optional<QString> memberText(const GatewayJson& object, const char* key);

// The text with the values of "binarySecurityToken" and "secret" replaced
// by "***" wherever they stand; everything else unchanged.
QString maskCredentials(const QString& text);

}  // namespace zatca
