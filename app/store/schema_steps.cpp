#include <app/store/schema_steps.h>

#include <app/store/barcode_numbers.h>
#include <app/store/cloud_inbox_table.h>
#include <app/store/ledger_numbers.h>
#include <app/store/ledger_tables.h>
#include <app/store/models.h>
#include <app/store/order_indexes.h>
#include <app/store/purchase_serial_mark.h>
#include <app/store/stock_levels.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace store::detail {

namespace {

// The key indexes of a document table ("idx_<table>_<key>") that read the
// document itself rather than a key column.
void dropDocumentExpressionIndexes(SQLite::Database& db, const char* table) {
  std::vector<std::string> names;
  {
    SQLite::Statement q(
        db,
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
        "substr(name, 1, length(?1) + 5) = 'idx_' || ?1 || '_' AND sql LIKE '%json_extract%'");
    q.bind(1, table);
    while (q.executeStep()) names.push_back(q.getColumn(0).getString());
  }
  for (const std::string& name : names) db.exec("DROP INDEX \"" + name + "\"");
}

// Drops the key columns of a document table ("key_<key>", generated) and
// every index that reads one, for a step that makes them again in a new form
// through the model's createIndexes(). Any other index over them (the
// staff-and-time one) is the step's to make again.
void dropKeyColumns(SQLite::Database& db, const char* table) {
  std::vector<std::string> indexes, columns;
  {
    SQLite::Statement q(db,
                        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                        "sql LIKE '%key\\_%' ESCAPE '\\'");
    q.bind(1, table);
    while (q.executeStep()) indexes.push_back(q.getColumn(0).getString());
  }
  {
    SQLite::Statement q(db, std::string("SELECT name FROM pragma_table_xinfo('") + table +
                                "') WHERE substr(name, 1, 4) = 'key_' AND hidden > 1");
    while (q.executeStep()) columns.push_back(q.getColumn(0).getString());
  }
  for (const std::string& name : indexes) db.exec("DROP INDEX \"" + name + "\"");
  for (const std::string& name : columns)
    db.exec(std::string("ALTER TABLE ") + table + " DROP COLUMN \"" + name + "\"");
}

template <class M>
void rebuildKeyColumns(SQLite::Database& db) {
  dropKeyColumns(db, M::table);
  M::createIndexes(db);
}

// The key columns as plain columns filled from the documents, whatever form
// the file holds them in.
template <class M>
void keysFromDocuments(SQLite::Database& db) {
  if (!M::createIndexes(db)) M::fillKeyColumns(db);
}

// An index of `table` named `name` that does not read `column` is of an
// older form: it is dropped, for the step to make it again.
void dropIndexNotReading(SQLite::Database& db, const char* name, const char* column) {
  SQLite::Statement q(
      db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 AND instr(sql, ?2) = 0");
  q.bind(1, name);
  q.bind(2, column);
  const bool older = q.executeStep();
  q.reset();
  if (older) db.exec(std::string("DROP INDEX \"") + name + "\"");
}

void makePlainKeyColumns(SQLite::Database& db) {
  keysFromDocuments<Product>(db);
  keysFromDocuments<ProductCategory>(db);
  keysFromDocuments<Order>(db);
  dropIndexNotReading(db, "orders_einvoice_queue", "key_einvoice_queue");
  dropIndexNotReading(db, "idx_orders_waiter_time", "key_waiter_name");
  Order::createEInvoiceQueueIndex(db);
  createOrderWaiterTimeIndex(db);
  createOrderListIndex(db);
}

}  // namespace

static_assert(kCustomerReceiptNumbersStep == kDocumentKeysStep + 5,
              "the customers' receipt numbers follow the purchases' index");
static_assert(kSupplierPaymentNumbersStep == kCustomerReceiptNumbersStep + 1,
              "the suppliers' payment numbers follow the customers' receipts");
static_assert(kSupplierListedKeysStep == kSupplierPaymentNumbersStep + 4,
              "the suppliers' listed keys follow the ledger vouchers' index");
static_assert(kDocumentKeysStep == kBarcodeNumbersStep + 2, "the key columns' step follows the per-row one");

std::vector<SchemaStep> schemaSteps() {
  // An index is added by a step that creates the indexes of its model again:
  // the ones already made are kept as they are.
  return {
      {2, "document indexes",
       [](SQLite::Database& db) {
         Product::createIndexes(db);
         Order::createIndexes(db);
       }},
      // At most one open work period: the partial unique index over the
      // constant 1 refuses a second row without an end, whatever the
      // writers do.
      {3, "work periods",
       [](SQLite::Database& db) {
         db.exec(
             "CREATE TABLE IF NOT EXISTS work_periods (id TEXT PRIMARY KEY, started_at INTEGER NOT NULL, "
             "ended_at INTEGER, account_name TEXT NOT NULL, snapshot TEXT)");
         db.exec(
             "CREATE UNIQUE INDEX IF NOT EXISTS one_active_work_period ON work_periods ((1)) "
             "WHERE ended_at IS NULL");
       }},
      // The invoice numbering's counters, mirrored beside the orders they
      // number. Each holds at most one row (slot 1).
      {4, "invoice number sequences",
       [](SQLite::Database& db) {
         db.exec(
             "CREATE TABLE IF NOT EXISTS invoice_number_sequence_v5b (slot INTEGER PRIMARY KEY "
             "CHECK(slot=1), prefix TEXT NOT NULL, installation TEXT NOT NULL, counter INTEGER NOT NULL)");
         db.exec(
             "CREATE TABLE IF NOT EXISTS invoice_number_local_sequence_v1 (slot INTEGER PRIMARY KEY "
             "CHECK(slot=1), prefix TEXT NOT NULL, counter INTEGER NOT NULL)");
       }},
      // A staff user's rename and the delete guard find the orders that
      // name the user by the trimmed, lower-cased `waiter`.
      {5, "orders by waiter name", [](SQLite::Database& db) { Order::createIndexes(db); }},
      // The checkout's check that a cloud order has no invoice yet.
      {6, "orders cloudOrderId index", [](SQLite::Database& db) { Order::createIndexes(db); }},
      // The product saves' box barcode test and the selling screens' box
      // scan; the category forms' name test.
      {7, "products by box barcode, categories by name",
       [](SQLite::Database& db) {
         Product::createIndexes(db);
         ProductCategory::createIndexes(db);
       }},
      // The stock of one product summed over its journal rows and its
      // variants' (an adjustment's re-count, a sale's stock check).
      {8, "stock journal by item id", [](SQLite::Database& db) { StockLevels::createIndex(db); }},
      // The e-invoicing queue's run finds the orders it may have to send
      // without reading every settled one.
      {9, "orders e-invoice queue index", [](SQLite::Database& db) { Order::createEInvoiceQueueIndex(db); }},
      // The key indexes over generated key columns instead of one long
      // expression over the whole document: the indexes made before are
      // dropped and made again over the columns.
      {10, "key indexes over key columns",
       [](SQLite::Database& db) {
         dropDocumentExpressionIndexes(db, Product::table);
         dropDocumentExpressionIndexes(db, ProductCategory::table);
         dropDocumentExpressionIndexes(db, Order::table);
         Product::createIndexes(db);
         ProductCategory::createIndexes(db);
         Order::createIndexes(db);
       }},
      // The records screen's staff names, each with its newest order.
      {11, "orders by staff name and time", [](SQLite::Database& db) { createOrderWaiterTimeIndex(db); }},
      // The next free unit barcode of a new product, read from a count per
      // block of numbers instead of every barcode.
      {kBarcodeNumbersStep, "product barcode numbers",
       [](SQLite::Database& db) { detail::createBarcodeNumbers(db); }},
      // The key columns made again in the form a write computes without a
      // temporary table per row; the staff-and-time index reads one of
      // them and is made again after them.
      {kBarcodeNumbersStep + 1, "key columns computed per row",
       [](SQLite::Database& db) {
         rebuildKeyColumns<Product>(db);
         rebuildKeyColumns<ProductCategory>(db);
         rebuildKeyColumns<Order>(db);
         createOrderWaiterTimeIndex(db);
       }},
      // The key columns written by the writers with the document, from the
      // document they hold, so that SQLite parses no JSON on a write; the
      // e-invoicing queue's index and the staff-and-time one over key
      // columns too; and the records screen's pages, counts and searches
      // from one index of what its filters compare (key columns of the
      // order), without reading the documents. A restored file runs this
      // step again.
      {kDocumentKeysStep, "key columns written with the documents", makePlainKeyColumns},
      // The orders' key triggers read each amount of the records list once:
      // every statement that writes an order compiles them, and the text
      // they had was four times as long as the rest of them. A restored
      // file runs the step before this one again, and so this one too.
      {kDocumentKeysStep + 1, "order key triggers read each amount once",
       [](SQLite::Database& db) { Order::remakeKeyTriggers(db); }},
      // The finance ledger's tables with the standard chart, so that the
      // ledger's every call finds them in the catalogue and never waits for
      // the writer to make them.
      {kDocumentKeysStep + 2, "finance ledger tables",
       [](SQLite::Database& db) { ledger::createLedgerTables(db); }},
      // The expense register lists a day or a period by `timestamp`. A
      // restored file runs this step again, and its keys are read from its
      // own documents.
      {kDocumentKeysStep + 3, "expenses by timestamp",
       [](SQLite::Database& db) { keysFromDocuments<Expense>(db); }},
      // A supplier's purchases found by its id, for the edit that carries
      // the supplier's name into them.
      {kDocumentKeysStep + 4, "purchases by supplier",
       [](SQLite::Database& db) { Purchase::createIndexes(db); }},
      // The next receipt number from the largest one each customer's ledger
      // carries, kept by triggers in a table beside the customers and read
      // through its index instead of from every ledger. A restored file
      // runs this step again, so its numbers are read from its own records.
      {kCustomerReceiptNumbersStep, "customers' largest receipt numbers",
       [](SQLite::Database& db) { createLedgerNumbers(db, kCustomerReceipts); }},
      // The next payment number likewise, from the largest one each
      // supplier's ledger carries. A file without suppliers keeps none:
      // their numbering comes with the table (the supplier rules ask for
      // it before they write).
      {kSupplierPaymentNumbersStep, "suppliers' largest payment numbers",
       [](SQLite::Database& db) { ensureLedgerNumbers(db, kSupplierPayments); }},
      // The reports and the books read a period's purchases by `timestamp`.
      // A restored file runs this step again, and its keys are read from
      // its own documents.
      {kSupplierPaymentNumbersStep + 1, "purchases by timestamp",
       [](SQLite::Database& db) {
         keysFromDocuments<Purchase>(db);
         Purchase::remakeKeyTriggers(db);
       }},
      // The highest purchase serial ever numbered, so that a deleted bill's
      // number is not handed on.
      {kSupplierPaymentNumbersStep + 2, "purchase serial mark",
       [](SQLite::Database& db) { createPurchaseSerialMark(db); }},
      // The accountant tools find a sale's verified cost voucher by its kind
      // and memo, one look-up per sale of the month.
      {kSupplierPaymentNumbersStep + 3, "ledger vouchers by kind and memo",
       [](SQLite::Database& db) {
         db.exec("CREATE INDEX IF NOT EXISTS op_fin_journal_kind_memo ON op_fin_journal(kind, memo)");
       }},
      // The suppliers' list reads the keys its cards show from columns kept
      // beside each record, not from the record, which carries the whole
      // ledger. A restored file runs this step again, and its keys are read
      // from its own records.
      {kSupplierListedKeysStep, "suppliers' listed keys",
       [](SQLite::Database& db) { keysFromDocuments<Supplier>(db); }},
      // The cloud store link's inbox of online orders, made with the file so
      // that no read of it has to make it on the writer first.
      {kSupplierListedKeysStep + 1, "cloud order inbox",
       [](SQLite::Database& db) { createCloudInboxTable(db); }},
      // The orders' index by cloud order id holds only the cloud's orders,
      // which alone carry one: a sale at the till writes one index entry
      // fewer. The index of every order is made again so.
      {kSupplierListedKeysStep + 2, "orders by cloud order id, the cloud's only",
       [](SQLite::Database& db) {
         dropIndexNotReading(db, "idx_orders_cloudOrderId", " WHERE ");
         Order::createIndexes(db);
       }},
      // The books read each sale's tax beside its other amounts in the
      // records list's index, never its document: the tax is a key column
      // of the order, filled from the stored documents, and the index's last
      // column.
      {kSupplierListedKeysStep + 3, "orders' tax in the records list's index",
       [](SQLite::Database& db) { addOrderListTax(db); }},
      // A sale finds its customer by the folded name and phone in an index,
      // not by reading every customer: key columns filled from the stored
      // records.
      {kSupplierListedKeysStep + 4, "customers by sale name and phone",
       [](SQLite::Database& db) { createCustomerSaleIndex(db); }},
  };
}

std::vector<std::pair<std::string, std::string>> keyColumnTriggers() {
  static const std::vector<std::pair<std::string, std::string>> triggers = [] {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    Product::createIndexes(db);
    ProductCategory::createIndexes(db);
    Order::createIndexes(db);
    Expense::createIndexes(db);
    Purchase::createIndexes(db);
    Supplier::createIndexes(db);
    Customer::createIndexes(db);
    std::vector<std::pair<std::string, std::string>> out;
    const auto read = [&] {
      SQLite::Statement q(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
      while (q.executeStep()) {
        std::pair<std::string, std::string> t(q.getColumn(0).getString(), q.getColumn(1).getString());
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
      }
    };
    read();
    // The orders' triggers with each amount written out in full, over every
    // column the table has now (what the program makes of that older form).
    for (const char* what : {"added", "changed", "computed"})
      db.exec(std::string("DROP TRIGGER orders_keys_") + what);
    Order::createKeyTriggers(db, KeyTriggerForm::NumbersWrittenOut);
    read();
    // The orders' triggers as a file made before the tax was a key column
    // holds them, in their current form and in the one before they read
    // each amount once.
    const TableSlot beforeTax{
        .table = Order::table,
        .className = Order::className,
        .indexes = Order::indexes,
        .derivedKeys = std::span(Order::derivedKeys).first(std::size(Order::derivedKeys) - 1)};
    for (const KeyTriggerForm form : {KeyTriggerForm::Current, KeyTriggerForm::NumbersWrittenOut}) {
      for (const char* what : {"added", "changed", "computed"})
        db.exec(std::string("DROP TRIGGER orders_keys_") + what);
      createKeyTriggers(db, beforeTax, form);
      read();
    }
    // The purchases' triggers as a file made before they were read by time
    // holds them: the supplier's key alone.
    static constexpr IndexedKey bySupplierOnly[] = {{"supplierId", KeyForm::Value}};
    const TableSlot former{
        .table = Purchase::table, .className = Purchase::className, .indexes = bySupplierOnly};
    for (const char* what : {"added", "changed", "computed"})
      db.exec(std::string("DROP TRIGGER ") + Purchase::table + "_keys_" + what);
    createKeyTriggers(db, former);
    read();
    return out;
  }();
  return triggers;
}

namespace {

template <class... M>
void addDocumentShapes(std::vector<TableShape>& out) {
  (out.push_back({M::table, {"id", "data"}}), ...);
}

}  // namespace

std::vector<TableShape> knownTableShapes() {
  std::vector<TableShape> out;
  addDocumentShapes<Account, Product, ProductCategory, Production, Kitchen, Invstock, DiningTable,
                    DiningTableCategory, QrOrder, Order, Customer, Supplier, Purchase, Expense, Printer,
                    Waiter>(out);
  out.push_back({Quotation::table, {"id", "created_at", "data"}});
  out.push_back({"work_periods", {"id", "started_at", "ended_at", "account_name", "snapshot"}});
  out.push_back({"invoice_number_sequence_v5b", {"slot", "prefix", "installation", "counter"}});
  out.push_back({"invoice_number_local_sequence_v1", {"slot", "prefix", "counter"}});
  out.push_back({kPurchaseSerialMarkTable, {"slot", "serial"}});
  out.push_back({kCloudInboxTable, {"slug", "order_id", "payload", "received_at", "review_status"}});
  for (const ledger::LedgerTable& t : ledger::ledgerTables()) out.push_back({t.name, t.columns});
  return out;
}

}  // namespace store::detail
