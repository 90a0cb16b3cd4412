#pragma once

#include <app/store/record.h>

#include <QString>

namespace store {

// Quotations: their own table (id, created_at, data), no handle slot, and
// failures are raised to the caller instead of logged.
class Quotation {
 public:
  Quotation() = delete;
  // Stores a copy with `id` (given, else "Q-" + microseconds since the
  // epoch), `createdAt` (given, else local ISO-8601 now) and status
  // "Completed"; the caller's document is unchanged. Returns the id.
  static QString save(const Record& doc);
  // Newest first (created_at descending).
  static RecordList getAll();
  static void remove(const QString& id);

 private:
  // Makes the table through the writer, once for each opened generation.
  static void ensureTable();
};

}  // namespace store
