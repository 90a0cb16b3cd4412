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

// The entries of one ledger's `transactions` text in the form the program
// writes it: a list of maps whose keys and texts hold no escape and whose
// values are texts, numbers, true, false or null. Whole numbers of up to 18
// digits and plain texts are read here; any other number is read by the
// JSON parser, and every value that is not such a number or text becomes
// the Record the parser would make, read by the decoded document's rules.
// So an entry reads exactly as PlainEntries reads it, without a Record per
// value. Anything else (an escape, a list or a map inside an entry, text
// that is not JSON) reads nothing, and PlainEntries reads the ledger.
class WrittenEntries {
 public:
  bool read(std::string_view text, std::vector<LedgerEntry>& out) {
    p_ = text.data();
    end_ = p_ + text.size();
    // Room for an entry per map at once: a ledger of fifty entries grown
    // one at a time moved them six times.
    out.reserve(std::size_t(std::count(text.begin(), text.end(), '{')));
    skip();
    if (!take('[')) return false;
    skip();
    if (take(']')) return ended();
    for (;;) {
      if (!entry(out)) return false;
      skip();
      if (take(',')) continue;
      if (take(']')) return ended();
      return false;
    }
  }

 private:
  struct Slot {
    enum Kind : unsigned char { none, whole, text, other } kind = none;
    std::int64_t number = 0;
    std::string_view bytes;
    Record value;  // `other` only
  };
  static constexpr int kMembers = 6;
  static constexpr std::string_view kNames[kMembers] = {"date", "debit", "credit", "ref", "mode", "voucher"};

  void skip() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool ended() {
    skip();
    return p_ == end_;
  }
  // A text without escapes, checked as the parser checks one: no control
  // character, well-formed UTF-8.
  bool plainText(std::string_view& out) {
    if (!take('"')) return false;
    const char* from = p_;
    bool wide = false;
    for (; p_ != end_; ++p_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      wide |= c >= 0x80;
    }
    if (p_ == end_) return false;
    out = std::string_view(from, std::size_t(p_ - from));
    ++p_;
    return !wide || wellFormedUtf8(out);
  }
  // RFC 3629's forms, as the JSON parser accepts them.
  static bool wellFormedUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        ++i;
        continue;
      }
      std::size_t length = 0;
      unsigned char low = 0x80, high = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
      } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
      } else {
        return false;
      }
      if (s.size() - i < length) return false;
      for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
      }
      i += length;
    }
    return true;
  }
  bool literal(std::string_view word, Record value, Slot& slot) {
    if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    slot.kind = Slot::other;
    slot.value = std::move(value);
    return true;
  }
  bool number(Slot& slot) {
    const char* from = p_;
    const bool minus = take('-');
    const char* digits = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    const auto count = std::size_t(p_ - digits);
    const bool more = p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E');
    if (count > 0 && count <= 18 && !(count > 1 && *digits == '0') && !more) {
      std::int64_t v = 0;
      for (const char* d = digits; d != p_; ++d) v = v * 10 + (*d - '0');
      slot.kind = Slot::whole;
      slot.number = minus ? -v : v;
      return true;
    }
    while (p_ != end_ &&
           ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' || *p_ == '+' || *p_ == '-'))
      ++p_;
    try {
      slot.value = Record::parse(from, p_);
    } catch (const std::exception&) {
      return false;
    }
    slot.kind = Slot::other;
    return slot.value.is_number();
  }
  bool value(Slot& slot) {
    if (p_ == end_) return false;
    const char c = *p_;
    if (c == '"') {
      slot.kind = Slot::text;
      return plainText(slot.bytes);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(slot);
    return literal("true", true, slot) || literal("false", false, slot) || literal("null", nullptr, slot);
  }
  // The member a key names, told apart by its length first: the names
  // differ in length but for "date" and "mode".
  Slot& slotOf(std::string_view key) {
    int at = -1;
    switch (key.size()) {
      case 3:
        at = 3;
        break;
      case 4:
        at = key[0] == 'd' ? 0 : 4;
        break;
      case 5:
        at = 1;
        break;
      case 6:
        at = 2;
        break;
      case 7:
        at = 5;
        break;
    }
    return at >= 0 && key == kNames[at] ? slots_[at] : ignored_;
  }
  bool entry(std::vector<LedgerEntry>& out) {
    skip();
    if (!take('{')) return false;
    for (Slot& s : slots_) s.kind = Slot::none;
    skip();
    if (take('}')) return made(out);
    for (;;) {
      skip();
      std::string_view key;
      if (!plainText(key)) return false;
      skip();
      if (!take(':')) return false;
      skip();
      Slot& slot = slotOf(key);
      if (!value(slot)) return false;
      skip();
      if (take(',')) continue;
      if (take('}')) return made(out);
      return false;
    }
  }
  // As wholeAt, moneyAt and textAt read a decoded entry's members.
  static std::int64_t wholeIn(const Slot& s) {
    switch (s.kind) {
      case Slot::none:
        return 0;
      case Slot::whole:
        return s.number;
      case Slot::text: {
        const Record v(std::string(s.bytes));
        return wholeOf(&v);
      }
      case Slot::other:
        return wholeOf(&s.value);
    }
    return 0;
  }
  static Money moneyIn(const Slot& s) {
    switch (s.kind) {
      case Slot::none:
        return {};
      case Slot::whole:
        return Money::whole(s.number);
      case Slot::text:
        return moneyOf(Record(std::string(s.bytes)));
      case Slot::other:
        return moneyOf(s.value);
    }
    return {};
  }
  // The words an entry repeats (its voucher, its mode) are shared between
  // the ledger's entries, not made again for each.
  QString textIn(const Slot& s, bool repeated) {
    switch (s.kind) {
      case Slot::none:
        return {};
      case Slot::whole:
        return QString::number(s.number);
      case Slot::text:
        if (repeated) {
          for (const auto& [bytes, text] : words_)
            if (bytes == s.bytes) return text;
        }
        {
          QString text = QString::fromUtf8(s.bytes.data(), qsizetype(s.bytes.size()));
          if (repeated && words_.size() < 8) words_.emplace_back(s.bytes, text);
          return text;
        }
      case Slot::other:
        return textOfValue(s.value);
    }
    return {};
  }
  bool made(std::vector<LedgerEntry>& out) {
    out.push_back({wholeIn(slots_[0]), moneyIn(slots_[1]), moneyIn(slots_[2]), textIn(slots_[3], false),
                   textIn(slots_[4], true), textIn(slots_[5], true), 0});
    return true;
  }

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  Slot slots_[kMembers];
  Slot ignored_;
  std::vector<std::pair<std::string_view, QString>> words_;
};

// A party's stored text as the books read it: the plain ledger read
// straight from its text, anything else decoded whole.
DecodedParty decodePartyText(const std::string& text) {
  const std::vector<std::string_view> members = store::detail::pickMemberTexts(text, partyKeys());
  if (!members[2].empty()) {
    DecodedParty out;
    bool read = WrittenEntries().read(members[2], out.entries);
    if (!read) {
      PlainEntries plain;
      read = Record::sax_parse(members[2].begin(), members[2].end(), &plain);
      out.entries = std::move(plain.entries);
    }
    if (read) {
      Record named = Record::object();
      if (!members[1].empty()) named["name"] = store::detail::pickedMember(members[1]);
      out.name = textAt(named, "name");
      return out;
    }
  }
  return decodeParty(store::detail::pickMembers(text, partyKeys()));
}

// The entries' places in the order of their instant under `key`, equal
// instants in ledger order. A stable radix sort of the instants, 16 bits a
// pass, a pass skipped where every instant has the same digit: a sort by
// comparison of a hundred thousand entries was a third of a book's first
// read, and a year of instants differs only in its low 48 bits.
template <class Key>
std::vector<std::uint32_t> placesBy(const std::vector<LedgerEntry>& entries, const Key& key) {
  struct Keyed {
    std::uint64_t key;  // the instant with its sign bit flipped, so unsigned order is signed order
    std::uint32_t place;
  };
  const std::size_t n = entries.size();
  std::vector<Keyed> from(n), to(n);
  for (std::uint32_t i = 0; i < n; ++i)
    from[i] = {static_cast<std::uint64_t>(key(entries[i].date)) ^ (std::uint64_t(1) << 63), i};
  constexpr int kDigitBits = 16;
  constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;
  std::vector<std::uint32_t> starts(kDigits);
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const Keyed& k : from) ++starts[(k.key >> shift) & (kDigits - 1)];
    if (n == 0 || starts[(from[0].key >> shift) & (kDigits - 1)] == n) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t& s : starts) sum += std::exchange(s, sum);
    for (const Keyed& k : from) to[starts[(k.key >> shift) & (kDigits - 1)]++] = k;
    from.swap(to);
  }
  std::vector<std::uint32_t> places;
  places.reserve(n);
  for (const Keyed& k : from) places.push_back(k.place);
  return places;
}

std::int64_t instantOf(const LedgerEntry& e, EntryTime time) {
  return time == EntryTime::millis ? millisMicros(e.date) : secondsOrMillisMicros(e.date);
}

// Each party's entries in the assembled ledgers, and its first fault.
struct PartySpan {
  std::uint32_t first = 0, count = 0;
  std::optional<std::string> fault;
};

// The ledgers made party by party in table order; a party's entries are
// moved in when freshly decoded and copied from the ledgers kept before
// when its text is unchanged, so they are held once.
class Assembly {
 public:
  Assembly(std::size_t parties, std::size_t entries) {
    out_->names.reserve(parties);
    out_->entries.reserve(entries);
    spans_.reserve(parties);
  }
  template <class It>
  void add(const QString& name, const std::optional<std::string>& fault, It first, It last) {
    const auto place = static_cast<std::uint32_t>(out_->names.size());
    const auto from = static_cast<std::uint32_t>(out_->entries.size());
    out_->names.push_back(name);
    for (; first != last; ++first) {
      out_->entries.push_back(*first);
      out_->entries.back().party = place;
    }
    if (fault && !out_->fault) out_->fault = fault;
    spans_.push_back({from, static_cast<std::uint32_t>(out_->entries.size() - from), fault});
  }
  std::shared_ptr<PartyLedgers> finish(std::vector<PartySpan>* spans = nullptr) {
    out_->byMillis = placesBy(out_->entries, [](std::int64_t d) { return millisMicros(d); });
    // Dates the program writes are milliseconds, which both rules read
    // alike: then both orders are the same.
    const bool alike = std::all_of(out_->entries.begin(), out_->entries.end(), [](const LedgerEntry& e) {
      return secondsOrMillisMicros(e.date) == millisMicros(e.date);
    });
    out_->bySecondsOrMillis =
        alike ? out_->byMillis
              : placesBy(out_->entries, [](std::int64_t d) { return secondsOrMillisMicros(d); });
    if (spans) *spans = std::move(spans_);
    return std::move(out_);
  }

 private:
  std::shared_ptr<PartyLedgers> out_ = std::make_shared<PartyLedgers>();
  std::vector<PartySpan> spans_;
};

// What is kept of one table: its ledgers, and each row's place in them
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
  std::uint32_t place = 0;  // in the kept ledgers
};
struct Kept {
  std::mutex lock;
  std::optional<std::uint64_t> count;
  std::unordered_map<const void*, std::int64_t> versions;  // by connection
  std::shared_ptr<const PartyLedgers> ledgers;
  std::vector<PartySpan> spans;                    // by place in the ledgers
  std::unordered_map<std::int64_t, KeptRow> rows;  // by rowid
};

std::size_t fingerprintOf(std::string_view text) {
  // A fingerprint of the whole text with its length: a changed document
  // that kept both is a 64-bit coincidence.
  return qHash(QByteArrayView(text.data(), qsizetype(text.size())), 0x9e3779b9u);
}

QThreadPool* decodingPool() {
  // Never deleted: its idle threads end by themselves.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    return p;
  }();
  return pool;
}

// A row of the table as read: its place in the kept ledgers when its text
// is unchanged; otherwise its text, decoded on the pool, where a row that
// had no text kept is also fingerprinted.
struct ReadRow {
  std::int64_t rowid = 0;
  std::size_t bytes = 0;
  std::size_t hash = 0;
  bool hashed = false;
  std::optional<std::uint32_t> place;
  std::string text;
  DecodedParty party;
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
      // Another connection's version stays: unchanged, it says nothing was
      // committed since it was noted, which was at or before this read. So
      // books on several threads, each with a connection of its own, do not
      // each read the table again.
      kept.versions[connection] = version;
      // The rows in table order, as a read of the whole table gives them.
      out.emplace();
      SQLite::Statement q(db, std::string("SELECT rowid, data FROM ") + Model::table);
      while (q.executeStep()) {
        const std::int64_t rowid = q.getColumn(0).getInt64();
        const SQLite::Column data = q.getColumn(1);
        if (data.isNull())
          throw std::runtime_error("row " + std::to_string(rowid) + ": the stored data is missing");
        const char* text = data.getText();  // before its length, as SQLite asks
        ReadRow& r = out->emplace_back();
        r.rowid = rowid;
        r.bytes = static_cast<std::size_t>(data.getBytes());
        const auto it = kept.rows.find(rowid);
        if (it != kept.rows.end() && it->second.bytes == r.bytes) {
          r.hash = fingerprintOf(std::string_view(text, r.bytes));
          r.hashed = true;
          if (it->second.hash == r.hash) {
            r.place = it->second.place;
            continue;
          }
        }
        r.text.assign(text, r.bytes);
      }
      return out;
    });
    if (!read) return kept.ledgers;
    std::vector<ReadRow>& rows = *read;
    std::vector<ReadRow*> fresh;
    for (ReadRow& r : rows)
      if (!r.place) fresh.push_back(&r);
    // A whole table at the first read: its documents decoded on a pool of
    // their own. Not the global one: this runs on it, holding the lock that
    // other books on it wait for, and with every one of its threads so
    // taken the decoding would never start.
    QtConcurrent::blockingMap(decodingPool(), fresh, [](ReadRow* r) {
      try {
        if (!r->hashed) r->hash = fingerprintOf(r->text);
        r->party = decodePartyText(r->text);
      } catch (const std::exception& e) {
        r->error = e.what();
      }
      std::string().swap(r->text);
    });
    for (const ReadRow* r : fresh)
      if (!r->error.empty()) throw std::runtime_error(r->error);
    std::size_t entries = 0;
    for (const ReadRow& r : rows) entries += r.place ? kept.spans[*r.place].count : r.party.entries.size();
    Assembly assembly(rows.size(), entries);
    std::unordered_map<std::int64_t, KeptRow> next;
    next.reserve(rows.size());
    for (std::uint32_t place = 0; place < rows.size(); ++place) {
      ReadRow& r = rows[place];
      next.emplace(r.rowid, KeptRow{r.bytes, r.hash, place});
      if (r.place) {
        const PartySpan& span = kept.spans[*r.place];
        const auto first = kept.ledgers->entries.begin() + span.first;
        assembly.add(kept.ledgers->names[*r.place], span.fault, first, first + span.count);
      } else {
        assembly.add(r.party.name, r.party.fault, std::make_move_iterator(r.party.entries.begin()),
                     std::make_move_iterator(r.party.entries.end()));
      }
    }
    std::shared_ptr<const PartyLedgers> ledgers = assembly.finish(&kept.spans);
    kept.rows = std::move(next);
    kept.ledgers = ledgers;
    kept.count = count;
    return ledgers;
  } catch (const std::exception& e) {
    // As a failed read of the store: logged, nothing contributed, and
    // nothing counted as checked.
    kept.ledgers.reset();
    kept.spans.clear();
    kept.rows.clear();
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
    kept.spans.clear();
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
  Assembly assembly(rows.size(), 0);
  for (const Record& r : rows) {
    const DecodedParty d = decodeParty(r);
    assembly.add(d.name, d.fault, d.entries.begin(), d.entries.end());
  }
  return assembly.finish();
}

}  // namespace accounting
