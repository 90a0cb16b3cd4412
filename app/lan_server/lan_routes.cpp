/*
 * Maps the LAN server's methods and paths to routes, decides who may use them and builds their
 * replies. matchRoute names the route, refuseAccess tests it and sets `keyed`, then runRoute
 * answers at once, or runTaskRoute for the routes isTaskRoute picks, which wait for printing or a
 * cancellation. Table routes go through a fixed list of table operations; the ordering routes
 * check a guest's input before storing it. Recently answered orders and the index of open bills
 * are shared between requests, each behind its own mutex. bodyCapRule uses the same route table to
 * choose a body limit.
 */
#include <app/lan_server/lan_routes.h>

#include <app/core/json_parse.h>
#include <app/lan_server/customer_menu.h>
#include <app/lan_server/device_key.h>
#include <app/lan_server/local_pos_server.h>
#include <app/lan_server/qr_acceptance.h>
#include <app/platform/data_paths.h>
#include <app/pos/cart_lines.h>
#include <app/printing/print_invoice.h>
#include <app/sales/order_rules.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/store/printer_model.h>
#include <app/store/settings_row.h>
#include <app/store/staff.h>
#include <app/ui_base/background_work.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <QCoroFuture>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace lan_server {

using store::Record;

namespace {

// ---- replies

const QByteArray kNeedKey =
    "Device key required. Enter the LAN device key shown on the POS under Admin Server IP.";
const QByteArray kKeyStoreDown =
    "The secure store is not available, so this device cannot be checked. Try again when it is.";

// dump() throws on text that is not valid UTF-8 instead of writing broken JSON, so building a
// reply can itself fail.
QByteArray jsonText(const Record& value) { return QByteArray::fromStdString(value.dump()); }

// Errors come in two shapes: the record routes send {"error": ...}, the ordering routes {"status":
// "error", "message": ...}. Route::orderingShape tells refuseAccess which of them a route speaks.
LanReply recordError(const QString& text, int status = 500) {
  return LanReply::json(jsonText(Record{{"error", text.toStdString()}}), status);
}
LanReply orderingError(const QString& text, int status = 500) {
  return LanReply::json(jsonText(Record{{"status", "error"}, {"message", text.toStdString()}}), status);
}
LanReply success() { return LanReply::json(jsonText(Record{{"status", "success"}})); }

QString whatOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A request body as JSON, its nesting bounded; throws for anything else.
Record parseBody(const QByteArray& body) {
  return core::parseJson<Record>(std::string_view(body.constData(), std::size_t(body.size())));
}
Record parseObject(const QByteArray& body) {
  Record doc = parseBody(body);
  // The record routes call parseBody and make this test themselves, after looking up the table, so
  // that an unknown table is answered with 404 first.
  if (!doc.is_object()) throw std::invalid_argument("the body is not a JSON object");
  return doc;
}

// ---- the waiting state of a QR order, and the names of tables

bool isWaiting(const Record& order) {
  // True, 1, 1.0 and the text "true" wait; 0, 2, the text "1" and a missing field do not.
  // kWaitingSql states the same rule in SQL, and the two have to change together.
  const Record* p = store::find(order, "isPending");
  if (!p) return false;
  if (p->is_boolean()) return p->get<bool>();
  if (p->is_number()) return p->get<double>() == 1;
  if (p->is_string()) return p->get<std::string>() == "true";
  return false;
}

bool isUnaccepted(const Record& order) {
  // Wider than isWaiting by the text "1". The open bills use it to leave out orders nobody has
  // accepted yet.
  const Record* p = store::find(order, "isPending");
  if (p && p->is_string() && p->get<std::string>() == "1") return true;
  return isWaiting(order);
}

QString textOrEmpty(const Record& r, std::string_view key) {
  // A missing field, null and an empty text all give an empty string, so callers that must tell
  // them apart need store::find.
  const Record* v = store::find(r, key);
  if (!v || v->is_null()) return {};
  return store::toQString(store::textOf(*v));
}

// ---- the record routes' tables

struct TableOps {
  // `name` is what a request path carries, `table` what the SQL uses; the two need not be equal.
  // The operations are plain function pointers, so a lambda stored here cannot capture anything.
  const char* name;
  const char* table;
  void (*ensure)();
  store::StoreResult<std::optional<QString>> (*add)(Record&);
  store::StoreResult<bool> (*update)(const Record&);
  store::StoreResult<bool> (*remove)(const QString&);
};

// Builds one row from a model class. M has to offer `table`, ensureTable and the three checked
// operations as static members; a class lacking one fails to compile here.
template <class M>
TableOps opsOf(const char* name) {
  return {name,
          M::table,
          [] { M::ensureTable(); },
          [](Record& r) { return M::addChecked(r); },
          [](const Record& r) { return M::updateChecked(r); },
          [](const QString& id) { return M::removeChecked(id); }};
}

// Built at the first call and unchanged afterwards, so pointers into it stay valid until the
// program ends. A table name from a path is compared with these names only; the SQL is built from
// the row's own `table`.
const std::vector<TableOps>& tableOps() {
  static const std::vector<TableOps> ops = [] {
    std::vector<TableOps> v = {
        opsOf<store::Account>("accounts"),
        opsOf<store::Customer>("customers"),
        opsOf<store::DiningTableCategory>("dining_table_categories"),
        opsOf<store::DiningTable>("dining_tables"),
        opsOf<store::Invstock>("invstock"),
        opsOf<store::Kitchen>("kitchens"),
        opsOf<store::Order>("orders"),
        opsOf<store::Printer>("printers"),
        opsOf<store::ProductCategory>("product_categories"),
        opsOf<store::Product>("products"),
        opsOf<store::Waiter>("waiters"),
        opsOf<store::QrOrder>("qr_order"),
    };
    // A sale is written through the sales rules: an open work period, issued
    // numbers never overwritten, cancellations kept.
    for (TableOps& t : v) {
      // `remove` is left as it is: deleting an order is a task route, which reaches
      // sales::Order::remove through cancelOrder and not through this list.
      if (std::string_view(t.name) != "orders") continue;
      t.add = [](Record& r) { return sales::Order::addChecked(r); };
      t.update = [](const Record& r) { return sales::Order::updateChecked(r); };
    }
    return v;
  }();
  return ops;
}

// The comparison is exact, so "Orders" is not "orders". Null for a name not in the list, which the
// callers answer with 404.
const TableOps* tableNamed(const QString& name) {
  for (const TableOps& t : tableOps())
    if (name == QLatin1String(t.name)) return &t;
  return nullptr;
}

// The live invoices of the orders table, as the default listing of orders
// has them (no credit notes, no cancelled invoices), in SQL.
// The records list's mode column says the same without parsing the text;
// the text is read only where the column holds nothing. The column is
// tested row by row ("+"), never by its index: a page walks the ids.
constexpr const char* kLiveOrders =
    "(+list_mode = 0 OR (list_mode IS NULL AND (json_type(data) IS NOT 'object' OR"
    " (json_extract(data, '$.documentType') IS NOT 'creditNote' AND json_type(data, '$.isDeleted') IS NOT"
    " 'true'))))";

// The stored texts of a table as one JSON array, never decoded (what a
// device reads is what was stored), a page at a time in the order of the
// ids. Each page is a read of its own, so no reader is held for the whole
// answer; a record replaced meanwhile keeps its id and is sent once.
class StoredPages final : public BodyPages {
 public:
  explicit StoredPages(const TableOps& t) : ensure_(t.ensure) {
    const std::string from = std::string(" FROM ") + t.table + " WHERE ";
    const std::string live =
        std::string_view(t.name) == "orders" ? std::string(" AND ") + kLiveOrders : std::string();
    // Pages continue after the last id instead of by an offset, so rows added or removed before
    // that point neither shift nor repeat what follows.
    const std::string page = live + " ORDER BY id LIMIT " + std::to_string(kRows);
    // The first page starts from an empty after_ and uses >=, since > would pass over a row whose
    // id is the empty text. Later pages use > so that the last row sent is not sent again.
    firstSql_ = "SELECT id, data" + from + "id >= ?1" + page;
    nextSql_ = "SELECT id, data" + from + "id > ?1" + page;
    withoutIdSql_ = "SELECT data" + from + "id IS NULL" + live;
  }

  // Gives the next piece of the array, and an empty piece once it has ended. The pieces joined in
  // order form one JSON text: "[" comes with the first call, "]" with the one that finds the end.
  QByteArray next() override {
    QByteArray out;
    if (ended_) return out;
    if (!opened_) {
      ensure_();
      out += '[';
      // Rows without an id have no place in the order of ids, so they are all read once, ahead of
      // the pages.
      store::Database::read([&](SQLite::Database& db) {
        SQLite::Statement q(db, withoutIdSql_);
        while (q.executeStep()) append(out, q.getColumn(0));
      });
      opened_ = true;
    }
    // Several reads may fill one page: with small records the 2000 rows of a read can stay below
    // the byte limit, and the loop then reads on.
    while (!ended_ && out.size() < kPageBytes) {
      int rows = 0;
      bool full = false;
      store::Database::read([&](SQLite::Database& db) {
        SQLite::Statement q(db, paged_ ? nextSql_ : firstSql_);
        q.bind(1, after_);
        while (q.executeStep()) {
          ++rows;
          // Moved on before the record is appended, so a row whose data is null is passed as well
          // and not met again.
          after_ = q.getColumn(0).getString();
          append(out, q.getColumn(1));
          // Tested after the append: a record is never split, and a page may exceed the limit by
          // the rest of its last record.
          if (out.size() >= kPageBytes) {
            full = true;
            break;
          }
        }
      });
      paged_ = true;
      // A read that was not cut short and gave fewer rows than it asked for was the last. With
      // 4000 small rows the reads give 2000, 2000 and 0, and the third ends the array.
      if (!full && rows < kRows) ended_ = true;
    }
    if (ended_) out += ']';
    return out;
  }

  // Lets tableList see that the first piece was already the whole answer, so that nothing more has
  // to be sent.
  bool done() const { return ended_; }

 private:
  // The row limit bounds one read, the byte limit (262144) one piece of the answer; whichever is
  // reached first ends the read.
  static constexpr int kRows = 2000;
  static constexpr qsizetype kPageBytes = 256 * 1024;

  void append(QByteArray& out, const SQLite::Column& c) {
    if (c.isNull()) return;
    // any_ lives across calls, so the comma between two pages is written by the later one, and a
    // skipped null record leaves no comma behind.
    if (any_) out += ',';
    any_ = true;
    out.append(static_cast<const char*>(c.getBlob()), c.getBytes());
  }

  void (*ensure_)();
  std::string firstSql_, nextSql_, withoutIdSql_;
  std::string after_;
  bool opened_ = false, paged_ = false, ended_ = false, any_ = false;
};

// What the web menu reads of products and categories; a key gets the whole
// records (purchase prices, stock and the rest stay with the paired devices).
Record publicView(const Record& doc, std::initializer_list<const char*> keys) {
  // Works by a list of allowed keys: a field added to the records later stays out of the guests'
  // view until it is named by the caller.
  Record out = Record::object();
  for (const char* k : keys)
    if (const Record* v = store::find(doc, k)) out[k] = *v;
  return out;
}

// A menu entry's `finalPrice`: what the till will charge for it, by the
// acceptance's own pricing, so the guest never sees another price than the
// bill. An entry that cannot be priced is left without one.
void addGuestPrice(Record& entry, const Record& product, const std::string& key, bool taxOn) {
  try {
    // guestUnitPrice is evaluated before anything is assigned to the caller's view of the product
    // or variant it describes. A throw is swallowed here so that one bad record does not cost the
    // guest the whole menu.
    entry["finalPrice"] = guestUnitPrice(product, key, taxOn);
  } catch (const std::exception&) {
  }
}

QByteArray publicArray(const TableOps& t) {
  const bool products = std::string_view(t.name) == "products";
  const store::RecordList all =
      products ? store::Product::getAllChecked().value : store::ProductCategory::getAllChecked().value;
  // Read once per listing, so every price in one menu follows the same state of the switch.
  const bool taxOn = products && qrTaxSwitch();
  Record list = Record::array();
  for (const Record& doc : all) {
    if (!doc.is_object()) continue;
    if (!products) {
      list.push_back(publicView(doc, {"id", "name", "image"}));
      continue;
    }
    Record p = publicView(doc, {"id", "name", "barcode", "category", "image", "price", "dineInPrice",
                                "discount", "tax", "taxType", "stockRatio", "kitchenName"});
    const std::string id = store::textOf(doc.value("id", Record(nullptr)));
    addGuestPrice(p, doc, id, taxOn);
    if (const Record* variants = store::find(doc, "variants"); variants && variants->is_array()) {
      Record vs = Record::array();
      for (const Record& v : *variants) {
        if (!v.is_object()) continue;
        Record shown = publicView(v, {"name", "price", "dineInPrice", "stockRatio"});
        // Priced from the whole product and a key made of its id and the variant's name: "12" and
        // "Large" give "12_Large". The cut-down view would lack fields the pricing may need.
        addGuestPrice(shown, doc, id + "_" + pos::variantName(v).toStdString(), taxOn);
        vs.push_back(std::move(shown));
      }
      p["variants"] = vs;
    }
    list.push_back(std::move(p));
  }
  return jsonText(list);
}

LanReply tableList(const Route& route, const LanRequest& request, bool keyed) {
  const TableOps* t = tableNamed(route.table);
  if (!t) return recordError(QStringLiteral("Table \"%1\" not mapped in server.").arg(route.table), 404);
  try {
    // The guests' menu asks for its own view, whoever else may read more:
    // it holds the prices the till will charge.
    const bool menu = request.query.hasQueryItem(QStringLiteral("menu"));
    // On the two public tables, "menu" gives the public view even to a paired device. Without it a
    // device with the key gets the whole records, and one without the key gets them only while
    // unpaired devices are allowed.
    if (route.publicWithoutKey && (menu || (!keyed && !unpairedDevicesAllowed())))
      return LanReply::json(publicArray(*t));
    // The first page here, where a failure still gets its answer; the rest
    // as the connection takes it.
    auto pages = std::make_shared<StoredPages>(*t);
    LanReply reply = LanReply::json(pages->next());
    // The reply takes over the page reader, which keeps its place between calls and has to live
    // until the last piece is fetched.
    if (!pages->done()) reply.morePages = std::move(pages);
    return reply;
  } catch (const std::exception& e) {
    qDebug().noquote() << "LAN server: reading" << t->table << "failed:" << e.what();
    return recordError(whatOf(e));
  }
}

LanReply tableAdd(const Route& route, const LanRequest& request) {
  try {
    // Parsed before the table is looked up: a body that is not JSON is reported as such even when
    // the table is unknown too.
    Record doc = parseBody(request.body);
    const TableOps* t = tableNamed(route.table);
    if (!t) return recordError(QStringLiteral("Table \"%1\" not mapped for POST.").arg(route.table), 404);
    if (!doc.is_object()) throw std::invalid_argument("the record is not a JSON object");
    const auto stored = t->add(doc);
    // A store that failed says so: a device that read "success" would drop
    // the record it meant to keep.
    if (stored.failed || !stored.value)
      return recordError(stored.error.isEmpty() ? "not stored" : stored.error);
    // The id comes from the store and not from the body, as the store decides under which id the
    // record was kept.
    return LanReply::json(jsonText(Record{{"status", "success"}, {"id", stored.value->toStdString()}}));
  } catch (const std::exception& e) {
    return recordError(whatOf(e));
  }
}

LanReply tableUpdate(const Route& route, const LanRequest& request) {
  try {
    Record doc = parseBody(request.body);
    const TableOps* t = tableNamed(route.table);
    if (!t) return recordError(QStringLiteral("Table \"%1\" not mapped for PUT.").arg(route.table), 404);
    if (!doc.is_object()) throw std::invalid_argument("the record is not a JSON object");
    // The id in the path wins over one in the body, so a request cannot change another record than
    // the one it names.
    doc["id"] = route.recordId.toStdString();
    const auto updated = t->update(doc);
    return LanReply::json(jsonText(Record{{"status", "success"}, {"updated", updated.value}}));
  } catch (const std::exception& e) {
    return recordError(whatOf(e));
  }
}

LanReply tableDelete(const Route& route, const LanRequest& request) {
  const TableOps* t = tableNamed(route.table);
  if (!t) return recordError(QStringLiteral("Table \"%1\" not mapped for DELETE.").arg(route.table), 404);
  // Logged before the attempt, so the line is there even if the removal throws. Orders do not come
  // this way; cancelOrder handles and logs them.
  qDebug().noquote() << QStringLiteral("LAN server: %1 deletes %2/%3")
                            .arg(request.peer.toString(), route.table, route.recordId);
  try {
    return LanReply::json(
        jsonText(Record{{"status", "success"}, {"deleted", t->remove(route.recordId).value}}));
  } catch (const std::exception& e) {
    return recordError(whatOf(e));
  }
}

LanReply qrOrderDelete(const LanRequest& request) {
  const QString id = request.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
  if (id.isEmpty()) return recordError(QStringLiteral("Missing ID parameter"), 404);
  qDebug().noquote() << QStringLiteral("LAN server: %1 deletes QR order %2").arg(request.peer.toString(), id);
  return LanReply::json(
      jsonText(Record{{"status", "success"}, {"deleted", store::QrOrder::removeChecked(id).value}}));
}

// ---- tax switch and pictures

LanReply taxSwitch() {
  // The answer when the setting is missing, cannot be read or is not an object. The reader gets a
  // JSON object in each case and sees the tax as off.
  Record answer = {{"isTaxEnabled", false}};
  const auto row = store::SettingsRow::dataChecked(QStringLiteral("setting-tax-toggle"));
  if (row.failed) {
    qDebug().noquote() << "Settings table error: " + row.error;
  } else if (row.value) {
    try {
      Record doc = core::parseJson<Record>(*row.value);
      if (!doc.is_object()) throw std::invalid_argument("the tax switch is not a JSON object");
      // Replaced only after the parse and the test for an object, so a throw above leaves the
      // default in place.
      answer = std::move(doc);
    } catch (const std::exception& e) {
      qDebug().noquote() << "Settings table error: " + whatOf(e);
    }
  }
  return LanReply::json(jsonText(answer));
}

LanReply imageNamed(const QString& fileName) {
  // One reply for every kind of miss (a refused name, no data folder, no such file), so that they
  // look the same from outside.
  const LanReply missing = [] {
    LanReply r = LanReply::text("Image not found", 404);
    r.cors = false;
    return r;
  }();
  // Both imageByPath and the /images/ route end here. The name has to be a single path component:
  // with a separator or ".." it could point outside the images folder, and a NUL could cut it
  // short.
  if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.contains('/') ||
      fileName.contains('\\') || fileName.contains(QChar(0)))
    return missing;
  try {
    const std::optional<QString> root = platform::AppFileSystem::knownAppDataRoot();
    if (!root) return missing;
    QFile file(*root + QStringLiteral("/images/") + fileName);
    // Tested apart from open() so that a missing file or a folder gives 404, while a file that
    // exists but cannot be opened gives 500.
    if (!QFileInfo(file).isFile()) return missing;
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open");
    LanReply r;
    r.contentType = "image/jpeg";
    r.body = file.readAll();
    return r;
  } catch (const std::exception&) {
    LanReply r = LanReply::text("Error loading image", 500);
    r.cors = false;
    return r;
  }
}

LanReply imageByPath(const LanRequest& request) {
  const QString path = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
  // Keeps what follows the last separator of either kind: "C:\pics\tea.jpg" gives "tea.jpg".
  // Without a separator both searches give -1 and the whole text is kept; a path ending in one
  // gives an empty name and so 404.
  const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return imageNamed(path.isEmpty() ? QString() : path.mid(cut + 1));
}

LanReply menuPage(const LanRequest& request) {
  // The default stands in for a missing parameter only; "?table=" passes an empty name on.
  const QString table = request.query.hasQueryItem(QStringLiteral("table"))
                            ? request.query.queryItemValue(QStringLiteral("table"), QUrl::FullyDecoded)
                            : QStringLiteral("DineIn");
  LanReply r;
  r.contentType = "text/html; charset=utf-8";
  // Caches between the phones and us keep the two forms apart.
  r.headers.append(qMakePair(QByteArray("Vary"), QByteArray("Accept-Encoding")));
  // Content-Encoding has to go with the compressed body and nowhere else, or the browser would
  // fail to decode the page.
  if (acceptsGzip(request.acceptEncoding)) {
    r.body = generateCustomerMenuGzip(table);
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
  } else {
    r.body = generateCustomerMenuHtml(table);
  }
  return r;
}

// ---- guests' input

struct GuestLimits {
  // Text limits count UTF-16 units, as QString::size() does. `name` also bounds table names,
  // device ids and line keys. Some replies spell out "64 characters" in their text, so those have
  // to follow a change of `name`.
  static constexpr int name = 64;
  static constexpr int customerName = 100;
  static constexpr int customerPhone = 32;
  static constexpr int customerAddress = 300;
  static constexpr int lines = 100;
  static constexpr int maxQuantity = 999;
  static constexpr int note = 500;
  // A line's product name may carry its variant's name as well.
  static constexpr int lineName = 200;
  static constexpr int otherText = 500;
};

// Orders that may wait at once, over all devices here and for one device in g_deviceCap.
// storeGuestOrder reads both anew for each order.
std::atomic<int> g_waitingCap = 500;
std::atomic<qint64> g_frozenClock = 0;

qint64 nowMs() {
  // Loaded once, so the test and the result use the same value even if a test changes it in
  // between. 0 means that the clock runs.
  const qint64 frozen = g_frozenClock;
  return frozen != 0 ? frozen : QDateTime::currentMSecsSinceEpoch();
}
std::atomic<int> g_deviceCap = 20;

// Not the number of bytes: an accented letter of two UTF-8 bytes counts 1, an emoji outside the
// basic plane counts 2. The value has to be a string, else get() throws.
qsizetype lengthOf(const Record& v) { return QString::fromStdString(v.get<std::string>()).size(); }

void requireText(const Record& body, const char* key, int limit, bool numbersToo = false) {
  const Record* v = store::find(body, key);
  // Missing and null are accepted: this bounds what is given and does not make a field mandatory.
  // With `numbersToo` a phone number sent as a JSON number passes as well, without a length test.
  if (!v || v->is_null()) return;
  if (numbersToo && v->is_number()) return;
  if (!v->is_string()) throw std::invalid_argument(std::string(key) + " is not text");
  if (lengthOf(*v) > limit)
    throw std::invalid_argument(std::string(key) + " is longer than " + std::to_string(limit) +
                                " characters");
}

void requireAmount(const Record& r, const char* key) {
  const Record* v = store::find(r, key);
  if (!v || v->is_null()) return;
  if (!v->is_number()) throw std::invalid_argument(std::string(key) + " is not a number");
  const double d = v->get<double>();
  // 0 passes, -0.01 does not. A missing amount passed above, as in requireText.
  if (!std::isfinite(d) || d < 0)
    throw std::invalid_argument(std::string(key) + " is not a finite amount of 0 or more");
}

// An order as a guest's phone may send it; throws the reason otherwise.
void checkGuestOrder(const Record& body) {
  requireText(body, "tableName", GuestLimits::name);
  requireText(body, "deviceId", GuestLimits::name);
  requireText(body, "customerName", GuestLimits::customerName, true);
  requireText(body, "customerPhone", GuestLimits::customerPhone, true);
  requireText(body, "customerAddress", GuestLimits::customerAddress, true);
  requireAmount(body, "finalTotal");
  const Record* cart = store::find(body, "cart");
  // An order without a cart is accepted and stored with a null cart.
  if (!cart || cart->is_null()) return;
  if (!cart->is_object()) throw std::invalid_argument("cart is not an object");
  // Tested before the loop, so the work done for one order is bounded.
  if (cart->size() > std::size_t(GuestLimits::lines))
    throw std::invalid_argument("a cart holds at most " + std::to_string(GuestLimits::lines) + " lines");
  for (auto it = cart->begin(); it != cart->end(); ++it) {
    if (QString::fromStdString(it.key()).size() > GuestLimits::name)
      throw std::invalid_argument("a line key is too long");
    const Record& line = it.value();
    if (!line.is_object()) throw std::invalid_argument("a cart line is not an object");
    const Record* q = store::find(line, "quantity");
    if (!q || !q->is_number()) throw std::invalid_argument("a line's quantity is not a number");
    const double quantity = q->get<double>();
    // Unlike the amounts a quantity is mandatory. 1 and 999 pass; 0, 2.5 and 1000 do not.
    if (!std::isfinite(quantity) || quantity != std::floor(quantity) || quantity < 1 ||
        quantity > GuestLimits::maxQuantity)
      throw std::invalid_argument("a line's quantity is not a whole number from 1 to " +
                                  std::to_string(GuestLimits::maxQuantity));
    for (const char* k : {"price", "originalPrice", "dineInPrice", "tax", "stockRatio"})
      requireAmount(line, k);
    requireText(line, "id", GuestLimits::name);
    requireText(line, "baseProductId", GuestLimits::name);
    requireText(line, "name", GuestLimits::lineName);
    requireText(line, "note", GuestLimits::note);
    // Covers every field of the line, also ones not named above, since the whole line is stored as
    // sent. Refusing objects and arrays keeps a line flat; the named texts have already met their
    // own, tighter limits.
    for (auto f = line.begin(); f != line.end(); ++f) {
      const Record& v = f.value();
      if (v.is_object() || v.is_array())
        throw std::invalid_argument("a line's " + f.key() + " is not a plain value");
      if (v.is_string() && lengthOf(v) > GuestLimits::otherText)
        throw std::invalid_argument("a line's " + f.key() + " is too long");
      if (v.is_number_float() && !std::isfinite(v.get<double>()))
        throw std::invalid_argument("a line's " + f.key() + " is not finite");
    }
  }
}

// The SQL test of a waiting QR order (isPending true, 1 or "true").
constexpr const char* kWaitingSql =
    "(CASE json_type(data,'$.isPending') WHEN 'true' THEN 1"
    " WHEN 'integer' THEN json_extract(data,'$.isPending') = 1"
    " WHEN 'real' THEN json_extract(data,'$.isPending') = 1"
    " WHEN 'text' THEN json_extract(data,'$.isPending') = 'true' ELSE 0 END)";

// A type of its own so that storeGuestOrder can answer 429 instead of 500. It is also a
// std::exception, so its catch has to stand before the general one.
struct TooMany : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- the table ordering routes

// A phone that got no answer (a dropped connection, a page reloaded) sends
// the same order again. The same body from the same device within this
// window is the same order: it is stored once and answered as the first.
constexpr qint64 kResentOrderWindowMs = 30'000;
// When this many are remembered, further orders are still stored and answered; they are just not
// recognised if they are sent again.
constexpr int kResentOrdersKept = 1000;

struct SentOrder {
  // nowMs() when the submission began, from which the window is counted.
  qint64 at = 0;
  LanReply reply;
};
// Held for the whole of a submission, so a resend that arrives while the
// first is being stored waits for its answer instead of storing it again.
std::mutex g_sentOrdersLock;
// Keyed by device id, a NUL and the raw body. Read and changed only with g_sentOrdersLock held.
QHash<QByteArray, SentOrder> g_sentOrders;

LanReply storeGuestOrder(const Record& body);

// Checks the body, looks for the same submission among the recent ones, and only then stores it.
// The checks come before the lock, so a malformed order does not wait for one that is being
// stored.
LanReply submitOrder(const LanRequest& request) {
  Record body;
  try {
    body = parseObject(request.body);
    checkGuestOrder(body);
  } catch (const std::exception& e) {
    return orderingError(whatOf(e), 400);
  }
  const Record* device = store::find(body, "deviceId");
  // Uses the bytes as sent, not the parsed value: the same order written with other spacing or key
  // order counts as a new one.
  const QByteArray key =
      (device && device->is_string() ? QByteArray::fromStdString(device->get<std::string>()) : QByteArray()) +
      '\0' + request.body;
  std::lock_guard lock(g_sentOrdersLock);
  const qint64 now = nowMs();
  // Drops what is out of the window, and entries from the future, which appear when the clock is
  // set back and would otherwise stay too long. An order sent at 1000 ms still matches at 30999
  // and is gone at 31000.
  for (auto it = g_sentOrders.begin(); it != g_sentOrders.end();)
    it = now - it->at >= kResentOrderWindowMs || now < it->at ? g_sentOrders.erase(it) : std::next(it);
  // The first reply again, with the first order's id, so the phone cannot tell it from an answer
  // that got through.
  if (auto it = g_sentOrders.constFind(key); it != g_sentOrders.constEnd()) return it->reply;
  // Called with the lock held, and std::mutex is not recursive: nothing below may call submitOrder
  // or forgetSentOrders.
  LanReply reply = storeGuestOrder(body);
  // A failed order is not remembered, so sending it again really tries again, for example once the
  // number of waiting orders has dropped.
  if (reply.status == 200 && g_sentOrders.size() < kResentOrdersKept) g_sentOrders.insert(key, {now, reply});
  return reply;
}

// Expects a body that passed checkGuestOrder: the get<std::string>() calls below throw for another
// type.
LanReply storeGuestOrder(const Record& body) {
  try {
    const QString table = body.contains("tableName") && !body["tableName"].is_null()
                              ? store::toQString(body["tableName"].get<std::string>())
                              : QStringLiteral("Dine_In");
    // Orders without a device id are all stored under this one name, so together they count
    // against a single device's cap.
    const QString device = body.contains("deviceId") && !body["deviceId"].is_null()
                               ? store::toQString(body["deviceId"].get<std::string>())
                               : QStringLiteral("UnknownDevice");
    auto given = [&](const char* key, Record fallback) {
      // Null counts as missing here, so a phone that sends null gets the default as well.
      const Record* v = store::find(body, key);
      return v && !v->is_null() ? *v : fallback;
    };
    const qint64 idTime = nowMs();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs());
    // The C locale keeps the stored date and time texts the same whatever language the till is set
    // to; a time reads like "02:07 PM".
    const QLocale c = QLocale::c();
    // Each total is the guest's finalTotal as sent, with the tax at 0, and isPending 1 is the
    // waiting state isWaiting looks for. Underscores in the table name become blanks, so "Table_4"
    // is stored as "Table 4". The id set here is provisional.
    Record order = {
        {"id", std::to_string(idTime)},
        {"tableName", QString(table).replace('_', ' ').toStdString()},
        {"customerName", given("customerName", "Walk In Customer")},
        {"customerPhone", given("customerPhone", "")},
        {"customerAddress", given("customerAddress", "")},
        {"deviceId", device.toStdString()},
        {"orderType", "dineIn"},
        {"orderTypeText", "Dine In"},
        {"paymentStatus", "Unpaid"},
        {"timestamp", now.toMSecsSinceEpoch()},
        {"cart", given("cart", nullptr)},
        {"finalTotal", given("finalTotal", nullptr)},
        {"taxTotal", 0.0},
        {"taxableTotal", given("finalTotal", nullptr)},
        {"isPending", 1},
        {"date", c.toString(now, QStringLiteral("dd-MM-yyyy")).toStdString()},
        {"time", c.toString(now, QStringLiteral("hh:mm AP")).toStdString()},
        {"waiterName", "Self Order"},
        {"subTotal", given("finalTotal", nullptr)},
        {"grandTotal", given("finalTotal", nullptr)},
    };
    store::QrOrder::ensureTable();
    const int totalCap = g_waitingCap;
    const int deviceCap = g_deviceCap;
    // The count, the search for a free id and the insert share one transaction, so the caps are
    // judged on the same state the order is added to. A refusal throws out of it before the
    // commit.
    const std::string stored = store::Database::write([&](SQLite::Database& db) {
      store::Transaction tx;
      {
        // One pass gives both counts. SUM over no rows is NULL, hence the COALESCE. The
        // surrounding braces end the statement before the insert.
        SQLite::Statement waiting(db, std::string("SELECT COUNT(*), COALESCE(SUM(lower(json_extract(data,"
                                                  "'$.deviceId')) = lower(?)), 0) FROM qr_orders WHERE ") +
                                          kWaitingSql);
        waiting.bind(1, device.toStdString());
        waiting.executeStep();
        // With a cap of 500 the 500th waiting order is still stored and the next one is refused;
        // the device cap works the same way.
        if (waiting.getColumn(0).getInt64() >= totalCap)
          throw TooMany("Too many orders are waiting. Please ask a waiter.");
        if (waiting.getColumn(1).getInt64() >= deviceCap)
          throw TooMany("This device has too many orders waiting. Please ask a waiter.");
      }
      // Two orders in one millisecond both stay: the later one takes the
      // next free number.
      qint64 id = idTime;
      SQLite::Statement taken(db, "SELECT 1 FROM qr_orders WHERE id = ?");
      // If 1000 and 1001 are taken, the order becomes 1002. The statement is reset each round, as
      // it has to be before it can be bound again.
      for (;; ++id) {
        taken.bind(1, std::to_string(id));
        const bool exists = taken.executeStep();
        taken.reset();
        if (!exists) break;
      }
      // The id inside the record has to equal the row's id, as other code finds the order by
      // either.
      order["id"] = std::to_string(id);
      store::QrOrder::insertRow(db, QString::number(id), order);
      tx.commit();
      return std::to_string(id);
    });
    return LanReply::json(jsonText(Record{{"status", "success"}, {"orderId", stored}}));
  } catch (const TooMany& e) {
    return orderingError(whatOf(e), 429);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Failed to process customer order: " + whatOf(e);
    return orderingError(whatOf(e), 500);
  }
}

// The lines of a stored cart, each marked with its status.
Record linesOf(const Record& doc, const char* status) {
  // Anything that cannot be read as a cart gives an empty object, so one damaged record does not
  // spoil the bill of a whole table.
  Record lines = Record::object();
  const Record* cart = store::find(doc, "cart");
  if (!cart) return lines;
  // Declared outside the branch because `cart` may point to it until the end of the function. A
  // cart may be stored as an object or as JSON text.
  Record decoded;
  if (cart->is_string()) {
    try {
      decoded = core::parseJson<Record>(cart->get<std::string>());
    } catch (...) {
      return lines;
    }
    cart = &decoded;
  }
  if (!cart->is_object()) return lines;
  for (auto it = cart->begin(); it != cart->end(); ++it) {
    if (!it.value().is_object()) continue;
    // A copy, so the status goes into the reply and not into the stored record.
    Record line = it.value();
    line["status"] = status;
    lines[it.key()] = std::move(line);
  }
  return lines;
}

double totalOf(const Record& doc) { return store::numberAt(doc, "finalTotal").value_or(0); }

bool sameDevice(const Record& doc, const QString& device) {
  // Letter case is ignored, as in tableBill's filter and in the count behind the device cap.
  return textOrEmpty(doc, "deviceId").compare(device, Qt::CaseInsensitive) == 0;
}

// Open bills by the payment status's index: a paid or credited order is
// never decoded.
constexpr const char* kOpenBillsSql =
    "SELECT json_extract(data,'$.tableName'), data FROM orders WHERE "
    "(key_paymentStatus IS NULL OR key_paymentStatus < 'Credit' OR (key_paymentStatus > 'Credit' AND "
    "key_paymentStatus < 'Paid') OR key_paymentStatus > 'Paid') AND ";

// One bill of a table as the table bill sends it, and the phone it is of.
struct BillEntry {
  // Kept beside `sent` for the filter on the asking phone: the copy in `sent` reads "Unknown
  // Device" when the order has none and so cannot be compared.
  QString device;
  Record sent;
  double total = 0;
};

// The open bills and QR orders of every table by its cleaned name, read
// once for each change of either table rather than once for each phone's
// poll: fifty phones polling every 5 s would otherwise scan the open bills
// ten times a second.
struct OpenBillIndex {
  // The write counters of the two tables as they stood before the rows were read. The index is
  // current while both still match.
  std::uint64_t ordersWrites = 0;
  std::uint64_t qrWrites = 0;
  QHash<QString, std::vector<BillEntry>> byTable;  // open bills first, then QR orders
};

std::mutex g_billIndexLock;  // one reading at a time; the others wait for it
// Replaced as a whole and never changed once it is set, so a request can go on reading its copy of
// the pointer without the lock while a newer index takes its place.
std::shared_ptr<const OpenBillIndex> g_billIndex;

// Gives the shared index if neither table was written since, else reads both tables and publishes
// a new one. The lock is held meanwhile, so phones polling at the same moment share one reading.
std::shared_ptr<const OpenBillIndex> openBillIndex() {
  store::Order::ensureTable();
  store::QrOrder::ensureTable();
  std::lock_guard lock(g_billIndexLock);
  // The counts before the rows: a write during the read moves them, and the
  // next poll reads again.
  const std::uint64_t ordersWrites = store::Order::writeCount();
  const std::uint64_t qrWrites = store::QrOrder::writeCount();
  if (g_billIndex && g_billIndex->ordersWrites == ordersWrites && g_billIndex->qrWrites == qrWrites)
    return g_billIndex;
  auto index = std::make_shared<OpenBillIndex>();
  index->ordersWrites = ordersWrites;
  index->qrWrites = qrWrites;
  // Works in two steps: the texts are copied out inside the database read and decoded after it, so
  // the read is not held open while JSON is parsed.
  auto rowsOf = [](const std::string& sql, auto&& take) {
    std::vector<std::pair<QString, std::string>> rows;
    store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      while (q.executeStep()) {
        const SQLite::Column name = q.getColumn(0);
        const QString table = cleanName(name.isNull() ? QString() : QString::fromStdString(name.getString()));
        // A name without a letter or digit cleans to nothing, and tableBill never looks that up.
        if (table.isEmpty()) continue;
        rows.emplace_back(table, q.getColumn(1).getString());
      }
    });
    for (auto& [table, text] : rows) {
      Record doc;
      try {
        doc = store::decodeDocument(text);
      } catch (...) {
        // An unreadable record is left out; throwing here would leave every table without its
        // bill.
        continue;
      }
      take(table, doc);
    }
  };
  rowsOf(std::string(kOpenBillsSql) + kLiveOrders, [&](const QString& table, const Record& doc) {
    const QString status = textOrEmpty(doc, "paymentStatus").trimmed().toLower();
    // The SQL leaves out exactly "Paid" and "Credit"; this catches other spellings such as " paid"
    // or "CREDIT", and orders that still wait for acceptance.
    if (status == "paid" || status == "credit" || isUnaccepted(doc)) return;
    const Record* id = store::find(doc, "id");
    const Record* dev = store::find(doc, "deviceId");
    BillEntry e;
    e.device = textOrEmpty(doc, "deviceId");
    e.total = totalOf(doc);
    e.sent = {{"id", id && !id->is_null() ? store::textOf(*id) : "Bill"},
              {"deviceId", dev && !dev->is_null() ? store::textOf(*dev) : "Unknown Device"},
              {"cart", linesOf(doc, "Accepted")},
              {"total", e.total}};
    index->byTable[table].push_back(std::move(e));
  });
  rowsOf("SELECT json_extract(data,'$.tableName'), data FROM qr_orders",
         [&](const QString& table, const Record& doc) {
           const Record* id = store::find(doc, "id");
           const Record* dev = store::find(doc, "deviceId");
           BillEntry e;
           e.device = textOrEmpty(doc, "deviceId");
           e.total = totalOf(doc);
           // The prefix tells a QR order from an open bill on the phone. deletePendingItem takes
           // it off again, so the two have to agree.
           e.sent = {{"id", "Pending-" + (id && !id->is_null() ? store::textOf(*id) : std::string("Order"))},
                     {"deviceId", dev && !dev->is_null() ? store::textOf(*dev) : "Unknown Device"},
                     {"cart", linesOf(doc, "Pending")},
                     {"total", e.total}};
           index->byTable[table].push_back(std::move(e));
         });
  // Set only after both readings succeeded. If one throws, the old index stays with its old counts
  // and the next request tries again.
  g_billIndex = index;
  return index;
}

LanReply tableBill(const LanRequest& request, bool keyed) {
  // Sent for a table name that cleans to nothing, for a phone that may see only its own bills but
  // gives no id, and when the request fails with an exception, which is then visible only in the
  // log.
  const Record empty = {{"status", "success"}, {"orders", Record::array()}, {"total", 0.0}};
  try {
    const Record body = parseObject(request.body);
    const QString table = textOrEmpty(body, "tableName");
    const QString device = textOrEmpty(body, "deviceId");
    if (table.size() > GuestLimits::name || device.size() > GuestLimits::name)
      return orderingError(QStringLiteral("A name or id is longer than 64 characters."), 400);
    // Cleaned like the index keys, so "Table 4", "table_4" and "TABLE-4" all look up "table4".
    const QString target = cleanName(table);
    // Without the key a phone sees its own bills only: the table's other
    // guests' orders, names and phones are theirs.
    const bool ownOnly = !keyed && !unpairedDevicesAllowed();
    if (target.isEmpty() || (ownOnly && device.isEmpty())) return LanReply::json(jsonText(empty));
    const std::shared_ptr<const OpenBillIndex> index = openBillIndex();
    Record bills = Record::array();
    double total = 0;
    if (const auto it = index->byTable.constFind(target); it != index->byTable.cend()) {
      for (const BillEntry& e : *it) {
        if (ownOnly && e.device.compare(device, Qt::CaseInsensitive) != 0) continue;
        bills.push_back(e.sent);
        // Adds up only the bills that are sent, so the total matches what this phone is shown.
        total += e.total;
      }
    }
    return LanReply::json(jsonText(Record{{"status", "success"}, {"orders", bills}, {"total", total}}));
  } catch (const std::exception& e) {
    qDebug().noquote() << "LAN server: table bill failed:" << e.what();
    return LanReply::json(jsonText(empty));
  }
}

// Takes one line out of a waiting QR order. The decision is made in `rule`, which patchIf runs
// against the stored record; `refusal` carries the reason out, and the reply is chosen from it at
// the end.
LanReply deletePendingItem(const LanRequest& request, bool keyed) {
  try {
    const Record body = parseObject(request.body);
    const QString billId = textOrEmpty(body, "billId");
    const QString itemId = textOrEmpty(body, "itemId");
    const QString device = textOrEmpty(body, "deviceId");
    const bool ownOnly = !keyed && !unpairedDevicesAllowed();
    // The extra 8 leaves room for the prefix "Pending-", which tableBill puts before the ids of QR
    // orders.
    if (billId.size() > GuestLimits::name + 8 || itemId.size() > GuestLimits::name ||
        device.size() > GuestLimits::name)
      return orderingError(QStringLiteral("A name or id is too long."), 400);

    enum class Refusal { None, NotFound, Accepted, NoItem, BadCart };
    Refusal refusal = Refusal::None;
    // The test and the write in one transaction: a claim written by the
    // counter meanwhile is never overwritten by the older waiting state.
    const store::ConditionalRule rule = [&](const Record& stored) {
      // Reset at each run, as the rule may be tried for two ids and a reason from an earlier run
      // must not remain.
      refusal = Refusal::None;
      if (ownOnly && !sameDevice(stored, device)) {
        // Another phone's order is answered like one that does not exist, so the reply does not
        // reveal that it does.
        refusal = Refusal::NotFound;
        return store::ConditionalChange::leave();
      }
      if (!isWaiting(stored)) {
        refusal = Refusal::Accepted;
        return store::ConditionalChange::leave();
      }
      const Record* cart = store::find(stored, "cart");
      Record lines = cart && !cart->is_null() ? *cart : Record::object();
      if (!lines.is_object()) {
        refusal = Refusal::BadCart;
        return store::ConditionalChange::leave();
      }
      if (!lines.contains(itemId.toStdString())) {
        refusal = Refusal::NoItem;
        return store::ConditionalChange::leave();
      }
      lines.erase(itemId.toStdString());
      // Without its last line the order has nothing left to prepare, so the whole record goes
      // instead of staying with an empty cart.
      if (lines.empty()) return store::ConditionalChange::remove();
      double total = 0;
      // Adds up what is left: 2 at 3.50 and 1 at 4.00 give 11.00. A missing price counts as 0, a
      // missing quantity as 1.
      for (auto it = lines.begin(); it != lines.end(); ++it) {
        const Record& line = it.value();
        const double price = line.is_object() ? store::numberAt(line, "price").value_or(0) : 0;
        const double quantity = line.is_object() ? store::numberAt(line, "quantity").value_or(1) : 1;
        total += price * quantity;
      }
      // Every total the counter reads follows the lines that are left.
      return store::ConditionalChange::merge({{"cart", lines},
                                              {"finalTotal", total},
                                              {"subTotal", total},
                                              {"grandTotal", total},
                                              {"taxableTotal", total}});
    };
    // The id is tried as sent first and without its prefix only when nothing has it, so both the
    // id from the bill and the bare one work.
    store::StoreResult<store::ConditionalOutcome> out = store::QrOrder::patchIf(billId, rule);
    if (!out.failed && out.value.kind == store::ConditionalOutcome::Missing &&
        billId.startsWith(QLatin1String("Pending-")))
      out = store::QrOrder::patchIf(billId.mid(8), rule);
    if (out.failed) return orderingError(out.error, 500);
    // The rule has no record to judge when the id is missing, so the reason is set here.
    if (out.value.kind == store::ConditionalOutcome::Missing) refusal = Refusal::NotFound;
    switch (refusal) {
      case Refusal::None:
        return success();
      case Refusal::NotFound:
        return LanReply::json(jsonText(Record{{"status", "error"}, {"message", "Order not found."}}));
      case Refusal::Accepted:
        return LanReply::json(
            jsonText(Record{{"status", "error"}, {"message", "Order is already accepted by waiter."}}));
      case Refusal::NoItem:
        return LanReply::json(jsonText(Record{{"status", "error"}, {"message", "Item not found in order."}}));
      case Refusal::BadCart:
        return orderingError(QStringLiteral("The stored cart is not an object."), 500);
    }
    return success();
  } catch (const std::exception& e) {
    return orderingError(whatOf(e), 500);
  }
}

LanReply acceptOrder(const LanRequest& request) {
  try {
    const Record body = parseObject(request.body);
    const Record* given = store::find(body, "orderId");
    // Only text is taken; an order id sent as a JSON number is refused.
    if (!given || !given->is_string()) throw std::invalid_argument("orderId is not text");
    const QString id = store::toQString(given->get<std::string>());
    const auto stored = store::Order::getChecked(id);
    if (stored.failed) throw std::runtime_error(stored.error.toStdString());
    // Credit notes and cancelled invoices are answered like an unknown id: they are not in the
    // listing of live orders and cannot be accepted.
    if (!stored.value || sales::Order::isCreditNote(*stored.value) ||
        sales::Order::isCancelled(*stored.value))
      return orderingError(QStringLiteral("Bad state: No element"), 500);
    // Changes this one field and not the whole record, so what else was written to the order since
    // it was read is not put back.
    const auto patched = store::Order::patchChecked(id, {{"isPending", 0}});
    if (patched.failed) throw std::runtime_error(patched.error.toStdString());
    if (!patched.value) return orderingError(QStringLiteral("Bad state: No element"), 500);
    return success();
  } catch (const std::exception& e) {
    return orderingError(whatOf(e), 500);
  }
}

// The bound on pending calls handed to addTableCall; when that refuses, the guest is answered with
// 429.
constexpr int kMaxWaiterCalls = 200;

LanReply callWaiter(const LanRequest& request) {
  Record body;
  try {
    body = parseObject(request.body);
  } catch (const std::exception&) {
    return LanReply::text("Internal Server Error", 500);
  }
  const Record* name = store::find(body, "tableName");
  // A call without a table name is still put on the list, as "Unknown", rather than dropped.
  const QString table =
      name && !name->is_null() ? store::toQString(store::textOf(*name)) : QStringLiteral("Unknown");
  if (table.size() > GuestLimits::name)
    return orderingError(QStringLiteral("The table name is longer than 64 characters."), 400);
  if (!LocalPOSServer::addTableCall(table, kMaxWaiterCalls))
    return orderingError(QStringLiteral("Too many waiter calls are pending."), 429);
  return success();
}

LanReply waiterCalls() {
  Record list = Record::array();
  // Copies the list LocalPOSServer keeps; reading it does not clear a call, which is left to
  // clearWaiterCall.
  for (const WaiterCall& c : LocalPOSServer::activeTableCalls())
    list.push_back(Record{{"tableName", c.tableName.toStdString()}, {"time", c.time}});
  return LanReply::json(jsonText(list));
}

LanReply clearWaiterCall(const LanRequest& request) {
  Record body;
  try {
    body = parseObject(request.body);
  } catch (const std::exception&) {
    return LanReply::text("Internal Server Error", 500);
  }
  // A missing name is passed on as an empty text, and the reply is the same whether or not such a
  // call was pending.
  LocalPOSServer::clearTableCall(textOrEmpty(body, "tableName"));
  return success();
}

// ---- printing

// A field of a print request: an object (missing: empty) or a text.
Record objectField(const Record& body, const char* key) {
  const Record* v = store::find(body, key);
  if (!v || v->is_null()) return Record::object();
  // A wrong type throws and is not treated as empty, so a malformed request is reported instead of
  // printing a blank slip.
  if (!v->is_object()) throw std::invalid_argument(std::string(key) + " is not an object");
  return *v;
}
std::optional<QString> textField(const Record& body, const char* key) {
  const Record* v = store::find(body, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw std::invalid_argument(std::string(key) + " is not text");
  return store::toQString(v->get<std::string>());
}
// Unlike textField this also takes a value that is not a string and turns it into text.
std::optional<QString> anyAsText(const Record& body, const char* key) {
  const Record* v = store::find(body, key);
  if (!v || v->is_null()) return std::nullopt;
  return store::toQString(store::textOf(*v));
}

LanReply judgePrint(const QString& result) {
  // The outcome arrives as text only and counts as printed when it contains "success" in any
  // letter case. The wording of the printing code's results is therefore relied on here.
  if (result.toLower().contains(QLatin1String("success")))
    return LanReply::json(jsonText(Record{{"status", "success"}, {"message", result.toStdString()}}));
  return orderingError(result, 500);
}

// Route and request are taken by value: the coroutine keeps its own copies while it is suspended,
// when references to the caller's objects might no longer be valid.
QCoro::Task<LanReply> printRoute(Route route, LanRequest request) {
  Record body;
  Record account;
  try {
    body = parseObject(request.body);
    // Kitchen tickets and payment slips are printed without the account, so they skip the read and
    // do not fail with it.
    if (route.id != RouteId::PrintKot && route.id != RouteId::PrintPayment) {
      // Read on a worker: this runs on the till's thread.
      auto reading = ui::runInBackground([] { return store::Account::getAllChecked(); });
      const auto accounts = co_await reading;
      if (accounts.failed) throw std::runtime_error(accounts.error.toStdString());
      // The till's first stored account wins; the one in the request is used only when none is
      // stored.
      account = !accounts.value.value.empty() ? accounts.value.value.front() : objectField(body, "account");
    }
  } catch (const std::exception& e) {
    co_return recordError(whatOf(e));
  }
  try {
    QString result;
    switch (route.id) {
      case RouteId::PrintReceipt: {
        printing::ReceiptPrintOptions options;
        options.languageCode = anyAsText(body, "languageCode");
        auto printed = printing::PrintInvoice::printReceipt(account, objectField(body, "order"), options);
        result = co_await printed;
        break;
      }
      case RouteId::PrintKot: {
        const Record items = objectField(body, "items");
        const QString kitchen = textField(body, "kitchenName").value_or(QString());
        const QString orderType = textField(body, "orderType").value_or(QString());
        const auto table = textField(body, "tableName");
        const auto waiter = textField(body, "waiterName");
        auto printed = printing::PrintInvoice::printKOT(items, kitchen, anyAsText(body, "languageCode"),
                                                        orderType, table, waiter);
        result = co_await printed;
        break;
      }
      case RouteId::PrintSplit: {
        auto printed = printing::PrintInvoice::printSplit(account, objectField(body, "order"));
        result = co_await printed;
        break;
      }
      // Stands for PrintPayment. A new print route needs a case of its own above, or it would be
      // printed as a payment slip.
      default: {
        auto printed = printing::PrintInvoice::printPayment(objectField(body, "customer"),
                                                            objectField(body, "transaction"));
        result = co_await printed;
        break;
      }
    }
    co_return judgePrint(result);
  } catch (const std::exception& e) {
    co_return recordError(whatOf(e));
  }
}

// Orders are cancelled under the sales rules, and that has to be awaited, so this deletion cannot
// go through tableDelete. The arguments are copies for the same reason as in printRoute.
QCoro::Task<LanReply> cancelOrder(Route route, LanRequest request) {
  // Each cancellation over the network is logged with who asked: a device
  // cannot type the counter's PIN.
  qDebug().noquote()
      << QStringLiteral("LAN server: %1 cancels order %2").arg(request.peer.toString(), route.recordId);
  auto removing = sales::Order::remove(route.recordId);
  const bool removed = co_await removing;
  co_return LanReply::json(jsonText(Record{{"status", "success"}, {"deleted", removed}}));
}

// ---- the table of routes

Route routeOf(RouteId id, Access access, const QString& table = {}, const QString& recordId = {}) {
  Route r;
  r.id = id;
  r.access = access;
  r.table = table;
  r.recordId = recordId;
  return r;
}

QString firstSegment(const QString& path, const QString& suffix) {
  // "/<name><suffix>": one segment, not empty.
  if (!path.startsWith('/') || !path.endsWith(suffix)) return {};
  // "/orders.json" has 12 characters; without the slash and the 5 of ".json" the 6 of "orders"
  // remain. "/a/b.json" and "/.json" give an empty text, which the callers take as no match.
  const QString name = path.mid(1, path.size() - 1 - suffix.size());
  return name.isEmpty() || name.contains('/') ? QString() : name;
}

bool twoSegments(const QString& path, QString& first, QString& second) {
  if (!path.startsWith('/') || !path.endsWith(QLatin1String(".json"))) return false;
  // The 6 are the leading slash and ".json": "/orders/17.json" becomes "orders/17". `first` and
  // `second` are written only when the path fits.
  const QStringList parts = path.mid(1, path.size() - 6).split('/');
  if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
  first = parts[0];
  second = parts[1];
  return true;
}

}  // namespace

LanReply LanReply::json(const QByteArray& body, int status) {
  LanReply r;
  r.status = status;
  r.contentType = "application/json";
  r.body = body;
  return r;
}

LanReply LanReply::text(const QByteArray& body, int status) {
  LanReply r;
  r.status = status;
  r.contentType = "text/plain";
  r.body = body;
  return r;
}

bool acceptsGzip(QByteArrayView acceptEncoding) {
  // "gzip" (or "*") with a weight above zero; "gzip;q=0" refuses it.
  bool gzip = false, gzipRefused = false, any = false;
  // An empty header still gives one empty item, so front() below has something to return, and the
  // result is false.
  for (const QByteArray& item : acceptEncoding.toByteArray().split(',')) {
    const QList<QByteArray> params = item.split(';');
    const QByteArray coding = params.front().trimmed().toLower();
    bool wanted = true;
    for (qsizetype i = 1; i < params.size(); ++i) {
      const QByteArray p = params[i].trimmed().toLower();
      if (!p.startsWith("q=")) continue;
      bool ok = false;
      const double q = p.mid(2).toDouble(&ok);
      // A weight that is not a number counts as a refusal, so the plain form is sent, which every
      // client can read.
      wanted = ok && q > 0;
    }
    if (coding == "gzip" || coding == "x-gzip") {
      (wanted ? gzip : gzipRefused) = true;
    } else if (coding == "*") {
      any = wanted;
    }
  }
  // A refusal by name beats the wildcard: "gzip;q=0, *" gives false, while "br, *;q=0.5" gives
  // true.
  return !gzipRefused && (gzip || any);
}

QString cleanName(const QString& name) {
  QString out;
  out.reserve(name.size());
  // Drops blanks, dashes and underscores, so the spelling in a link and in a stored order meet:
  // "Dine In", "Dine_In" and "DineIn" all become "dinein". Letters and digits of other scripts are
  // kept.
  for (QChar c : name.toLower())
    if (c.isLetterOrNumber()) out += c;
  return out;
}

std::optional<Route> matchRoute(QByteArrayView methodIn, const QString& path) {
  // HEAD takes the route of GET, and with it the same access rule and body cap.
  const QByteArrayView method = methodIn == "HEAD" ? QByteArrayView("GET") : methodIn;
  QString a, b;
  if (method == "GET") {
    // Any single name matches, also one that is no table; the handler then answers 404.
    // "/settings/tax.json" has two segments, so it passes this test and is matched further down.
    if (const QString t = firstSegment(path, QStringLiteral(".json")); !t.isEmpty()) {
      Route r = routeOf(RouteId::TableList, Access::Device, t);
      // The two tables the guests' menu is built from are open without the key; what such a caller
      // gets of them is decided in tableList.
      if (t == "products" || t == "product_categories") {
        r.access = Access::Guest;
        r.publicWithoutKey = true;
      }
      return r;
    }
  }
  if (method == "POST") {
    if (const QString t = firstSegment(path, QStringLiteral(".json")); !t.isEmpty())
      return routeOf(RouteId::TableAdd, Access::Device, t);
  }
  if (method == "PUT" && twoSegments(path, a, b)) return routeOf(RouteId::TableUpdate, Access::Device, a, b);
  if (method == "DELETE" && twoSegments(path, a, b))
    return routeOf(RouteId::TableDelete, Access::Device, a, b);
  // This path has one segment, so twoSegments left it alone above. The id comes in the query
  // instead.
  if (method == "DELETE" && path == "/qr_order.json") return routeOf(RouteId::QrOrderDelete, Access::Device);
  if (method == "POST") {
    if (path == "/print_receipt") return routeOf(RouteId::PrintReceipt, Access::Device);
    if (path == "/print_kot") return routeOf(RouteId::PrintKot, Access::Device);
    if (path == "/print_split") return routeOf(RouteId::PrintSplit, Access::Device);
    if (path == "/print_payment") return routeOf(RouteId::PrintPayment, Access::Device);
  }
  if (method == "GET") {
    if (path == "/settings/tax.json") return routeOf(RouteId::TaxSwitch, Access::Guest);
    if (path == "/image") return routeOf(RouteId::ImageByPath, Access::Guest);
    if (path.startsWith(QLatin1String("/images/"))) {
      Route r = routeOf(RouteId::ImageByName, Access::Guest);
      // Everything after the 8 characters of "/images/", possibly with more slashes in it;
      // imageNamed refuses such a name.
      r.recordId = path.mid(8);
      return r;
    }
    if (path == "/menu") return routeOf(RouteId::Menu, Access::Guest);
  }
  // Marks a route as one whose errors have the ordering shape, so that a refused key is reported
  // in the form its other errors have.
  auto ordering = [](RouteId id, Access access) {
    Route r = routeOf(id, access);
    r.orderingShape = true;
    return r;
  };
  if (method == "OPTIONS" &&
      (path == "/submit_order" || path == "/accept_order" || path == "/get_table_bill"))
    return routeOf(RouteId::Options, Access::Guest);
  if (method == "POST") {
    if (path == "/submit_order") return ordering(RouteId::SubmitOrder, Access::Guest);
    if (path == "/accept_order") return ordering(RouteId::AcceptOrder, Access::Device);
    if (path == "/get_table_bill") return ordering(RouteId::TableBill, Access::Guest);
    if (path == "/delete_pending_item") return ordering(RouteId::DeletePendingItem, Access::Guest);
    if (path == "/call_waiter") return ordering(RouteId::CallWaiter, Access::Guest);
    if (path == "/clear_waiter_call") return ordering(RouteId::ClearWaiterCall, Access::DashboardOrDevice);
  }
  if (method == "GET" && path == "/get_waiter_calls")
    return ordering(RouteId::GetWaiterCalls, Access::DashboardOrDevice);
  // No route. bodyCapRule then falls back to the general cap.
  return std::nullopt;
}

BodyCapRule bodyCapRule(const ConnectionLimits& limits) {
  // Copied out of `limits`, so the returned rule does not depend on how long that object lives.
  const qint64 guest = limits.guestBodyBytes;
  const qint64 device = limits.deviceBodyBytes;
  const qint64 other = limits.maxBodyBytes;
  return [guest, device, other](QByteArrayView method, QByteArrayView target) -> qint64 {
    // The query is cut off first, as matchRoute compares whole paths: "/menu?table=4" is looked up
    // as "/menu".
    const qsizetype query = target.indexOf('?');
    const QString path = QString::fromLatin1(query < 0 ? target : target.first(query));
    const std::optional<Route> route = matchRoute(method, path);
    if (!route) return other;
    // Only guest routes get the small cap; the dashboard's routes count as device routes here.
    return route->access == Access::Guest ? guest : device;
  };
}

std::optional<LanReply> refuseAccess(const Route& route, const LanRequest& request, bool& keyed) {
  // Set before the guest routes return, because tableList, tableBill and deletePendingItem answer
  // more widely when the key was given.
  keyed = !request.authorization.isEmpty() && DeviceKey::matches(request.authorization);
  if (route.access == Access::Guest) return std::nullopt;
  // A request from the till itself needs no key for these routes. The conversion also recognises
  // the loopback address in its IPv6-mapped form, ::ffff:127.0.0.1.
  const bool dashboard =
      route.access == Access::DashboardOrDevice &&
      request.peer.isEqual(QHostAddress(QHostAddress::LocalHost), QHostAddress::ConvertV4MappedToIPv4);
  if (keyed || dashboard || unpairedDevicesAllowed()) return std::nullopt;
  LanReply refusal;
  // Without the key store no key can be verified, so the answer is 503 and "try again"; 401 would
  // send the user looking for another key.
  if (DeviceKey::state() != DeviceKey::State::Ready) {
    refusal = route.orderingShape ? orderingError(QString::fromLatin1(kKeyStoreDown), 503)
                                  : recordError(QString::fromLatin1(kKeyStoreDown), 503);
  } else {
    refusal = route.orderingShape ? orderingError(QString::fromLatin1(kNeedKey), 401)
                                  : recordError(QString::fromLatin1(kNeedKey), 401);
    refusal.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
  }
  refusal.openOrigin = false;
  return refusal;
}

// Has to agree with the two runners: a print route given to runRoute ends in its 404, and the
// deletion of an order would there bypass sales::Order::remove.
bool isTaskRoute(const Route& route) {
  switch (route.id) {
    case RouteId::PrintReceipt:
    case RouteId::PrintKot:
    case RouteId::PrintSplit:
    case RouteId::PrintPayment:
      return true;
    case RouteId::TableDelete:
      return route.table == "orders";
    default:
      return false;
  }
}

QCoro::Task<LanReply> runTaskRoute(Route route, LanRequest request) {
  // Expects a route isTaskRoute accepted: whatever is not a deletion is handed to printRoute.
  if (route.id == RouteId::TableDelete) co_return co_await cancelOrder(std::move(route), std::move(request));
  co_return co_await printRoute(std::move(route), std::move(request));
}

// Does not test access itself; `keyed` is the value refuseAccess set for the same request, and it
// has to have let the request pass.
LanReply runRoute(const Route& route, const LanRequest& request, bool keyed) {
  switch (route.id) {
    case RouteId::TableList:
      return tableList(route, request, keyed);
    case RouteId::TableAdd:
      return tableAdd(route, request);
    case RouteId::TableUpdate:
      return tableUpdate(route, request);
    case RouteId::TableDelete:
      return tableDelete(route, request);
    case RouteId::QrOrderDelete:
      return qrOrderDelete(request);
    case RouteId::TaxSwitch:
      return taxSwitch();
    case RouteId::ImageByPath:
      return imageByPath(request);
    case RouteId::ImageByName:
      return imageNamed(route.recordId);
    case RouteId::Menu:
      return menuPage(request);
    case RouteId::Options: {
      // The content type is cleared because text() sets one.
      LanReply r = LanReply::text("OK", 200);
      r.contentType.clear();
      return r;
    }
    case RouteId::SubmitOrder:
      return submitOrder(request);
    case RouteId::AcceptOrder:
      return acceptOrder(request);
    case RouteId::TableBill:
      return tableBill(request, keyed);
    case RouteId::DeletePendingItem:
      return deletePendingItem(request, keyed);
    case RouteId::CallWaiter:
      return callWaiter(request);
    case RouteId::GetWaiterCalls:
      return waiterCalls();
    case RouteId::ClearWaiterCall:
      return clearWaiterCall(request);
    default:
      return LanReply::text("Route not found", 404);
  }
}

// Puts QR orders left at isPending 2 back to 1, so that they wait again, and returns how many were
// changed. While an order is at 2, isWaiting is false and a guest cannot take lines out of it.
int releaseLockedQrOrders() {
  store::QrOrder::ensureTable();
  const auto locked = store::QrOrder::findByChecked("isPending", 2);
  int released = 0;
  for (const Record& doc : locked.value) {
    const QString id = textOrEmpty(doc, "id");
    const auto out = store::QrOrder::patchIf(id, [](const Record& stored) {
      const Record* p = store::find(stored, "isPending");
      // Tested again inside the patch, since the order may have been accepted or released after
      // the search found it.
      if (!p || !p->is_number() || p->get<double>() != 2) return store::ConditionalChange::leave();
      return store::ConditionalChange::merge({{"isPending", 1}});
    });
    // Counts only records really changed, not those the rule left alone or that were gone by then.
    if (!out.failed && out.value.kind == store::ConditionalOutcome::Merged) ++released;
  }
  return released;
}

void forgetSentOrders() {
  // Waits for a submission in progress. Afterwards the same body from the same device is stored as
  // a new order.
  std::lock_guard lock(g_sentOrdersLock);
  g_sentOrders.clear();
}

// 0 lets the clock run again. Any other value is returned by nowMs() until it is changed, so order
// ids, timestamps and the window for resent orders stand still.
void setClockForTesting(qint64 msSinceEpoch) { g_frozenClock = msSinceEpoch; }

void setQrOrderCapsForTesting(int total, int perDevice) {
  // Two separate stores, so an order arriving in between may see one new and one old cap.
  g_waitingCap = total;
  g_deviceCap = perDevice;
}

}  // namespace lan_server
