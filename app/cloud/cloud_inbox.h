#pragma once
// The inbox table of online orders (app/store/cloud_inbox_table.h), read and
// written on the calling thread: every operation here is synchronous and
// raises the store's failures. The receiver and the screens run them on
// workers.

#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace cloud {

struct CloudInboxEntry {
  QString id;  // the cloud order's id
  QString slug;
  QString reviewStatus;         // "new" or "reviewed"
  std::int64_t receivedAt = 0;  // milliseconds since the epoch
  store::Record order;          // the payload as received
};

struct InboxRow {
  QString id;
  std::string payload;  // JSON text of the whole order
};

namespace inbox {

// Inserts the rows under `slug` in one transaction, a row already stored
// left as it is (its time and review status kept); answers, per row,
// whether it was added.
std::vector<bool> insert(const QString& slug, const std::vector<InboxRow>& rows, std::int64_t receivedAtMs);

// The rows of `slug` still "new".
int countPending(const QString& slug);

// Every row of `slug`, newest first, each payload decoded. Raises when a
// stored payload is not a JSON object.
std::vector<CloudInboxEntry> entries(const QString& slug);

// The ids of the rows of `slug` whose id begins with `prefix`, newest
// first, with their review status; no payload is read.
struct IdAndStatus {
  QString id;
  QString reviewStatus;
};
std::vector<IdAndStatus> idsWithPrefix(const QString& slug, const QString& prefix);

// The payload of one row, decoded; none when there is no such row. Raises
// when it is not a JSON object.
std::optional<store::Record> payload(const QString& slug, const QString& id);

// Marks the row of `slug` and `id` "reviewed" (no row: nothing changes).
void markReviewed(const QString& slug, const QString& id);

}  // namespace inbox

}  // namespace cloud
