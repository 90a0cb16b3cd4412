#include <app/sales/order_rules.h>

#include <app/core/crash_point.h>
#include <app/core/time_util.h>
#include <app/platform/tasks.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QRegularExpression>
#include <QtConcurrent>

#include <QCoroFuture>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sales {

namespace {

namespace f = store::order_fields;
using store::Record;

template <class T>
store::StoreResult<T> failed(const char* op, const std::exception& e) {
  store::StoreResult<T> r;
  r.failed = true;
  r.error = QString::fromUtf8(e.what());
  store::detail::logFailure("Order", op, r.error);
  return r;
}

// The stored order under `id` on the transaction's connection.
std::optional<Record> storedOrder(SQLite::Database& db, const QString& id) {
  store::CachedStatement q(db, "SELECT data FROM orders WHERE id = ?");
  q->bind(1, id.toStdString());
  if (!q->executeStep()) return std::nullopt;
  if (q->getColumn(0).isNull()) throw std::runtime_error("the stored data is missing");
  return store::decodeDocument(q->getColumn(0).getString());
}

// `key` as the stored order holds it, or gone when it holds none.
void keepStored(Record& doc, const Record& stored, const char* key) {
  if (const Record* v = store::find(stored, key))
    doc[key] = *v;
  else
    doc.erase(key);
}

std::vector<std::string> eInvoiceKeysOf(const Record& doc) {
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (store::isEInvoiceKey(it.key())) keys.push_back(it.key());
  return keys;
}

QString idOf(const Record& doc) {
  const Record* v = store::find(doc, f::id);
  return v ? store::toQString(store::textOf(*v)) : QString();
}

}  // namespace

bool Order::isProtectedInvoiceId(const QString& id) {
  // Issued numbers of both numberings: the store's (W or A, a serial and a
  // number) and the local one of an installation (LW and 32 hex digits).
  static const QRegularExpression issued(QStringLiteral("^INV-(?:[WA][0-9]+|LW[0-9A-F]{32})-[0-9]+$"));
  return issued.match(id).hasMatch();
}

bool Order::isCreditNote(const Record& order) {
  const Record* t = store::find(order, f::documentType);
  return t && t->is_string() && t->get<std::string>() == store::kCreditNoteType;
}

bool Order::isCancelled(const Record& order) { return store::isTrue(order, f::isDeleted); }

void Order::refuseOverwrite(const QString& id, const Record& stored) {
  if (isProtectedInvoiceId(id) || isCancelled(stored) || isCreditNote(stored) ||
      id.startsWith(QLatin1String(kCreditNotePrefix)))
    throw std::runtime_error(kInvoiceExists);
}

std::optional<QString> Order::openWorkPeriodId(SQLite::Database& db) {
  store::CachedStatement q(db, "SELECT id FROM work_periods WHERE ended_at IS NULL");
  if (!q->executeStep()) return std::nullopt;
  return store::toQString(q->getColumn(0).getString());
}

QString Order::requireOpenWorkPeriod(SQLite::Database& db) {
  auto id = openWorkPeriodId(db);
  if (!id) throw std::runtime_error(kNoOpenWorkPeriod);
  return *id;
}

store::StoreResult<std::optional<QString>> Order::addChecked(Record& invoice) {
  try {
    store::Order::ensureTable();
    const QString id = store::detail::chooseId(invoice, [](const QString& candidate) {
      return store::Order::getChecked(candidate).value.has_value();
    });
    WorkPeriod::ensureTable();
    // The period goes into the caller's document itself (a sale's is large
    // enough that a copy costs more than the rules' reads), and the caller's
    // own value comes back when the add fails.
    const Record* given = store::find(invoice, f::workPeriodId);
    const std::optional<Record> before = given ? std::optional<Record>(*given) : std::nullopt;
    try {
      store::Database::write([&](SQLite::Database& db) {
        store::Transaction tx;
        const QString period = requireOpenWorkPeriod(db);
        if (const auto stored = storedOrder(db, id)) {
          refuseOverwrite(id, *stored);
          // Only the period is carried over: the rest is the writer's.
          if (const Record* wp = store::find(*stored, f::workPeriodId)) invoice[f::workPeriodId] = *wp;
        } else {
          invoice[f::workPeriodId] = period.toStdString();
        }
        store::Order::insertRow(db, id, invoice, true);
        tx.commit();
      });
    } catch (...) {
      if (before)
        invoice[f::workPeriodId] = *before;
      else
        invoice.erase(f::workPeriodId);
      throw;
    }
    return {std::optional<QString>(id)};
  } catch (const std::exception& e) {
    return failed<std::optional<QString>>("Add", e);
  }
}

store::StoreResult<store::RecordList> Order::getAllChecked(OrderListing listing) {
  try {
    // A row that is not a stored document is selected whatever the filter,
    // so that it fails the read as a whole list would.
    std::string sql = "SELECT id, data FROM orders";
    if (!listing.fiscal && listing.creditNotes)
      sql += " WHERE json_type(data) IS NOT 'object' OR json_extract(data, '$.documentType') = 'creditNote'";
    else if (!listing.fiscal)
      sql +=
          " WHERE json_type(data) IS NOT 'object' OR (json_extract(data, '$.documentType') IS NOT "
          "'creditNote'"
          " AND json_type(data, '$.isDeleted') IS NOT 'true')";
    store::Order::ensureTable();
    std::vector<std::pair<std::string, std::string>> rows;
    store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, sql);
      while (q.executeStep()) {
        if (q.getColumn(1).isNull())
          throw std::runtime_error("row " + q.getColumn(0).getString() + ": the stored data is missing");
        rows.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
      }
    });
    return {store::detail::decodeRows(rows)};
  } catch (const std::exception& e) {
    return failed<store::RecordList>("GetAll", e);
  }
}

store::StoreResult<bool> Order::updateChecked(const Record& order, bool requireWorkPeriod) {
  try {
    const QString id = idOf(order);
    if (id.isEmpty()) throw std::invalid_argument("document has no id");
    store::Order::ensureTable();
    if (requireWorkPeriod) WorkPeriod::ensureTable();
    const bool changed = store::Database::write([&](SQLite::Database& db) {
      store::Transaction tx;
      if (requireWorkPeriod) requireOpenWorkPeriod(db);
      const auto stored = storedOrder(db, id);
      if (!stored) return false;
      Record doc = order;
      if (store::find(*stored, f::workPeriodId)) keepStored(doc, *stored, f::workPeriodId);
      if (isCancelled(*stored)) {
        doc[f::isDeleted] = true;
        keepStored(doc, *stored, f::creditNoteId);
        keepStored(doc, *stored, f::deletedAt);
      }
      // The e-invoicing state is the queue's (saveEInvoiceState): once the
      // stored order holds some, a save from an older copy cannot undo it.
      const std::vector<std::string> storedState = eInvoiceKeysOf(*stored);
      if (!storedState.empty()) {
        for (const std::string& k : eInvoiceKeysOf(doc)) doc.erase(k);
        for (const std::string& k : storedState) doc[k] = (*stored)[k];
      }
      if (isCreditNote(*stored))
        for (const char* k : {f::documentType, f::originalInvoiceId, f::originalInvoiceTimestamp})
          keepStored(doc, *stored, k);
      const int n = store::Order::updateRow(db, id, doc);
      tx.commit();
      return n > 0;
    });
    return {changed};
  } catch (const std::exception& e) {
    return failed<bool>("Update", e);
  }
}

Record Order::buildCreditNote(const Record& invoice) {
  if (isCancelled(invoice) || isCreditNote(invoice)) throw std::runtime_error(kAlreadyCancelled);
  Record note = invoice;  // a deep copy: every nested list and map
  for (const std::string& k : eInvoiceKeysOf(note)) note.erase(k);
  const Record* invoiceId = store::find(invoice, f::id);
  const Record* invoiceTime = store::find(invoice, f::timestamp);
  note[f::id] = kCreditNotePrefix + (invoiceId ? store::textOf(*invoiceId) : std::string());
  note[f::documentType] = store::kCreditNoteType;
  note[f::originalInvoiceId] = invoiceId ? *invoiceId : Record(nullptr);
  note[f::originalInvoiceTimestamp] = invoiceTime ? *invoiceTime : Record(nullptr);
  note[f::timestamp] = core::nowMicros();
  note[f::creditNoteReason] = kCreditNoteReason;
  return note;
}

void Order::createCreditNote(const QString& invoiceId, const Record& creditNote) {
  const QString noteId = idOf(creditNote);
  if (noteId.isEmpty()) throw std::invalid_argument("the credit note has no id");
  store::Order::ensureTable();
  store::Database::write([&](SQLite::Database& db) {
    store::Transaction tx;
    auto invoice = storedOrder(db, invoiceId);
    if (!invoice) throw std::runtime_error(kInvoiceGone);
    // Again inside the transaction: another cancellation may have come
    // first since the note was built.
    if (isCancelled(*invoice) || isCreditNote(*invoice)) throw std::runtime_error(kAlreadyCancelled);
    (*invoice)[f::isDeleted] = true;
    (*invoice)[f::creditNoteId] = noteId.toStdString();
    (*invoice)[f::deletedAt] =
        store::find(creditNote, f::timestamp) ? creditNote[f::timestamp] : Record(nullptr);
    // No conflict rule: a stored row of the note's id fails the whole.
    store::Order::insertRow(db, noteId, creditNote);
    core::crashPoint(kCrashBetweenCancelWrites);
    store::Order::updateRow(db, invoiceId, *invoice);
    tx.commit();
  });
}

QCoro::Task<bool> Order::remove(QString invoiceId) {
  try {
    const auto stored = store::Order::getChecked(invoiceId);
    if (stored.failed) throw std::runtime_error(stored.error.toStdString());
    if (!stored.value) co_return false;
    Record note = buildCreditNote(*stored.value);
    // The queue may add its state; its answer is not needed here.
    auto preparing = zatca::ZatcaSubmissionQueue::prepareInvoice(note);
    (void)co_await preparing;
    // Committed on a worker: the caller is a page or the queue on the UI
    // thread, which must not wait for the disk.
    auto storing = QtConcurrent::run([invoiceId, note]() -> std::optional<std::string> {
      try {
        createCreditNote(invoiceId, note);
        return std::nullopt;
      } catch (const std::exception& e) {
        return std::string(e.what());
      }
    });
    const std::optional<std::string> error = co_await storing;
    if (error) throw std::runtime_error(*error);
  } catch (const std::exception& e) {
    store::detail::logFailure("Order", "Delete", QString::fromUtf8(e.what()));
    co_return false;
  }
  zatca::ZatcaSubmissionQueue::announceWaiting();
  co_return true;
}

}  // namespace sales
