#include <app/backup/staged_restore.h>

#include <app/backup/restore_schema.h>
#include <app/backup/zip_archive.h>
#include <app/core/crash_point.h>
#include <app/core/json_parse.h>
#include <app/core/time_util.h>
#include <app/platform/data_paths.h>
#include <app/platform/durable_files.h>
#include <app/platform/private_files.h>
#include <app/store/barcode_numbers.h>
#include <app/store/database.h>
#include <app/store/ledger_numbers.h>
#include <app/store/schema_steps.h>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace backup {

namespace {

using Json = nlohmann::ordered_json;

// The database file and its side files, in the order copies run; deletions
// run the other way round.
constexpr std::array<const char*, 4> kSideSuffixes = {"", "-wal", "-shm", "-journal"};

std::string nativePath(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

void check(const platform::os::FileStep& step) {
  if (!step.ok) throw std::runtime_error(step.error);
}

void writeDurably(const QString& path, const char* text) {
  check(platform::os::writeFileDurably(nativePath(path), text));
}

void renameDurably(const QString& from, const QString& to) {
  check(platform::os::renameDurably(nativePath(from), nativePath(to)));
}

void removeFile(const QString& path) { check(platform::os::removeFile(nativePath(path))); }

// Every copy the restore makes (the staged and the live database, the
// safety copy, the pictures) is owner-only, whatever the rights of the file
// it was made from.
void copyFile(const QString& from, const QString& to, bool durable) {
  platform::copyPrivateFile(from, to, durable);
}

// Every file and folder of a tree on the disk, before the tree is renamed
// into the place a later start reads.
void syncTree(const QString& folder) {
  QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink()) continue;
    check(info.isDir() ? platform::os::syncFolder(nativePath(path))
                       : platform::os::syncFile(nativePath(path)));
  }
  check(platform::os::syncFolder(nativePath(folder)));
}

// ---- staging

QStringList componentsOf(const QString& name) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  return name.split(separators);
}

bool safeComponents(const QStringList& parts) {
  for (const QString& part : parts)
    if (part.isEmpty() || part == "." || part == ".." || part.contains(':')) return false;
  return true;
}

bool acceptablePictureName(const QString& name) {
  if (name.isEmpty() || name.endsWith('.') || name.endsWith(' ')) return false;
  for (const QChar c : name) {
    if (c.unicode() < 32) return false;
    if (QStringLiteral("\"<>:/\\|?*").contains(c)) return false;
  }
  return true;
}

struct Staging {
  QString folder;
  QString database;
  QString images;
  QString tag;
  QString imagesFolder;           // the installation's, for the new paths
  QHash<QString, QString> remap;  // lower-cased archive name -> new path
};

void extractEntry(const ZipReader& zip, std::size_t index, const QString& target) {
  try {
    zip.extract(index, target);
  } catch (const ZipEntryIncomplete& e) {
    throw RestoreRefused(e.what());
  }
}

void stageZip(const QString& source, Staging& s) {
  ZipReader zip(source);
  long long total = 0;
  const auto& entries = zip.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    if (entry.isFolder) continue;
    const QStringList parts = componentsOf(entry.name);
    if (!safeComponents(parts)) throw RestoreRefused("Unsafe archive path");
    total += static_cast<long long>(entry.size);
    if (total > kRestoreSizeLimit) throw RestoreRefused("Backup exceeds 2 GB restore limit");
    const QString last = parts.last();
    if (last == QLatin1String(platform::kDatabaseFileName)) {
      if (QFileInfo::exists(s.database)) throw RestoreRefused("Multiple databases in backup");
      extractEntry(zip, i, s.database);
      continue;
    }
    if (!parts.mid(0, parts.size() - 1).contains(QStringLiteral("images"))) continue;
    const QString lower = last.toLower();
    if (!acceptablePictureName(last) || s.remap.contains(lower))
      throw RestoreRefused(("Unsupported or duplicate image filename: " + last).toStdString());
    platform::makePrivateFolder(s.images);
    extractEntry(zip, i, s.images + "/" + s.tag + last);
    s.remap.insert(lower, s.imagesFolder + QDir::separator() + s.tag + last);
  }
}

void stageDatabaseFile(const QString& source, Staging& s) {
  // The live file itself is refused before it is opened: its copy would
  // close a descriptor of it, and with it SQLite's locks.
  if (platform::isLiveDatabaseFile(source) || QFileInfo::exists(source + "-wal") ||
      QFileInfo::exists(source + "-journal"))
    throw RestoreRefused("Choose a completed backup, not a live database with journal files");
  if (QFileInfo(source).fileName().toLower() == QLatin1String("dinerline.db"))
    throw RestoreRefused("Choose a OrbayRetail backup, not OrbayRest");
  copyFile(source, s.database, false);
}

Json remapped(const Json& value, const QHash<QString, QString>& table) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = remapped(it.value(), table);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(remapped(item, table));
    return out;
  }
  if (!value.is_string()) return value;
  const QString text = QString::fromStdString(value.get<std::string>());
  if (text.contains(QStringLiteral("://"))) return value;
  const QString slashed = QString(text).replace('\\', '/');
  if (!slashed.contains(QStringLiteral("/images/")) && !slashed.startsWith(QStringLiteral("images/")))
    return value;
  const auto found = table.constFind(slashed.section('/', -1).toLower());
  if (found == table.constEnd()) return value;
  return Json(found.value().toStdString());
}

bool hasDocumentColumns(SQLite::Database& db, const std::string& table) {
  SQLite::Statement info(db, "PRAGMA table_info(\"" + table + "\")");
  bool id = false, data = false;
  while (info.executeStep()) {
    const std::string column = info.getColumn(1).getString();
    id = id || column == "id";
    data = data || column == "data";
  }
  return id && data;
}

// Points every picture field of every document table at the restored copy.
void rewritePicturePaths(SQLite::Database& db, const QHash<QString, QString>& table) {
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  SQLite::Transaction tx(db);
  std::vector<std::string> tables;
  {
    SQLite::Statement list(db,
                           "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    while (list.executeStep()) tables.push_back(list.getColumn(0).getString());
  }
  for (const std::string& name : tables) {
    if (!plainName.match(QString::fromStdString(name)).hasMatch() || !hasDocumentColumns(db, name)) continue;
    struct Change {
      bool integerId;
      long long idNumber;
      std::string idText;
      std::string data;
    };
    std::vector<Change> changes;
    {
      SQLite::Statement rows(db, "SELECT id, data FROM \"" + name + "\"");
      while (rows.executeStep()) {
        const SQLite::Column data = rows.getColumn(1);
        if (!data.isText()) continue;
        const std::string stored = data.getString();
        const Json doc = core::parseJsonOrDiscarded<Json>(stored);
        if (doc.is_discarded()) continue;
        std::string encoded = remapped(doc, table).dump();
        if (encoded == stored) continue;
        const SQLite::Column id = rows.getColumn(0);
        changes.push_back({id.isInteger(), id.isInteger() ? id.getInt64() : 0,
                           id.isInteger() ? std::string() : id.getString(), std::move(encoded)});
      }
    }
    SQLite::Statement update(db, "UPDATE \"" + name + "\" SET data = ? WHERE id = ?");
    for (const Change& c : changes) {
      update.bind(1, c.data);
      if (c.integerId)
        update.bind(2, static_cast<int64_t>(c.idNumber));
      else
        update.bind(2, c.idText);
      update.exec();
      update.reset();
    }
  }
  tx.commit();
}

// A file from outside runs no SQL of its own in our connection: _check
// refuses triggers, views, virtual tables and any function our own schema
// does not call before any row is read, and the connection trusts no schema
// and cannot write the file's schema or pages by SQL (restore_schema.h).
void checkStagedDatabase(Staging& s) {
  // The barcode numbers', the key columns' and the ledger numbers' triggers
  // of our own are made again at the next start, from the restored rows,
  // rather than taken from the file; so are the key columns, which the
  // file's own documents say.
  removeOwnTriggers(s.database.toStdString(), store::detail::barcodeNumberTriggers(),
                    store::detail::kBarcodeNumbersStep);
  removeOwnTriggers(s.database.toStdString(), store::detail::keyColumnTriggers(),
                    store::detail::kDocumentKeysStep);
  removeOwnTriggers(s.database.toStdString(), store::detail::ledgerNumberTriggers(store::kCustomerReceipts),
                    store::detail::kCustomerReceiptNumbersStep);
  removeOwnTriggers(s.database.toStdString(), store::detail::ledgerNumberTriggers(store::kSupplierPayments),
                    store::detail::kSupplierPaymentNumbersStep);
  runStepAgain(s.database.toStdString(), store::detail::kDocumentKeysStep);
  SQLite::Database db(s.database.toStdString(), SQLite::OPEN_READWRITE);
  distrustSchema(db);
  WindowsRestore::_check(db);
  if (!s.remap.isEmpty()) rewritePicturePaths(db, s.remap);
  db.exec("PRAGMA journal_mode=DELETE");
  WindowsRestore::_check(db);
}

// ---- applying

QString safetyCopyFolder(const QString& databaseFolder, const QString& tag) {
  const QString base = platform::samePath(databaseFolder, platform::executableFolder())
                           ? databaseFolder
                           : QFileInfo(databaseFolder).absolutePath();
  return base + "/" + kSafetyCopiesFolder + "/" + tag;
}

// The live database's side files, in reverse order, their removal on the
// disk before the next step: a log left beside the restored file would be
// read into it. The database file itself is never removed; the new one is
// renamed over it, so the folder always holds one whole database.
void deleteLiveSideFiles(const QString& live) {
  for (auto it = kSideSuffixes.rbegin(); it != kSideSuffixes.rend(); ++it)
    if (**it) removeFile(live + *it);
  check(platform::os::syncFolder(nativePath(QFileInfo(live).absolutePath())));
}

// A folder is gone from its place in one rename; what follows only removes
// files that no start reads any more.
void removePendingFolder(const QString& pending, const QString& graveyard) {
  if (QFileInfo::exists(graveyard)) QDir(graveyard).removeRecursively();
  renameDurably(pending, graveyard);
  core::crashPoint(crash::kPendingMovedAway);
  QDir(graveyard).removeRecursively();
}

// Left by a process that died while staging, or while removing an applied
// restore: nobody else stages while this process holds the lock.
void sweepLeftovers(const QString& databaseFolder) {
  const QDir dir(databaseFolder);
  const QStringList leftovers =
      dir.entryList({QString(kRestoreStagePrefix) + "*", QStringLiteral(".restore_applied_*")},
                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : leftovers) QDir(dir.filePath(name)).removeRecursively();
}

}  // namespace

bool WindowsRestore::validTag(const QString& tag) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("restore_[0-9]+_")));
  return pattern.match(tag).hasMatch();
}

void WindowsRestore::_check(SQLite::Database& db) {
  try {
    {
      // Read before the file's schema is loaded on this connection, which
      // refuses a schema that calls what it may not.
      const std::vector<SchemaEntry> schema = readSchema(db);
      for (const SchemaEntry& entry : schema) {
        const QString sql = QString::fromStdString(entry.sql).simplified().toUpper();
        if ((entry.type != "table" && entry.type != "index") ||
            (entry.type == "table" && sql.startsWith(QStringLiteral("CREATE VIRTUAL TABLE"))))
          throw RestoreRefused("Not a OrbayRetail database (it holds triggers, views or virtual tables)");
      }
      const SchemaCalls calls = functionsCalledBy(schema);
      const std::set<std::string>& allowed = ownSchemaFunctions();
      if (!calls.readable ||
          !std::includes(allowed.begin(), allowed.end(), calls.functions.begin(), calls.functions.end()))
        throw RestoreRefused(kForeignSchemaRefusal);
    }
    {
      SQLite::Statement integrity(db, "PRAGMA integrity_check");
      int rows = 0;
      bool ok = false;
      while (integrity.executeStep()) {
        ++rows;
        ok = integrity.getColumn(0).getString() == "ok";
      }
      if (rows != 1 || !ok) throw RestoreRefused("SQLite integrity check failed");
    }
    {
      SQLite::Statement accounts(db, "SELECT name FROM sqlite_master WHERE type='table' AND name='accounts'");
      if (!accounts.executeStep()) throw RestoreRefused("Not a OrbayRetail database (accounts missing)");
    }
    if (!hasDocumentColumns(db, "accounts")) throw RestoreRefused("Unsupported account schema");
    {
      SQLite::Statement count(db, "SELECT COUNT(*) FROM accounts");
      if (!count.executeStep() || count.getColumn(0).getInt64() == 0)
        throw RestoreRefused("Backup has no company account");
    }
    {
      // Our own backups carry the schema version of the program that made
      // them; a file at or below ours is brought up to date by the next
      // start, one above it was written by a newer program.
      SQLite::Statement version(db, "PRAGMA user_version");
      const int found = version.executeStep() ? version.getColumn(0).getInt() : 0;
      if (found > store::knownSchemaVersion())
        throw RestoreRefused("Backup database is newer than this POS version");
    }
  } catch (const SQLite::Exception& e) {
    qWarning().noquote() << "[RESTORE] Check of the backup's database: " + QString::fromUtf8(e.what());
    throw RestoreRefused("SQLite integrity check failed");
  }
}

void WindowsRestore::_copyTree(const QString& source, const QString& target, bool durable) {
  platform::makePrivateFolder(target, durable);
  const QFileInfo from(source);
  if (!from.isDir()) return;
  const QFileInfoList list = QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : list) {
    if (entry.isSymLink()) continue;
    const QString to = target + "/" + entry.fileName();
    if (entry.isDir())
      _copyTree(entry.filePath(), to, durable);
    else if (entry.isFile())
      copyFile(entry.filePath(), to, durable);
  }
  if (durable) check(platform::os::syncFolder(nativePath(target)));
}

void WindowsRestore::stage(const QString& source) {
  const QString root = platform::databasesPath();
  if (root.isEmpty()) throw platform::DataPathError("The database folder has not been chosen");
  if (QFileInfo::exists(root + "/" + platform::kRestorePendingFolderName))
    throw RestoreRefused("A restore is already pending. Restart OrbayRetail first.");

  QTemporaryDir temp(root + "/" + kRestoreStagePrefix + "XXXXXX");
  if (!temp.isValid()) throw std::runtime_error("Cannot create a staging folder in " + root.toStdString());
  // Removed on any refusal by QTemporaryDir; kept once it is published.
  Staging s;
  s.folder = temp.path();
  s.database = s.folder + "/" + platform::kDatabaseFileName;
  s.images = s.folder + "/images";
  s.tag = "restore_" + QString::number(core::nowMicros()) + "_";
  s.imagesFolder = platform::AppFileSystem::getResourcesDir();

  if (source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
    stageZip(source, s);
  else
    stageDatabaseFile(source, s);
  if (!QFileInfo::exists(s.database)) throw RestoreRefused("No TillwisePOS.db in backup");
  checkStagedDatabase(s);
  for (const char* side : {"-wal", "-shm", "-journal"})
    if (QFileInfo::exists(s.database + side)) throw RestoreRefused("Staged database still has journal files");

  writeDurably(s.folder + "/" + kRestoreTagFile, s.tag.toUtf8().constData());
  syncTree(s.folder);
  core::crashPoint(crash::kStagedBeforePublish);
  renameDurably(s.folder, root + "/" + platform::kRestorePendingFolderName);
  temp.setAutoRemove(false);
  qDebug().noquote() << "[RESTORE] Restore " + s.tag + " staged from " + source +
                            "; it is applied at the next start";
}

void WindowsRestore::applyPending(const QString& root) {
  sweepLeftovers(root);
  const QString pending = root + "/" + platform::kRestorePendingFolderName;
  if (!QFileInfo(pending).isDir()) return;
  if (QFileInfo::exists(pending + "/" + kRestoreCommittedFile)) {
    removePendingFolder(pending, root + "/.restore_applied_done");
    qDebug().noquote() << "[RESTORE] The restore was already applied; its pending folder is removed";
    return;
  }
  QString tag;
  {
    QFile f(pending + "/" + kRestoreTagFile);
    if (f.open(QIODevice::ReadOnly)) tag = QString::fromUtf8(f.readAll());
  }
  if (!validTag(tag)) throw RestoreRefused("Invalid restore marker");

  const QString safety = safetyCopyFolder(root, tag);
  const QString live = root + "/" + platform::kDatabaseFileName;
  const QString images = platform::AppFileSystem::getResourcesDir();
  const QString pendingDatabase = pending + "/" + platform::kDatabaseFileName;
  if (!QFileInfo::exists(pendingDatabase)) throw RestoreRefused("Pending backup missing");

  if (!QFileInfo::exists(safety + "/" + kSafetyCopyComplete)) {
    if (!QFileInfo::exists(live))
      throw RestoreRefused("Existing database missing; restore halted for safety");
    // RestoreBackups and the tag's folder are recorded in their parents
    // before anything counts on them.
    platform::makePrivateFolder(safety, true);
    for (const char* suffix : kSideSuffixes)
      if (QFileInfo::exists(live + suffix))
        copyFile(live + suffix, safety + "/" + platform::kDatabaseFileName + suffix, true);
    core::crashPoint(crash::kSafetyCopyHalfDone);
    _copyTree(images, safety + "/images", true);
    check(platform::os::syncFolder(nativePath(safety)));
    writeDurably(safety + "/" + kSafetyCopyComplete, "complete");
    core::crashPoint(crash::kSafetyCopyDone);
  }

  bool liveTouched = false;
  try {
    _copyTree(pending + "/images", images, true);
    copyFile(pendingDatabase, live + kRestoreNewSuffix, true);
    core::crashPoint(crash::kNewFileWritten);
    liveTouched = true;
    deleteLiveSideFiles(live);
    core::crashPoint(crash::kLiveFilesRemoved);
    renameDurably(live + kRestoreNewSuffix, live);
    core::crashPoint(crash::kSwapped);
    writeDurably(pending + "/" + kRestoreCommittedFile, "complete");
    core::crashPoint(crash::kCommitted);
  } catch (...) {
    if (liveTouched) {
      try {
        deleteLiveSideFiles(live);
        // The kept database comes back over the live one in one rename
        // (copyPrivateFile), then its side files.
        for (const char* suffix : kSideSuffixes) {
          const QString kept = safety + "/" + platform::kDatabaseFileName + suffix;
          if (QFileInfo::exists(kept)) copyFile(kept, live + suffix, true);
        }
      } catch (const std::exception& e) {
        qCritical().noquote() << "[RESTORE] Putting the safety copy back failed: " +
                                     QString::fromUtf8(e.what());
      }
    }
    throw;
  }
  removePendingFolder(pending, root + "/.restore_applied_" + tag);
  qDebug().noquote() << "[RESTORE] Pending restore applied successfully.";
}

QCoro::Task<> WindowsRestore::applyPendingStep(const QString& databaseFolder) {
  applyPending(databaseFolder);
  co_return;
}

}  // namespace backup
