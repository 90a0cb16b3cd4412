#pragma once
// Restaurant tables, their categories and guests' QR orders.

#include <app/store/document_model.h>

namespace store {

struct DiningTable : DocumentModel<DiningTable> {
  ORBAY_DOCUMENT_TABLE(DiningTable, "dining_tables");
};
struct DiningTableCategory : DocumentModel<DiningTableCategory> {
  ORBAY_DOCUMENT_TABLE(DiningTableCategory, "dining_table_categories");
};

struct QrOrder : DocumentModel<QrOrder> {
  ORBAY_DOCUMENT_TABLE(QrOrder, "qr_orders");

  // The orders still waiting for the counter: `isPending` true, the number 1
  // or the text "true". One count in SQL; no row is decoded.
  static StoreResult<std::int64_t> countPendingChecked();
};

}  // namespace store
