#include <app/store/quotation.h>

#include <app/core/time_util.h>

namespace store {

QString Quotation::save(const Record& doc) {
  const QString id = isNullOrMissing(doc, "id") ? "Q-" + QString::number(core::nowMicros()) : text(doc, "id");
  const QString createdAt = isNullOrMissing(doc, "createdAt") ? core::isoLocalNow() : text(doc, "createdAt");
  Record copy = doc.is_object() ? doc : Record::object();
  copy["id"] = id.toStdString();
  copy["createdAt"] = createdAt.toStdString();
  copy["status"] = "Completed";
  detail::execute(slot(), "INSERT OR REPLACE INTO retail_quotations (id, created_at, data) VALUES (?, ?, ?)",
                  {id.toStdString(), createdAt.toStdString(), encodeDocument(copy)});
  return id;
}

RecordList Quotation::getAll() {
  return detail::decodeRows(
      detail::selectRows(slot(), "SELECT id, data FROM retail_quotations ORDER BY created_at DESC"));
}

RecordList Quotation::listed() {
  return detail::decodeRows(detail::selectRows(
      slot(),
      "SELECT id, json_object('id', id, 'number', json_extract(data, '$.number'), "
      "'customerName', json_extract(data, '$.customerName'), 'createdAt', json_extract(data, '$.createdAt'), "
      "'total', json_extract(data, '$.total')) FROM retail_quotations ORDER BY created_at DESC"));
}

std::optional<Record> Quotation::get(const QString& id) {
  StoreResult<std::optional<Record>> found = detail::get(slot(), id);
  if (found.failed) throw DatabaseError(found.error.toStdString(), found.problem);
  return std::move(found.value);
}

void Quotation::remove(const QString& id) {
  detail::execute(slot(), "DELETE FROM retail_quotations WHERE id = ?", {id.toStdString()});
}

}  // namespace store
