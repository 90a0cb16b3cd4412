// Writes the image asset pack that each executable carries.
//
//   orbay_asset_packer <images folder> <output file> [key prefix]
//
// Every regular file below the images folder (hidden files left out) becomes
// one record, stored unchanged. Its key is the prefix ("assets/images" unless
// given) and the file's relative path, each path segment percent-encoded as a
// URI component. Layout (integers big-endian):
//   "OPASSET2" | index length L (u32) | index JSON {key: [offset, length]} | records
// Offsets count from the first record byte (12 + L). Records are sorted by key
// so the same images always give the same pack.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr quint32 kMaxIndexLength = 0x4000000;

// encodeURIComponent: keeps A-Z a-z 0-9 - _ . ! ~ * ' ( ), escapes every other
// UTF-8 byte as %XX with upper-case hex digits.
QByteArray encodeSegment(const QString& segment) {
  static const char* hex = "0123456789ABCDEF";
  QByteArray out;
  for (const char ch : segment.toUtf8()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::strchr("-_.!~*'()", c) != nullptr;
    if (keep && c != 0) {
      out.append(char(c));
    } else {
      out.append('%');
      out.append(hex[c >> 4]);
      out.append(hex[c & 0x0F]);
    }
  }
  return out;
}

QByteArray encodeKey(const QString& key) {
  QByteArrayList parts;
  for (const QString& segment : key.split('/')) parts.append(encodeSegment(segment));
  return parts.join('/');
}

// JSON string literal of an already percent-encoded key: only ASCII remains,
// but a quote or backslash could still come from a custom prefix.
QByteArray jsonString(const QByteArray& text) {
  QByteArray out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.append('\\');
    out.append(c);
  }
  out.append('"');
  return out;
}

int fail(const QString& message) {
  std::fprintf(stderr, "orbay_asset_packer: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3 || args.size() > 4)
    return fail("usage: orbay_asset_packer <images folder> <output file> [key prefix]");
  const QDir root(args[1]);
  if (!root.exists()) return fail("no such folder: " + args[1]);
  QString prefix = args.size() == 4 ? args[3] : QStringLiteral("assets/images");
  while (prefix.endsWith('/')) prefix.chop(1);

  // Encoded key -> source file. Two files cannot share a key: paths are unique.
  std::map<QByteArray, QString> files;
  QDirIterator it(root.absolutePath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = root.relativeFilePath(path);
    const QStringList segments = rel.split('/');
    if (std::any_of(segments.begin(), segments.end(), [](const QString& s) { return s.startsWith('.'); }))
      continue;
    files.emplace(encodeKey(prefix + '/' + rel), path);
  }

  QByteArray index = "{";
  QByteArray data;
  for (const auto& [key, path] : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail("cannot read " + path + ": " + f.errorString());
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) return fail("empty image file: " + path);
    if (index.size() > 1) index.append(',');
    index.append(jsonString(key) + ":[" + QByteArray::number(data.size()) + ',' +
                 QByteArray::number(bytes.size()) + ']');
    data.append(bytes);
  }
  index.append('}');
  if (files.empty()) return fail("no images in " + args[1]);
  if (quint32(index.size()) > kMaxIndexLength) return fail("index too large");

  QByteArray header = "OPASSET2";
  const quint32 length = quint32(index.size());
  for (int shift = 24; shift >= 0; shift -= 8) header.append(char((length >> shift) & 0xFF));

  QSaveFile out(args[2]);
  if (!out.open(QIODevice::WriteOnly)) return fail("cannot write " + args[2] + ": " + out.errorString());
  out.write(header);
  out.write(index);
  out.write(data);
  if (!out.commit()) return fail("cannot write " + args[2] + ": " + out.errorString());
  std::printf("orbay_asset_packer: %zu images, %lld bytes -> %s\n", files.size(),
              static_cast<long long>(header.size() + index.size() + data.size()), qPrintable(args[2]));
  return 0;
}
