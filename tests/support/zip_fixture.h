#pragma once
// Hand-made ZIP archives for the restore tests: stored entries whose names,
// contents and declared sizes are whatever a test needs, including the
// unsafe and lying ones that no ZIP tool would write.
//
//   test_support::writeZip(path, {{"TillwisePOS.db", dbBytes},
//                                 {"images/", {}},
//                                 {"../x", "evil"}});

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace test_support {

struct ZipItem {
  QString name;  // a name ending in "/" is a folder entry
  QByteArray content;
  // The uncompressed size the archive declares; the content's length when
  // not given.
  std::optional<std::uint64_t> declaredSize = std::nullopt;
};

// Writes a ZIP archive of stored (uncompressed) entries; false when the file
// cannot be written.
bool writeZip(const QString& path, const std::vector<ZipItem>& items);

// The entries of an archive as `unzip -l` lists them ("images/" for a
// folder), read with the program's own reader.
std::vector<QString> zipEntryNames(const QString& path);

}  // namespace test_support
