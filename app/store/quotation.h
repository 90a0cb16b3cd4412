#pragma once

#include <app/store/document_model.h>

#include <QString>

#include <optional>

namespace store {

// Quotations: their own table (id, created_at, data), and failures are raised
// to the caller instead of logged.
class Quotation : private DocumentModel<Quotation> {
 public:
  ORBAY_DOCUMENT_TABLE(Quotation, "retail_quotations");
  static constexpr const char* createSql =
      "CREATE TABLE IF NOT EXISTS retail_quotations ("
      "id TEXT PRIMARY KEY, created_at TEXT NOT NULL, data TEXT NOT NULL)";
  // Makes the quotations table when it is not there yet.
  using DocumentModel::ensureTable;
  // Stores a copy with `id` (given, else "Q-" + microseconds since the
  // epoch), `createdAt` (given, else local ISO-8601 now) and status
  // "Completed"; the caller's document is unchanged. Returns the id.
  static QString save(const Record& doc);
  // Newest first (created_at descending).
  static RecordList getAll();
  // What a list of them shows (id, number, customerName, createdAt, total;
  // null where a record has none), newest first, picked out by SQLite so
  // the items of thousands of quotations are never decoded.
  static RecordList listed();
  // One quotation whole; none when no row holds the id.
  static std::optional<Record> get(const QString& id);
  static void remove(const QString& id);
};

}  // namespace store
