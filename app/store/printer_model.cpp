#include <app/store/printer_model.h>

#include <QDebug>

namespace store {

StoreResult<bool> Printer::clearChecked() {
  try {
    ensureTable();
    Database::write([](SQLite::Database& db) {
      db.exec("DELETE FROM printers");
      Database::noteWrite(slot().writes);
    });
    return {true};
  } catch (const std::exception& e) {
    return fail<bool>("Clear", e);
  }
}

}  // namespace store
