#include <app/store/opening_check.h>

#include <app/store/schema_steps.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace store::detail {

namespace {

constexpr const char* kUnchanged = " Nothing was changed.";

[[noreturn]] void refuse(const std::string& what, StorageProblem problem) {
  throw DatabaseError(what + kUnchanged, problem);
}

std::uint32_t bigEndian(const QByteArray& b, int at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

struct Header {
  bool walMode = false;
};

// What a write-ahead log beside the file gives SQLite to read, as its
// recovery finds it: the frames whose salts match the log's header and whose
// running checksum holds, up to the last one that ends a commit. `pages` are
// the page numbers those frames hold, `pageCount` the file's size in pages
// after that commit (0: no commit).
struct WalPages {
  std::set<std::uint32_t> pages;
  std::uint32_t pageCount = 0;
};

// SQLite's checksum over 8-byte steps, its words read in the byte order the
// log's magic number names.
void walChecksum(bool bigEndianWords, const char* data, qint64 bytes, std::uint32_t& s1, std::uint32_t& s2) {
  const auto word = [bigEndianWords](const char* at) {
    const auto* u = reinterpret_cast<const std::uint8_t*>(at);
    return bigEndianWords
               ? std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3]
               : std::uint32_t(u[3]) << 24 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[1]) << 8 | u[0];
  };
  for (qint64 i = 0; i + 8 <= bytes; i += 8) {
    s1 += word(data + i) + s2;
    s2 += word(data + i + 4) + s1;
  }
}

WalPages walPages(const QString& wal, std::uint32_t pageSize) {
  WalPages out;
  QFile f(wal);
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QByteArray head = f.read(32);
  if (head.size() < 32) return out;
  const std::uint32_t magic = bigEndian(head, 0, 4);
  if ((magic & 0xfffffffeu) != 0x377f0682u || bigEndian(head, 4, 4) != 3007000u ||
      bigEndian(head, 8, 4) != pageSize)
    return out;
  const bool bigEndianWords = magic & 1u;
  std::uint32_t s1 = 0, s2 = 0;
  walChecksum(bigEndianWords, head.constData(), 24, s1, s2);
  if (s1 != bigEndian(head, 24, 4) || s2 != bigEndian(head, 28, 4)) return out;
  std::set<std::uint32_t> uncommitted;
  QByteArray frame(int(24 + pageSize), Qt::Uninitialized);
  while (f.read(frame.data(), frame.size()) == frame.size()) {
    const std::uint32_t page = bigEndian(frame, 0, 4);
    if (page == 0 || bigEndian(frame, 8, 4) != bigEndian(head, 16, 4) ||
        bigEndian(frame, 12, 4) != bigEndian(head, 20, 4))
      break;
    walChecksum(bigEndianWords, frame.constData(), 8, s1, s2);
    walChecksum(bigEndianWords, frame.constData() + 24, pageSize, s1, s2);
    if (s1 != bigEndian(frame, 16, 4) || s2 != bigEndian(frame, 20, 4)) break;
    uncommitted.insert(page);
    if (const std::uint32_t commitSize = bigEndian(frame, 4, 4); commitSize != 0) {
      out.pages.merge(uncommitted);
      uncommitted.clear();
      out.pageCount = commitSize;
    }
  }
  return out;
}

// The 100-byte header against the file's size: a file cut short (a copy
// that stopped, a full disk during a copy) is found before any page is read.
// A file shorter than its header says is still whole when its log holds
// every missing page: a checkpoint writes the log's pages back in page
// order, page 1 with the new count first, so a process killed during one
// leaves exactly that, and SQLite reads those pages from the log.
// Run before any connection of this process has the file open: the log is
// read through a descriptor of its own, whose close would drop the locks
// SQLite holds on it.
Header checkHeader(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    refuse("The database file cannot be read: " + f.errorString().toStdString() + ".",
           StorageProblem::CannotOpen);
  const qint64 size = f.size();
  Header h;
  if (size == 0) return h;  // SQLite makes an empty file a new database
  const QByteArray head = f.read(100);
  f.close();
  if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16)))
    refuse("The file is not a database.", StorageProblem::Damaged);
  std::uint32_t pageSize = bigEndian(head, 16, 2);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
    refuse("The database header is damaged.", StorageProblem::Damaged);
  if (size % pageSize != 0)
    refuse(
        "The database file is cut short (" + std::to_string(size) + " bytes, not a whole number of pages).",
        StorageProblem::Damaged);
  // The page count is valid when the header says it was written with the
  // change counter it holds.
  std::uint32_t pages = bigEndian(head, 24, 4) == bigEndian(head, 92, 4) ? bigEndian(head, 28, 4) : 0;
  const std::uint32_t inFile = std::uint32_t(size / pageSize);
  // Only a file shorter than its header asks for its log: a log read at
  // every start would cost as much as the log is long.
  if (pages > inFile) {
    const WalPages wal = walPages(file + "-wal", pageSize);
    if (wal.pageCount != 0) pages = wal.pageCount;
    for (std::uint32_t p = inFile + 1; p <= pages; ++p)
      if (!wal.pages.count(p))
        refuse("The database file is cut short (" + std::to_string(size) + " of " +
                   std::to_string(qint64(pages) * pageSize) + " bytes).",
               StorageProblem::Damaged);
  }
  h.walMode = std::uint8_t(head[18]) == 2 && std::uint8_t(head[19]) == 2;
  return h;
}

std::string firstCheckLine(SQLite::Database& db, const std::string& sql) {
  SQLite::Statement q(db, sql);
  std::string first;
  while (q.executeStep())
    if (first.empty()) first = q.getColumn(0).getString();
  return first == "ok" ? std::string() : first;
}

void checkShapes(SQLite::Database& db) {
  // The known tables' columns in one statement: a statement for each cost
  // the start about as much as the check of the whole file. Other tables
  // are not asked (a virtual table of a module this build lacks would fail).
  const std::vector<TableShape> shapes = knownTableShapes();
  std::string names;
  for (const TableShape& shape : shapes)
    names += std::string(names.empty() ? "'" : ", '") + shape.table + "'";
  std::map<std::string, std::set<std::string>> tables;
  SQLite::Statement q(db,
                      "SELECT m.name, c.name FROM sqlite_master AS m, pragma_table_info(m.name) AS c "
                      "WHERE m.type = 'table' AND m.name IN (" +
                          names + ")");
  while (q.executeStep()) tables[q.getColumn(0).getString()].insert(q.getColumn(1).getString());
  for (const TableShape& shape : shapes) {
    const auto found = tables.find(shape.table);
    if (found == tables.end()) continue;
    const std::set<std::string>& columns = found->second;
    for (const char* c : shape.columns)
      if (!columns.count(c))
        refuse(std::string("The table ") + shape.table + " has no column " + c +
                   ": the file was not made by this program.",
               StorageProblem::Damaged);
  }
}

std::string native(const QString& file) { return QDir::toNativeSeparators(file).toStdString(); }

}  // namespace

WholeFileCheck checkBeforeWriting(const QString& file, int knownVersion, qint64 inlineLimit,
                                  KeptProbe* keep) {
  const QFileInfo info(file);
  const QFileInfo folder(info.absolutePath());
  if (!folder.isDir())
    refuse("The database folder " + native(folder.absoluteFilePath()) + " does not exist.",
           StorageProblem::CannotOpen);
  // WAL keeps two side files beside the database: its folder must take them.
  if (!folder.isWritable())
    refuse("The database folder " + native(folder.absoluteFilePath()) + " is read-only.",
           StorageProblem::ReadOnly);
  if (!info.exists()) return WholeFileCheck::Done;
  if (!info.isFile())
    refuse("The database path " + native(file) + " is not a file.", StorageProblem::CannotOpen);
  if (!info.isWritable())
    refuse("The database file " + native(file) + " is read-only.", StorageProblem::ReadOnly);

  const Header header = checkHeader(file);
  bool now = !header.walMode || info.size() <= inlineLimit;
  try {
    std::unique_ptr<SQLite::Database> own;
    if (!keep)
      own = std::make_unique<SQLite::Database>(native(file), SQLite::OPEN_READONLY, Database::kBusyTimeoutMs);
    SQLite::Database& probe = keep ? keep->open(native(file)) : *own;
    const int found = probe.execAndGet("PRAGMA user_version").getInt();
    if (found > knownVersion)
      throw DatabaseError("The database was written by a newer version of the program (schema " +
                              std::to_string(found) + "; this program knows " + std::to_string(knownVersion) +
                              ")." + kUnchanged,
                          StorageProblem::Newer);
    checkShapes(probe);
    // The accounts decide the first screen: checked now, whatever the size.
    if (!now && probe.tableExists("accounts"))
      if (const std::string p = firstCheckLine(probe, "PRAGMA quick_check(accounts)"); !p.empty())
        refuse("The database file is damaged: " + p + ".", StorageProblem::Damaged);
    if (now)
      if (const std::string p = firstCheckLine(probe, "PRAGMA quick_check"); !p.empty())
        refuse("The database file is damaged: " + p + ".", StorageProblem::Damaged);
    if (keep) keep->current = header.walMode && found == knownVersion;
  } catch (const DatabaseError&) {
    throw;
  } catch (const SQLite::Exception& e) {
    StorageProblem problem = problemOf(e);
    if (problem == StorageProblem::Other) problem = StorageProblem::Damaged;
    refuse(std::string(problem == StorageProblem::Damaged ? "The database file is damaged: "
                                                          : "The database file cannot be read: ") +
               e.what() + ".",
           problem);
  }
  return now ? WholeFileCheck::Done : WholeFileCheck::Later;
}

std::string wholeFileProblem(const QString& file) {
  try {
    SQLite::Database probe(native(file), SQLite::OPEN_READONLY, Database::kBusyTimeoutMs);
    if (const std::string p = firstCheckLine(probe, "PRAGMA quick_check"); !p.empty())
      return "The database file is damaged: " + p + "." + kUnchanged;
    return {};
  } catch (const std::exception& e) {
    return std::string("The database file cannot be checked: ") + e.what() + "." + kUnchanged;
  }
}

void createPrivateFile(const QString& file) {
#ifndef Q_OS_WIN
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
#else
  (void)file;  // the file takes the rights of its folder
#endif
}

}  // namespace store::detail
