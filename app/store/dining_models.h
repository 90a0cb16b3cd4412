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
};

}  // namespace store
