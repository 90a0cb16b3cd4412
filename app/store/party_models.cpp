/*
 * Finds the highest purchase serial by reading every record and parsing its id; a failed read
 * passes on its error.
 */
#include <app/store/party_models.h>

#include <QDebug>

namespace store {

StoreResult<std::int64_t> Purchase::getMaxSerialChecked() {
  StoreResult<RecordList> all = getAllChecked();
  StoreResult<std::int64_t> out;
  if (all.failed) {
    out.failed = true;
    out.error = all.error;
    out.problem = all.problem;
    return out;
  }
  std::int64_t best = 0;
  for (const Record& doc : all.value) {
    const Record* id = find(doc, "id");
    if (!id || !id->is_string()) continue;
    const QString text = QString::fromStdString(id->get<std::string>());
    if (!text.startsWith("PUR-")) continue;
    const QStringList parts = text.split('-');
    // "PUR-12-a-b" has four parts and gives 12; "PUR-12-a" is passed over.
    if (parts.size() < 4) continue;
    bool ok = false;
    const qint64 serial = parts[1].toLongLong(&ok);
    // Compared as numbers, so 10 ranks above 9.
    if (ok) best = std::max<std::int64_t>(best, serial);
  }
  out.value = best;
  return out;
}

}  // namespace store
