#pragma once
// Rows of the `settings` table (id, data), read as they are stored. The
// table is never made here: a database without it answers a failure, so
// the caller can keep its default and say why.

#include <app/store/document_model.h>

#include <QString>

#include <optional>
#include <string>

namespace store {

class SettingsRow {
 public:
  SettingsRow() = delete;
  // The `data` text of the row `id` on a read connection; none when there is
  // no such row; a failure (a missing table included) with its error text.
  static StoreResult<std::optional<std::string>> dataChecked(const QString& id);
};

}  // namespace store
