/*
 * Builds customer records from a form, finds and sorts them, and turns a customer's transactions
 * into a ledger for display. Records are JSON whose fields may be absent or of another type, so
 * the readers have an answer for each such case. For display, sortedLines reads the entries into
 * typed lines in date order, and viewOf then picks and totals those of one period. Debits and
 * credits are doubles; addAllocation alone works in whole hundredths, to split a payment without
 * losing any of it.
 */
#include <app/customers/customer_record.h>

#include <app/core/json_parse.h>
#include <app/core/time_util.h>
#include <app/store/database.h>
#include <app/store/party_models.h>

#include <QDateTime>
#include <QTime>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace customers {

using store::Record;

namespace {

template <class T>
T recordValueOrRaise(store::StoreResult<T> r) {
  // Throwing keeps a failed read apart from an empty result, and the problem value goes along with
  // the message.
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
}

}  // namespace

double amountOf(const Record& r, const char* key) { return store::num(r, key); }

double balanceOf(const Record& customer) {
  // Taken from the totals on the record, not summed from its transactions, so code that adds an
  // entry must update the totals too.
  return amountOf(customer, "debit") - amountOf(customer, "credit");
}

namespace {

std::optional<std::int64_t> millisOf(const Record& entry) {
  const Record* v = store::find(entry, "date");
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // Only a whole number within range is a moment; 1.5e12 written as a
    // double by another writer still is.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    // The limit of 9.0e15 is just under 2^53 (about 9.007e15), so each double that gets here is an
    // exact whole number and the cast loses nothing.
    return static_cast<std::int64_t>(d);
  }
  if (v->is_string()) {
    bool ok = false;
    // Text counts only when it is one whole number: " 1718459130123 " is read, "2024-06-15" is
    // not.
    const qlonglong n = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

}  // namespace

// An undated entry also gives 0; hasEntryDate tells it from an entry dated at the epoch itself.
std::int64_t entryMillis(const Record& entry) { return millisOf(entry).value_or(0); }
bool hasEntryDate(const Record& entry) { return millisOf(entry).has_value(); }

std::optional<Record> ledgerOf(const Record& customer) {
  const Record* t = store::find(customer, "transactions");
  // A missing or null list is an empty ledger, while a value of another type gives no ledger at
  // all. Callers must keep the two apart: saving a new list in the second case would overwrite
  // data that could not be read. The result is a copy, so changes to it do not reach the customer.
  if (!t || t->is_null()) return Record::array();
  if (!t->is_array()) return std::nullopt;
  return *t;
}

// ---------------------------------------------------------------- the form

QString& CustomerForm::operator[](const char* key) {
  // Compares the characters, since equal literals need not share an address. An unknown key throws
  // because there is no slot to refer to, whereas value() answers it with an empty text.
  for (std::size_t i = 0; i < kFormKeys.size(); ++i)
    if (qstrcmp(kFormKeys[i], key) == 0) return values[i];
  throw std::invalid_argument(std::string("no form key ") + key);
}

QString CustomerForm::value(const char* key) const {
  for (std::size_t i = 0; i < kFormKeys.size(); ++i)
    if (qstrcmp(kFormKeys[i], key) == 0) return values[i].trimmed();
  return {};
}

CustomerForm CustomerForm::of(const Record& customer) {
  CustomerForm f;
  // Texts are taken as stored; trimming waits until value() reads them.
  for (std::size_t i = 0; i < kFormKeys.size(); ++i) f.values[i] = store::text(customer, kFormKeys[i]);
  return f;
}

Record newCustomerRecord(const CustomerForm& form) {
  Record r = Record::object();
  for (const char* key : kFormKeys) r[key] = form.value(key).toStdString();
  r["debit"] = 0.0;
  r["credit"] = 0.0;
  return r;
}

Record shortcutCustomerRecord(const CustomerForm& form) {
  Record r = Record::object();
  // Only these six fields are stored, and unlike newCustomerRecord an empty transactions list goes
  // in as well.
  for (const char* key : {"name", "phone", "address", "arabicName", "vatNo", "crNo"})
    r[key] = form.value(key).toStdString();
  r["debit"] = 0.0;
  r["credit"] = 0.0;
  r["transactions"] = Record::array();
  return r;
}

// ---------------------------------------------------------------- the list

std::vector<Record> customerKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  // One json_extract of every path: SQLite parses each document once, where
  // a call per key compares the whole text with its cached parse every time
  // (a customer's ledger makes it several kilobytes).
  std::string paths;
  for (const std::string& k : keys) {
    // The keys become part of the SQL text, so anything beyond ASCII letters, digits and the
    // underscore is refused; a quote or a dot would change the statement or the path.
    if (k.empty() || !std::all_of(k.begin(), k.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }))
      throw std::invalid_argument("not a plain key: " + k);
    paths += ",'$." + k + "'";
  }
  // With one path json_extract gives the value itself; a second path makes
  // it a list like the others.
  if (keys.size() == 1) paths += paths;
  store::Customer::ensureTable();
  // The callback only copies texts out; parsing them waits until it has returned.
  const std::vector<std::string> texts = store::Database::read([&](SQLite::Database& db) {
    std::vector<std::string> out;
    SQLite::Statement q(db, "SELECT json_extract(data" + paths + ") FROM customers");
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
  });
  std::vector<Record> rows;
  rows.reserve(texts.size());
  for (const std::string& text : texts) {
    const Record values = core::parseJson<Record>(text);
    Record row = Record::object();
    // Values arrive in the order of keys. For a single key the doubled path yields two equal
    // values, and the bound on keys.size() ignores the second. A key the document lacks arrives as
    // null and is left out of the row, yet each customer still has a row.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
      if (!values[i].is_null()) row[keys[i]] = values[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---------------------------------------------------------------- matchers

bool isSaleCustomer(const Record& customer, const QString& name, const QString& phone) {
  // Case is ignored in the name but not in the phone, and outer blanks in neither count: " Ali "
  // matches "ali".
  return store::text(customer, "name").trimmed().toLower() == name.trimmed().toLower() &&
         store::text(customer, "phone").trimmed() == phone.trimmed();
}

std::optional<Record> findSaleCustomer(const QString& name, const QString& phone) {
  // By the key columns kept for this rule (app/store/customer_keys.h): a
  // customer whose keys are the wanted ones matches as it is; a NULL key is
  // one SQLite cannot fold as the rule does, so such a customer's own name
  // and phone are compared here. The first match in the table's order wins,
  // as when every customer was compared.
  const std::optional<QString> folded = store::customerSaleName(name);
  const std::string wantedPhone = phone.trimmed().toStdString();
  const std::string wantedName = folded ? folded->toStdString() : std::string();
  // Both statements take the phone first and the folded name second. bind with an index alone
  // binds NULL, used when the wanted name has no folded form.
  const auto bindWanted = [&](SQLite::Statement& q) {
    q.bind(1, wantedPhone);
    if (folded)
      q.bind(2, wantedName);
    else
      q.bind(2);
  };
  store::Customer::ensureTable();
  const std::optional<std::string> id = store::Database::read([&](SQLite::Database& db) {
    std::optional<std::pair<std::int64_t, std::string>> best;
    {
      store::CachedStatement q(db, store::customerSaleMatchSql());
      bindWanted(*q);
      if (q->executeStep()) best.emplace(q->getColumn(0).getInt64(), q->getColumn(1).getString());
    }
    store::CachedStatement q(db, store::customerSaleCandidatesSql());
    bindWanted(*q);
    while (q->executeStep()) {
      const std::int64_t rowid = q->getColumn(0).getInt64();
      // Candidates beyond the key match cannot come first in the table. With a key match at row
      // 40, a candidate at row 12 may still replace it, but row 41 ends the search. This relies on
      // the candidates arriving in rowid order.
      if (best && best->first < rowid) break;
      const Record values = core::parseJson<Record>(q->getColumn(1).getString());
      Record c = Record::object();
      const char* keys[] = {"id", "name", "phone"};
      for (std::size_t i = 0; i < std::size(keys) && i < values.size(); ++i)
        if (!values[i].is_null()) c[keys[i]] = values[i];
      if (isSaleCustomer(c, name, phone)) {
        best.emplace(rowid, store::text(c, "id").toStdString());
        break;
      }
    }
    return best ? std::optional<std::string>(best->second) : std::nullopt;
  });
  if (!id) return std::nullopt;
  // The search yields only an id; the full record is loaded once the read above is over. A failed
  // load throws instead of looking like no match.
  return recordValueOrRaise(store::Customer::getChecked(store::toQString(*id)));
}

QString foldedKey(const Record& r, const char* key) { return store::text(r, key).toLower(); }

bool nameTaken(const std::vector<Record>& list, const QString& name, const QString& exceptId) {
  const QString wanted = name.trimmed().toLower();
  for (const Record& c : list) {
    // Lets a customer being edited keep its own name; with an empty exceptId nobody is skipped.
    if (!exceptId.isEmpty() && store::text(c, "id") == exceptId) continue;
    if (store::text(c, "name").trimmed().toLower() == wanted) return true;
  }
  return false;
}

bool matchesSearch(const Record& customer, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  return foldedKey(customer, "name").contains(q) || foldedKey(customer, "phone").contains(q) ||
         foldedKey(customer, "address").contains(q);
}

bool matchesNameOrPhone(const Record& customer, const QString& query) {
  const QString q = query.trimmed().toLower();
  // No early return is needed for a blank query: every text contains the empty text, so it matches
  // here too.
  return foldedKey(customer, "name").contains(q) || foldedKey(customer, "phone").contains(q);
}

void sortByName(std::vector<Record>& list) {
  // Each name is lowercased once, not at each comparison, and sorted beside its position in the
  // list. The sort is stable, so customers with equal names keep their order.
  std::vector<std::pair<QString, std::size_t>> keys;
  keys.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keys.emplace_back(foldedKey(list[i], "name"), i);
  // By UTF-16 code unit, as the list has always compared names.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
  });
  std::vector<Record> sorted;
  sorted.reserve(list.size());
  // Each position occurs once in keys, so no record is moved from twice.
  for (const auto& k : keys) sorted.push_back(std::move(list[k.second]));
  list = std::move(sorted);
}

// ---------------------------------------------------------------- entries

Record receiptEntry(std::int64_t dateMillis, double amount, std::int64_t number, const QString& method) {
  // The ref takes the form "RCPT-12 | cash", which receiptNumberOf and splitLedgerRef take apart
  // again; a change of format must be made in all three.
  return Record{{"date", dateMillis},
                {"debit", 0.0},
                {"credit", amount},
                {"voucher", kReceipt},
                {"ref", QStringLiteral("RCPT-%1 | %2").arg(number).arg(method).toStdString()},
                {"receivedBy", kReceivedBy}};
}

void addAllocation(Record& entry, double amount, double dueBefore) {
  // In whole hundredths, so that the two parts add up to the amount exactly
  // as the ledger counts it.
  const auto cents = [](double v) { return std::isfinite(v) ? std::llround(v * 100) : 0LL; };
  const long long total = cents(amount);
  // Paying 100.00 against 30.50 due gives total 10000 and debt 3050: 30.5 to the debt, 69.5 to the
  // deposit. A negative due counts as 0, and one above the payment is held to the payment. The max
  // keeps the upper bound from falling below 0, which clamp does not allow.
  const long long debt = std::clamp(cents(dueBefore), 0LL, std::max(total, 0LL));
  entry["appliedToDebt"] = static_cast<double>(debt) / 100;
  entry["depositAmount"] = static_cast<double>(total - debt) / 100;
}

std::optional<std::int64_t> receiptNumberOf(const QString& ref) {
  // "RCPT-12 | cash" is cut to "RCPT-12 ", then to 12. The prefix is removed but not required, so
  // a plain "12" reads as 12 too, while "cash | 12" gives nothing.
  QString head = ref.section(QLatin1Char('|'), 0, 0);
  head.remove(QStringLiteral("RCPT-"));
  bool ok = false;
  const qlonglong n = head.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

std::optional<double> parsePaymentAmount(const QString& typed) {
  const auto n = store::parseNumber(typed.trimmed().toStdString());
  // The isfinite test is needed for NaN, which would pass the comparison with 0.
  if (!n || !std::isfinite(*n) || *n <= 0) return std::nullopt;
  return *n;
}

// ---------------------------------------------------------------- the ledger as shown

LedgerRef splitLedgerRef(const QString& ref) {
  if (!ref.contains(QLatin1Char('|'))) return {ref, {}};
  const QStringList parts = ref.split(QLatin1Char('|'));
  const QString first = parts.value(0).trimmed();
  const QString second = parts.size() > 1 ? parts.value(1).trimmed() : QString();
  static const QStringList kModeFirst = {"cash", "upi", "card", "bank"};
  // The payment mode may stand on either side: "cash | INV-7" gives INV-7 and cash, and "RCPT-12 |
  // cash" gives RCPT-12 and cash. If nothing follows the mode, the whole text stays as the
  // reference. Parts after the second are dropped.
  if (kModeFirst.contains(first.toLower())) return {second.isEmpty() ? ref : second, first};
  return {first, second};
}

bool LedgerPeriod::contains(std::int64_t millis) const {
  if (!filtered()) return true;
  // The end is the start of its last second, so the extra 1000 takes in 23:59:59.999 but not the
  // following midnight. Both ends are read here, so filtered() must be true only when both are
  // set.
  return millis >= *startMillis && millis < *endMillis + 1000;
}

LedgerPeriod LedgerPeriod::days(const QDate& first, const QDate& last) {
  LedgerPeriod p;
  // Both ends are local times, and the last day is included.
  p.startMillis = QDateTime(first, QTime(0, 0, 0)).toMSecsSinceEpoch();
  p.endMillis = QDateTime(last, QTime(23, 59, 59)).toMSecsSinceEpoch();
  return p;
}

std::vector<LedgerLine> sortedLines(const Record& customer) {
  std::vector<LedgerLine> lines;
  const std::optional<Record> ledger = ledgerOf(customer);
  // A ledger of the wrong type shows as no lines; only ledgerOf tells it from an empty one.
  if (!ledger) return lines;
  lines.reserve(ledger->size());
  for (const Record& e : *ledger) {
    LedgerLine l;
    l.entry = e;
    // The type check comes before the lookup, so an entry that is not an object counts as undated.
    const auto ms = e.is_object() ? millisOf(e) : std::nullopt;
    l.millis = ms.value_or(0);
    l.dated = ms.has_value();
    l.debit = amountOf(e, "debit");
    l.credit = amountOf(e, "credit");
    l.voucher = store::isNullOrMissing(e, "voucher") ? QString::fromLatin1(kBill) : store::text(e, "voucher");
    l.ref = store::isNullOrMissing(e, "ref") ? QStringLiteral("-") : store::text(e, "ref");
    l.receivedBy = store::text(e, "receivedBy");
    lines.push_back(std::move(l));
  }
  // Undated lines sort as 0, ahead of anything dated after 1970. Lines of the same moment keep
  // their ledger order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const LedgerLine& a, const LedgerLine& b) { return a.millis < b.millis; });
  return lines;
}

LedgerView viewOf(const std::vector<LedgerLine>& sorted, const LedgerPeriod& period) {
  LedgerView v;
  for (const LedgerLine& l : sorted) {
    // An undated entry reads 1970: it falls in no period chosen from 2000 on.
    if (!period.contains(l.millis)) continue;
    // The totals cover only the lines in the period; nothing is carried over from earlier ones.
    v.debit += l.debit;
    v.credit += l.credit;
    v.lines.push_back(l);
  }
  return v;
}

QString entryDateText(const LedgerLine& line) {
  const std::int64_t ms = line.dated ? line.millis : QDateTime::currentMSecsSinceEpoch();
  // formatMicros takes microseconds, hence the factor of 1000.
  return core::formatMicros(ms * 1000, QStringLiteral("dd/MM/yyyy hh:mm a"));
}

QString money(double amount) { return QString::number(amount, 'f', 2); }

QString shortAmount(double amount) {
  QString s = QString::number(amount, 'g', 17);
  // The shortest text that reads back the same number.
  for (int p = 1; p <= 17; ++p) {
    // 12.345 first reads back equal at five digits. Seventeen are enough for every finite double,
    // so the loop finds a match for each of them.
    const QString c = QString::number(amount, 'g', p);
    if (c.toDouble() == amount) {
      s = c;
      break;
    }
  }
  // With one digit 100 comes out as "1e+02", which is rewritten as "100.0".
  if (s.contains(QLatin1Char('e'))) s = QString::number(amount, 'f', 1);
  if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
  return s;
}

}  // namespace customers
