#include <app/store/quotation.h>

#include <app/core/time_util.h>
#include <app/store/database.h>
#include <app/store/document_model.h>

#include <QDebug>

#include <sqlite3.h>

#include <atomic>

namespace store {

void Quotation::ensureTable() {
  static std::atomic<std::uint64_t> madeIn{0};
  const std::uint64_t gen = Database::open();
  if (madeIn.load() == gen) return;
  Database::write([&](SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS retail_quotations ("
        "id TEXT PRIMARY KEY, created_at TEXT NOT NULL, data TEXT NOT NULL)");
    // A table made inside a transaction may still be rolled back with it.
    if (sqlite3_get_autocommit(db.getHandle())) madeIn = gen;
  });
}

QString Quotation::save(const Record& doc) {
  const QString id = isNullOrMissing(doc, "id") ? "Q-" + QString::number(core::nowMicros()) : text(doc, "id");
  const QString createdAt = isNullOrMissing(doc, "createdAt") ? core::isoLocalNow() : text(doc, "createdAt");
  Record copy = doc.is_object() ? doc : Record::object();
  copy["id"] = id.toStdString();
  copy["createdAt"] = createdAt.toStdString();
  copy["status"] = "Completed";
  const std::string data = encodeDocument(copy);
  ensureTable();
  Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT OR REPLACE INTO retail_quotations (id, created_at, data) VALUES (?, ?, ?)");
    q.bind(1, id.toStdString());
    q.bind(2, createdAt.toStdString());
    q.bind(3, data);
    q.exec();
  });
  return id;
}

RecordList Quotation::getAll() {
  std::vector<std::pair<std::string, std::string>> rows;
  ensureTable();
  Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT id, data FROM retail_quotations ORDER BY created_at DESC");
    while (q.executeStep()) rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  });
  return detail::decodeRows(rows);
}

void Quotation::remove(const QString& id) {
  ensureTable();
  Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM retail_quotations WHERE id = ?");
    q.bind(1, id.toStdString());
    q.exec();
  });
}

}  // namespace store
