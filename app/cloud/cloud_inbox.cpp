/*
 * Keeps received online orders as rows identified by slug and order id, with the payload as JSON
 * text and a review status. insert() adds rows as 'new', and markReviewed() moves a row to
 * 'reviewed', which takes it out of countPending(). Payloads are stored unparsed, so a malformed
 * one fails in entries() or payload(), not on insertion.
 */
#include <app/cloud/cloud_inbox.h>

#include <app/core/json_parse.h>
#include <app/store/database.h>

#include <stdexcept>

namespace cloud::inbox {

namespace {

// Text that parses to an array or a bare number is refused too, because an order's fields are
// looked up by key. The id in the message tells which row is bad.
store::Record decodedPayload(const std::string& text, const QString& id) {
  store::Record doc = core::parseJson<store::Record>(text);
  if (!doc.is_object())
    throw std::runtime_error("The stored cloud order " + id.toStdString() + " is not a JSON object");
  return doc;
}

}  // namespace

// The answers match the rows by index. When one id occurs twice in a batch, the first gives true
// and the second false.
std::vector<bool> insert(const QString& slug, const std::vector<InboxRow>& rows, std::int64_t receivedAtMs) {
  std::vector<bool> added;
  added.reserve(rows.size());
  if (rows.empty()) return added;
  store::Transaction tx;
  SQLite::Statement q(tx.db(),
                      "INSERT OR IGNORE INTO retail_cloud_inbox (slug, order_id, payload, received_at, "
                      "review_status) VALUES (?, ?, ?, ?, 'new')");
  const std::string s = slug.toStdString();
  for (const InboxRow& row : rows) {
    q.bind(1, s);
    q.bind(2, row.id.toStdString());
    q.bind(3, row.payload);
    q.bind(4, static_cast<std::int64_t>(receivedAtMs));
    // exec() returns the number of rows changed: 1 for an insert, 0 when IGNORE skipped the row.
    added.push_back(q.exec() > 0);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    q.reset();
  }
  tx.commit();
  return added;
}

int countPending(const QString& slug) {
  return store::Database::read([&](SQLite::Database& db) {
    store::CachedStatement q(
        db, "SELECT COUNT(*) FROM retail_cloud_inbox WHERE slug = ? AND review_status = 'new'");
    q->bind(1, slug.toStdString());
    // COUNT(*) yields one row even when nothing matches, so the result of the step needs no test.
    q->executeStep();
    return q->getColumn(0).getInt();
  });
}

std::vector<CloudInboxEntry> entries(const QString& slug) {
  struct Raw {
    QString id, status;
    std::int64_t at;
    std::string payload;
  };
  // Rows added by one insert() share their received time, so rowid settles their order, the later
  // one first.
  std::vector<Raw> raw = store::Database::read([&](SQLite::Database& db) {
    std::vector<Raw> out;
    SQLite::Statement q(db,
                        "SELECT order_id, review_status, received_at, payload FROM retail_cloud_inbox "
                        "WHERE slug = ? ORDER BY received_at DESC, rowid DESC");
    q.bind(1, slug.toStdString());
    while (q.executeStep())
      out.push_back({QString::fromStdString(q.getColumn(0).getString()),
                     QString::fromStdString(q.getColumn(1).getString()), q.getColumn(2).getInt64(),
                     q.getColumn(3).getString()});
    return out;
  });
  // Decoded outside the read, so the connection is free again at once.
  std::vector<CloudInboxEntry> out;
  out.reserve(raw.size());
  for (Raw& r : raw) out.push_back({r.id, slug, r.status, r.at, decodedPayload(r.payload, r.id)});
  return out;
}

std::vector<IdAndStatus> idsWithPrefix(const QString& slug, const QString& prefix) {
  return store::Database::read([&](SQLite::Database& db) {
    std::vector<IdAndStatus> out;
    // A range over the key instead of LIKE, which the key's index serves.
    SQLite::Statement q(db,
                        "SELECT order_id, review_status FROM retail_cloud_inbox WHERE slug = ? AND "
                        "order_id >= ? AND order_id < ? ORDER BY received_at DESC, rowid DESC");
    const std::string from = prefix.toStdString();
    std::string to = from;
    // Raising the last byte gives the first text past the prefix: "web-" becomes "web.", since '.'
    // follows '-'. The range then holds every id that begins with "web-". The prefix must not be
    // empty, because back() needs a last character.
    to.back() = char(to.back() + 1);
    q.bind(1, slug.toStdString());
    q.bind(2, from);
    q.bind(3, to);
    while (q.executeStep())
      out.push_back({QString::fromStdString(q.getColumn(0).getString()),
                     QString::fromStdString(q.getColumn(1).getString())});
    return out;
  });
}

std::optional<store::Record> payload(const QString& slug, const QString& id) {
  std::optional<std::string> text =
      store::Database::read([&](SQLite::Database& db) -> std::optional<std::string> {
        store::CachedStatement q(db,
                                 "SELECT payload FROM retail_cloud_inbox WHERE slug = ? AND order_id = ?");
        q->bind(1, slug.toStdString());
        q->bind(2, id.toStdString());
        // A missing row leaves the read as nullopt, which keeps it apart from a stored payload
        // that cannot be decoded, since that throws.
        if (!q->executeStep()) return std::nullopt;
        return q->getColumn(0).getString();
      });
  if (!text) return std::nullopt;
  return decodedPayload(*text, id);
}

void markReviewed(const QString& slug, const QString& id) {
  store::Database::write([&](SQLite::Database& db) {
    // The status test in the WHERE clause keeps a repeated call from writing the row again.
    store::CachedStatement q(db,
                             "UPDATE retail_cloud_inbox SET review_status = 'reviewed' WHERE slug = ? AND "
                             "order_id = ? AND review_status <> 'reviewed'");
    q->bind(1, slug.toStdString());
    q->bind(2, id.toStdString());
    q->exec();
  });
}

}  // namespace cloud::inbox
