#include <app/zatca/der.h>

#include <QStringList>

namespace zatca::der {

namespace {

QByteArray lengthBytes(qsizetype n) {
  if (n < 0x80) return QByteArray(1, char(n));
  QByteArray out;
  while (n > 0) {
    out.prepend(char(n & 0xFF));
    n >>= 8;
  }
  out.prepend(char(0x80 | out.size()));
  return out;
}

QByteArray base128(quint64 v) {
  QByteArray out(1, char(v & 0x7F));
  v >>= 7;
  while (v > 0) {
    out.prepend(char(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  return out;
}

// Reads one element at `pos` of `bytes`, moving `pos` past it.
Element readAt(const QByteArray& bytes, qsizetype& pos) {
  const qsizetype start = pos;
  const qsizetype n = bytes.size();
  if (pos + 2 > n) throw DerError("truncated DER element");
  Element e;
  e.tag = static_cast<unsigned char>(bytes.at(pos++));
  if ((e.tag & 0x1F) == 0x1F) throw DerError("multi-byte DER tags are not supported");
  const auto first = static_cast<unsigned char>(bytes.at(pos++));
  qsizetype length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    const int count = first & 0x7F;
    if (count == 0 || count > 4) throw DerError("unsupported DER length");
    if (pos + count > n) throw DerError("truncated DER length");
    for (int i = 0; i < count; ++i) length = (length << 8) | static_cast<unsigned char>(bytes.at(pos++));
  }
  if (length > n - pos) throw DerError("DER element longer than its data");
  e.content = bytes.mid(pos, length);
  pos += length;
  e.encoded = bytes.mid(start, pos - start);
  return e;
}

}  // namespace

QByteArray element(unsigned char tag, const QByteArray& content) {
  return QByteArray(1, char(tag)) + lengthBytes(content.size()) + content;
}

QByteArray sequence(const std::vector<QByteArray>& children) {
  QByteArray content;
  for (const QByteArray& c : children) content += c;
  return element(kSequence, content);
}

QByteArray set(const std::vector<QByteArray>& children) {
  QByteArray content;
  for (const QByteArray& c : children) content += c;
  return element(kSet, content);
}

QByteArray unsignedInteger(QByteArray bytes) {
  while (bytes.size() > 1 && bytes.at(0) == 0) bytes.remove(0, 1);
  if (bytes.isEmpty()) bytes = QByteArray(1, '\0');
  if (static_cast<unsigned char>(bytes.at(0)) & 0x80) bytes.prepend('\0');
  return element(kInteger, bytes);
}

QByteArray smallInteger(int value) {
  QByteArray bytes;
  for (int v = value; v > 0; v >>= 8) bytes.prepend(char(v & 0xFF));
  return unsignedInteger(bytes);
}

QByteArray oid(const QString& dotted) {
  const QStringList parts = dotted.split(QLatin1Char('.'));
  if (parts.size() < 2) throw DerError("an object identifier needs two parts");
  QByteArray content = base128(parts.at(0).toULongLong() * 40 + parts.at(1).toULongLong());
  for (qsizetype i = 2; i < parts.size(); ++i) content += base128(parts.at(i).toULongLong());
  return element(kOid, content);
}

QByteArray bitString(const QByteArray& bytes) { return element(kBitString, QByteArray(1, '\0') + bytes); }

QByteArray octetString(const QByteArray& bytes) { return element(kOctetString, bytes); }

QByteArray utf8String(const QString& text) { return element(kUtf8String, text.toUtf8()); }

QByteArray printableString(const QString& text) { return element(kPrintableString, text.toLatin1()); }

std::vector<Element> Element::children() const {
  std::vector<Element> out;
  qsizetype pos = 0;
  while (pos < content.size()) out.push_back(readAt(content, pos));
  return out;
}

Element Element::at(std::size_t index) const {
  std::vector<Element> all = children();
  if (index >= all.size()) throw DerError("DER structure has too few elements");
  return all[index];
}

QByteArray Element::bits() const {
  if (tag != kBitString || content.isEmpty()) throw DerError("expected a DER BIT STRING");
  return content.mid(1);
}

Element read(const QByteArray& bytes) {
  qsizetype pos = 0;
  Element e = readAt(bytes, pos);
  if (pos != bytes.size()) throw DerError("trailing bytes after the DER element");
  return e;
}

QString oidText(const QByteArray& content) {
  QStringList parts;
  quint64 v = 0;
  bool first = true;
  for (const char c : content) {
    const auto b = static_cast<unsigned char>(c);
    v = (v << 7) | (b & 0x7F);
    if (b & 0x80) continue;
    if (first) {
      const quint64 head = v < 40 ? 0 : (v < 80 ? 1 : 2);
      parts << QString::number(head) << QString::number(v - head * 40);
      first = false;
    } else {
      parts << QString::number(v);
    }
    v = 0;
  }
  return parts.join(QLatin1Char('.'));
}

QString pem(const QString& label, const QByteArray& der) {
  const QString body = QString::fromLatin1(der.toBase64());
  QStringList lines;
  lines << QStringLiteral("-----BEGIN ") + label + QStringLiteral("-----");
  for (qsizetype i = 0; i < body.size(); i += 64) lines << body.mid(i, 64);
  lines << QStringLiteral("-----END ") + label + QStringLiteral("-----");
  return lines.join(QLatin1Char('\n'));
}

}  // namespace zatca::der
