#pragma once
// The backup archive's ZIP reading and writing (libzip, reached through the
// crypto_zip module: app/platform/zip_functions.h), kept behind this header
// so the rest of the folder sees entries and files only. Without the module
// a reader or writer is refused as it is made (core::Failure).

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace backup {

struct ZipEntry {
  QString name;  // as stored, "/" between components
  bool isFolder = false;
  std::uint64_t size = 0;  // the uncompressed size the archive declares
};

// An entry whose content is not what the archive declares: longer or
// shorter than its size, or unreadable (a bad checksum, a cut file).
class ZipEntryIncomplete : public std::runtime_error {
 public:
  ZipEntryIncomplete() : std::runtime_error("Incomplete archive entry") {}
};

// Reads an archive; the file stays open until the reader goes away.
class ZipReader {
 public:
  // Throws std::runtime_error when the file is not a readable ZIP archive.
  explicit ZipReader(const QString& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Writes entry `index` to `target` (created or replaced), never more than
  // its declared size: content beyond it, less of it or content that cannot
  // be read throws ZipEntryIncomplete (the detail goes to the log); a target
  // that cannot be written throws std::runtime_error.
  void extract(std::size_t index, const QString& target) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> zip_;
  std::vector<ZipEntry> entries_;
};

// Writes a new archive at a path; nothing is there until commit() returns.
class ZipWriter {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit ZipWriter(const QString& path);
  ~ZipWriter();  // without commit(): discards everything
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void addFolder(const QString& name, const QDateTime& modified);
  // The file is read at commit(), so it must stay until then.
  void addFile(const QString& name, const QString& source, const QDateTime& modified);
  // Writes the archive and closes it; throws std::runtime_error on failure
  // (the partial file is removed).
  void commit();

 private:
  struct Handle;
  std::unique_ptr<Handle> zip_;
  QString path_;
};

}  // namespace backup
