#include <app/store/schema_steps.h>

#include <app/store/models.h>

namespace store::detail {

std::vector<SchemaStep> schemaSteps() {
  // An index is added by a step that creates the indexes of its model again:
  // the ones already made are kept as they are.
  return {
      {2, "document indexes",
       [](SQLite::Database& db) {
         Product::createIndexes(db);
         Order::createIndexes(db);
       }},
  };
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
  return out;
}

}  // namespace store::detail
