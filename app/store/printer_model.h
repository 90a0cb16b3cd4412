#pragma once
// Configured receipt printers.

#include <app/store/document_model.h>

namespace store {

class Printer : public DocumentModel<Printer> {
 public:
  ORBAY_DOCUMENT_TABLE(Printer, "printers");
  // Deletes every row; true, or false on failure.
  static StoreResult<bool> clearChecked();
  static bool clear() { return clearChecked().value; }
};

}  // namespace store
