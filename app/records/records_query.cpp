/*
 * Reads the records list from the orders table, merges it with remote rows held in memory, and
 * adds up totals and summary figures under the same filters. conditions() turns the filters into a
 * WHERE text and its arguments; the list, the totals and the figures all build on it, so they
 * agree on which rows count. These reads run inside withSearch, which registers the search
 * function before a statement that names it is prepared. Paging goes by cursor: readLocalRows
 * gives a position for each row, and readPage moves on only past the rows it took.
 */
#include <app/records/records_query.h>

#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/order_indexes.h>

#include <QHash>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace records {

using store::Record;
using store::RecordList;

namespace {

using Arg = std::variant<std::int64_t, double, std::string>;

// A piece of WHERE text and the values of its question marks, in the order the marks stand.
// Whoever appends text with further marks must append their values after these.
struct Sql {
  std::string text;
  std::vector<Arg> args;
};

void bindAll(SQLite::Statement& q, const std::vector<Arg>& args) {
  // SQLite counts parameters from 1. Each value is bound in its own type, so a number is compared
  // as a number and not as text.
  int i = 1;
  for (const Arg& a : args) {
    if (const auto* n = std::get_if<std::int64_t>(&a))
      q.bind(i++, *n);
    else if (const auto* d = std::get_if<double>(&a))
      q.bind(i++, *d);
    else
      q.bind(i++, std::get<std::string>(a));
  }
}

std::string num(const char* key) { return store::detail::numberExpression(key); }

// The same rule over a cart line (`l.value` of json_each over the cart).
std::string lineNum(const char* key) {
  // Works on the text of the expression: "json_type(data," becomes "json_type(l.value,", the 5
  // characters cut off being "data,". It therefore relies on numberExpression writing its calls in
  // exactly this form, and the query around it must name the cart's json_each "l".
  std::string e = store::detail::numberExpression(key);
  for (const std::string from : {"json_type(data,", "json_extract(data,"}) {
    const std::string to = from.substr(0, from.size() - 5) + "l.value,";
    // The search goes on behind the inserted text, so a replaced call is not looked at again.
    for (std::size_t at = e.find(from); at != std::string::npos; at = e.find(from, at + to.size()))
      e.replace(at, from.size(), to);
  }
  return e;
}

const std::string& timeExpr() {
  static const std::string e = store::orderTimeExpression();
  return e;
}

// "Unpaid" for a missing or null status, else its text.
const char* const kStatus =
    "(CASE WHEN json_type(data,'$.paymentStatus') IS NULL OR json_type(data,'$.paymentStatus') = 'null' "
    "THEN 'Unpaid' ELSE CAST(json_extract(data,'$.paymentStatus') AS TEXT) END)";

// The search compares as the screen does (QString's lower case, not
// SQLite's ASCII one): a function of this file, registered on the
// connection for the statement. A text of ASCII letters only is lowered in
// place and searched as bytes, the same answer without a QString per row
// (a search that matches nothing asks every row of the range).
struct Needle {
  QString text;     // lower-cased
  QByteArray utf8;  // of `text`
};

// Writes the lowered text to `lowered`, which must have room for `size` bytes; the caller checks
// this against its buffer. A needle with letters beyond ASCII cannot occur in such a text, so
// comparing bytes gives the right "no".
bool asciiContains(const char* text, int size, const QByteArray& needle, char* lowered) {
  for (int i = 0; i < size; ++i) {
    const char c = text[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return std::string_view(lowered, std::size_t(size))
             .find(std::string_view(needle.constData(), std::size_t(needle.size()))) !=
         std::string_view::npos;
}

void containsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* needle = static_cast<const Needle*>(sqlite3_user_data(ctx));
  char buffer[256];
  for (int i = 0; i < argc; ++i) {
    // A missing name or phone is passed over, so an order without them can still be found by its
    // id.
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size in bytes.
    const int size = sqlite3_value_bytes(argv[i]);
    if (!text) continue;
    // A text longer than the buffer, or with a byte of 0x80 or above, takes the QString way
    // instead.
    const bool ascii = size <= int(sizeof buffer) &&
                       std::all_of(text, text + size, [](char c) { return (unsigned char)c < 0x80; });
    if (ascii ? asciiContains(text, size, needle->utf8, buffer)
              : QString::fromUtf8(text, size).toLower().contains(needle->text)) {
      sqlite3_result_int(ctx, 1);
      return;
    }
  }
  sqlite3_result_int(ctx, 0);
}

// SQLite keeps only the pointer and gets no destructor for it, so the needle must outlive the
// statements that use it. Registering again replaces the function on that connection, which is how
// each search gets its own needle.
void registerSearch(SQLite::Database& db, const Needle* needle) {
  if (sqlite3_create_function_v2(db.getHandle(), "records_contains", 3, SQLITE_UTF8,
                                 const_cast<Needle*>(needle), containsFunction, nullptr, nullptr,
                                 nullptr) != SQLITE_OK)
    throw std::runtime_error("the records search could not be prepared");
}

// A search of spaces only ends up empty and counts as no search. conditions() and withSearch both
// decide by this text, so the function is registered exactly when the SQL calls it.
QString searchOf(const Filters& f) { return f.search.toLower().trimmed(); }

// The mode's condition over the documents themselves, for the reads that go
// by another index than the list's.
std::string modeOverData(bool creditNotes) {
  // IS and IS NOT give a plain yes or no for NULL too. An order without a documentType is a sale;
  // with "<>" the comparison would be NULL and the order would drop out.
  return creditNotes ? "json_extract(data,'$.documentType') IS 'creditNote'"
                     : "json_extract(data,'$.documentType') IS NOT 'creditNote' AND "
                       "json_type(data,'$.isDeleted') IS NOT 'true'";
}

// The tax series rule for a row without a saved series, from its amounts or
// its lines: the one part of the filters that reads the document.
const std::string& unsavedTaxStateExpr() {
  // Without a cart object the amounts decide: taxable 100 with tax 0 is "No Tax", while taxable 0
  // with tax 0 is "Tax". With a cart, a single line whose originalTax is above 0 and whose tax is
  // 0 makes the whole order "No Tax".
  static const std::string e = "(CASE WHEN json_type(data,'$.cart') IS NOT 'object' THEN (CASE WHEN " +
                               num("taxTotal") + " = 0 AND " + num("taxableTotal") +
                               " > 0 THEN 'No Tax' ELSE 'Tax' END) "
                               "WHEN EXISTS (SELECT 1 FROM json_each(data,'$.cart') AS l WHERE l.type = "
                               "'object' AND " +
                               lineNum("originalTax") + " > 0 AND " + lineNum("tax") +
                               " = 0) THEN 'No Tax' ELSE 'Tax' END)";
  return e;
}

// The tax series rule of savedTaxState() in SQL: the saved series, else the
// rule of a row without one.
const std::string& taxStateExpr() {
  static const std::string e =
      "(CASE WHEN json_type(data,'$.taxSeries') IS NOT NULL AND json_type(data,'$.taxSeries') <> 'null' "
      "THEN CAST(json_extract(data,'$.taxSeries') AS TEXT) ELSE " +
      unsavedTaxStateExpr() + " END)";
  return e;
}

// The mode, the date and the filters of the screen, over the key
// columns of the list index (store/order_indexes.h), so that a filter is
// answered from the index; the device filter is the caller's (this
// device's rows are all "Windows").
Sql conditions(const Filters& f, bool withDates = true) {
  namespace l = store::order_list;
  const auto col = [](const char* c) { return std::string(c); };
  Sql w;
  w.text = col(l::mode) + " = " + std::to_string(f.creditNotes ? l::kCreditNote : l::kSale);
  if (withDates) {
    // BETWEEN includes both ends. It is not true for a NULL time, so a date filter also drops the
    // rows without a timestamp.
    if (const auto bounds = loadBounds(f)) {
      w.text += " AND " + timeExpr() + " BETWEEN ? AND ?";
      w.args.push_back(bounds->first);
      w.args.push_back(bounds->second);
    }
  }
  if (!searchOf(f).isEmpty())
    w.text += " AND records_contains(" + col(l::id) + ", " + col(l::name) + ", " + col(l::phone) + ")";
  if (f.status != QLatin1String("All")) {
    w.text += " AND " + col(l::status) + " = ?";
    w.args.push_back(f.status.toStdString());
  }
  // The stored part amounts count as well as the method. A "Split" order with 50 in cash and 30 by
  // card is found under Cash, Card and Split. Another value, such as "All", adds no condition.
  const std::string method = l::method;
  if (f.method == QLatin1String("Cash"))
    w.text += " AND (" + method + " = 'Cash' OR " + col(l::cash) + " > 0)";
  else if (f.method == QLatin1String("UPI"))
    w.text += " AND (" + method + " IN ('UPI','Transfer','Bank Transfer') OR " + col(l::upi) + " > 0)";
  else if (f.method == QLatin1String("Card"))
    w.text += " AND (" + method + " = 'Card' OR " + col(l::card) + " > 0)";
  else if (f.method == QLatin1String("Split"))
    w.text += " AND " + method + " = 'Split'";
  if (f.waiter != QLatin1String("All")) {
    w.text += " AND " + col(l::waiter) + " = ?";
    w.args.push_back(f.waiter.toStdString());
  }
  if (f.tax != QLatin1String("All")) {
    w.text += " AND (CASE WHEN " + col(l::series) + " IS NOT NULL THEN " + col(l::series) + " ELSE " +
              unsavedTaxStateExpr() + " END) = ?";
    w.args.push_back(f.tax.toStdString());
  }
  return w;
}

// Rows without a timestamp are listed only without a date filter (they are
// of 1 January 1970, a day no date picker offers).
bool untimedListed(const Filters& f) { return !loadBounds(f).has_value(); }

std::string keyPaths() {
  std::string paths;
  // Each path brings its own leading comma, as the text is put straight after "data" in
  // json_extract. Given two or more paths, json_extract returns an array in their order, which
  // readLocalRows matches with loadedKeys() by position; a single path would give a bare value
  // instead.
  for (const std::string& k : loadedKeys()) paths += ", '$." + k + "'";
  return paths;
}

// An integer time stays an integer in the cursor, so the next page compares with exactly the value
// that was stored.
Record compared(const SQLite::Column& c) {
  if (c.isInteger()) return c.getInt64();
  if (c.isFloat()) return c.getDouble();
  return nullptr;
}

template <class F>
auto withSearch(const Filters& f, F&& work) {
  // The needle lives in this frame, and the whole read runs before the frame ends. `work` must
  // therefore finish its statements and not hand one out.
  Needle needle{searchOf(f), {}};
  needle.utf8 = needle.text.toUtf8();
  store::Order::ensureTable();
  return store::Database::read([&](SQLite::Database& db) {
    if (!needle.text.isEmpty()) registerSearch(db, &needle);
    return work(db);
  });
}

// A missing time counts as 0, the same value readLocalRows gives its untimed rows, so both kinds
// sort alike in the merge.
double timeOf(const Record& row) {
  const Record* t = store::find(row, "timestamp");
  return t && t->is_number() ? t->get<double>() : 0;
}

}  // namespace

// Credit notes ignore the device filter, as they have local rows only (see passingRemote).
bool localRowsShown(const Filters& f) { return f.creditNotes || f.deviceScope != scope::kAndroid; }

std::string localRowsSql(const Filters& f, bool untimed, bool after) {
  // The question marks stand in this order: those of the conditions, then the cursor, then the
  // limit. readLocalRows binds its values in the same order.
  const Sql w = conditions(f);
  const char* dir = f.oldestFirst ? "" : " DESC";
  std::string sql = "SELECT id, json_extract(data" + keyPaths() + "), " + taxStateExpr() + ", " + timeExpr() +
                    " FROM orders WHERE " + w.text + " AND " + timeExpr() +
                    (untimed ? " IS NULL" : " IS NOT NULL");
  if (after) {
    const char* op = f.oldestFirst ? ">" : "<";
    // The id decides between rows of equal time. Newest first, after (500, 'B') comes (500, 'A');
    // a comparison by time alone would skip it. Untimed rows go by id only, since a comparison
    // with NULL is never true.
    sql += untimed ? std::string(" AND id ") + op + " ?" : " AND (" + timeExpr() + ", id) " + op + " (?, ?)";
  }
  sql += untimed ? std::string(" ORDER BY id") + dir : " ORDER BY " + timeExpr() + dir + ", id" + dir;
  return sql + " LIMIT ?";
}

LocalRows readLocalRows(const Filters& f, const std::optional<LocalCursor>& after, int limit) {
  LocalRows out;
  if (!localRowsShown(f) || limit <= 0) return out;
  const std::vector<std::string>& keys = loadedKeys();
  // The phases in display order: oldest first, the untimed rows (as 0) come
  // before the others.
  std::vector<bool> phases;
  if (f.oldestFirst && untimedListed(f)) phases.push_back(true);
  phases.push_back(false);
  if (!f.oldestFirst && untimedListed(f)) phases.push_back(true);
  std::size_t start = 0;
  if (after) {
    const auto at = std::find(phases.begin(), phases.end(), after->untimed);
    // A cursor in the untimed phase has no place once a date filter removes that phase; the start
    // then lies behind the last phase and no rows are read.
    start = at == phases.end() ? phases.size() : std::size_t(at - phases.begin());
  }
  withSearch(f, [&](SQLite::Database& db) {
    for (std::size_t p = start; p < phases.size() && int(out.rows.size()) < limit; ++p) {
      const bool untimed = phases[p];
      // Only the phase the cursor stands in goes on from it; a later phase starts at its
      // beginning.
      const bool continuing = after && p == start;
      Sql w = conditions(f);
      SQLite::Statement q(db, localRowsSql(f, untimed, continuing));
      std::vector<Arg> args = w.args;
      if (continuing) {
        if (!untimed) {
          // Bound as the type it was read with, to match the first of the two cursor marks in
          // localRowsSql.
          if (after->timestamp.is_number_integer())
            args.push_back(after->timestamp.get<std::int64_t>());
          else
            args.push_back(after->timestamp.is_number() ? after->timestamp.get<double>() : 0.0);
        }
        args.push_back(after->id);
      }
      // The limit is shared by the phases: of 50, a first phase that gave 30 rows leaves 20 for
      // the next.
      args.push_back(std::int64_t(limit - int(out.rows.size())));
      bindAll(q, args);
      while (q.executeStep()) {
        const std::string id = q.getColumn(0).getString();
        if (q.getColumn(1).isNull()) throw std::runtime_error("row " + id + ": the stored data is missing");
        const Record values = Record::parse(q.getColumn(1).getString());
        Record row = Record::object();
        // A key that is absent or null in the document is left out of the row, so a lookup finds
        // nothing in either case.
        for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
          if (!values[i].is_null()) row[keys[i]] = values[i];
        row[kTaxStateKey] = q.getColumn(2).getString();
        LocalCursor c{untimed, untimed ? Record() : compared(q.getColumn(3)), id};
        // The time is taken from the cursor before the cursor is moved away. An untimed row sorts
        // as 0 but keeps a null in its cursor.
        out.times.push_back(c.timestamp.is_number() ? c.timestamp.get<double>() : 0);
        out.cursors.push_back(std::move(c));
        out.rows.push_back(std::move(row));
      }
    }
    return 0;
  });
  return out;
}

ListPage readPage(const Filters& f, const ListPosition& from, int limit, const RecordList& remote) {
  ListPage page;
  page.next = from;
  LocalRows local;
  // A full page of local rows is read, as none of the remote ones may be due yet. Rows left over
  // are dropped and read again for the next page, because the cursor has not passed them.
  if (!from.localDone) local = readLocalRows(f, from.local, limit);
  std::size_t i = 0, j = from.remote;
  // Local rows cannot run out too soon: if `limit` of them were read, taking them all fills the
  // page, and if fewer came, the table has no more.
  while (int(page.rows.size()) < limit) {
    const bool haveLocal = i < local.rows.size(), haveRemote = j < remote.size();
    if (!haveLocal && !haveRemote) break;
    bool takeLocal = haveLocal;
    if (haveLocal && haveRemote) {
      const double tl = local.times[i], tr = timeOf(remote[j]);
      // Both lists must already be in display order. Newest first, local 30 and 10 with remote 20
      // gives 30, 20, 10. At equal times the local row goes first in either direction, which keeps
      // the order the same from page to page.
      takeLocal = f.oldestFirst ? tl <= tr : tl >= tr;
    }
    if (takeLocal) {
      page.rows.push_back(std::move(local.rows[i]));
      page.next.local = local.cursors[i];
      ++i;
    } else {
      page.rows.push_back(remote[j++]);
    }
  }
  page.next.remote = j;
  // Fewer local rows than asked for and all of them taken: none is left.
  if (!from.localDone && int(local.rows.size()) < limit && i == local.rows.size()) page.next.localDone = true;
  return page;
}

void forEachListChunk(const Filters& f, const RecordList& remote, int chunk,
                      const std::function<void(const RecordList&)>& take) {
  ListPosition at;
  // Ends at the first empty page. The chunk must be above 0, or the first page is empty already
  // and `take` is not called.
  for (;;) {
    ListPage page = readPage(f, at, chunk, remote);
    if (page.rows.empty()) return;
    take(page.rows);
    at = page.next;
  }
}

std::string localTotalsSql(const Filters& f) {
  // TOTAL gives 0.0 where SUM would give NULL, so an empty selection needs no case of its own.
  return std::string("SELECT COUNT(*), TOTAL(") + store::order_list::total + ") FROM orders WHERE " +
         conditions(f).text;
}

std::string queryPlan(const Filters& f, const std::string& sql) {
  return withSearch(f, [&](SQLite::Database& db) {
    // The arguments stay unbound, as the plan is made without running the query. Preparing it
    // still needs the search function, so `f` must be the filters the SQL was built from.
    SQLite::Statement q(db, "EXPLAIN QUERY PLAN " + sql);
    std::string plan;
    while (q.executeStep()) plan += q.getColumn(3).getString() + "\n";
    return plan;
  });
}

ListTotals readLocalTotals(const Filters& f) {
  ListTotals out;
  if (!localRowsShown(f)) return out;
  const Sql w = conditions(f);
  const std::string sql = localTotalsSql(f);
  return withSearch(f, [&](SQLite::Database& db) {
    SQLite::Statement q(db, sql);
    bindAll(q, w.args);
    // An aggregate without GROUP BY gives exactly one row, even when no order matches.
    q.executeStep();
    out.count = q.getColumn(0).getInt64();
    out.finalTotal = q.getColumn(1).getDouble();
    return out;
  });
}

SummaryFigures readLocalFigures(const Filters& f) {
  SummaryFigures out;
  if (!localRowsShown(f)) return out;
  const Sql w = conditions(f);
  // Each value is read once per row in the inner query (LIMIT keeps SQLite
  // from folding it into the outer one).
  const std::string rows = "SELECT " + num("taxableTotal") + " AS ta, " + num("taxTotal") + " AS tx, " +
                           num("serviceCharge") + " AS sc, " + num("writeOffAmount") + " AS wo, " +
                           num("roundOff") + " AS ro, " + num("finalTotal") + " AS fi, " + kStatus +
                           " AS st, " +
                           "COALESCE(CAST(json_extract(data,'$.paymentMethod') AS TEXT),'') AS me, " +
                           num("cashAmount") + " AS ca, " + num("upiAmount") + " AS up, " +
                           num("cardAmount") + " AS cd FROM orders WHERE " + w.text + " LIMIT -1";
  // A paid order without part amounts puts its whole final total under its method: 100 by "Cash"
  // adds 100 to cash. With parts of 60 in cash and 40 by UPI, those parts are added instead.
  // Orders that are not "Paid" add to none of the three.
  const std::string unparted = "st = 'Paid' AND ca = 0 AND up = 0 AND cd = 0";
  // The status is compared exactly here. An order with a status other than the three named counts
  // in the number of bills and the final total, but in none of paid, unpaid and credit.
  const std::string sums =
      "SELECT COUNT(*), TOTAL(ta), TOTAL(tx), TOTAL(sc), TOTAL(wo), TOTAL(ro), TOTAL(fi), "
      "TOTAL(CASE WHEN st = 'Paid' THEN fi END), TOTAL(CASE WHEN st = 'Unpaid' THEN fi END), "
      "TOTAL(CASE WHEN st = 'Credit' THEN fi END), "
      "TOTAL(CASE WHEN " +
      unparted +
      " THEN (CASE WHEN me = 'Cash' THEN fi ELSE 0 END) WHEN st = 'Paid' THEN ca END), TOTAL(CASE WHEN " +
      unparted + " THEN (CASE WHEN me IN ('UPI','Transfer','Bank Transfer') THEN fi ELSE 0 END) " +
      "WHEN st = 'Paid' THEN up END), TOTAL(CASE WHEN " + unparted +
      " THEN (CASE WHEN me = 'Card' THEN fi ELSE 0 END) WHEN st = 'Paid' THEN cd END) FROM (" + rows + ")";
  // Products: the lines of the rows paid in any letter case, named, with a
  // quantity above 0.
  const std::string paid =
      "SELECT data FROM orders WHERE " + w.text +
      " AND json_type(data,'$.paymentStatus') IS NOT NULL AND json_type(data,'$.paymentStatus') "
      "<> 'null' AND lower(CAST(json_extract(data,'$.paymentStatus') AS TEXT)) = 'paid' AND "
      "json_type(data,'$.cart') = 'object' LIMIT -1";
  // Names are grouped after white space at their ends is cut off; letter case still separates
  // them. Two at 50 and one at 45 under one name give quantity 3 and sales 145.
  const std::string products =
      "SELECT name, TOTAL(q), TOTAL(q * p) FROM (SELECT trim(CAST(json_extract(l.value,'$.name') AS TEXT), "
      "char(32,9,10,13,12,11)) AS name, " +
      lineNum("quantity") + " AS q, " + lineNum("price") + " AS p FROM (" + paid +
      ") AS o, json_each(o.data,'$.cart') AS l WHERE l.type = 'object' AND json_type(l.value,'$.name') IS "
      "NOT NULL "
      "AND json_type(l.value,'$.name') <> 'null' LIMIT -1) WHERE name <> '' AND q > 0 GROUP BY name";
  return withSearch(f, [&](SQLite::Database& db) {
    {
      SQLite::Statement q(db, sums);
      bindAll(q, w.args);
      q.executeStep();
      out.bills = q.getColumn(0).getInt();
      // The fields stand in the order of the sums in the SELECT, one column on because of the
      // count; a sum added there needs its place here.
      double* fields[] = {&out.taxable,  &out.tax,        &out.serviceCharge, &out.writeOff,
                          &out.roundOff, &out.finalTotal, &out.paid,          &out.unpaid,
                          &out.credit,   &out.cash,       &out.transfer,      &out.card};
      for (int i = 0; i < 12; ++i) *fields[i] = q.getColumn(i + 1).getDouble();
    }
    SQLite::Statement q(db, products);
    // The products query contains the conditions once, so the same arguments fit both statements.
    bindAll(q, w.args);
    while (q.executeStep())
      out.products.push_back({QString::fromStdString(q.getColumn(0).getString()), q.getColumn(1).getDouble(),
                              q.getColumn(2).getDouble()});
    // Sorted here and not in SQL, by sales and then by name, so that equal sales have a fixed
    // order.
    std::sort(out.products.begin(), out.products.end(), [](const SummaryProduct& a, const SummaryProduct& b) {
      return a.sales != b.sales ? a.sales > b.sales : a.name < b.name;
    });
    return out;
  });
}

void addFigures(SummaryFigures& into, const SummaryFigures& more) {
  into.bills += more.bills;
  into.taxable += more.taxable;
  into.tax += more.tax;
  into.serviceCharge += more.serviceCharge;
  into.writeOff += more.writeOff;
  into.roundOff += more.roundOff;
  into.finalTotal += more.finalTotal;
  into.paid += more.paid;
  into.unpaid += more.unpaid;
  into.credit += more.credit;
  into.cash += more.cash;
  into.transfer += more.transfer;
  into.card += more.card;
  // Maps a name to its position in `into`. The positions hold because products are only appended
  // in the loop; sorting has to wait until it is over.
  QHash<QString, std::size_t> at;
  for (std::size_t i = 0; i < into.products.size(); ++i) at.insert(into.products[i].name, i);
  for (const SummaryProduct& p : more.products) {
    if (auto it = at.constFind(p.name); it != at.cend()) {
      into.products[*it].qty += p.qty;
      into.products[*it].sales += p.sales;
    } else {
      // The new name is entered too, so a second line of that name in `more` is added to the
      // first.
      at.insert(p.name, into.products.size());
      into.products.push_back(p);
    }
  }
  std::sort(into.products.begin(), into.products.end(), [](const SummaryProduct& a, const SummaryProduct& b) {
    return a.sales != b.sales ? a.sales > b.sales : a.name < b.name;
  });
}

RecordList passingRemote(const RecordList& remote, const std::vector<RowKeys>& keys, const Filters& f) {
  RecordList out;
  if (f.creditNotes) return out;  // the credit notes are this device's only
  // passingRows gives positions in `keys`, so `keys` must hold one entry for each remote row, in
  // the same order.
  for (int i : passingRows(keys, f)) out.push_back(remote[std::size_t(i)]);
  return out;
}

std::string waiterNamesSql() {
  // Gives the smallest name above the bound one. Feeding each answer back in walks through the
  // distinct names without reading every order.
  const std::string name = store::orderWaiterName();
  return "SELECT " + name + " FROM orders WHERE " + store::kOrderWaiterCondition + " AND " + name +
         " > ? ORDER BY " + name + " LIMIT 1";
}

std::string waiterNewestSql(bool creditNotes) {
  // NULL sorts last in descending order, so an untimed order comes up only when the waiter has no
  // timed one.
  return "SELECT " + timeExpr() + " FROM orders WHERE " + store::kOrderWaiterCondition + " AND " +
         store::orderWaiterName() + " = ? AND " + modeOverData(creditNotes) + " ORDER BY " + timeExpr() +
         " DESC LIMIT 1";
}

std::vector<std::pair<QString, std::int64_t>> readWaiterUses(bool creditNotes) {
  store::Order::ensureTable();
  const std::string names = waiterNamesSql(), newest = waiterNewestSql(creditNotes);
  return store::Database::read([&](SQLite::Database& db) {
    std::vector<std::pair<QString, std::int64_t>> out;
    // One step of the index per name: the next name after the last one.
    std::string last;
    for (;;) {
      SQLite::Statement next(db, names);
      next.bind(1, last);
      if (!next.executeStep()) break;
      last = next.getColumn(0).getString();
      SQLite::Statement time(db, newest);
      time.bind(1, last);
      // A waiter without an order in this mode yields no row and is left out; one whose orders are
      // all untimed is listed with 0.
      if (time.executeStep())
        out.emplace_back(QString::fromStdString(last),
                         time.getColumn(0).isNull() ? 0 : time.getColumn(0).getInt64());
    }
    return out;
  });
}

}  // namespace records
