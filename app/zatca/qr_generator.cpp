#include <app/zatca/qr_generator.h>

#include <stdexcept>
#include <string>

namespace zatca {

namespace {

QByteArray bytesOf(int tag, const TlvValue& value) {
  if (const auto* text = std::get_if<QString>(&value)) return text->toUtf8();
  if (const auto* raw = std::get_if<QByteArray>(&value)) return *raw;
  const store::Record& record = std::get<store::Record>(value);
  if (record.is_string()) return QByteArray::fromStdString(record.get<std::string>());
  if (record.is_array()) {
    QByteArray out;
    for (const store::Record& b : record) {
      if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
        throw std::invalid_argument("Unsupported value type for tag " + std::to_string(tag));
      out += char(b.get<int>());
    }
    return out;
  }
  throw std::invalid_argument("Unsupported value type for tag " + std::to_string(tag));
}

}  // namespace

QString generateTlv(const TlvFields& fields) {
  QByteArray packed;
  for (const auto& [tag, value] : fields) {
    const QByteArray bytes = bytesOf(tag, value);
    if (bytes.size() > 255)
      throw std::length_error("The value of tag " + std::to_string(tag) + " is " +
                              std::to_string(bytes.size()) + " bytes long; a TLV field holds at most 255.");
    packed += char(tag & 0xff);
    packed += char(bytes.size());
    packed += bytes;
  }
  return QString::fromLatin1(packed.toHex());
}

QString tlvToBase64(const QString& hex) {
  return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toBase64());
}

}  // namespace zatca
