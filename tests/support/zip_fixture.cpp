#include <tests/support/zip_fixture.h>

#include <app/backup/zip_archive.h>

#include <QFile>

#include <array>

namespace test_support {

namespace {

std::uint32_t crc32Of(const QByteArray& data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) c = table[(c ^ std::uint8_t(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put16(QByteArray& out, std::uint32_t v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

bool writeZip(const QString& path, const std::vector<ZipItem>& items) {
  QByteArray body;
  QByteArray central;
  for (const ZipItem& item : items) {
    const QByteArray name = item.name.toUtf8();
    const std::uint32_t size = std::uint32_t(item.declaredSize.value_or(std::uint64_t(item.content.size())));
    const std::uint32_t stored = std::uint32_t(item.content.size());
    const std::uint32_t crc = crc32Of(item.content);
    const std::uint32_t offset = std::uint32_t(body.size());
    // Local header: version 20, UTF-8 names (bit 11), stored.
    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, 0x0800);
    put16(body, 0);
    put16(body, 0);
    put16(body, 0x21);
    put32(body, crc);
    put32(body, stored);
    put32(body, size);
    put16(body, std::uint32_t(name.size()));
    put16(body, 0);
    body.append(name);
    body.append(item.content);

    put32(central, 0x02014b50);
    put16(central, 0x031E);  // made on Unix
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, stored);
    put32(central, size);
    put16(central, std::uint32_t(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, item.name.endsWith('/') ? (040755u << 16) | 0x10 : (0100644u << 16));
    put32(central, offset);
    central.append(name);
  }
  QByteArray end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, std::uint32_t(items.size()));
  put16(end, std::uint32_t(items.size()));
  put32(end, std::uint32_t(central.size()));
  put32(end, std::uint32_t(body.size()));
  put16(end, 0);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(body + central + end) == body.size() + central.size() + end.size();
}

std::vector<QString> zipEntryNames(const QString& path) {
  std::vector<QString> names;
  const backup::ZipReader zip(path);
  for (const auto& entry : zip.entries()) names.push_back(entry.name);
  return names;
}

}  // namespace test_support
