#pragma once
// The writes every voucher of the ledger shares, for the callers that test
// and write in their own transaction on the writer (posting, the import).

#include <app/finance/finance_engine.h>

#include <cstdint>
#include <optional>
#include <string>

namespace finance::detail {

struct VoucherHead {
  std::string day;
  std::string kind;
  std::string memo;
  std::string actor;
  std::string created;
  std::optional<std::int64_t> reversalOf;
};

// Whether the file has a table of this name (schema catalogue).
bool tableExists(SQLite::Database& db, const char* table);
bool accountExists(SQLite::Database& db, const std::string& code);
// Inserts the journal row and one line per account of `entry`, in its order,
// and answers the voucher's id. The entry must be netted and balanced.
std::int64_t insertVoucher(SQLite::Database& db, const VoucherHead& head, const Entry& entry);

}  // namespace finance::detail
