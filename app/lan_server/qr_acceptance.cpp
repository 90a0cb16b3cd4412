/*
 * Turns a guest's stored QR order into a cart for the checkout and retires the order once the sale
 * is saved. An order moves by its isPending: claimQrOrder takes a waiting one to 2,
 * prepareQrCheckout prices the claimed record and merges it into an open bill, and then either
 * completeQrCheckout deletes it or revertOrderLock sets it back to 1. Nothing is kept in memory
 * between these calls; the database is all they share. Failures of the claim, the product lookup
 * and the final removal are thrown, while the tax switch, the release and the stamping log theirs
 * and go on.
 */
#include <app/lan_server/qr_acceptance.h>

#include <app/core/json_parse.h>
#include <app/pos/cart_lines.h>
#include <app/pos/charged_price.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/store/order.h>
#include <app/store/settings_row.h>

#include <QDebug>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>

namespace lan_server {

using store::Record;

namespace {

// A value read as a number: a number, or a text that is an integer or a
// decimal number; none otherwise.
std::optional<double> readNumber(const Record* v) {
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_number()) {
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!v->is_string()) return std::nullopt;
  bool ok = false;
  // Surrounding blanks are dropped and the decimal sign is a point whatever the computer's
  // language: " 2.5 " reads as 2.5, "2,5" as none.
  const double d = store::toQString(v->get<std::string>()).trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

bool present(const Record& r, const char* key) { return r.is_object() && r.contains(key); }

// A missing key, a null and an empty text all come back empty; a caller that must tell them apart
// asks present() or find() as well.
QString textAt(const Record& r, const char* key) {
  const Record* v = store::find(r, key);
  if (!v || v->is_null()) return {};
  return store::toQString(store::textOf(*v));
}

// The rules of the checkout's line over any line: every number as a real
// number, the tax by the switch, the rate kept in originalTax.
Record convertLine(Record line, bool taxEnabled) {
  // Read first because it stands in for each of the four prices below that the line lacks: with
  // price "250" and no takeawayPrice, takeawayPrice becomes 250. A price that is there but
  // unreadable becomes 0 instead.
  const double price = readNumber(store::find(line, "price")).value_or(0);
  line["price"] = price;
  for (const char* k : {"originalPrice", "dineInPrice", "takeawayPrice", "deliveryPrice"})
    line[k] = present(line, k) ? readNumber(store::find(line, k)).value_or(0) : price;
  for (const char* k : {"dineInDiscount", "takeawayDiscount", "deliveryDiscount"})
    line[k] = readNumber(store::find(line, k)).value_or(0);
  // originalTax comes before tax because tax is 0 on a line written while the switch was off. With
  // originalTax 5 and tax 0, turning the switch on gives tax 5 again, and converting a line twice
  // changes nothing.
  const Record* rate =
      present(line, "originalTax") ? store::find(line, "originalTax") : store::find(line, "tax");
  const double originalTax = readNumber(rate).value_or(0);
  line["originalTax"] = originalTax;
  line["tax"] = taxEnabled ? originalTax : 0.0;
  const Record* taxType = store::find(line, "taxType");
  line["taxType"] = !taxType || taxType->is_null() ? std::string("inclusive") : store::textOf(*taxType);
  line["image"] = textAt(line, "image").toStdString();
  line["quantity"] = readNumber(store::find(line, "quantity")).value_or(1);
  line["stockRatio"] = readNumber(store::find(line, "stockRatio")).value_or(1);
  return line;
}

// The cart may be stored as an object or as JSON text. Any other form, or text that does not
// parse, gives an empty object, so callers can loop over the result without testing it.
Record cartOf(const Record& order) {
  const Record* cart = store::find(order, "cart");
  if (!cart || cart->is_null()) return Record::object();
  if (cart->is_string()) {
    try {
      Record decoded = core::parseJson<Record>(cart->get<std::string>());
      return decoded.is_object() ? decoded : Record::object();
    } catch (...) {
      return Record::object();
    }
  }
  return cart->is_object() ? *cart : Record::object();
}

// The live unpaid invoices in the order the order model returns them.
store::RecordList unpaidOrders() {
  store::Order::ensureTable();
  store::RecordList out;
  store::Database::read([&](SQLite::Database& db) {
    // IFNULL and IS NOT keep bills that lack these fields: in SQL a NULL compared by NOT IN is not
    // true, so a bill without paymentStatus would drop out. The rowid order decides which bill
    // openBillOf meets first.
    SQLite::Statement q(
        db,
        "SELECT data FROM orders WHERE IFNULL(json_extract(data,'$.paymentStatus'),'') NOT IN "
        "('Paid','Credit') AND (json_type(data) IS NOT 'object' OR "
        "(json_extract(data,'$.documentType') IS NOT 'creditNote' AND "
        "json_type(data,'$.isDeleted') IS NOT 'true')) ORDER BY rowid");
    while (q.executeStep()) {
      // A row that cannot be decoded is passed over, so that it does not hide the other bills.
      try {
        out.push_back(store::decodeDocument(q.getColumn(0).getString()));
      } catch (...) {
      }
    }
  });
  return out;
}

// Not the opposite of isWaitingQrOrder: for the number 2 both answer false. Missing, null, false
// and 0 mean not pending; a text, even "false", counts as pending.
bool notPending(const Record& doc) {
  const Record* p = store::find(doc, "isPending");
  if (!p || p->is_null()) return true;
  if (p->is_boolean()) return !p->get<bool>();
  if (p->is_number()) return p->get<double>() == 0;
  return false;
}

// Needs the tableName, deviceId and orderId of `c` filled in already. A bill matches by deviceId
// only if it carries one, which completeQrCheckout writes onto the saved order.
std::optional<Record> openBillOf(const QrCheckout& c) {
  for (const Record& doc : unpaidOrders()) {
    if (!doc.is_object()) continue;
    const QString status = textAt(doc, "paymentStatus");
    if (status == "Paid" || status == "Credit") continue;
    // Stored names may still have underscores, while c.tableName has blanks: "Table_4" is compared
    // as "Table 4".
    if (textAt(doc, "tableName").replace('_', ' ') != c.tableName) continue;
    if (textAt(doc, "deviceId") != c.deviceId) continue;
    if (textAt(doc, "id") == c.orderId) continue;
    if (!notPending(doc)) continue;
    return doc;
  }
  return std::nullopt;
}

// The guest's new note after the stored one: what the kitchen was told
// before still holds.
void appendNote(Record& line, const char* key, const QString& added) {
  // A blank addition leaves the line untouched. Otherwise "no onions" followed by "extra hot"
  // becomes "no onions / extra hot".
  if (added.trimmed().isEmpty()) return;
  const QString stored = textAt(line, key);
  line[key] = (stored.trimmed().isEmpty() ? added : stored + QStringLiteral(" / ") + added).toStdString();
}

}  // namespace

// The query in waitingQrOrders spells out the same rule in SQL; a change to one must be made in
// the other, or orders go missing from the list.
bool isWaitingQrOrder(const Record& order) {
  const Record* p = store::find(order, "isPending");
  if (!p) return false;
  if (p->is_boolean()) return p->get<bool>();
  if (p->is_number()) return p->get<double>() == 1;
  if (p->is_string()) return p->get<std::string>() == "true";
  return false;
}

store::RecordList waitingQrOrders() {
  store::QrOrder::ensureTable();
  std::vector<std::pair<qint64, Record>> rows;
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(
        db,
        "SELECT data FROM qr_orders WHERE CASE json_type(data,'$.isPending') WHEN 'true' THEN 1"
        " WHEN 'integer' THEN json_extract(data,'$.isPending') = 1"
        " WHEN 'real' THEN json_extract(data,'$.isPending') = 1"
        " WHEN 'text' THEN json_extract(data,'$.isPending') = 'true' ELSE 0 END");
    while (q.executeStep()) {
      Record doc;
      try {
        doc = store::decodeDocument(q.getColumn(0).getString());
      } catch (...) {
        continue;
      }
      // The query only narrows the rows; this test has the last word, and it is the one the claim
      // uses too.
      if (!isWaitingQrOrder(doc)) continue;
      bool ok = false;
      qint64 time = textAt(doc, "timestamp").toLongLong(&ok);
      if (!ok) time = 0;
      rows.emplace_back(time, std::move(doc));
    }
  });
  // Only the times are compared. Orders with equal times keep the order the query gave them, so
  // sorting alone does not make an unchanged list look different to the page, which compares it at
  // each poll.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  store::RecordList out;
  out.reserve(rows.size());
  for (auto& [time, doc] : rows) out.push_back(std::move(doc));
  return out;
}

Claim claimQrOrder(const QString& id) {
  store::QrOrder::ensureTable();
  const auto out = store::QrOrder::patchIf(id, [](const Record& stored) {
    // Tested on the record as stored now, not on the card's copy. Leaving it alone ends in the
    // default case below, as Taken.
    if (!isWaitingQrOrder(stored)) return store::ConditionalChange::leave();
    return store::ConditionalChange::merge({{"isPending", 2}});
  });
  if (out.failed) throw std::runtime_error(out.error.toStdString());
  Claim claim;
  switch (out.value.kind) {
    case store::ConditionalOutcome::Merged:
      claim.outcome = ClaimOutcome::Claimed;
      claim.order = out.value.document;
      break;
    case store::ConditionalOutcome::Missing:
      claim.outcome = ClaimOutcome::Missing;
      break;
    // The order exists but was not waiting, for instance because another device has set it to 2.
    default:
      claim.outcome = ClaimOutcome::Taken;
      break;
  }
  return claim;
}

// Does not look at who holds the claim, so call it only for an order this device has claimed;
// otherwise it would put another device's order back on the list. Store errors are logged and not
// thrown, so the caller can finish its own clean-up.
void revertOrderLock(const QString& id) {
  try {
    const auto out = store::QrOrder::patchIf(id, [](const Record&) {
      return store::ConditionalChange::merge({{"isPending", 1}});
    });
    if (out.failed) throw std::runtime_error(out.error.toStdString());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Failed to revert order lock: " + QString::fromUtf8(e.what());
  }
}

bool qrTaxSwitch() {
  // Changed only by the last step of a successful read, so a failed read, a missing row or broken
  // JSON leaves the tax on.
  bool on = true;
  const auto row = store::SettingsRow::dataChecked(QStringLiteral("setting-tax-toggle"));
  if (row.failed) {
    qDebug().noquote() << "Settings table error (Defaulting to true): " + row.error;
  } else if (row.value) {
    try {
      const Record doc = core::parseJson<Record>(*row.value);
      const Record* v = store::find(doc, "isTaxEnabled");
      if (v && !v->is_null()) {
        // A text "false" or the number 0 does not turn the tax off: the throw lands in the catch
        // below and the switch stays on.
        if (!v->is_boolean()) throw std::invalid_argument("isTaxEnabled is not a bool");
        on = v->get<bool>();
      }
    } catch (const std::exception& e) {
      qDebug().noquote() << "Settings table error (Defaulting to true): " + QString::fromUtf8(e.what());
    }
  }
  qDebug().noquote() << "\n==================================================";
  qDebug().noquote() << QStringLiteral("✅ LIVE TAX SERIES FETCHED: ") + (on ? "ENABLED" : "DISABLED");
  qDebug().noquote() << "==================================================\n";
  return on;
}

QString qrCustomerName(const Record& order) {
  const QString name = textAt(order, "customerName").trimmed();
  if (name.isEmpty() || name == "QR Order" || name == "Self Order" || name == "Walk In Customer")
    return QStringLiteral("Walk In Customer");
  return name;
}

Record qrCheckoutLine(const std::string& key, const Record& guestLine, const Record& product,
                      bool taxEnabled) {
  const std::string productId = store::textOf(product.value("id", Record(nullptr)));
  const Record* variants = store::find(product, "variants");
  const bool hasVariants = variants && variants->is_array() && !variants->empty();
  const std::string prefix = productId + "_";
  // For product "12" the key "12_Large" names the variant "Large". The bare key "12_" has no
  // variant name, so it goes to the other branch and is refused there.
  const bool variantKey = key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
  const QString shownName =
      textAt(guestLine, "name").isEmpty() ? store::toQString(key) : textAt(guestLine, "name");
  Record line;
  if (variantKey) {
    const QString wanted = store::toQString(key.substr(prefix.size()));
    const Record* variant = nullptr;
    if (hasVariants)
      for (const Record& v : *variants)
        if (v.is_object() && pos::variantName(v) == wanted) {
          variant = &v;
          break;
        }
    // A variant that is gone never falls back to the product's own price.
    if (!variant) throw ProductGone(shownName);
    const double price = pos::variantActivePrice(*variant, product);
    line = pos::variantLine(product, *variant, price, taxEnabled);
    line["dineInPrice"] = price;
  } else {
    // The product was looked up by the guest's baseProductId, which need not agree with the key;
    // this keeps one product from being sold under another's key.
    if (key != productId) throw ProductGone(shownName);
    line = pos::tapLine(product, taxEnabled);
    line["dineInPrice"] = pos::activePrice(product);
  }
  // The line's id is the cart key, not the product's id, so two variants of one product stay
  // separate lines.
  line["id"] = key;
  line["quantity"] = readNumber(store::find(guestLine, "quantity")).value_or(1);
  const QString note = textAt(guestLine, "note");
  line["note"] = note.toStdString();
  line["itemNote"] = note.toStdString();
  return convertLine(std::move(line), taxEnabled);
}

// Built through qrCheckoutLine so that the menu's price and the accepted line follow the same
// steps. The empty guest line gives a quantity of 1, and ProductGone then carries the key as its
// name.
double guestUnitPrice(const Record& product, const std::string& key, bool taxEnabled) {
  return pos::chargedUnitPrice(qrCheckoutLine(key, Record::object(), product, taxEnabled),
                               core::OrderType::dineIn);
}

// Does not use convertLine, which would also rewrite prices, discounts and quantity; what is
// already on the bill keeps the terms it was billed at.
Record openBillLine(const Record& stored, bool taxEnabled) {
  Record line = stored;
  const Record* rate =
      present(line, "originalTax") ? store::find(line, "originalTax") : store::find(line, "tax");
  const double originalTax = readNumber(rate).value_or(0);
  line["originalTax"] = originalTax;
  line["tax"] = taxEnabled ? originalTax : 0.0;
  return line;
}

// Writes nothing to the store, so after a throw the caller has only the claim to release.
QrCheckout prepareQrCheckout(const Record& claimed, bool taxEnabled) {
  QrCheckout c;
  c.orderId = textAt(claimed, "id");
  c.tableName = textAt(claimed, "tableName").replace('_', ' ');
  c.deviceId = present(claimed, "deviceId") && !claimed["deviceId"].is_null()
                   ? textAt(claimed, "deviceId")
                   : QStringLiteral("UnknownDevice");
  c.customerName = qrCustomerName(claimed);
  c.customerPhone = textAt(claimed, "customerPhone").trimmed();
  c.customerAddress = textAt(claimed, "customerAddress").trimmed();
  c.taxEnabled = taxEnabled;

  Record converted = Record::object();
  const Record cart = cartOf(claimed);
  for (auto it = cart.begin(); it != cart.end(); ++it) {
    const Record guest = it.value().is_object() ? it.value() : Record::object();
    // A line without baseProductId is looked up by its own key. That works for "12", but
    // "12_Large" would be sought as a product of that id.
    QString productId = textAt(guest, "baseProductId");
    if (productId.isEmpty()) productId = store::toQString(it.key());
    const QString shownName =
        textAt(guest, "name").isEmpty() ? store::toQString(it.key()) : textAt(guest, "name");
    const auto product = store::Product::getChecked(productId);
    // The two failures stay apart: a store error is a plain runtime_error, a product that is gone
    // a ProductGone, whose name the page shows. Either one stops the whole order, not just this
    // line.
    if (product.failed) throw std::runtime_error(product.error.toStdString());
    if (!product.value || !product.value->is_object()) throw ProductGone(shownName);
    converted[it.key()] = qrCheckoutLine(it.key(), guest, *product.value, taxEnabled);
  }

  std::optional<Record> bill;
  // A failed search does not stop the sale: the order goes on as a new bill, with openBillId
  // unset.
  try {
    bill = openBillOf(c);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Open bill search failed: " + QString::fromUtf8(e.what());
  }
  if (!bill) {
    c.cart = std::move(converted);
    return c;
  }
  Record merged = Record::object();
  const Record billCart = cartOf(*bill);
  for (auto it = billCart.begin(); it != billCart.end(); ++it)
    merged[it.key()] = it.value().is_object() ? openBillLine(it.value(), taxEnabled) : it.value();
  for (auto it = converted.begin(); it != converted.end(); ++it) {
    if (merged.contains(it.key()) && merged[it.key()].is_object()) {
      Record& line = merged[it.key()];
      // Only the quantity grows; the price stays the bill's. With 2 of "12" on the bill and 3 in
      // the new order, the line becomes 5 at the bill's price, even if the catalogue's has changed
      // since.
      line["quantity"] = readNumber(store::find(line, "quantity")).value_or(0) +
                         readNumber(store::find(it.value(), "quantity")).value_or(0);
      const QString note = textAt(it.value(), "note");
      appendNote(line, "note", note);
      // Extended only where the stored line has an itemNote; none is added to a line without one.
      if (present(line, "itemNote")) appendNote(line, "itemNote", note);
    } else {
      merged[it.key()] = it.value();
    }
  }
  c.cart = std::move(merged);
  // The page passes this to the checkout as the order's id, beside the merged cart that already
  // holds the bill's lines.
  c.openBillId = textAt(*bill, "id");
  return c;
}

void completeQrCheckout(const QString& savedOrderId, const QrCheckout& checkout) {
  try {
    const auto stamped = store::Order::patchChecked(
        savedOrderId, {{"deviceId", checkout.deviceId.toStdString()},
                       {"customerName", checkout.customerName.toStdString()},
                       {"customerPhone", checkout.customerPhone.toStdString()},
                       {"customerAddress", checkout.customerAddress.toStdString()}});
    if (stamped.failed) qDebug().noquote() << "QR order: the saved order was not stamped: " + stamped.error;
  } catch (const std::exception& e) {
    qDebug().noquote() << "QR order: the saved order was not stamped: " + QString::fromUtf8(e.what());
  }
  // Runs whether or not the stamping worked, because the sale is already saved. If the removal
  // fails, the order keeps its isPending 2 and so stays off the waiting list.
  const auto removed = store::QrOrder::removeChecked(checkout.orderId);
  if (removed.failed) throw std::runtime_error(removed.error.toStdString());
}

}  // namespace lan_server
