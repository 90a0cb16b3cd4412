// One run of the import: every row of the business tables judged by the
// posting rules on the thread pool, then the new postings written.

#include <app/finance/finance_sync.h>

#include <app/core/json_parse.h>
#include <app/finance/ledger_writes.h>
#include <app/store/database.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace finance {

namespace {

// The business tables in the order a run reads them, with the keys the
// rules read of each: the rows give only these, extracted by SQLite, so a
// large document (a long cart) is never copied out whole.
struct BusinessTable {
  const char* name;
  std::vector<const char*> keys;  // empty: a party table, read whole
};
const std::vector<BusinessTable>& businessTables() {
  static const std::vector<BusinessTable> tables = {
      {"orders",
       {"id", "timestamp", "documentType", "isDeleted", "paymentStatus", "isPending", "tobaccoFeeTotal",
        "finalTotal", "taxTotal", "paymentMethod", "cashAmount", "cardAmount", "upiAmount",
        "originalInvoiceId"}},
      {"purchases",
       {"billDate", "finalTotal", "taxTotal", "paymentStatus", "paymentMethod", "cashAmount", "cardAmount",
        "upiAmount"}},
      {"expenses", {"timestamp", "amount", "paymentMethod"}},
      {"customers", {}},
      {"suppliers", {}},
  };
  return tables;
}

constexpr int kPageRows = 1000;
// A commit of the first import holds the writer no longer than this, so a
// sale saved meanwhile waits a few milliseconds at most.
constexpr qint64 kCommitBudgetMs = 20;

std::string pageSql(const BusinessTable& t) {
  std::string paths;
  for (const char* k : t.keys) paths += std::string(", '$.\"") + k + "\"'";
  const std::string valid = "json_valid(data) AND json_type(data) = 'object'";
  return std::string("SELECT rowid, id, CASE WHEN ") + valid + " THEN json_extract(data" + paths +
         ") END, CASE WHEN " + valid + " THEN NULL ELSE data END FROM " + t.name +
         " WHERE rowid > ?1 AND rowid <= ?2 ORDER BY rowid LIMIT " + std::to_string(kPageRows);
}

// What the run knows before it reads: the posted documents' signatures (in
// the order they were posted) and the confirmed refunds.
struct Known {
  std::unordered_map<std::string, std::string> signatures;
  std::vector<std::string> sources;
  std::unordered_map<std::string, std::string> confirmations;
  std::string startDay;
  std::string today;
};

struct Judged {
  enum class Kind { Passed, Skipped, Already, Review, Post };
  Kind kind = Kind::Passed;
  std::string source;
  QString reason;
  std::string day;
  Entry entry;  // Post: by code, no zeros
  std::string signature;
};

Judged judge(const char* table, const std::string& id, const store::Record* record,
             const QString& decodeError, const Known& known) {
  Judged out;
  out.source = std::string(table) + ':' + id;
  const std::string_view t(table);
  try {
    if (!record) throw std::runtime_error(decodeError.toStdString());
    const store::Record* r = record;
    store::Record undeleted;
    const std::string day = store::toStd(FinanceSync::date(*r, t));
    if (day < known.startDay) return out;
    if (day > known.today) refuse(QStringLiteral("Future transaction date"));
    const auto posted = known.signatures.find(out.source);
    const store::Record* type = store::find(*r, "documentType");
    const bool creditNote =
        t == "orders" && type && type->is_string() && type->get_ref<const std::string&>() == "creditNote";
    // A posted sale cancelled later keeps its voucher: it is read as it
    // was posted, and its credit note goes its own way.
    if (t == "orders" && !creditNote && posted != known.signatures.end() &&
        FinanceSync::flag(store::find(*r, "isDeleted"))) {
      undeleted = *r;
      undeleted["isDeleted"] = false;
      r = &undeleted;
    }
    std::optional<Entry> entry;
    if (creditNote) {
      const store::Record* noteId = store::find(*r, "id");
      const auto confirmed = known.confirmations.find(noteId ? store::textOf(*noteId) : std::string());
      entry = FinanceSync::confirmedRefund(*r, confirmed == known.confirmations.end()
                                                   ? std::nullopt
                                                   : std::optional<std::string>(confirmed->second));
    } else if (t == "customers" || t == "suppliers") {
      entry = FinanceSync::partyEntry(t, *r);
    } else {
      entry = FinanceSync::entry(t, *r);
    }
    if (!entry) {
      if (posted != known.signatures.end())
        refuse(QStringLiteral("Previously posted transaction is now unpaid"));
      out.kind = Judged::Kind::Skipped;
      return out;
    }
    std::erase_if(*entry, [](const auto& e) { return e.second == 0; });
    std::int64_t sum = 0;
    for (const auto& e : *entry) sum += e.second;
    if (entry->size() < 2 || sum != 0) refuse(QStringLiteral("Unbalanced entry"));
    std::sort(entry->begin(), entry->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.signature = FinanceSync::signature(day, *entry);
    if (posted != known.signatures.end()) {
      if (posted->second != out.signature)
        refuse(QStringLiteral("Posted transaction changed; accountant review required"));
      out.kind = Judged::Kind::Already;
      return out;
    }
    out.kind = Judged::Kind::Post;
    out.day = day;
    out.entry = std::move(*entry);
  } catch (const std::exception& e) {
    out.kind = Judged::Kind::Review;
    out.reason = failureText(e);
  }
  return out;
}

// The rows of one table with rowids in (from, to], judged, in rowid order.
std::vector<Judged> judgeRange(const BusinessTable& t, std::int64_t from, std::int64_t to,
                               const Known& known) {
  const std::string sql = pageSql(t);
  std::vector<Judged> out;
  struct Row {
    std::string id, keys, data;
    bool valid;
  };
  std::vector<Row> page;
  for (std::int64_t after = from;;) {
    page.clear();
    store::Database::read([&](SQLite::Database& db) {
      store::CachedStatement q(db, sql);
      q->bind(1, static_cast<std::int64_t>(after));
      q->bind(2, static_cast<std::int64_t>(to));
      while (q->executeStep()) {
        after = q->getColumn(0).getInt64();
        const bool valid = !q->getColumn(2).isNull();
        page.push_back({q->getColumn(1).getString(), valid ? q->getColumn(2).getString() : std::string(),
                        valid ? std::string() : q->getColumn(3).getString(), valid});
      }
    });
    if (page.empty()) break;
    for (const Row& row : page) {
      store::Record record;
      QString error;
      try {
        if (row.valid) {
          const auto values = core::parseJson<store::Record>(row.keys);
          record = store::Record::object();
          for (std::size_t k = 0; k < t.keys.size() && k < values.size(); ++k)
            if (!values[k].is_null()) record[t.keys[k]] = values[k];
        } else {
          record = core::parseJson<store::Record>(row.data);
          if (!record.is_object()) throw std::runtime_error("the stored document is not a JSON object");
        }
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
      out.push_back(judge(t.name, row.id, error.isEmpty() ? &record : nullptr, error, known));
    }
    if (static_cast<int>(page.size()) < kPageRows) break;
  }
  return out;
}

// The whole table judged, in rowid order, its rowid span cut into parts
// judged side by side on the thread pool.
std::vector<Judged> judgeTable(const BusinessTable& t, const Known& known) {
  std::int64_t low = 0, high = 0;
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db, std::string("SELECT min(rowid), max(rowid), count(*) FROM ") + t.name);
    if (q.executeStep() && !q.getColumn(0).isNull()) {
      low = q.getColumn(0).getInt64();
      high = q.getColumn(1).getInt64();
    }
  });
  if (high == 0 && low == 0) return {};
  const std::int64_t span = high - low + 1;
  const int parts = static_cast<int>(std::clamp<std::int64_t>(span / 4000, 1, store::Database::kReaders));
  std::vector<QFuture<std::vector<Judged>>> futures;
  std::int64_t from = low - 1;
  for (int p = 0; p < parts; ++p) {
    const std::int64_t to = p == parts - 1 ? high : from + span / parts;
    futures.push_back(QtConcurrent::run([&t, from, to, &known] { return judgeRange(t, from, to, known); }));
    from = to;
  }
  std::vector<Judged> out;
  for (auto& f : futures) {
    std::vector<Judged> part = f.result();  // rethrows a failed read
    if (out.empty())
      out = std::move(part);
    else
      out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  // A row added past `high` while the parts ran is left for the next run.
  return out;
}

std::vector<Judged> judgeParties(const char* table, const Known& known) {
  std::vector<Judged> out;
  for (const PartyRow& row : FinanceSync::partyRows(table))
    out.push_back(judge(table, row.id, &row.data, {}, known));
  return out;
}

Known loadKnown() {
  Known k;
  store::Database::read([&](SQLite::Database& db) {
    {
      SQLite::Statement q(db, "SELECT source, signature FROM op_fin_sources ORDER BY rowid");
      while (q.executeStep()) {
        std::string source = q.getColumn(0).getString();
        k.signatures.emplace(source, q.getColumn(1).getString());
        k.sources.push_back(std::move(source));
      }
    }
    SQLite::Statement q(db, "SELECT note, signature FROM op_fin_refund_confirm");
    while (q.executeStep()) k.confirmations.emplace(q.getColumn(0).getString(), q.getColumn(1).getString());
  });
  return k;
}

enum class Written { Posted, Already };

// The writes of one document, inside its own savepoint: the tests again,
// then the voucher and its source row.
Written postDocument(SQLite::Database& db, const char* table, const Judged& j, const std::string& created) {
  {
    store::CachedStatement q(db, "SELECT signature FROM op_fin_sources WHERE source = ?");
    q->bind(1, j.source);
    if (q->executeStep()) {
      if (q->getColumn(0).getString() == j.signature) return Written::Already;
      refuse(QStringLiteral("Posted transaction changed; accountant review required"));
    }
  }
  const std::optional<QString> locked = FinanceEngine::lockedThrough(db);
  if (locked && QString::fromStdString(j.day) <= *locked) refuse(QStringLiteral("Period locked"));
  for (const auto& e : j.entry)
    if (!detail::accountExists(db, e.first))
      refuse(QStringLiteral("Missing ledger account ") + QString::fromStdString(e.first));
  const std::int64_t id = detail::insertVoucher(db,
                                                {.day = j.day,
                                                 .kind = std::string("Auto ") + table,
                                                 .memo = j.source,
                                                 .actor = FinanceSync::kImportActor.toStdString(),
                                                 .created = created,
                                                 .reversalOf = std::nullopt},
                                                j.entry);
  store::CachedStatement q(db, "INSERT INTO op_fin_sources (source, journal_id, signature) VALUES (?, ?, ?)");
  q->bind(1, j.source);
  q->bind(2, static_cast<std::int64_t>(id));
  q->bind(3, j.signature);
  q->exec();
  return Written::Posted;
}

struct Pending {
  const char* table;
  const Judged* judged;
  std::size_t order;
};

QString importNow() {
  const std::optional<QString> start = FinanceSync::startNow();
  if (!start) return FinanceSync::kNotEnabled;
  Known known = loadKnown();
  known.startDay = start->toStdString();
  known.today = FinanceEngine::today().toStdString();

  std::vector<std::vector<Judged>> judged;
  std::vector<std::pair<std::size_t, QString>> review;
  std::vector<Pending> pending;
  int posted = 0, already = 0, unpaid = 0;
  std::size_t order = 0;
  for (const BusinessTable& t : businessTables()) {
    const bool exists =
        store::Database::read([&](SQLite::Database& db) { return detail::tableExists(db, t.name); });
    if (!exists) continue;
    judged.push_back(t.keys.empty() ? judgeParties(t.name, known) : judgeTable(t, known));
    std::unordered_set<std::string_view> seen;
    seen.reserve(judged.back().size());
    for (const Judged& j : judged.back()) {
      seen.insert(j.source);
      switch (j.kind) {
        case Judged::Kind::Passed:
          break;
        case Judged::Kind::Skipped:
          ++unpaid;
          break;
        case Judged::Kind::Already:
          ++already;
          break;
        case Judged::Kind::Review:
          review.emplace_back(order, QString::fromStdString(j.source) + QStringLiteral(" — ") + j.reason);
          break;
        case Judged::Kind::Post:
          pending.push_back({t.name, &j, order});
          break;
      }
      ++order;
    }
    const std::string prefix = std::string(t.name) + ':';
    for (const std::string& source : known.sources)
      if (source.starts_with(prefix) && !seen.contains(source))
        review.emplace_back(
            order++, QString::fromStdString(source) + QStringLiteral(" — Source removed; review required"));
  }

  // The postings, a few hundred to a commit, each in its own savepoint.
  for (std::size_t next = 0; next < pending.size();) {
    store::Transaction batch;
    QElapsedTimer held;
    held.start();
    const std::string created = FinanceEngine::moment().toStdString();
    int inBatch = 0;
    while (next < pending.size() && inBatch < FinanceSync::kPostingsPerCommit &&
           (inBatch == 0 || held.elapsed() < kCommitBudgetMs)) {
      const Pending& p = pending[next++];
      ++inBatch;
      try {
        store::Transaction one;
        const Written w = postDocument(one.db(), p.table, *p.judged, created);
        one.commit();
        (w == Written::Posted ? posted : already) += 1;
      } catch (const std::exception& e) {
        review.emplace_back(
            p.order, QString::fromStdString(p.judged->source) + QStringLiteral(" — ") + failureText(e));
      }
    }
    batch.commit();
  }

  std::stable_sort(review.begin(), review.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QString out = QStringLiteral("Posted: %1 | Already posted: %2 | Unpaid skipped: %3 | Review: %4\n")
                    .arg(posted)
                    .arg(already)
                    .arg(unpaid)
                    .arg(review.size());
  for (std::size_t i = 0; i < review.size(); ++i) {
    if (i) out += QLatin1Char('\n');
    out += review[i].second;
  }
  return out;
}

}  // namespace

QString FinanceSync::runNow() {
  FinanceEngine::readyNow();
  QString report;
  try {
    report = importNow();
  } catch (const std::exception& e) {
    report = QStringLiteral("Import failed: ") + failureText(e);
  }
  store::Transaction t;
  {
    store::CachedStatement q(
        t.db(), "INSERT OR REPLACE INTO op_fin_import_status (id, updated, report) VALUES (1, ?, ?)");
    q->bind(1, FinanceEngine::moment().toStdString());
    q->bind(2, report.toStdString());
    q->exec();
  }
  t.commit();
  return report;
}

}  // namespace finance
