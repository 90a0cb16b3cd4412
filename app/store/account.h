#pragma once
// The accounts table.

#include <app/store/document_model.h>

namespace store {

// The company profile and primary user. Logging in with it is a users
// operation (users::accountLogin): the PIN rule is not the store's.
struct Account : DocumentModel<Account> {
  ORBAY_DOCUMENT_TABLE(Account, "accounts");
};

}  // namespace store
