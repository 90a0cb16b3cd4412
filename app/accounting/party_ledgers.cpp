#include <app/accounting/book_documents.h>
#include <app/accounting/party_ledgers.h>

#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/picked_members.h>

#include <nlohmann/json.hpp>

#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace accounting {

namespace {

using store::Record;

// One party's document as the books read it.
struct DecodedParty {
  QString name;
  std::vector<LedgerEntry> entries;  // `party` not yet set
  std::optional<std::string> fault;
};

const std::vector<std::string>& partyKeys() {
  static const std::vector<std::string> keys = {"id", "name", "transactions"};
  return keys;
}

DecodedParty decodeParty(const Record& party) {
  DecodedParty out;
  out.name = textAt(party, "name");
  const Record* list = nullptr;
  try {
    list = &partyTransactions(party);
  } catch (const std::exception& e) {
    out.fault = e.what();
    return out;
  }
  out.entries.reserve(list->size());
  for (const Record& e : *list) {
    if (!e.is_object()) {
      out.fault = "a ledger entry is not a map: " + e.dump();
      return out;
    }
    out.entries.push_back({wholeAt(e, "date"), moneyAt(e, "debit"), moneyAt(e, "credit"), textAt(e, "ref"),
                           textAt(e, "mode"), textAt(e, "voucher"), 0});
  }
  return out;
}

// The entries of one ledger straight from the JSON text of its
// `transactions`, when that is a list of maps of plain values (what the
// program writes): each value read by the same rules as in a decoded
// document (the last of equal keys, as there), without building the
// document. Anything else (no list, an entry that is not a map, a list or
// a map inside an entry, a text that is not JSON) reads nothing, and the
// party is decoded whole, as before, for what that gives.
class PlainEntries final : public nlohmann::json_sax<Record> {
 public:
  std::vector<LedgerEntry> entries;

  bool null() override { return value(Record()); }
  bool boolean(bool v) override { return value(Record(v)); }
  bool number_integer(number_integer_t v) override { return value(Record(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Record(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(Record(v)); }
  bool string(string_t& v) override { return value(Record(std::move(v))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (depth_++ != 1) return false;
    for (Record& m : members_) m = Record();
    for (bool& h : held_) h = false;
    return true;
  }
  bool key(string_t& k) override {
    at_ = -1;
    for (int i = 0; i < kMembers; ++i)
      if (k == kNames[i]) at_ = i;
    return true;
  }
  bool end_object() override {
    --depth_;
    // As wholeAt, moneyAt and textAt read a decoded entry's members.
    const auto member = [&](int i) { return held_[i] ? &members_[i] : nullptr; };
    const auto money = [&](int i) { return held_[i] ? moneyOf(members_[i]) : Money(); };
    const auto text = [&](int i) { return held_[i] ? textOfValue(members_[i]) : QString(); };
    entries.push_back({wholeOf(member(0)), money(1), money(2), text(3), text(4), text(5), 0});
    return true;
  }
  bool start_array(std::size_t) override { return depth_++ == 0; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  static constexpr int kMembers = 6;
  static constexpr const char* kNames[kMembers] = {"date", "debit", "credit", "ref", "mode", "voucher"};
  bool value(Record v) {
    if (depth_ != 2) return false;  // an entry that is not a map, or no list
    if (at_ >= 0) {
      members_[at_] = std::move(v);
      held_[at_] = true;
    }
    return true;
  }
  int depth_ = 0;
  int at_ = -1;
  Record members_[kMembers];
  bool held_[kMembers] = {};
};

// A party's stored text as the books read it: the plain ledger read
// straight from its text, anything else decoded whole.
DecodedParty decodePartyText(const std::string& text) {
  const std::vector<std::string_view> members = store::detail::pickMemberTexts(text, partyKeys());
  if (!members[2].empty()) {
    PlainEntries plain;
    if (Record::sax_parse(members[2].begin(), members[2].end(), &plain)) {
      DecodedParty out;
      Record named = Record::object();
      if (!members[1].empty()) named["name"] = store::detail::pickedMember(members[1]);
      out.name = textAt(named, "name");
      out.entries = std::move(plain.entries);
      return out;
    }
  }
  return decodeParty(store::detail::pickMembers(text, partyKeys()));
}

template <class Key>
std::vector<std::uint32_t> placesBy(const std::vector<LedgerEntry>& entries, const Key& key) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
  keyed.reserve(entries.size());
  for (std::uint32_t i = 0; i < entries.size(); ++i) keyed.emplace_back(key(entries[i].date), i);
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::uint32_t> places;
  places.reserve(keyed.size());
  for (const auto& k : keyed) places.push_back(k.second);
  return places;
}

std::int64_t instantOf(const LedgerEntry& e, EntryTime time) {
  return time == EntryTime::millis ? millisMicros(e.date) : secondsOrMillisMicros(e.date);
}

std::shared_ptr<PartyLedgers> assemble(std::vector<const DecodedParty*> parties) {
  auto out = std::make_shared<PartyLedgers>();
  std::size_t n = 0;
  for (const DecodedParty* p : parties) n += p->entries.size();
  out->names.reserve(parties.size());
  out->entries.reserve(n);
  for (std::uint32_t i = 0; i < parties.size(); ++i) {
    const DecodedParty& p = *parties[i];
    out->names.push_back(p.name);
    for (const LedgerEntry& e : p.entries) {
      out->entries.push_back(e);
      out->entries.back().party = i;
    }
    if (p.fault && !out->fault) out->fault = p.fault;
  }
  out->byMillis = placesBy(out->entries, [](std::int64_t d) { return millisMicros(d); });
  out->bySecondsOrMillis = placesBy(out->entries, [](std::int64_t d) { return secondsOrMillisMicros(d); });
  return out;
}

// What is kept of one table: its ledgers, and each row's decoded document
// beside the fingerprint of the text it came from, so that a later read
// decodes only the rows whose text is new.
//
// They are current while the table's write count stands (the program's own
// writes) and while no other connection has committed to the file since
// they were checked on the connection at hand (SQLite's data_version, kept
// per connection: another program's write, a repair with another tool).
// Otherwise every row's text is read again and compared, which costs a
// read of the table's text but no decoding.
struct KeptRow {
  std::size_t bytes = 0;
  std::size_t hash = 0;
  std::shared_ptr<const DecodedParty> party;
};
struct Kept {
  std::mutex lock;
  std::optional<std::uint64_t> count;
  std::unordered_map<const void*, std::int64_t> versions;  // by connection
  std::shared_ptr<const PartyLedgers> ledgers;
  std::unordered_map<std::int64_t, KeptRow> rows;  // by rowid
};

QThreadPool* decodingPool() {
  // Never deleted: its idle threads end by themselves.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    return p;
  }();
  return pool;
}

// A row of the table as read: its fingerprint, and its text only when it
// is to be decoded.
struct ReadRow {
  std::int64_t rowid = 0;
  KeptRow kept;
  std::string text;
  std::string error;
};

template <class Model>
std::shared_ptr<const PartyLedgers> keptLedgers(Kept& kept) {
  try {
    // Outside the lock: making the table may wait for the writer, which a
    // caller inside a transaction holds while it waits for the lock.
    Model::ensureTable();
  } catch (const std::exception& e) {
    store::detail::logFailure(Model::className, "SelectKeys", QString::fromUtf8(e.what()));
    return std::make_shared<const PartyLedgers>();
  }
  const std::uint64_t count = Model::writeCount();  // before the rows, so a write meanwhile is seen next time
  std::lock_guard guard(kept.lock);
  try {
    std::optional<std::vector<ReadRow>> read = store::Database::read([&](SQLite::Database& db) {
      std::optional<std::vector<ReadRow>> out;
      const void* connection = db.getHandle();
      const std::int64_t version = db.execAndGet("PRAGMA data_version").getInt64();
      const auto seen = kept.versions.find(connection);
      if (kept.ledgers && kept.count == count && seen != kept.versions.end() && seen->second == version)
        return out;
      kept.versions = {{connection, version}};
      // The rows in table order, as a read of the whole table gives them.
      out.emplace();
      SQLite::Statement q(db, std::string("SELECT rowid, data FROM ") + Model::table);
      while (q.executeStep()) {
        const std::int64_t rowid = q.getColumn(0).getInt64();
        const SQLite::Column data = q.getColumn(1);
        if (data.isNull())
          throw std::runtime_error("row " + std::to_string(rowid) + ": the stored data is missing");
        const char* text = data.getText();  // before its length, as SQLite asks
        const auto bytes = static_cast<std::size_t>(data.getBytes());
        // A fingerprint of the whole text with its length: a changed
        // document that kept both is a 64-bit coincidence.
        const std::size_t hash = qHash(QByteArrayView(text, qsizetype(bytes)), 0x9e3779b9u);
        ReadRow r{rowid, {bytes, hash, nullptr}, {}, {}};
        const auto it = kept.rows.find(rowid);
        if (it != kept.rows.end() && it->second.bytes == bytes && it->second.hash == hash)
          r.kept.party = it->second.party;
        else
          r.text.assign(text, bytes);
        out->push_back(std::move(r));
      }
      return out;
    });
    if (!read) return kept.ledgers;
    std::vector<ReadRow>& rows = *read;
    std::vector<ReadRow*> fresh;
    for (ReadRow& r : rows)
      if (!r.kept.party) fresh.push_back(&r);
    // A whole table at the first read: its documents decoded on a pool of
    // their own. Not the global one: this runs on it, holding the lock that
    // other books on it wait for, and with every one of its threads so
    // taken the decoding would never start.
    QtConcurrent::blockingMap(decodingPool(), fresh, [](ReadRow* r) {
      try {
        r->kept.party = std::make_shared<const DecodedParty>(decodePartyText(r->text));
      } catch (const std::exception& e) {
        r->error = e.what();
      }
      std::string().swap(r->text);
    });
    for (const ReadRow* r : fresh)
      if (!r->error.empty()) throw std::runtime_error(r->error);
    std::unordered_map<std::int64_t, KeptRow> next;
    next.reserve(rows.size());
    std::vector<const DecodedParty*> parties;
    parties.reserve(rows.size());
    for (ReadRow& r : rows) {
      parties.push_back(r.kept.party.get());
      next.emplace(r.rowid, r.kept);
    }
    std::shared_ptr<const PartyLedgers> ledgers = assemble(std::move(parties));
    kept.rows = std::move(next);
    kept.ledgers = ledgers;
    kept.count = count;
    return ledgers;
  } catch (const std::exception& e) {
    // As a failed read of the store: logged, nothing contributed, and
    // nothing counted as checked.
    kept.ledgers.reset();
    kept.versions.clear();
    store::detail::logFailure(Model::className, "SelectKeys", QString::fromUtf8(e.what()));
    return std::make_shared<const PartyLedgers>();
  }
}

}  // namespace

void PartyLedgers::check() const {
  if (fault) throw std::runtime_error(*fault);
}

const std::vector<LedgerEntry>& PartyLedgers::all() const {
  check();
  return entries;
}

std::vector<const LedgerEntry*> PartyLedgers::in(const PeriodBounds& bounds, EntryTime time) const {
  check();
  std::vector<const LedgerEntry*> out;
  if (bounds.all) {
    out.reserve(entries.size());
    for (const LedgerEntry& e : entries) out.push_back(&e);
    return out;
  }
  const std::vector<std::uint32_t>& places = time == EntryTime::millis ? byMillis : bySecondsOrMillis;
  auto it =
      std::upper_bound(places.begin(), places.end(), bounds.lower,
                       [&](std::int64_t v, std::uint32_t p) { return v < instantOf(entries[p], time); });
  std::vector<std::uint32_t> found;
  for (; it != places.end() && instantOf(entries[*it], time) < bounds.upper; ++it) found.push_back(*it);
  std::sort(found.begin(), found.end());
  out.reserve(found.size());
  for (std::uint32_t p : found) out.push_back(&entries[p]);
  return out;
}

namespace {

Kept& keptOf(PartySide side) {
  static Kept customers, suppliers;
  return side == PartySide::customers ? customers : suppliers;
}

}  // namespace

std::shared_ptr<const PartyLedgers> partyLedgers(PartySide side) {
  return side == PartySide::customers ? keptLedgers<store::Customer>(keptOf(side))
                                      : keptLedgers<store::Supplier>(keptOf(side));
}

void forgetPartyLedgersForTesting() {
  for (PartySide side : {PartySide::customers, PartySide::suppliers}) {
    Kept& kept = keptOf(side);
    std::lock_guard guard(kept.lock);
    kept.count.reset();
    kept.versions.clear();
    kept.ledgers.reset();
    kept.rows.clear();
  }
}

std::shared_ptr<const PartyLedgers> noLedgers() {
  static const std::shared_ptr<const PartyLedgers> none = std::make_shared<const PartyLedgers>();
  return none;
}

std::shared_ptr<const PartyLedgers> readPartyLedgersWhole(PartySide side) {
  const store::RecordList rows = side == PartySide::customers
                                     ? store::Customer::selectKeysChecked(partyKeys()).value
                                     : store::Supplier::selectKeysChecked(partyKeys()).value;
  std::vector<DecodedParty> decoded;
  decoded.reserve(rows.size());
  for (const Record& r : rows) decoded.push_back(decodeParty(r));
  std::vector<const DecodedParty*> parties;
  for (const DecodedParty& d : decoded) parties.push_back(&d);
  return assemble(std::move(parties));
}

}  // namespace accounting
