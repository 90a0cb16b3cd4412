#include <app/store/schema_steps.h>

#include <app/store/catalog_models.h>
#include <app/store/order.h>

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

}  // namespace store::detail
