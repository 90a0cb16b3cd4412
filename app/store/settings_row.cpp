#include <app/store/settings_row.h>

#include <app/store/database.h>

#include <QDebug>

#include <SQLiteCpp/SQLiteCpp.h>

namespace store {

StoreResult<std::optional<std::string>> SettingsRow::dataChecked(const QString& id) {
  try {
    return Database::read([&](SQLite::Database& db) {
      std::optional<std::string> found;
      SQLite::Statement q(db, "SELECT data FROM settings WHERE id = ?");
      q.bind(1, id.toStdString());
      if (q.executeStep()) found = q.getColumn(0).isNull() ? std::string() : q.getColumn(0).getString();
      return found;
    });
  } catch (const std::exception& e) {
    StoreResult<std::optional<std::string>> out;
    out.failed = true;
    out.error = QString::fromUtf8(e.what());
    out.problem = problemOf(e);
    return out;
  }
}

}  // namespace store
