// The weighted stock cost register: costed receipts and sales of posted
// vouchers, strictly in (day, voucher) order, each sale costed at the
// running weighted average and posted as its cost of goods sold; the import
// of posted sales and purchases; and the restoring of a fully returned
// sale's cost.

#include <app/finance/finance_advanced.h>

#include <app/core/number_text.h>
#include <app/finance/finance_engine.h>
#include <app/finance/ledger_writes.h>
#include <app/finance/on_worker.h>
#include <app/store/database.h>

#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace finance {

namespace {

// Quantities are whole thousandths of a base unit, so this cap is 1,000,000.000 units; costQty
// applies it to each single quantity.
constexpr std::int64_t kMaxCostQty = 1000000000;
// Cap on one receipt item's value, in the integer unit FinanceEngine::money returns.
constexpr std::int64_t kMaxReceiptValue = 1000000000;

// Reads the column as UTF-8 text, for the SKU and day columns of the register.
QString costColumnText(const SQLite::Column& c) { return QString::fromStdString(c.getString()); }

// One SKU's movement. Parsed items hold a positive quantity, and a value of 0 for sales since the
// register works out their cost; rows read back from a posted sale hold the register's negative
// signs instead.
struct CostItem {
  QString sku;
  std::int64_t qty = 0;
  std::int64_t value = 0;
};

// Reads "sku,qty" pieces for a sale or "sku,qty,value" pieces for a receipt, separated by
// semicolons, as in "A1,2.5,100.00;B2,1,40.00". An empty text or a trailing semicolon gives a
// piece with one empty field and is refused. The result is never empty, and each SKU occurs in it
// once, which the per-SKU stock sums of costMovementNow can then take one at a time.
std::vector<CostItem> parseCostItems(const QString& text, bool sale) {
  std::vector<CostItem> out;
  for (const QString& piece : text.split(QLatin1Char(';'))) {
    QStringList fields = piece.split(QLatin1Char(','));
    for (QString& f : fields) f = f.trimmed();
    // Settled before any other field is read: fields[1] and fields[2] exist only when the count is
    // right.
    const bool shaped = fields.size() == (sale ? 2 : 3) && !fields[0].isEmpty();
    bool repeated = false;
    for (const CostItem& seen : out) repeated = repeated || (shaped && seen.sku == fields[0]);
    if (!shaped || repeated) refuse(QStringLiteral("Invalid or duplicate SKU."));
    CostItem item{fields[0], FinanceAdvanced::costQty(fields[1]), 0};
    if (!sale) {
      item.value = FinanceEngine::money(fields[2]);
      if (item.value < 1 || item.value > kMaxReceiptValue)
        refuse(QStringLiteral("Positive receipt value required."));
    }
    out.push_back(std::move(item));
  }
  return out;
}

// A voucher counts as costed as soon as it has one movement row. This is the guard against costing
// twice, and also how the import knows what it can skip when run again.
bool hasCostRows(SQLite::Database& db, std::int64_t voucher) {
  store::CachedStatement q(db, "SELECT 1 FROM op_fin_cost_moves WHERE voucher = ? LIMIT 1");
  q->bind(1, static_cast<std::int64_t>(voucher));
  return q->executeStep();
}

// Whether the register already holds a movement after (day, voucher).
bool laterCostRows(SQLite::Database& db, const QString& day, std::int64_t voucher) {
  // The test covers the whole register, not one SKU. Days compare as text, and on the same day the
  // higher voucher ID is the later one: with a row at voucher 12, voucher 11 of that day is too
  // late and voucher 13 is not. The strict comparison leaves the voucher's own rows out.
  store::CachedStatement q(
      db,
      "SELECT EXISTS (SELECT 1 FROM op_fin_cost_moves WHERE day > ?1) OR EXISTS (SELECT 1 FROM "
      "op_fin_cost_moves WHERE day = ?1 AND voucher > ?2)");
  q->bind(1, day.toStdString());
  q->bind(2, static_cast<std::int64_t>(voucher));
  q->executeStep();
  return q->getColumn(0).getInt() != 0;
}

// Tells a sale from other vouchers by a credit on account 4000; a debit there, as a reversed sale
// would carry, does not count.
bool hasRevenueCredit(SQLite::Database& db, std::int64_t voucher) {
  store::CachedStatement q(
      db, "SELECT 1 FROM op_fin_lines WHERE journal_id = ? AND code = '4000' AND credit > 0");
  q->bind(1, static_cast<std::int64_t>(voucher));
  return q->executeStep();
}

// Journal rows of a kind with a memo, through the kind-and-memo index.
std::vector<std::int64_t> vouchersByMemo(SQLite::Database& db, const char* kind, const QString& memo) {
  // The memo is the only link from a cost voucher back to its sale, so the match is on the exact
  // text. Callers test for none, or for exactly one.
  store::CachedStatement q(db, "SELECT id FROM op_fin_journal WHERE kind = ? AND memo = ?");
  q->bind(1, kind);
  q->bind(2, memo.toStdString());
  std::vector<std::int64_t> out;
  while (q->executeStep()) out.push_back(q->getColumn(0).getInt64());
  return out;
}

// Gives a derived voucher the same center as the one it comes from. A source voucher without a tag
// copies nothing and is no error.
void copyCenterTag(SQLite::Database& db, std::int64_t from, std::int64_t to) {
  store::CachedStatement q(
      db,
      "INSERT INTO op_fin_center_tags (journal, center) SELECT ?2, center FROM op_fin_center_tags "
      "WHERE journal = ?1");
  q->bind(1, static_cast<std::int64_t>(from));
  q->bind(2, static_cast<std::int64_t>(to));
  q->exec();
}

// Stores the signs as given: stock coming in is positive and stock going out negative, in both
// quantity and value, so that plain sums per SKU give what is on hand and what it is worth.
void insertCostRow(SQLite::Database& db, std::int64_t voucher, const QString& sku, const QString& day,
                   std::int64_t qty, std::int64_t value, const QString& actor) {
  store::CachedStatement q(
      db, "INSERT INTO op_fin_cost_moves (voucher, sku, day, qty, value, actor) VALUES (?, ?, ?, ?, ?, ?)");
  q->bind(1, static_cast<std::int64_t>(voucher));
  q->bind(2, sku.toStdString());
  q->bind(3, day.toStdString());
  q->bind(4, static_cast<std::int64_t>(qty));
  q->bind(5, static_cast<std::int64_t>(value));
  q->bind(6, actor.toStdString());
  q->exec();
}

// The net amount per account of a voucher, codes whose sum is 0 left out.
std::map<std::string, std::int64_t> voucherBalances(SQLite::Database& db, std::int64_t voucher) {
  // Amounts are debit less credit, so a credit balance is negative. Leaving zero sums out lets
  // callers compare two vouchers by map size and content, without an account that cancels itself
  // getting in the way.
  store::CachedStatement q(
      db, "SELECT code, SUM(debit - credit) FROM op_fin_lines WHERE journal_id = ? GROUP BY code");
  q->bind(1, static_cast<std::int64_t>(voucher));
  std::map<std::string, std::int64_t> out;
  while (q->executeStep())
    if (q->getColumn(1).getInt64() != 0) out[q->getColumn(0).getString()] = q->getColumn(1).getInt64();
  return out;
}

// Finds the voucher a source document was posted as, under keys such as "orders:" plus the
// document ID. None and several are both refused, so the caller never has to choose between
// vouchers.
std::int64_t sourceVoucher(SQLite::Database& db, const QString& source) {
  store::CachedStatement q(db, "SELECT journal_id FROM op_fin_sources WHERE source = ?");
  q->bind(1, source.toStdString());
  std::vector<std::int64_t> found;
  while (q->executeStep()) found.push_back(q->getColumn(0).getInt64());
  if (found.size() != 1) refuse(QStringLiteral("Both sale and refund must already be posted"));
  return found.front();
}

// Writes thousandths with exactly three decimals: 2500 gives "2.500" and 5 gives "0.005". That
// form is one costQty accepts, so a quantity passes through the item text unchanged. It expects a
// quantity that is not negative.
QString quantityText(std::int64_t thousandths) {
  return QStringLiteral("%1.%2").arg(thousandths / 1000).arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
}

// A stored value read from its text form as a decimal number.
double decimalOf(const nlohmann::ordered_json* value) {
  // A missing value becomes the text "null", which fails to parse and throws just as a stored null
  // does. It can therefore never pass as a quantity or amount of 0. Numbers kept as strings, such
  // as "2.5", are accepted.
  std::string text = "null";
  if (value && value->is_string())
    text = value->get<std::string>();
  else if (value)
    text = value->dump();
  bool ok = false;
  const double d = QString::fromStdString(text).trimmed().toDouble(&ok);
  if (!ok) throw std::invalid_argument("Invalid number: " + text);
  return d;
}

// Returns null for an absent key, but a pointer to a JSON null for a key stored as null, so
// callers have to tell the two apart where it matters. The pointer leads into the parsed document
// and is valid only while that document lives.
const nlohmann::ordered_json* keyOf(const nlohmann::ordered_json& object, const char* key) {
  if (!object.is_object()) throw std::invalid_argument("A document line is not a map");
  const auto at = object.find(key);
  return at == object.end() ? nullptr : &*at;
}

// Missing and null IDs become an empty text, which callers refuse. A numeric ID such as 42 becomes
// "42", so it matches the same ID stored as a string.
QString skuOf(const nlohmann::ordered_json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

// The item list of one posted document, as the costed movement reads it.
QString costItemsOf(const std::string& data, bool sale) {
  // Turns the document into the text parseCostItems reads, so that an import goes through the same
  // checks as an entry made by hand. Whatever cannot be costed without a decision is refused,
  // which stops the import at that voucher.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(data);
  if (!doc.is_object()) throw std::invalid_argument("The document is not a map");
  const nlohmann::ordered_json* deleted = keyOf(doc, "isDeleted");
  const nlohmann::ordered_json* type = keyOf(doc, "documentType");
  // A credit note is not a sale to be costed again; restoreReturnCostNow puts its stock back. Once
  // that has written rows for the credit note's voucher, the import counts it as already costed
  // and no longer arrives here.
  if ((deleted && deleted->is_boolean() && deleted->get<bool>()) ||
      (type && type->is_string() && type->get<std::string>() == "creditNote"))
    refuse(QStringLiteral("Return or cancellation needs cost reversal review"));
  std::vector<const nlohmann::ordered_json*> lines;
  // A sale keeps its lines as the values of a map and a purchase as an array; both are gathered as
  // pointers into doc so that one loop can handle them.
  if (sale) {
    const nlohmann::ordered_json* cart = keyOf(doc, "cart");
    if (!cart || !cart->is_object()) throw std::invalid_argument("The sale has no cart map");
    for (const auto& line : cart->items()) lines.push_back(&line.value());
  } else {
    const nlohmann::ordered_json* items = keyOf(doc, "items");
    if (!items || !items->is_array()) throw std::invalid_argument("The purchase has no items list");
    for (const auto& line : *items) lines.push_back(&line);
  }
  if (lines.empty()) refuse(QStringLiteral("Empty items"));
  std::vector<CostItem> items;
  for (const nlohmann::ordered_json* line : lines) {
    const QString sku = skuOf(keyOf(*line, sale ? "baseProductId" : "id"));
    // Comma and semicolon separate the fields and pieces of the item text, so an ID containing
    // either would be split into a different item.
    if (sku.isEmpty() || sku.contains(QLatin1Char(',')) || sku.contains(QLatin1Char(';')))
      refuse(QStringLiteral("Missing or unsupported product ID"));
    double quantity = 0;
    if (sale) {
      const nlohmann::ordered_json* variant = keyOf(*line, "isVariant");
      const nlohmann::ordered_json* as = keyOf(*line, "as");
      // The variant flag must be present and false; a line without it is refused too, not taken as
      // a plain product.
      if (!variant || !variant->is_boolean() || variant->get<bool>() || !as || !as->is_string() ||
          as->get<std::string>() != "product")
        refuse(QStringLiteral("Variant, recipe or unclassified product needs review"));
      // Converts the sold quantity to base units: 3 sold at a stock ratio of 0.5 takes 1.5 from
      // stock.
      quantity = decimalOf(keyOf(*line, "quantity")) * decimalOf(keyOf(*line, "stockRatio"));
    } else {
      const nlohmann::ordered_json* base = keyOf(*line, "baseQty");
      if (!base || base->is_null())
        refuse(QStringLiteral("Purchase lacks explicit base quantity; review unit conversion"));
      quantity = decimalOf(base);
    }
    // The tolerance lets binary rounding through but not a real fourth decimal: 0.1 times 3 scales
    // to just above 300 and passes, while 0.0005 scales to 0.5 and is refused. The finite test is
    // needed because text such as "nan" can parse as a number.
    const double scaled = quantity * 1000;
    if (!std::isfinite(quantity) || quantity <= 0 || std::fabs(scaled - std::round(scaled)) > 0.000001)
      refuse(QStringLiteral("Unsupported base quantity precision"));
    const std::int64_t qty = FinanceAdvanced::costQty(QString::number(quantity, 'f', 3));
    std::int64_t value = 0;
    if (!sale) value = FinanceEngine::money(core::fixed2(decimalOf(keyOf(*line, "taxableAmount"))));
    // The same product on several lines is added up here, because parseCostItems refuses a
    // repeated SKU. Lines of 1.500 and 2.000 become one item of 3.500. The sum may pass the
    // quantity cap, which is checked again when the text is parsed.
    auto at = std::find_if(items.begin(), items.end(), [&](const CostItem& i) { return i.sku == sku; });
    if (at == items.end()) {
      items.push_back({sku, qty, value});
    } else {
      at->qty += qty;
      at->value += value;
    }
  }
  QStringList pieces;
  for (const CostItem& i : items)
    pieces << i.sku + QLatin1Char(',') + quantityText(i.qty) +
                  (sale ? QString() : QLatin1Char(',') + FinanceEngine::display(i.value));
  return pieces.join(QLatin1Char(';'));
}

// The inventory account's balance over the lines committed up to a line's
// rowid. A ledger line is never changed or removed (a reversal is a voucher
// of its own), and a new line takes a rowid above every other, so that sum
// stays right for the life of the open file, and a later balance is it plus
// the lines after that rowid. It is read on a reader, outside any write,
// where only committed lines are seen: a line a rolled back write made
// never enters it.
struct CommittedInventory {
  // The opening of the database this balance belongs to; under another generation it is treated as
  // nothing kept.
  std::uint64_t generation = 0;
  std::int64_t through = 0;  // 0: nothing kept
  std::int64_t balance = 0;
};
// Guards keptInventory, since costing can run on a worker thread. Readers take a copy under the
// lock and do their queries without it.
std::mutex keptInventoryMutex;
CommittedInventory keptInventory;

CommittedInventory committedInventory() {
  std::lock_guard g(keptInventoryMutex);
  return keptInventory.generation == store::Database::generation() ? keptInventory : CommittedInventory{};
}

// Carries the kept balance forward to the lines committed now: the first
// time over the account's lines in their covering index, then over the
// lines after the kept rowid alone.
void refreshCommittedInventory() {
  const CommittedInventory kept = committedInventory();
  store::Database::read([&](SQLite::Database& db) {
    const std::uint64_t generation = store::Database::generation();
    // The highest rowid is fixed first and the sum below is capped at it, so the balance and the
    // rowid kept with it describe the same lines.
    std::int64_t top = 0;
    {
      store::CachedStatement q(db, "SELECT COALESCE(MAX(rowid), 0) FROM op_fin_lines");
      q->executeStep();
      top = q->getColumn(0).getInt64();
    }
    if (kept.through > 0 && top == kept.through) return;
    // The unary plus keeps SQLite from using an index on that column. With a kept balance the
    // query walks only the new rowids; without one it goes through the account's own index
    // entries.
    store::CachedStatement q(
        db,
        kept.through > 0
            ? "SELECT COALESCE(SUM(debit - credit), 0) FROM op_fin_lines WHERE rowid > ?1 AND rowid <= ?2 "
              "AND +code = '1200'"
            : "SELECT COALESCE(SUM(debit - credit), 0) FROM op_fin_lines WHERE code = '1200' AND +rowid <= "
              "?2");
    if (kept.through > 0) q->bind(1, static_cast<std::int64_t>(kept.through));
    q->bind(2, static_cast<std::int64_t>(top));
    q->executeStep();
    const std::int64_t balance = kept.balance + q->getColumn(0).getInt64();
    std::lock_guard g(keptInventoryMutex);
    // Another thread may have carried the balance further in the meantime. Only a higher rowid
    // replaces what is kept, so a slower refresh does not put an older balance back.
    if (generation == store::Database::generation() && top > keptInventory.through)
      keptInventory = {generation, top, balance};
  });
}

// The inventory account's balance through `day`, inside the caller's write:
// its whole balance less the vouchers of the days after, which a costing in
// day order leaves few. The whole balance is the committed one kept, if
// any, and the lines after it (this write's own among them); else the sum
// over the lines' covering index. Joining every line to its voucher's day
// would cost a look-up per line of the account's history (CROSS JOIN keeps
// SQLite from starting there).
std::int64_t inventoryThrough(SQLite::Database& db, const QString& day) {
  const CommittedInventory kept = committedInventory();
  std::int64_t whole = kept.balance;
  {
    store::CachedStatement q(
        db,
        kept.through > 0
            ? "SELECT COALESCE(SUM(debit - credit), 0) FROM op_fin_lines WHERE rowid > ?1 AND +code = '1200'"
            : "SELECT COALESCE(SUM(debit - credit), 0) FROM op_fin_lines WHERE code = '1200'");
    // The full sum has no parameter, so a value is bound only when the query starts from a kept
    // rowid.
    if (kept.through > 0) q->bind(1, static_cast<std::int64_t>(kept.through));
    q->executeStep();
    whole += q->getColumn(0).getInt64();
  }
  store::CachedStatement later(
      db,
      "SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM op_fin_journal j CROSS JOIN op_fin_lines l ON "
      "l.journal_id = j.id AND l.code = '1200' WHERE j.day > ?");
  later->bind(1, day.toStdString());
  later->executeStep();
  // With 500 in the account now and a net 120 from vouchers dated after the day, the balance
  // through that day is 380.
  return whole - later->getColumn(0).getInt64();
}

}  // namespace

std::int64_t FinanceAdvanced::costQty(const QString& text) {
  // Takes plain digits with at most three decimals; signs, exponents, grouping and a bare ".5" do
  // not match.
  static const QRegularExpression shape(QStringLiteral("^([0-9]+)(?:\\.([0-9]{1,3}))?$"));
  const QRegularExpressionMatch m = shape.match(text.trimmed());
  if (!m.hasMatch()) refuse(QStringLiteral("Positive base quantity, maximum three decimals."));
  // Leading zeros go before the length is checked, so "0000000012" is read as 12. Seven digits are
  // enough for the cap of 1,000,000 and keep the multiplication far from overflow.
  QString whole = m.captured(1);
  while (whole.size() > 1 && whole.front() == QLatin1Char('0')) whole.remove(0, 1);
  if (whole.size() > 7) refuse(QStringLiteral("Quantity out of range"));
  // The fraction is padded on the right to thousandths: "2.5" gives 2 times 1000 plus 500, which
  // is 2500, and "2.05" gives 2050. Zero is refused below, as is "1000000.001".
  const std::int64_t qty =
      whole.toLongLong() * 1000 + m.captured(2).leftJustified(3, QLatin1Char('0')).toLongLong();
  if (qty < 1 || qty > kMaxCostQty) refuse(QStringLiteral("Quantity out of range"));
  return qty;
}

// Costs one posted voucher. A receipt adds its stated values to the register and posts nothing to
// the ledger, because its voucher already holds the inventory debit. A sale takes its cost from
// the register's running average, and the movements and the cost voucher are committed together or
// not at all.
void FinanceAdvanced::costMovementNow(std::int64_t voucher, const QString& itemText, bool sale,
                                      const QString& actor) {
  if (actor.trimmed().isEmpty()) refuse(QStringLiteral("Accountant required."));
  const std::vector<CostItem> items = parseCostItems(itemText, sale);
  readyNow();
  // Has to come before the transaction, as the kept balance may count committed lines only.
  // Receipts never ask for the inventory balance and skip it.
  if (sale) refreshCommittedInventory();
  store::Transaction t;
  SQLite::Database& db = t.db();
  const ActiveVoucher v = activeJournal(db, voucher);
  unlocked(db, v.day);
  if (hasCostRows(db, voucher)) refuse(QStringLiteral("Voucher already costed."));
  if (sale) {
    if (v.kind != QLatin1String("Auto orders")) refuse(QStringLiteral("Select posted POS sale."));
    if (!hasRevenueCredit(db, voucher)) refuse(QStringLiteral("Not a sales voucher."));
  } else {
    // Ties the register to the ledger: items of 100.00 and 40.00 are accepted only if the
    // voucher's net debit on account 1200 is 140.00. Otherwise the stock values would drift from
    // the inventory account.
    std::int64_t total = 0;
    for (const CostItem& i : items) total += i.value;
    store::CachedStatement q(
        db,
        "SELECT COALESCE(SUM(debit - credit), 0) FROM op_fin_lines WHERE journal_id = ? AND "
        "code = '1200'");
    q->bind(1, static_cast<std::int64_t>(voucher));
    q->executeStep();
    if (q->getColumn(0).getInt64() != total)
      refuse(QStringLiteral("All receipt items must total the inventory debit of the existing voucher."));
  }
  // The stock sums below have no day in their condition. They are the position before this voucher
  // only because no later movement exists, and a movement slipped in earlier would change the
  // average that later sales were already costed at.
  if (laterCostRows(db, v.day, voucher))
    refuse(QStringLiteral("Enter costing vouchers in chronological date and voucher ID order."));
  std::int64_t total = 0;
  for (const CostItem& i : items) {
    std::int64_t onHand = 0;
    std::int64_t value = 0;
    {
      store::CachedStatement q(db,
                               "SELECT COALESCE(SUM(qty), 0), COALESCE(SUM(value), 0) FROM op_fin_cost_moves "
                               "WHERE sku = ?");
      q->bind(1, i.sku.toStdString());
      q->executeStep();
      onHand = q->getColumn(0).getInt64();
      value = q->getColumn(1).getInt64();
    }
    std::int64_t cost = i.value;
    if (sale) {
      if (onHand < i.qty || value < 0) refuse(QStringLiteral("Insufficient costed stock for ") + i.sku);
      // Selling all that is left takes the whole remaining value, so rounding never leaves a value
      // behind on a quantity of 0.
      if (i.qty == onHand) {
        cost = value;
      } else {
        // q × V may pass 64 bits on a large register; the quotient never
        // exceeds V, since q < Q.
        const __int128 product = static_cast<__int128>(i.qty) * value + onHand / 2;
        cost = static_cast<std::int64_t>(product / onHand);
      }
      if (cost < 0 || cost > value) refuse(QStringLiteral("Invalid calculated cost."));
    }
    insertCostRow(db, voucher, i.sku, v.day, sale ? -i.qty : i.qty, sale ? -cost : cost, actor);
    total += cost;
  }
  if (sale) {
    // Single items may cost 0, as when their stock is worth nothing, but a sale whose items cost 0
    // altogether has nothing to post.
    if (total < 1) refuse(QStringLiteral("Zero cost requires review."));
    // The total is the sum of the rounded item costs, so the ledger entry equals the rows just
    // inserted. If the posting is refused, the commit below is never reached.
    reviewedCostTx(db, voucher, total, actor);
  }
  t.commit();
}

// Posts a sale's cost inside the caller's transaction and leaves the commit to the caller. It
// repeats the checks on voucher, kind and revenue because reviewedCostNow comes here directly,
// with a cost given by the user and without any movement in the register.
void FinanceAdvanced::reviewedCostTx(SQLite::Database& db, std::int64_t voucher, std::int64_t cost,
                                     const QString& actor) {
  if (cost <= 0 || actor.trimmed().isEmpty())
    refuse(QStringLiteral("Positive verified cost and accountant required."));
  const ActiveVoucher v = activeJournal(db, voucher);
  unlocked(db, v.day);
  if (v.kind != QLatin1String("Auto orders")) refuse(QStringLiteral("Select a posted POS sale voucher."));
  if (!hasRevenueCredit(db, voucher)) refuse(QStringLiteral("Not a revenue voucher."));
  // This text is a key as well as a description: the duplicate check here and the search in
  // restoreReturnCostNow both match it exactly. If the wording changes, costs already posted are
  // no longer found.
  const QString memo = QStringLiteral("Verified cost for sale %1").arg(voucher);
  if (!vouchersByMemo(db, "Auto reviewed COGS", memo).empty())
    refuse(QStringLiteral("Cost already posted for this sale; review journal."));
  // Measured through the sale's own day, so goods bought afterwards cannot cover an earlier sale.
  if (inventoryThrough(db, v.day) < cost)
    refuse(QStringLiteral("Insufficient recorded inventory value. Review purchases and opening inventory."));
  // Positive amounts are debits and negative ones credits: the cost is debited to 5000 and
  // credited to 1200, on the day of the sale.
  const std::int64_t id = detail::insertVoucher(db,
                                                {.day = v.day.toStdString(),
                                                 .kind = "Auto reviewed COGS",
                                                 .memo = memo.toStdString(),
                                                 .actor = actor.toStdString(),
                                                 .created = FinanceEngine::moment().toStdString(),
                                                 .reversalOf = std::nullopt},
                                                {{"5000", cost}, {"1200", -cost}});
  copyCenterTag(db, voucher, id);
}

// Bad arguments are refused before the ledger is read or a write begins. As in costMovementNow,
// the balance is refreshed ahead of the transaction.
void FinanceAdvanced::reviewedCostNow(std::int64_t voucher, std::int64_t cost, const QString& actor) {
  if (cost <= 0 || actor.trimmed().isEmpty())
    refuse(QStringLiteral("Positive verified cost and accountant required."));
  readyNow();
  refreshCommittedInventory();
  store::Transaction t;
  reviewedCostTx(t.db(), voucher, cost, actor);
  t.commit();
}

// Costs every posted sale and purchase that has no movements yet, each in a transaction of its
// own. A failure keeps what was posted before it, and a later run passes over those vouchers and
// resumes at the one that failed.
QString FinanceAdvanced::importCostsNow(const QString& actor) {
  if (actor.trimmed().isEmpty()) refuse(QStringLiteral("Accountant required"));
  readyNow();
  struct Source {
    std::string key;
    std::int64_t voucher;
  };
  const std::vector<Source> sources = store::Database::read([](SQLite::Database& db) {
    std::vector<Source> out;
    // The semicolon is the character right after the colon, so each range holds exactly the keys
    // with that prefix and can be searched through an index. The order by day and voucher ID is
    // the one laterCostRows demands; any other would make costMovementNow refuse.
    store::CachedStatement q(
        db,
        "SELECT s.source, j.id FROM op_fin_sources s JOIN op_fin_journal j ON j.id = s.journal_id "
        "WHERE (s.source >= 'orders:' AND s.source < 'orders;') OR (s.source >= 'purchases:' AND "
        "s.source < 'purchases;') ORDER BY j.day, j.id");
    while (q->executeStep()) out.push_back({q->getColumn(0).getString(), q->getColumn(1).getInt64()});
    return out;
  });
  int posted = 0;
  int already = 0;
  for (const Source& s : sources) {
    try {
      const bool costed =
          store::Database::read([&](SQLite::Database& db) { return hasCostRows(db, s.voucher); });
      if (costed) {
        ++already;
        continue;
      }
      const bool sale = s.key.rfind("orders:", 0) == 0;
      // Cuts the prefix off the key: "orders:" has 7 characters and "purchases:" has 10.
      const std::string id = s.key.substr(sale ? 7 : 10);
      const std::vector<std::string> documents = store::Database::read([&](SQLite::Database& db) {
        std::vector<std::string> out;
        store::CachedStatement q(
            db, sale ? "SELECT data FROM orders WHERE id = ?" : "SELECT data FROM purchases WHERE id = ?");
        q->bind(1, id);
        while (q->executeStep()) out.push_back(q->getColumn(0).getString());
        return out;
      });
      if (documents.size() != 1) refuse(QStringLiteral("Source missing or ambiguous"));
      costMovementNow(s.voucher, costItemsOf(documents.front(), sale), sale, actor);
      ++posted;
    } catch (const std::exception& e) {
      // Stops at the first failure instead of going on, since a later movement would bar the
      // failed voucher from being costed at its place in the order. The message goes back as the
      // result, so the caller sees text and no exception.
      return QStringLiteral("Posted: %1 | Already costed: %2\nStopped at %3 (voucher %4): ")
                 .arg(posted)
                 .arg(already)
                 .arg(QString::fromStdString(s.key))
                 .arg(s.voucher) +
             failureText(e) +
             QStringLiteral(
                 "\nResolve this transaction before continuing; later vouchers were not imported.");
    }
  }
  return QStringLiteral("Posted: %1 | Already costed: %2. Review inventory reconciliation.")
      .arg(posted)
      .arg(already);
}

// The actor is taken by value and copied into the worker's function, so neither depends on the
// caller's string while the import runs.
QCoro::Task<QString> FinanceAdvanced::importCosts(QString actor) {
  auto work = detail::onWorker([actor] { return importCostsNow(actor); });
  co_return co_await work;
}

// Puts the stock of a fully cancelled sale back at the cost it left with, not at today's average.
// It first proves that the credit note, both vouchers, the refund confirmation, the movements and
// the cost voucher agree, then writes the reverse entry and the reverse movements in one
// transaction.
void FinanceAdvanced::restoreReturnCostNow(const QString& creditNoteId, const QString& actor) {
  if (actor.trimmed().isEmpty()) refuse(QStringLiteral("Accountant required"));
  readyNow();
  store::Transaction t;
  SQLite::Database& db = t.db();
  std::vector<std::string> documents;
  {
    store::CachedStatement q(db, "SELECT data FROM orders WHERE id = ?");
    q->bind(1, creditNoteId.toStdString());
    while (q->executeStep()) documents.push_back(q->getColumn(0).getString());
  }
  if (documents.size() != 1) refuse(QStringLiteral("Credit note not found"));
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(documents.front());
  const nlohmann::ordered_json* original = keyOf(doc, "originalInvoiceId");
  const nlohmann::ordered_json* type = keyOf(doc, "documentType");
  const QString invoice = skuOf(original);
  // The credit note's ID must be "CN-" followed by the invoice's ID, so invoice 17 is matched only
  // by CN-17. The type pointer is tested before it is read.
  if (invoice.isEmpty() || creditNoteId != QStringLiteral("CN-") + invoice || !type || !type->is_string() ||
      type->get<std::string>() != "creditNote")
    refuse(QStringLiteral("Only linked full cancellations supported"));
  const std::int64_t saleVoucher = sourceVoucher(db, QStringLiteral("orders:") + invoice);
  const std::int64_t returnVoucher = sourceVoucher(db, QStringLiteral("orders:") + creditNoteId);
  activeJournal(db, saleVoucher);
  // The return's day, not the sale's, is the one checked against the lock and used for the new
  // voucher and movements.
  const QString returnDay = activeJournal(db, returnVoucher).day;
  unlocked(db, returnDay);
  {
    store::CachedStatement q(db, "SELECT count(*) FROM op_fin_refund_confirm WHERE note = ?");
    q->bind(1, creditNoteId.toStdString());
    q->executeStep();
    if (q->getColumn(0).getInt64() != 1) refuse(QStringLiteral("Confirm the full refund first"));
  }
  const auto saleNet = voucherBalances(db, saleVoucher);
  const auto returnNet = voucherBalances(db, returnVoucher);
  // Equal sizes together with an opposite amount for every code of the sale leave no room for an
  // extra account in the return. A sale of 100 answered by a return of 60 fails here, and so does
  // a pair of vouchers that each net to nothing.
  bool mirrored = !saleNet.empty() && saleNet.size() == returnNet.size();
  for (const auto& [code, amount] : saleNet) {
    const auto at = returnNet.find(code);
    mirrored = mirrored && at != returnNet.end() && at->second == -amount;
  }
  if (!mirrored) refuse(QStringLiteral("Refund does not fully reverse original sale"));
  if (hasCostRows(db, returnVoucher)) refuse(QStringLiteral("Return already costed"));
  std::vector<CostItem> rows;
  bool valid = true;
  {
    store::CachedStatement q(db, "SELECT sku, qty, value, day FROM op_fin_cost_moves WHERE voucher = ?");
    q->bind(1, static_cast<std::int64_t>(saleVoucher));
    while (q->executeStep()) {
      rows.push_back(
          {costColumnText(q->getColumn(0)), q->getColumn(1).getInt64(), q->getColumn(2).getInt64()});
      // A sale's rows must take stock out; a value of 0 is allowed, since a single item may have
      // cost nothing. Stock also cannot come back on a day before it left.
      valid = valid && rows.back().qty < 0 && rows.back().value <= 0 &&
              costColumnText(q->getColumn(3)) <= returnDay;
    }
  }
  if (rows.empty() || !valid) refuse(QStringLiteral("Original cost movements missing or invalid"));
  std::int64_t cost = 0;
  // The rows' values are negative, so subtracting them gives a positive cost: -300 and -200 make
  // 500.
  for (const CostItem& r : rows) cost -= r.value;
  const std::vector<std::int64_t> cogs =
      vouchersByMemo(db, "Auto reviewed COGS", QStringLiteral("Verified cost for sale %1").arg(saleVoucher));
  if (cogs.size() != 1 || cost <= 0) refuse(QStringLiteral("Original COGS missing"));
  activeJournal(db, cogs.front());
  // The cost voucher must hold just these two balances and match the register's total, or the
  // entry below would reverse an amount that was never posted.
  const auto cogsNet = voucherBalances(db, cogs.front());
  const std::map<std::string, std::int64_t> expected = {{"1200", -cost}, {"5000", cost}};
  if (cogsNet != expected) refuse(QStringLiteral("Original COGS mismatch"));
  // Returned stock changes the average, so it may only be added after every movement already
  // costed.
  if (laterCostRows(db, returnDay, returnVoucher))
    refuse(QStringLiteral("Later cost movements exist; controlled recosting required"));
  const QString memo = QStringLiteral("Verified full stock return for sale %1").arg(saleVoucher);
  if (!vouchersByMemo(db, "Auto return COGS", memo).empty())
    refuse(QStringLiteral("Return cost already posted"));
  // The original cost entry with its sides swapped: inventory is debited and cost of goods sold
  // credited.
  const std::int64_t id = detail::insertVoucher(db,
                                                {.day = returnDay.toStdString(),
                                                 .kind = "Auto return COGS",
                                                 .memo = memo.toStdString(),
                                                 .actor = actor.toStdString(),
                                                 .created = FinanceEngine::moment().toStdString(),
                                                 .reversalOf = std::nullopt},
                                                {{"1200", cost}, {"5000", -cost}});
  // The center comes from the cost voucher, so the reversal lands where the cost was charged.
  copyCenterTag(db, cogs.front(), id);
  // Each row is negated and filed under the return's voucher: a sale row of -2000 worth -500 comes
  // back as 2000 worth 500. These rows also mark the return as costed, for the check above and for
  // the import.
  for (const CostItem& r : rows) insertCostRow(db, returnVoucher, r.sku, returnDay, -r.qty, -r.value, actor);
  t.commit();
}

}  // namespace finance
