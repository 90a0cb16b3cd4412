#include <app/store/quotation.h>

#include <app/core/time_util.h>
#include <app/store/database.h>
#include <app/store/document_model.h>

#include <QDebug>

namespace store {

SQLite::Database& Quotation::_db() {
  Database::Lock l = Database::lock();
  SQLite::Database& db = Database::connection();
  db.exec(
      "CREATE TABLE IF NOT EXISTS retail_quotations ("
      "id TEXT PRIMARY KEY, created_at TEXT NOT NULL, data TEXT NOT NULL)");
  return db;
}

QString Quotation::save(const Record& doc) {
  const QString id = isNullOrMissing(doc, "id") ? "Q-" + QString::number(core::nowMicros()) : text(doc, "id");
  const QString createdAt = isNullOrMissing(doc, "createdAt") ? core::isoLocalNow() : text(doc, "createdAt");
  Record copy = doc.is_object() ? doc : Record::object();
  copy["id"] = id.toStdString();
  copy["createdAt"] = createdAt.toStdString();
  copy["status"] = "Completed";
  const std::string data = encodeDocument(copy);
  Database::Lock l = Database::lock();
  SQLite::Statement q(_db(),
                      "INSERT OR REPLACE INTO retail_quotations (id, created_at, data) VALUES (?, ?, ?)");
  q.bind(1, id.toStdString());
  q.bind(2, createdAt.toStdString());
  q.bind(3, data);
  q.exec();
  return id;
}

RecordList Quotation::getAll() {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    Database::Lock l = Database::lock();
    SQLite::Statement q(_db(), "SELECT id, data FROM retail_quotations ORDER BY created_at DESC");
    while (q.executeStep()) rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  }
  return detail::decodeRows(rows);
}

void Quotation::remove(const QString& id) {
  Database::Lock l = Database::lock();
  SQLite::Statement q(_db(), "DELETE FROM retail_quotations WHERE id = ?");
  q.bind(1, id.toStdString());
  q.exec();
}

}  // namespace store
