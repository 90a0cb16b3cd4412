/*
 * Finds the picture pack and hands out single records from it by key. An AssetPackSource says
 * where the bytes are, in memory, in a file or nowhere, and AssetPack reads that source. The first
 * request decodes the JSON index through index() and parseIndex; a read then looks its key up,
 * checks the record's bounds against the pack and returns the bytes. A bad pack is remembered as a
 * message in the index and thrown at each request, while a bad entry or record fails only the
 * reads that ask for it.
 */
#include <app/platform/asset_pack.h>

#include <app/core/json_parse.h>

#include <engine/executable_symbols.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

constexpr int kResourceId = 30101;
constexpr qint64 kHeaderSize = 12;
constexpr quint32 kMaxIndexLength = 0x4000000;
// An enciphered (version 1) record carries at least its nonce and tag.
constexpr qint64 kMinCipheredRecord = 28;

// Goes through unsigned char because a plain char of 0x80 or more may be negative and would spread
// its sign into the higher bytes. The bytes 00 00 01 2C give 300.
quint32 bigEndian32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

bool lengthInRange(quint32 length) { return length != 0 && length <= kMaxIndexLength; }

// offset >= 0, length >= minLength and base + offset + length <= total, with
// no overflow on the way.
bool recordFits(qint64 base, qint64 offset, qint64 length, qint64 minLength, qint64 total) {
  // Subtracting from the room left, rather than adding up the three numbers, is what avoids the
  // overflow. With base 112 and total 1000 the room is 888: offset 800 with length 88 just fits,
  // and length 89 is refused.
  if (offset < 0 || length < minLength) return false;
  if (base > total) return false;
  const qint64 room = total - base;
  return offset <= room && length <= room - offset;
}

}  // namespace

// Works on UTF-8 bytes, so one letter may become several escapes: "é" gives "%C3%A9". A percent
// sign is escaped too, so encoding twice changes the key: "logo%20com9.jpg" would become
// "logo%2520com9.jpg".
QString encodeAssetKey(const QString& key) {
  static const char* hex = "0123456789ABCDEF";
  QString out;
  out.reserve(key.size() + 8);
  for (const char ch : key.toUtf8()) {
    const auto c = static_cast<unsigned char>(ch);
    // The slash stays because it separates the segments. The test for zero is needed because
    // strchr also finds the string's terminator, which would let a NUL byte through unescaped.
    const bool keep = c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || (c != 0 && std::strchr("-_.!~*'()", c) != nullptr);
    if (keep) {
      out.append(QChar(c));
    } else {
      out.append('%');
      out.append(QChar(hex[c >> 4]));
      out.append(QChar(hex[c & 0x0F]));
    }
  }
  return out;
}

// ---- sources -------------------------------------------------------------

AssetPackSource AssetPackSource::none() { return {}; }

AssetPackSource AssetPackSource::embedded(const char* data, qsizetype size) {
  // Refusing anything shorter than the header here is what lets index() read the 12 header bytes
  // without checking again.
  if (!data || size < kHeaderSize) return brokenEmbedded("Invalid embedded image resource");
  AssetPackSource s;
  s.kind_ = Kind::Embedded;
  s.data_ = data;
  s.size_ = size;
  return s;
}

AssetPackSource AssetPackSource::embedded(QByteArray bytes) {
  AssetPackSource s = embedded(bytes.constData(), bytes.size());
  if (s.failure_.isEmpty()) {
    bytes.detach();  // a raw-data view would not own its bytes
    s.owned_ = std::move(bytes);
    // Taken again because detach may have moved the bytes. Copies of the source share the buffer
    // of owned_, so this pointer holds for them too.
    s.data_ = s.owned_.constData();
  }
  return s;
}

AssetPackSource AssetPackSource::brokenEmbedded(const QString& failure) {
  AssetPackSource s;
  s.kind_ = Kind::Embedded;
  s.failure_ = failure;
  return s;
}

AssetPackSource AssetPackSource::file(const QString& path) {
  AssetPackSource s;
  s.kind_ = Kind::File;
  s.path_ = path;
  return s;
}

// The file is tried only when the resource is missing without an error. A resource that reports
// one gives a broken source, so an older file cannot hide the problem.
AssetPackSource AssetPackSource::locate(const QString& dataDir) {
  std::string error;
  if (auto bytes = engine::findExecutableResource(kResourceId, &error)) {
    return embedded(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
  }
  if (!error.empty()) {
    // Found, but the system would not hand it over.
    const bool unmappable = error.find("lockable") != std::string::npos;
    return brokenEmbedded(unmappable ? "Cannot map embedded image resource"
                                     : "Invalid embedded image resource");
  }
  const QString legacy = QDir(dataDir).filePath("orbay_assets.dat");
  if (QFileInfo(legacy).isFile()) return file(legacy);
  return none();
}

// ---- index ---------------------------------------------------------------

struct AssetPack::Index {
  QString failure;  // set: every record request fails with it
  bool plain = true;
  qint64 dataBase = 0;
  // Stored key -> [offset, length]; nullopt where the entry is not exactly
  // two integers (such a key counts as absent).
  std::unordered_map<std::string, std::optional<std::pair<qint64, qint64>>> entries;
};

namespace {

using Entries = std::unordered_map<std::string, std::optional<std::pair<qint64, qint64>>>;

// The index bytes checked and decoded; `packSize` is the whole pack's length.
std::shared_ptr<AssetPack::Index> parseIndex(const char* header, const char* indexBytes, qint64 indexRead,
                                             qint64 packSize);

}  // namespace

AssetPack::AssetPack(AssetPackSource source) : source_(std::move(source)) {}
AssetPack::~AssetPack() = default;

const AssetPack::Index& AssetPack::index() const {
  // Failures are stored as an Index with a message, not thrown: an exception leaving call_once
  // would leave the flag unset, and the next request would start over. Each case has to set
  // index_, because the return below dereferences it.
  std::call_once(indexOnce_, [this] {
    auto failed = [](const QString& message) {
      auto i = std::make_shared<Index>();
      i->failure = message;
      return i;
    };
    switch (source_.kind()) {
      case AssetPackSource::Kind::None:
        index_ = failed("No image asset pack");
        break;
      case AssetPackSource::Kind::Embedded: {
        // Has to come before the header is read, since a broken source has no data pointer.
        if (!source_.failure().isEmpty()) {
          index_ = failed(source_.failure());
          break;
        }
        const char* p = source_.data();
        const qint64 size = source_.size();
        const quint32 length = bigEndian32(p + 8);
        // The whole index must lie inside the pack: a length of 300 needs at least 312 bytes.
        if (!lengthInRange(length) || size < kHeaderSize + qint64(length)) {
          index_ = failed("Invalid embedded image index");
          break;
        }
        index_ = parseIndex(p, p + kHeaderSize, length, size);
        break;
      }
      case AssetPackSource::Kind::File: {
        QFile f(source_.path());
        if (!f.open(QIODevice::ReadOnly)) {
          index_ = failed("Cannot open image package: " + f.errorString());
          break;
        }
        const QByteArray header = f.read(kHeaderSize);
        if (header.size() < kHeaderSize) {
          index_ = failed("Incomplete image package");
          break;
        }
        const quint32 length = bigEndian32(header.constData() + 8);
        const qint64 size = f.size();
        // Checked before the read below, so a damaged length cannot make it ask for more than 64
        // MiB or for bytes past the end of the file.
        if (!lengthInRange(length) || size < kHeaderSize + qint64(length)) {
          index_ = failed("Invalid image index");
          break;
        }
        const QByteArray indexBytes = f.read(length);
        index_ = parseIndex(header.constData(), indexBytes.constData(), indexBytes.size(), size);
        break;
      }
    }
  });
  return *index_;
}

namespace {

// Serves both kinds of source and reports trouble through the failure field instead of throwing,
// as index() needs. The result keeps no pointer into the bytes passed in, so the file case may
// drop its buffers afterwards.
std::shared_ptr<AssetPack::Index> parseIndex(const char* header, const char* indexBytes, qint64 indexRead,
                                             qint64 packSize) {
  auto result = std::make_shared<AssetPack::Index>();
  const bool v1 = std::memcmp(header, "OPASSET1", 8) == 0;
  const bool v2 = std::memcmp(header, "OPASSET2", 8) == 0;
  if (!v1 && !v2) {
    result->failure = "Invalid OrbayPOS image package";
    return result;
  }
  const quint32 length = bigEndian32(header + 8);
  // Comparing with the number of bytes actually read catches a file read that came up short.
  if (!lengthInRange(length) || kHeaderSize + qint64(length) > packSize || indexRead != qint64(length)) {
    result->failure = "Invalid image package index";
    return result;
  }
  // An index that is not a JSON object cannot name any record.
  const auto json =
      core::parseJsonOrDiscarded<nlohmann::json>(std::string_view(indexBytes, size_t(indexRead)));
  if (json.is_discarded() || !json.is_object()) {
    result->failure = "Invalid image package index";
    return result;
  }
  result->plain = v2;
  result->dataBase = kHeaderSize + qint64(length);
  result->entries.reserve(json.size());
  for (const auto& [key, value] : json.items()) {
    // Stays empty for an entry of the wrong shape, so one bad entry does not spoil the rest. Its
    // key is still stored, and entryCount and storedKeys include it.
    std::optional<std::pair<qint64, qint64>> entry;
    // Integers only: 12.0 or "12" is not an offset.
    if (value.is_array() && value.size() == 2 && value[0].is_number_integer() &&
        value[1].is_number_integer()) {
      // Unsigned values past int64 cannot fit any pack; clamp so the bounds
      // check rejects them.
      auto asInt = [](const nlohmann::json& v) -> qint64 {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return INT64_MAX;
        return v.get<std::int64_t>();
      };
      // Negative numbers are let through here; recordFits refuses them when the record is asked
      // for.
      entry = std::make_pair(asInt(value[0]), asInt(value[1]));
    }
    result->entries.insert_or_assign(key, entry);
  }
  return result;
}

}  // namespace

void AssetPack::ensureIndex() const {
  const Index& i = index();
  if (!i.failure.isEmpty()) throw AssetError(i.failure);
}

qsizetype AssetPack::entryCount() const {
  ensureIndex();
  return qsizetype(index().entries.size());
}

QStringList AssetPack::storedKeys() const {
  ensureIndex();
  QStringList keys;
  for (const auto& [key, entry] : index().entries) keys.append(QString::fromStdString(key));
  // The map has no fixed order, so sorting keeps the list the same from call to call.
  keys.sort();
  return keys;
}

// ---- records -------------------------------------------------------------

QByteArray AssetPack::read(const QString& key) const {
  const Index& i = index();
  if (!i.failure.isEmpty()) throw AssetError(i.failure);

  // The key is tried as given first, so one that is already encoded is found as it stands;
  // encoding it again would escape its percent signs. A plain "logo com9.jpg" misses here and is
  // found by the second lookup as "logo%20com9.jpg".
  const std::string verbatim = key.toStdString();
  auto it = i.entries.find(verbatim);
  if (it == i.entries.end()) it = i.entries.find(encodeAssetKey(key).toStdString());
  if (it == i.entries.end() || !it->second) throw AssetError("Protected asset not found: " + key);
  const auto [offset, length] = *it->second;
  // An empty record is refused even in a version 2 pack.
  const qint64 minLength = i.plain ? 1 : kMinCipheredRecord;

  QByteArray record;
  if (source_.kind() == AssetPackSource::Kind::Embedded) {
    if (!recordFits(i.dataBase, offset, length, minLength, source_.size()))
      throw AssetError("Invalid embedded image record");
    // The view does not own its bytes. For the executable's resource they last as long as the
    // process, but for a source made from a QByteArray only as long as some copy of that source is
    // alive.
    if (i.plain) return QByteArray::fromRawData(source_.data() + i.dataBase + offset, qsizetype(length));
  } else {
    // The file is opened for each record and its size taken afresh, so the bounds are checked
    // against the file as it is now, not as it was when the index was read.
    QFile f(source_.path());
    if (!f.open(QIODevice::ReadOnly)) throw AssetError("Cannot open image package: " + f.errorString());
    if (!recordFits(i.dataBase, offset, length, minLength, f.size()))
      throw AssetError("Invalid protected image record");
    if (!f.seek(i.dataBase + offset)) throw AssetError("Incomplete protected image");
    record = f.read(length);
    // A read may return fewer bytes than asked for, and a cut-off picture must not pass for a
    // whole one.
    if (record.size() != length) throw AssetError("Incomplete protected image");
    if (i.plain) return record;
  }
  // Version 1 records are enciphered with a key of the older releases that
  // this build does not carry; refuse rather than hand out cipher text.
  throw AssetError("Cannot open image record of an OPASSET1 package: " + key);
}

}  // namespace platform
