#pragma once
// The tag-length-value packing of the tax QR codes: each field is one tag
// byte, one length byte and the value's bytes, the fields one after the
// other with nothing around them, the whole written in Base64.
//
//   tlvToBase64(generateTlv({{1, QStringLiteral("AB")}})) == "AQJBQg=="

#include <app/store/record.h>

#include <QByteArray>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

namespace zatca {

// A text (written in UTF-8), raw bytes, or a record that is a text or a list
// of byte values (0..255); any other record is refused.
using TlvValue = std::variant<QString, QByteArray, store::Record>;
using TlvFields = std::vector<std::pair<int, TlvValue>>;

// The fields' bytes in the given order, as lowercase hexadecimal, two digits
// a byte. Throws std::invalid_argument ("Unsupported value type for tag N")
// for a value of another kind, and std::length_error for a value of more
// than 255 bytes, which its one-byte length cannot tell.
QString generateTlv(const TlvFields& fields);
// The bytes of a hexadecimal text (two digits a byte) in standard Base64
// with "=" fill and no line breaks.
QString tlvToBase64(const QString& hex);

}  // namespace zatca
