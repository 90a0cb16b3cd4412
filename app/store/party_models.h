#pragma once
// Customers, suppliers, purchases and expenses.

#include <app/store/customer_keys.h>
#include <app/store/document_model.h>

namespace store {

struct Customer : DocumentModel<Customer> {
  ORBAY_DOCUMENT_TABLE(Customer, "customers");
  // What a sale finds its customer by (customer_keys.h).
  static constexpr detail::DerivedKey derivedKeys[] = {
      {kCustomerSaleName, &detail::customerSaleNameKey, &detail::customerSaleNameSql},
      {kCustomerSalePhone, &detail::customerSalePhoneKey, &detail::customerSalePhoneSql}};
};

// No delete.
class Supplier : private DocumentModel<Supplier> {
 public:
  ORBAY_DOCUMENT_TABLE(Supplier, "suppliers");
  // The keys the list's cards and sheets show, kept beside each record:
  // a record carries its whole ledger, and the list parses none of them.
  static constexpr detail::DerivedKey derivedKeys[] = {ORBAY_SHOWN_KEY("id"),    ORBAY_SHOWN_KEY("name"),
                                                       ORBAY_SHOWN_KEY("phone"), ORBAY_SHOWN_KEY("address"),
                                                       ORBAY_SHOWN_KEY("state"), ORBAY_SHOWN_KEY("gstNo"),
                                                       ORBAY_SHOWN_KEY("debit"), ORBAY_SHOWN_KEY("credit")};
  ORBAY_DOCUMENT_ADD_AND_READ;
  using DocumentModel::createIndexes;
  using DocumentModel::fillKeyColumns;
  using DocumentModel::remakeKeyTriggers;
  using DocumentModel::update;
  using DocumentModel::updateChecked;
  using DocumentModel::writeText;
  // A change of some keys of the record as stored at the write.
  using DocumentModel::patch;
  using DocumentModel::patchChecked;
  // The list reads only the keys its cards and sheets show.
  using DocumentModel::selectKeysChecked;
  using DocumentModel::writeCount;
};

class Purchase : public DocumentModel<Purchase> {
 public:
  ORBAY_DOCUMENT_TABLE(Purchase, "purchases");
  // A supplier's edit carries its name into that supplier's purchases; the
  // reports and the books read a period's purchases by `timestamp`.
  static constexpr detail::IndexedKey indexes[] = {{"supplierId", KeyForm::Value},
                                                   {"timestamp", KeyForm::Value}};
  // The largest serial of the ids "PUR-<serial>-..." with at least four
  // parts; 0 when none (or on failure).
  static StoreResult<std::int64_t> getMaxSerialChecked();
  static std::int64_t getMaxSerial() { return getMaxSerialChecked().value; }
  // The key column an indexed key is kept in, for a report's own statement
  // over its index (a period's lines read in SQL, no document decoded).
  static std::string keyColumn(std::string_view key) { return detail::keyExpression(slot(), key); }
};

// No update. The register lists a day or a period by `timestamp`, and its
// numbering reads the ids of the "EXP-" range and inserts without replacing.
class Expense : private DocumentModel<Expense> {
 public:
  ORBAY_DOCUMENT_TABLE(Expense, "expenses");
  static constexpr detail::IndexedKey indexes[] = {{"timestamp", KeyForm::Value}};
  ORBAY_DOCUMENT_ADD_AND_READ;
  using DocumentModel::createIndexes;
  using DocumentModel::createKeyTriggers;
  using DocumentModel::fillKeyColumns;
  using DocumentModel::findRange;
  using DocumentModel::findRangeChecked;
  using DocumentModel::idsInRangeChecked;
  using DocumentModel::insertNewChecked;
  using DocumentModel::insertRow;
  using DocumentModel::queryPlan;
  using DocumentModel::queryText;
  using DocumentModel::remove;
  using DocumentModel::removeChecked;
  // The older books read a period's expenses, only the keys they add up.
  using DocumentModel::selectKeysChecked;
  using DocumentModel::writeCount;
};

}  // namespace store
