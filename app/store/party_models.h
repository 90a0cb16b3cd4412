#pragma once
// Customers, suppliers, purchases and expenses.

#include <app/store/document_model.h>

namespace store {

struct Customer : DocumentModel<Customer> {
  ORBAY_DOCUMENT_TABLE(Customer, "customers");
};

// No delete.
class Supplier : private DocumentModel<Supplier> {
 public:
  ORBAY_DOCUMENT_TABLE(Supplier, "suppliers");
  ORBAY_DOCUMENT_ADD_AND_READ;
  using DocumentModel::update;
  using DocumentModel::updateChecked;
};

class Purchase : public DocumentModel<Purchase> {
 public:
  ORBAY_DOCUMENT_TABLE(Purchase, "purchases");
  // The largest serial of the ids "PUR-<serial>-..." with at least four
  // parts; 0 when none (or on failure).
  static StoreResult<std::int64_t> getMaxSerialChecked();
  static std::int64_t getMaxSerial() { return getMaxSerialChecked().value; }
};

// No update.
class Expense : private DocumentModel<Expense> {
 public:
  ORBAY_DOCUMENT_TABLE(Expense, "expenses");
  ORBAY_DOCUMENT_ADD_AND_READ;
  using DocumentModel::remove;
  using DocumentModel::removeChecked;
};

}  // namespace store
