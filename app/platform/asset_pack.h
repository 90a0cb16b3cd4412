#pragma once
// The image asset pack: the application's pictures in one block of bytes,
// carried by the executable as resource 30101 or, in older installations,
// kept as the file data/orbay_assets.dat.
//
// Layout (integers big-endian): magic "OPASSET2" (or the older "OPASSET1"),
// index length L (u32, 1 .. 0x4000000), L bytes of UTF-8 JSON index
// {encoded key: [offset, length]}, then the records; offsets count from byte
// 12 + L. Keys are stored with each path segment percent-encoded as a URI
// component ("logo com9.jpg" -> "logo%20com9.jpg").

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {

// A failed asset request; what() is the message the user-facing layers show.
class AssetError : public std::runtime_error {
 public:
  explicit AssetError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// Each path segment percent-encoded as a URI component: A-Z a-z 0-9 and
// - _ . ! ~ * ' ( ) stay, every other UTF-8 byte becomes %XX.
QString encodeAssetKey(const QString& key);

// Where the pack's bytes come from.
class AssetPackSource {
 public:
  enum class Kind { None, Embedded, File };

  // No pack at all.
  static AssetPackSource none();
  // Bytes mapped for the life of the process (the executable's resource);
  // records are served in place.
  static AssetPackSource embedded(const char* data, qsizetype size);
  // Bytes that the source keeps alive (tests, benchmarks); read like a resource.
  static AssetPackSource embedded(QByteArray bytes);
  // An embedded resource that exists but cannot be used: every record fails
  // with this message.
  static AssetPackSource brokenEmbedded(const QString& failure);
  // A pack file read on request.
  static AssetPackSource file(const QString& path);

  // The running executable's pack: resource 30101 first, else the legacy
  // file "orbay_assets.dat" in dataDir when it exists, else none.
  static AssetPackSource locate(const QString& dataDir);

  Kind kind() const { return kind_; }
  bool exists() const { return kind_ != Kind::None; }
  const char* data() const { return data_; }
  qsizetype size() const { return size_; }
  const QString& path() const { return path_; }
  const QString& failure() const { return failure_; }

 private:
  Kind kind_ = Kind::None;
  const char* data_ = nullptr;
  qsizetype size_ = 0;
  QByteArray owned_;  // keeps embedded(QByteArray) bytes alive
  QString path_;
  QString failure_;
};

// Reads one pack. The index is read at the first request, once, and its
// outcome (the index or its failure) is kept for the life of the object;
// safe to use from several threads.
class AssetPack {
 public:
  explicit AssetPack(AssetPackSource source);
  ~AssetPack();
  AssetPack(const AssetPack&) = delete;
  AssetPack& operator=(const AssetPack&) = delete;

  const AssetPackSource& source() const { return source_; }

  // The record of an asset key. An embedded record is a view of the pack's
  // bytes (no copy). Throws AssetError with the pack's message.
  QByteArray read(const QString& key) const;

  // Reads the index now (when not read yet); throws its failure.
  void ensureIndex() const;
  // Number of index entries (reads the index).
  qsizetype entryCount() const;
  // The pack's stored keys, as the index holds them (reads the index).
  QStringList storedKeys() const;

  struct Index;  // the decoded index, opaque outside the reader

 private:
  const Index& index() const;

  AssetPackSource source_;
  mutable std::shared_ptr<const Index> index_;
  mutable std::once_flag indexOnce_;
};

}  // namespace platform
