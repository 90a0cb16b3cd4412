// One run of the import: every row of the business tables judged by the
// posting rules on the thread pool, then the new postings written.

#include <app/finance/finance_sync.h>

#include <app/core/json_parse.h>
#include <app/finance/ledger_writes.h>
#include <app/finance/on_worker.h>
#include <app/store/database.h>
#include <app/store/row_changes.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QThreadPool>
#include <QTimeZone>
#include <QtConcurrent>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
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

// The keys the rules read of one row, by its rowid, with its whole text
// (for the decoder's own words when SQLite cannot read it as a JSON
// object).
std::string rowSql(const BusinessTable& t) {
  std::string paths;
  for (const char* k : t.keys) paths += std::string(", '$.\"") + k + "\"'";
  const std::string valid = "substr(data, 1, 1) = '{' AND json_valid(data)";
  return std::string("SELECT id, CASE WHEN ") + valid + " THEN json_extract(data" + paths +
         ") END, data FROM " + t.name + " WHERE rowid = ?";
}

std::string pageSql(const char* table) {
  return std::string("SELECT rowid, id FROM ") + table +
         " WHERE rowid > ?1 AND rowid <= ?2 ORDER BY rowid LIMIT " + std::to_string(kPageRows);
}

// What the last run found of each row that holds while the row is unchanged:
// a document already posted (its source and signature) or dated before the
// posting start; a party row whose receipts or payments were all posted.
// A row written since (store::takeRowChanges) is read and judged again, and
// so is every row the last run sent to review, skipped or posted only now:
// every rule reads the record alone, and what else it reads never changes
// once written (a sources row, a refund confirmation, the start day) or
// only moves in a direction that cannot undo "already posted" (today). It
// holds for one open file and one time zone.
struct MemoRow {
  std::string source;
  bool passed = false;  // dated before the start; else already posted
  std::string signature;
};
struct MemoParty {
  std::string id;
  std::vector<std::pair<std::string, std::string>> sources;  // source, signature
};
struct Memo {
  std::mutex running;  // one run at a time uses and changes it
  std::uint64_t generation = 0;
  std::string startDay;
  QByteArray zone;
  std::unordered_map<std::string, std::unordered_map<std::int64_t, MemoRow>> rows;       // by table, rowid
  std::unordered_map<std::string, std::unordered_map<std::int64_t, MemoParty>> parties;  // by table, rowid
  // The posted documents' signatures and sources in posting order, read up
  // to the sources row `sourcesThrough`: rows are only ever added there, so
  // each run reads the rows added since.
  std::unordered_map<std::string, std::string> signatures;
  std::vector<std::string> sources;
  std::int64_t sourcesThrough = 0;
  // What the last run read (changeMarks) and its result text.
  std::string marks;
  QString report;
  void forget() {
    rows.clear();
    parties.clear();
    signatures.clear();
    sources.clear();
    sourcesThrough = 0;
    marks.clear();
  }
};
Memo& memo() {
  static Memo m;
  return m;
}

// What the run knows before it reads: the posted documents' signatures (in
// the order they were posted) and the confirmed refunds.
struct Known {
  const std::unordered_map<std::string, std::string>& signatures() const { return memo->signatures; }
  const std::vector<std::string>& sources() const { return memo->sources; }
  std::unordered_map<std::string, std::string> confirmations;
  std::string startDay;
  std::string today;
  const Memo* memo = nullptr;
  // The rows written since the last run, by table.
  std::unordered_map<std::string, store::RowChanges> changes;
  bool unchanged(const std::string& table, std::int64_t rowid) const {
    const auto c = changes.find(table);
    return c != changes.end() && !c->second.all && !c->second.rows.contains(rowid);
  }
};

struct Judged {
  enum class Kind { Passed, Skipped, Already, Review, Post };
  Kind kind = Kind::Passed;
  std::string source;
  QString reason;
  std::string day;
  Entry entry;  // Post: by code, no zeros
  std::string signature;
  std::int64_t rowid = 0;
  bool fromMemo = false;  // known from the last run, not judged again
};

bool memoHolds(const Known& known, const std::string& source, const std::string& signature) {
  const auto posted = known.signatures().find(source);
  return posted != known.signatures().end() && posted->second == signature;
}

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
    const auto posted = known.signatures().find(out.source);
    const store::Record* type = store::find(*r, "documentType");
    const bool creditNote =
        t == "orders" && type && type->is_string() && type->get_ref<const std::string&>() == "creditNote";
    // A posted sale cancelled later keeps its voucher: it is read as it
    // was posted, and its credit note goes its own way.
    if (t == "orders" && !creditNote && posted != known.signatures().end() &&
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
      if (posted != known.signatures().end())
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
    if (posted != known.signatures().end()) {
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

// The rows of one table with rowids in (from, to], judged, in rowid order:
// a page of rowids and ids at a time, each row the last run's judgment holds
// for taken from the memo, the others read again by the keys the rules read.
std::vector<Judged> judgeRange(const BusinessTable& t, std::int64_t from, std::int64_t to,
                               const Known& known) {
  const std::string page = pageSql(t.name);
  const std::string one = rowSql(t);
  const auto keptRows = known.memo->rows.find(t.name);
  const std::unordered_map<std::int64_t, MemoRow>* kept =
      keptRows == known.memo->rows.end() ? nullptr : &keptRows->second;
  std::vector<Judged> out;
  std::vector<std::pair<std::int64_t, std::size_t>> misses;  // rowid, place in out
  struct Read {
    std::string keys, data;
    bool valid = false;
  };
  std::vector<Read> reads;
  for (std::int64_t after = from;;) {
    misses.clear();
    int rows = 0;
    store::Database::read([&](SQLite::Database& db) {
      store::CachedStatement q(db, page);
      q->bind(1, static_cast<std::int64_t>(after));
      q->bind(2, static_cast<std::int64_t>(to));
      while (q->executeStep()) {
        ++rows;
        after = q->getColumn(0).getInt64();
        Judged j;
        j.rowid = after;
        j.source = std::string(t.name) + ':' + q->getColumn(1).getString();
        const MemoRow* hit = nullptr;
        if (kept && known.unchanged(t.name, after))
          if (const auto it = kept->find(after); it != kept->end()) hit = &it->second;
        if (hit && hit->source == j.source && (hit->passed || memoHolds(known, j.source, hit->signature))) {
          j.kind = hit->passed ? Judged::Kind::Passed : Judged::Kind::Already;
          j.signature = hit->signature;
          j.fromMemo = true;
        } else {
          misses.emplace_back(after, out.size());
        }
        out.push_back(std::move(j));
      }
      reads.assign(misses.size(), Read{});
      store::CachedStatement r(db, one);
      for (std::size_t m = 0; m < misses.size(); ++m) {
        r->bind(1, static_cast<std::int64_t>(misses[m].first));
        if (r->executeStep()) {
          reads[m].valid = !r->getColumn(1).isNull();
          if (reads[m].valid) reads[m].keys = r->getColumn(1).getString();
          reads[m].data = r->getColumn(2).getString();
        }
        r->reset();
      }
    });
    for (std::size_t m = 0; m < misses.size(); ++m) {
      const Read& row = reads[m];
      Judged& slot = out[misses[m].second];
      const std::string id = slot.source.substr(std::string_view(t.name).size() + 1);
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
      slot = judge(t.name, id, error.isEmpty() ? &record : nullptr, error, known);
      slot.rowid = misses[m].first;
    }
    if (rows < kPageRows) break;
  }
  return out;
}

// The whole table judged, in rowid order, its rowid span cut into parts
// judged side by side on the thread pool.
std::vector<Judged> judgeTable(const BusinessTable& t, const Known& known) {
  std::int64_t low = 0, high = 0;
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db, std::string("SELECT min(rowid), max(rowid) FROM ") + t.name);
    if (q.executeStep() && !q.getColumn(0).isNull()) {
      low = q.getColumn(0).getInt64();
      high = q.getColumn(1).getInt64();
    }
  });
  if (high == 0 && low == 0) return {};
  const std::int64_t span = high - low + 1;
  // One read connection stays free for the screens meanwhile.
  const int parts = static_cast<int>(std::clamp<std::int64_t>(span / 4000, 1, store::Database::kReaders - 1));
  // Each part hands back its rows or its failure as it was raised (a
  // QFuture alone would wrap it).
  std::vector<QFuture<detail::WorkOutcome<std::vector<Judged>>>> futures;
  std::int64_t from = low - 1;
  for (int p = 0; p < parts; ++p) {
    const std::int64_t to = p == parts - 1 ? high : from + span / parts;
    futures.push_back(QtConcurrent::run([&t, from, to, &known] {
      detail::WorkOutcome<std::vector<Judged>> out;
      try {
        out.value = judgeRange(t, from, to, known);
      } catch (...) {
        out.error = std::current_exception();
      }
      return out;
    }));
    from = to;
  }
  std::vector<Judged> out;
  for (auto& f : futures) f.waitForFinished();
  for (auto& f : futures) {
    detail::WorkOutcome<std::vector<Judged>> outcome = f.result();
    if (outcome.error) std::rethrow_exception(outcome.error);
    std::vector<Judged> part = std::move(*outcome.value);
    if (out.empty())
      out = std::move(part);
    else
      out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  // A row added past `high` while the parts ran is left for the next run.
  return out;
}

// A party's receipts or payments: a party row unchanged since the last run,
// which found them all posted, gives them all as already posted again; the
// others are read and decoded.
struct PartyPlace {
  std::int64_t rowid = 0;
  std::string id;
  std::vector<std::size_t> places;  // in the table's judged rows
};
using PartyPlaces = std::vector<PartyPlace>;
std::vector<Judged> judgeParties(const char* table, const Known& known, PartyPlaces& parties) {
  std::vector<Judged> out;
  const std::string page = pageSql(table);
  const std::string whole = std::string("SELECT data FROM ") + table + " WHERE rowid = ?";
  const auto keptRows = known.memo->parties.find(table);
  const std::unordered_map<std::int64_t, MemoParty>* kept =
      keptRows == known.memo->parties.end() ? nullptr : &keptRows->second;
  std::vector<std::pair<std::int64_t, std::string>> rows;  // rowid, id
  std::vector<std::optional<std::string>> texts;           // the rows read again
  std::vector<char> gone;
  for (std::int64_t after = 0;;) {
    rows.clear();
    texts.clear();
    gone.clear();
    store::Database::read([&](SQLite::Database& db) {
      {
        store::CachedStatement q(db, page);
        q->bind(1, static_cast<std::int64_t>(after));
        q->bind(2, std::numeric_limits<std::int64_t>::max());
        while (q->executeStep()) {
          after = q->getColumn(0).getInt64();
          rows.emplace_back(after, q->getColumn(1).getString());
        }
      }
      store::CachedStatement r(db, whole);
      for (const auto& [rowid, id] : rows) {
        const MemoParty* hit = nullptr;
        if (kept && known.unchanged(table, rowid))
          if (const auto it = kept->find(rowid); it != kept->end()) hit = &it->second;
        bool held = hit && hit->id == id;
        if (held)
          for (const auto& [source, signature] : hit->sources)
            held = held && memoHolds(known, source, signature);
        if (held) {
          texts.emplace_back();
          gone.push_back(0);
          continue;
        }
        r->bind(1, static_cast<std::int64_t>(rowid));
        const bool found = r->executeStep();
        texts.emplace_back(found ? r->getColumn(0).getString() : std::string());
        gone.push_back(found ? 0 : 1);  // removed since the page was read
        r->reset();
      }
    });
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (gone[i]) continue;
      const auto& [rowid, id] = rows[i];
      PartyPlace place{rowid, id, {}};
      if (!texts[i]) {
        for (const auto& [source, signature] : kept->at(rowid).sources) {
          Judged j;
          j.kind = Judged::Kind::Already;
          j.source = source;
          j.signature = signature;
          j.fromMemo = true;
          place.places.push_back(out.size());
          out.push_back(std::move(j));
        }
      } else {
        const auto party = core::parseJson<store::Record>(*texts[i]);
        if (!party.is_object()) throw std::runtime_error("party " + id + " is not a record");
        for (const PartyRow& row : FinanceSync::partyRowsOf(table, id, party)) {
          place.places.push_back(out.size());
          out.push_back(judge(table, row.id, &row.data, {}, known));
        }
      }
      parties.push_back(std::move(place));
    }
    if (static_cast<int>(rows.size()) < kPageRows) break;
  }
  return out;
}

Known loadKnown(Memo& m) {
  Known k;
  k.memo = &m;
  store::Database::read([&](SQLite::Database& db) {
    {
      SQLite::Statement q(
          db, "SELECT rowid, source, signature FROM op_fin_sources WHERE rowid > ? ORDER BY rowid");
      q.bind(1, static_cast<std::int64_t>(m.sourcesThrough));
      while (q.executeStep()) {
        m.sourcesThrough = q.getColumn(0).getInt64();
        std::string source = q.getColumn(1).getString();
        m.signatures.emplace(source, q.getColumn(2).getString());
        m.sources.push_back(std::move(source));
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
  Judged* judged;
  std::size_t order;
};

// What this run found already posted (or posted itself), or dated before
// the start, for the next; a row gone is forgotten.
void keepInMemo(Memo& m, const std::vector<const BusinessTable*>& tables,
                const std::vector<std::vector<Judged>>& judged, const std::vector<PartyPlaces>& parties) {
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (tables[t]->keys.empty()) {
      std::unordered_map<std::int64_t, MemoParty> kept;
      for (const PartyPlace& party : parties[t]) {
        MemoParty row{party.id, {}};
        bool all = true;
        for (std::size_t place : party.places) {
          const Judged& j = judged[t][place];
          all = all && j.kind == Judged::Kind::Already;
          row.sources.emplace_back(j.source, j.signature);
        }
        if (all) kept.emplace(party.rowid, std::move(row));
      }
      m.parties[tables[t]->name] = std::move(kept);
      continue;
    }
    // The rows judged anew change the memo in place; only when it holds a
    // row this run did not list (one removed) is it made again.
    std::unordered_map<std::int64_t, MemoRow>& kept = m.rows[tables[t]->name];
    std::size_t stable = 0;
    for (const Judged& j : judged[t]) {
      const bool holds = j.kind == Judged::Kind::Already || j.kind == Judged::Kind::Passed;
      stable += holds ? 1 : 0;
      if (j.fromMemo) continue;
      if (holds)
        kept.insert_or_assign(j.rowid, MemoRow{j.source, j.kind == Judged::Kind::Passed, j.signature});
      else
        kept.erase(j.rowid);
    }
    if (kept.size() != stable) {
      kept.clear();
      for (const Judged& j : judged[t])
        if (j.kind == Judged::Kind::Already || j.kind == Judged::Kind::Passed)
          kept.emplace(j.rowid, MemoRow{j.source, j.kind == Judged::Kind::Passed, j.signature});
    }
  }
}

// Everything a run's result depends on besides the business rows, as a
// text that moves when any of it changes: the ledger's own tables the rules
// read (the postings, the confirmed refunds, the lock, the chart), the
// posting start, today and the time zone, and the business tables' row
// counts. The same marks as the last run's,
// with no business row written since (store::rowsWritten), give the last
// run's result without reading a document: an idle shop's minute reads
// nothing.
std::string changeMarks(const std::string& startDay, const QByteArray& zone) {
  std::string out = startDay + '|' + FinanceEngine::today().toStdString() + '|' + zone.toStdString();
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT (SELECT count(*) || ':' || coalesce(max(rowid), 0) FROM op_fin_sources), "
                        "(SELECT count(*) || ':' || coalesce(max(rowid), 0) FROM op_fin_refund_confirm), "
                        "(SELECT group_concat(through_day) FROM op_fin_locks), "
                        "(SELECT group_concat(code) FROM op_fin_accounts)");
    if (q.executeStep())
      for (int c = 0; c < 4; ++c) out += '|' + q.getColumn(c).getString();
    // A table emptied by a DELETE without a condition is emptied whole, and
    // no row of it is reported written: its count says so.
    for (const BusinessTable& t : businessTables())
      out += '|' + (detail::tableExists(db, t.name)
                        ? db.execAndGet(std::string("SELECT count(*) FROM ") + t.name).getString()
                        : std::string("-"));
  });
  return out;
}

// A result that holds a reason the clock decides (a document dated ahead)
// may read otherwise a minute later with nothing changed.
bool dependsOnTheClock(const QString& report) {
  return report.contains(QStringLiteral("Future transaction date")) ||
         report.contains(QStringLiteral("Invalid date"));
}

QString importNow() {
  const std::optional<QString> start = FinanceSync::startNow();
  if (!start) return FinanceSync::kNotEnabled;
  Memo& m = memo();
  std::lock_guard running(m.running);
  const std::uint64_t generation = store::Database::open();
  const QByteArray zone = QTimeZone::systemTimeZoneId();
  const std::string marks = changeMarks(start->toStdString(), zone);
  const bool rowsWritten = std::any_of(businessTables().begin(), businessTables().end(),
                                       [](const BusinessTable& t) { return store::rowsWritten(t.name); });
  if (m.generation == generation && !rowsWritten && !m.marks.empty() && m.marks == marks &&
      !dependsOnTheClock(m.report))
    return m.report;
  m.marks.clear();
  if (m.generation != generation || m.startDay != start->toStdString() || m.zone != zone) {
    m.forget();
    m.generation = generation;
    m.startDay = start->toStdString();
    m.zone = zone;
  }
  Known known = loadKnown(m);
  known.startDay = start->toStdString();
  known.today = FinanceEngine::today().toStdString();
  // The rows written since the last run, taken before any is read: a row
  // written from here on is read again by the next run. A run that fails
  // takes the memo with it, as those rows are not known again.
  for (const BusinessTable& t : businessTables())
    known.changes.emplace(t.name, store::takeRowChanges(t.name));
  struct ForgetUnlessKept {
    Memo& memo;
    bool kept = false;
    ~ForgetUnlessKept() {
      if (!kept) memo.forget();
    }
  } guard{m};

  std::vector<std::vector<Judged>> judged;
  std::vector<const BusinessTable*> judgedTables;
  std::vector<PartyPlaces> parties;
  std::vector<std::pair<std::size_t, QString>> review;
  std::vector<Pending> pending;
  int posted = 0, already = 0, unpaid = 0;
  std::size_t order = 0;
  for (const BusinessTable& t : businessTables()) {
    const bool exists =
        store::Database::read([&](SQLite::Database& db) { return detail::tableExists(db, t.name); });
    if (!exists) continue;
    judgedTables.push_back(&t);
    parties.emplace_back();
    judged.push_back(t.keys.empty() ? judgeParties(t.name, known, parties.back()) : judgeTable(t, known));
    std::unordered_set<std::string_view> seen;
    seen.reserve(judged.back().size());
    for (Judged& j : judged.back()) {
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
    for (const std::string& source : known.sources())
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
    std::vector<Judged*> written;
    while (next < pending.size() && inBatch < FinanceSync::kPostingsPerCommit &&
           (inBatch == 0 || held.elapsed() < kCommitBudgetMs)) {
      const Pending& p = pending[next++];
      ++inBatch;
      try {
        store::Transaction one;
        const Written w = postDocument(one.db(), p.table, *p.judged, created);
        one.commit();
        (w == Written::Posted ? posted : already) += 1;
        written.push_back(p.judged);
      } catch (const std::exception& e) {
        review.emplace_back(
            p.order, QString::fromStdString(p.judged->source) + QStringLiteral(" — ") + failureText(e));
      }
    }
    batch.commit();
    for (Judged* j : written) j->kind = Judged::Kind::Already;
    if (next < pending.size()) {
      // What the batch wrote is copied into the file now, holding no lock:
      // else a sale's commit, finding the log long, copies it while it holds
      // the writer.
      store::Database::checkpointAside();
      // A sale that waits for the writer goes before the next batch.
      store::Database::letWaitingWritersIn();
    }
  }
  keepInMemo(m, judgedTables, judged, parties);
  guard.kept = true;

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
  // The marks as read before this run read anything: a write meanwhile
  // moved them (or is a row written since the rows were taken), and so do
  // this run's own postings, whose next run then reads once more and finds
  // them posted.
  m.marks = marks;
  m.report = out;
  return out;
}

}  // namespace

void FinanceSync::forgetForTesting() {
  Memo& m = memo();
  std::lock_guard running(m.running);
  m.forget();
  m.generation = 0;
}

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
