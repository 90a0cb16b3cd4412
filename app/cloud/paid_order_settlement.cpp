/*
 * Turns inbox entries of orders paid online into stored, paid invoices. processPending lists the
 * candidates by id, loads each payload and hands it to complete, which checks and prices the order
 * on a worker, reserves a number, prepares the tax document and then stores invoice and stock
 * together. Whether the order already has an invoice is asked at the listing, at the start of
 * complete and again inside the transaction, because other work can run at each await in between.
 * The two file-level variables are touched by the coroutine bodies, not by the worker lambdas.
 */
#include <app/cloud/paid_order_settlement.h>

#include <app/cloud/cloud_inbox.h>
#include <app/cloud/cloud_token.h>
#include <app/cloud/cloud_worker.h>
#include <app/core/calculations.h>
#include <app/core/crash_point.h>
#include <app/core/failure.h>
#include <app/sales/invoice_numbering.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>
#include <vector>

namespace cloud {

namespace {

using store::Record;

// Stays set across the awaits of a whole run, during which a second call could otherwise enter and
// settle the same entries.
bool g_settling = false;
QString g_lastPaidError;

[[noreturn]] void refuse(const QString& sentence) {
  throw core::Failure(core::FailureKind::Refused, sentence);
}

// A core::Failure carries its sentence as a QString; other exceptions have just what(), read here
// as UTF-8.
QString messageOf(const std::exception& e) {
  if (const auto* f = dynamic_cast<const core::Failure*>(&e)) return f->message();
  return QString::fromUtf8(e.what());
}

// Absent and null both read as empty. A value that is not a text comes back in its JSON form, so
// the number 42 gives "42" and true gives "true".
QString textAt(const Record& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// A number as the gateway's and the products' records hold it: a number as
// it is, anything else read as a decimal text; absent or unreadable 0.
double numberOf(const Record& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_null()) return 0;
  bool ok = false;
  const QString text =
      v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
  // Surrounding blanks are allowed, so " 12.5 " reads as 12.5, while "12,5" fails and becomes 0.
  // Qt also accepts "inf" and "nan" here, so callers that need a finite number must test for it.
  const double d = text.trimmed().toDouble(&ok);
  return ok ? d : 0;
}
double numberAt(const Record& r, const char* key) {
  auto it = r.find(key);
  return it == r.end() ? 0 : numberOf(*it);
}
// Tells a key that holds 0 or an empty text from one that is absent or null. The fallbacks in
// price go by this, not by whether the value is usable.
bool present(const Record& r, const char* key) {
  auto it = r.find(key);
  return it != r.end() && !it->is_null();
}

// Any stored order of the cloud order, credit notes and cancelled invoices
// included, through the key's index.
bool invoiced(const QString& cloudOrderId) {
  const auto n =
      store::Order::countChecked({store::Filter::equals("cloudOrderId", cloudOrderId.toStdString())});
  // A failed count must raise: read as zero it would mean "no invoice yet" and let the order be
  // invoiced again.
  if (n.failed) throw std::runtime_error(n.error.toStdString());
  return n.value > 0;
}

const char kNoPeriod[] = "Start a POS work period for automatic invoices";

// What the pricing hands on to storeInvoice. The document still lacks its id and its work period,
// which are filled in inside the transaction.
struct Priced {
  Record document;
  std::vector<std::pair<QString, double>> stock;  // product id, quantity sold, in the cart's order
};

// Steps of the pricing: every line from the local product, in the cart's
// order; the first failing line ends it.
Priced price(const QString& cloudOrderId, const Record& order, qint64 verified) {
  // verifiedAmount must have run before: it ensures that the cart is there, is an object and is
  // not empty.
  const Record& cart = order.at("cart");
  Record lines = Record::object();
  std::vector<std::pair<QString, double>> stock;
  double taxableSum = 0, taxSum = 0;
  for (auto it = cart.begin(); it != cart.end(); ++it) {
    const Record& line = it.value();
    if (!line.is_object()) refuse(QStringLiteral("Invalid cloud line"));
    QString productId;
    if (present(line, "baseProductId"))
      productId = textAt(line, "baseProductId");
    else if (present(line, "id"))
      productId = textAt(line, "id");
    else
      productId = QString::fromStdString(it.key());
    const double quantity = present(line, "quantity") ? numberAt(line, "quantity") : numberAt(line, "qty");
    // Written as a negation so that NaN, which fails each comparison, is refused as well; isfinite
    // then stops an infinite quantity.
    if (!(quantity > 0) || !std::isfinite(quantity)) refuse(QStringLiteral("Invalid quantity: ") + productId);
    const auto stored = store::Product::getChecked(productId);
    if (stored.failed) throw std::runtime_error(stored.error.toStdString());
    if (!stored.value) refuse(QStringLiteral("Missing product ") + productId);
    const Record& product = *stored.value;
    double unit = 0;
    for (const char* key : {"retailPrice", "retail_price", "price", "takeawayPrice", "dineInPrice"})
      if (present(product, key)) {
        // The first key present decides, even when its value is unusable: a product with
        // retailPrice 0 and price 12 is refused below and does not fall back to 12.
        unit = numberAt(product, key);
        break;
      }
    if (!(unit > 0)) refuse(QStringLiteral("Invalid retail price: ") + productId);
    const double tax = numberAt(product, "tax");
    const double discount = numberAt(product, "takeawayDiscount");
    if (discount < 0 || discount > 100 || tax < 0 || tax > 100)
      refuse(QStringLiteral("Invalid tax / discount: ") + productId);
    // Any other tax type, a missing one included, is treated as a price that already contains the
    // tax.
    const bool exclusive = textAt(product, "taxType").toLower() == QLatin1String("exclusive");
    // u is the unit price after discount and n its part without tax. Price 115, discount 10, tax
    // 15 and quantity 2, tax included: u is 103.5, n is 90, the line's taxable amount 180 and its
    // tax 27. With an exclusive tax n equals u and the tax is added on top.
    const double u = (1 - discount / 100) * unit;
    const double n = exclusive ? u : u / (1 + tax / 100);
    const double lineTaxable = core::round2(n * quantity);
    const double lineTax =
        exclusive ? core::round2(n * tax / 100 * quantity) : core::round2((u - n) * quantity);

    const std::string key = productId.toStdString();
    // The stored cart is keyed by product, so two cart lines of one product must be merged;
    // writing the second under the same key would replace the first.
    if (!lines.contains(key)) {
      Record cartLine = product;
      cartLine["id"] = key;
      cartLine["baseProductId"] = key;
      cartLine["quantity"] = quantity;
      // The price after discount, as against the two original prices below, which keep the
      // product's own price.
      cartLine["price"] = u;
      cartLine["originalPrice"] = unit;
      cartLine["takeawayPrice"] = unit;
      cartLine["originalTakeaway"] = unit;
      const QString note = present(line, "itemNote") ? textAt(line, "itemNote") : textAt(line, "note");
      cartLine["itemNote"] = note.toStdString();
      lines[key] = std::move(cartLine);
      stock.emplace_back(productId, quantity);
    } else {
      // Only the quantity grows. Both lines took their price from the same product, and the note
      // of the first line stays. The sums below still add each line's own rounded amounts.
      lines[key]["quantity"] = numberAt(lines[key], "quantity") + quantity;
      for (auto& s : stock)
        if (s.first == productId) s.second += quantity;
    }
    taxableSum += lineTaxable;
    taxSum += lineTax;
  }
  const double taxable = core::round2(taxableSum);
  const double taxTotal = core::round2(taxSum);
  // The invoice is charged in whole riyals while the verified amount is in halalas, a hundredth of
  // one. Taxable 90.00 and tax 13.50 make 103.50, which rounds to 104, so the verified amount must
  // be exactly 10400; the difference of 0.50 is stored as roundOff.
  const auto finalTotal = static_cast<qint64>(std::round(taxable + taxTotal));
  if (verified != finalTotal * 100)
    refuse(QStringLiteral("Moyasar paid SAR %1, but POS checkout total is SAR %2. Needs reconciliation.")
               .arg(QString::number(double(verified) / 100.0, 'f', 2))
               .arg(finalTotal));

  const QString invoiceId = textAt(order, "moyasarInvoiceId");
  Record doc = Record::object();
  doc["orderType"] = "takeAway";
  doc["orderTypeText"] = "Take Away";
  doc["customerName"] = present(order, "customerName") ? textAt(order, "customerName").toStdString()
                                                       : std::string("Walk In Customer");
  doc["customerPhone"] = textAt(order, "customerPhone").toStdString();
  doc["customerAddress"] = textAt(order, "customerAddress").toStdString();
  doc["cloudOrderId"] = cloudOrderId.toStdString();
  doc["paymentProvider"] = "Moyasar";
  doc["moyasarInvoiceId"] = order.at("moyasarInvoiceId");
  doc["verifiedAmountHalalas"] = verified;
  doc["cloudMoyasarVerified"] = true;
  doc["billNote"] = ("Moyasar paid: " + invoiceId + " | Cloud order: " + cloudOrderId).toStdString();
  // Milliseconds times 1000: the stored unit is microseconds, though the clock is read to the
  // millisecond.
  doc["timestamp"] = QDateTime::currentMSecsSinceEpoch() * 1000;
  doc["cart"] = std::move(lines);
  doc["waiter"] = "Online";
  doc["taxableTotal"] = taxable;
  doc["taxTotal"] = taxTotal;
  doc["taxSeries"] = "Tax";
  doc["serviceCharge"] = 0.0;
  doc["writeOffAmount"] = 0.0;
  doc["roundOff"] = core::round2(double(finalTotal) - (taxable + taxTotal));
  doc["finalTotal"] = finalTotal;
  doc["paymentStatus"] = "Paid";
  doc["paymentMethod"] = "Card";
  doc["cashAmount"] = 0.0;
  doc["upiAmount"] = 0.0;
  doc["cardAmount"] = double(finalTotal);
  doc["creditAmount"] = 0.0;
  return {std::move(doc), std::move(stock)};
}

// The checks that come before any of it: verification, the amount, the cart.
qint64 verifiedAmount(const Record& order) {
  // The flag has to be a JSON true; the text "true" or the number 1 does not count as verified.
  auto verifiedFlag = order.find("cloudMoyasarVerified");
  const bool verified =
      verifiedFlag != order.end() && verifiedFlag->is_boolean() && verifiedFlag->get<bool>();
  if (!verified || textAt(order, "paymentStatus").toLower() != QLatin1String("paid") ||
      textAt(order, "paymentMethod").toLower() != QLatin1String("online") ||
      textAt(order, "moyasarInvoiceId").isEmpty())
    refuse(QStringLiteral("Payment is not verified by the gateway"));
  bool ok = false;
  // Goes through text, so 10400 and "10400" are both accepted, while a number with a fraction part
  // such as 10400.0 is not a whole-number text and is refused.
  const qint64 amount = textAt(order, "verifiedAmountHalalas").toLongLong(&ok);
  if (!ok || amount <= 0) refuse(QStringLiteral("Missing verified payment amount"));
  auto cart = order.find("cart");
  if (cart == order.end() || !cart->is_object() || cart->empty())
    refuse(QStringLiteral("Missing cloud cart"));
  return amount;
}

// Lets complete tell a stored invoice from one found already there, which is a normal end and no
// failure.
enum class Stored { Invoiced, AlreadyInvoiced };

// The invoice and its stock in one transaction, with nothing awaited inside.
Stored storeInvoice(Record doc, const std::vector<std::pair<QString, double>>& stock, const QString& number,
                    const QString& cloudOrderId) {
  store::Transaction tx;
  // Asked again because a number was reserved and the tax document prepared since the first test,
  // and the invoice may have been stored meanwhile. Returning here leaves the stock untouched.
  if (invoiced(cloudOrderId)) return Stored::AlreadyInvoiced;
  // The period may have been closed or changed during those awaits; the invoice takes the one that
  // is active now.
  const std::optional<Record> period = sales::WorkPeriod::active();
  if (!period) refuse(QString::fromLatin1(kNoPeriod));
  doc["id"] = number.toStdString();
  doc["workPeriodId"] = period->at(sales::work_period_fields::id);
  for (const auto& [productId, sold] : stock) {
    const auto row = store::Product::getChecked(productId);
    if (row.failed) throw std::runtime_error(row.error.toStdString());
    if (!row.value) refuse(QStringLiteral("Missing product ") + productId);
    // How much stock one sold unit takes. An absent, zero, negative or unreadable ratio counts as
    // 1, so a sale still reduces the stock.
    double ratio = present(*row.value, "stockRatio") ? numberAt(*row.value, "stockRatio") : 1;
    if (!(ratio > 0)) ratio = 1;
    // The quantity is read anew inside the transaction, so changes made since the pricing are
    // kept. A stock of 50 with 3 sold at ratio 2 becomes 44.
    const Record keys = {{"quantity", numberAt(*row.value, "quantity") - sold * ratio}};
    const auto patched = store::Product::patchChecked(productId, keys);
    if (patched.failed) throw std::runtime_error(patched.error.toStdString());
  }
  core::crashPoint(kCrashBetweenStockAndInvoice);
  store::Order::insertRow(tx.db(), number, doc);
  tx.commit();
  return Stored::Invoiced;
}

// The two flags are independent: an entry can be marked reviewed and still have no invoice, and
// such an entry is settled too.
struct Candidate {
  QString id;
  bool invoiced = false;
  bool reviewed = false;
};

// The paid entries of the inbox by id alone, each with whether a stored
// order (any, credit notes and cancelled invoices included) carries it: one
// statement over the inbox's key and the orders' cloud order index, so a
// run with nothing new costs one read however many were settled before.
std::vector<Candidate> paidCandidates(const QString& slug) {
  // The range in the statement selects by prefix alone: "." follows "-" in ASCII, so it ends right
  // after the last "cloud-pay-" key. This pattern then demands the 32 hex digits.
  static const QRegularExpression kPaid(QStringLiteral("^cloud-pay-[a-f0-9]{32}$"));
  // The statement names the orders table and its key column, so they must exist before it is
  // prepared.
  store::Order::ensureTable();
  return store::Database::read([&](SQLite::Database& db) {
    std::vector<Candidate> out;
    // A range over the key instead of LIKE, which the key's index serves.
    store::CachedStatement q(
        db,
        "SELECT i.order_id, i.review_status = 'reviewed', EXISTS (SELECT 1 FROM orders o WHERE "
        "o.key_cloudOrderId = i.order_id) FROM retail_cloud_inbox i WHERE i.slug = ? AND i.order_id >= "
        "'cloud-pay-' AND i.order_id < 'cloud-pay.' ORDER BY i.received_at DESC, i.rowid DESC");
    q->bind(1, slug.toStdString());
    while (q->executeStep()) {
      QString id = QString::fromStdString(q->getColumn(0).getString());
      if (!kPaid.match(id).hasMatch()) continue;
      // The columns are not in the order of the struct's fields: column 2 is the invoice test,
      // column 1 the review status.
      out.push_back({std::move(id), q->getColumn(2).getInt() != 0, q->getColumn(1).getInt() != 0});
    }
    return out;
  });
}

}  // namespace

QString RetailCloudPaidProcessor::lastPaidError() { return g_lastPaidError; }

void RetailCloudPaidProcessor::resetForTesting() { g_lastPaidError.clear(); }

// The arguments are taken by value so that they live in the coroutine across its awaits. The inbox
// entry is not marked here; that is left to the caller.
QCoro::Task<> RetailCloudPaidProcessor::complete(QString cloudOrderId, store::Record order) {
  // Whether the order is invoiced, and its pricing, from the store on a worker.
  auto pricing = detail::onWorker([cloudOrderId, order = std::move(order)]() -> std::optional<Priced> {
    if (invoiced(cloudOrderId)) return std::nullopt;
    const qint64 amount = verifiedAmount(order);
    Priced priced = price(cloudOrderId, order, amount);
    // Tested before a number is reserved, so that a closed period does not use one up.
    if (!sales::WorkPeriod::active()) refuse(QString::fromLatin1(kNoPeriod));
    return priced;
  });
  std::optional<Priced> priced = co_await pricing;
  if (!priced) co_return;

  auto reserving = sales::InvoiceNumbering::reserve();
  const QString number = co_await reserving;

  // A failure to prepare the tax document does not stop the invoice. It is kept and logged once
  // the invoice is stored. The step has to come before the document is moved into the storing
  // lambda.
  std::optional<QString> queueError;
  try {
    auto preparing = zatca::ZatcaSubmissionQueue::prepareInvoice(priced->document);
    (void)co_await preparing;
  } catch (const std::exception& e) {
    queueError = messageOf(e);
  }

  auto storing =
      detail::onWorker([doc = std::move(priced->document), stock = std::move(priced->stock), number,
                        cloudOrderId] { return storeInvoice(doc, stock, number, cloudOrderId); });
  const Stored outcome = co_await storing;
  if (outcome == Stored::AlreadyInvoiced) co_return;
  if (queueError)
    qWarning().noquote() << "Cloud invoice saved, but ZATCA queue needs retry:" << *queueError;
  else
    zatca::ZatcaSubmissionQueue::announceWaiting();
  qDebug().noquote() << "OrbayRetail auto-closed verified online payment:" << number;
}

QCoro::Task<> RetailCloudPaidProcessor::processPending() {
  // Returns before the guard below exists; otherwise this second call would clear the flag of the
  // run still going.
  if (g_settling) co_return;
  g_settling = true;
  auto release = qScopeGuard([] { g_settling = false; });
  const QString slug = storedSlug();
  if (!isStoreSlug(slug)) co_return;

  // The paid entries by id alone; those invoiced already are marked
  // reviewed here, without reading their payloads.
  auto listing = detail::onWorker([slug] {
    // The flags are those read before the marking, which is enough for the loop: it goes by the
    // invoice flag alone.
    std::vector<Candidate> out = paidCandidates(slug);
    for (const Candidate& c : out)
      if (c.invoiced && !c.reviewed) inbox::markReviewed(slug, c.id);
    return out;
  });
  const std::vector<Candidate> candidates = co_await listing;

  bool anyFailed = false;
  for (const Candidate& c : candidates) {
    if (c.invoiced) continue;
    try {
      const QString id = c.id;
      auto loading = detail::onWorker([slug, id] { return inbox::payload(slug, id); });
      std::optional<Record> order = co_await loading;
      // The payload is no longer in the inbox; this is skipped and not counted as a failure.
      if (!order) continue;
      auto completing = complete(id, std::move(*order));
      co_await completing;
      // Reached both after a new invoice and when complete found one. Should the marking fail, the
      // next run sees the invoice in its listing and marks the entry there.
      auto marking = detail::onWorker([slug, id] {
        inbox::markReviewed(slug, id);
        return true;
      });
      (void)co_await marking;
    } catch (const std::exception& e) {
      anyFailed = true;
      // Each failure replaces the one before, so after several the text is about the last one
      // tried.
      g_lastPaidError = c.id + QStringLiteral(": ") + messageOf(e);
      qWarning().noquote() << "OrbayRetail auto-paid order needs attention:" << g_lastPaidError;
    }
  }
  if (!anyFailed) g_lastPaidError.clear();
}

}  // namespace cloud
