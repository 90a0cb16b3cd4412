#pragma once
// The largest number of one kind of entry in each ledger of a party table
// (the customers' receipts, the suppliers' payments), kept in a table of
// its own (one row for each record whose ledger carries one) by triggers on
// the party table, whoever writes it, and read through its index: the next
// number then costs one index entry, however many records and entries
// there are, and no copy of it is kept in the process. The party table
// keeps its shape (id, data), which outside tools and the LAN clients
// write.
//
// A reference's number is the numbering's rule: the part of `ref` before
// the first "|", every prefix ("RCPT-", "PAY-") removed, trimmed of what
// QString::trimmed() takes (ASCII blanks, U+0085 and Unicode's space, line
// and paragraph separators), an optional "+" and then only digits within
// the 64-bit range; only references beginning with the prefix, of entries
// that are maps of a `transactions` list whose `voucher` is the
// numbering's, count, and only numbers of 1 or more. A stored text that is
// no JSON carries none.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace store {

// One numbering: which entries of which table's ledgers it reads, and the
// names of the table and triggers that keep it. Every file made since the
// numbering's schema step holds those names and the triggers' text: they
// never change.
struct LedgerNumbering {
  const char* partyTable;    // the records, (id, data)
  const char* numbersTable;  // (id, largest), its index "<numbersTable>_largest"
  const char* voucher;       // the entries' `voucher`
  const char* prefix;        // the references' "<prefix><n>"
  const char* triggers;      // "<triggers>_added", "_removed", "_changed"
};

inline constexpr LedgerNumbering kCustomerReceipts{"customers", "customer_receipt_numbers", "Receipt",
                                                   "RCPT-", "customer_receipt"};
inline constexpr LedgerNumbering kSupplierPayments{"suppliers", "supplier_payment_numbers", "Payment", "PAY-",
                                                   "supplier_payment"};

// The largest number of all ledgers of the numbering, 0 when none, read on
// the connection `db` (the writer, inside a payment's transaction). Throws
// on a store failure.
std::int64_t largestLedgerNumber(SQLite::Database& db, const LedgerNumbering& n);
std::string largestLedgerNumberSql(const LedgerNumbering& n);

namespace detail {
// The largest number of the ledger in a party row's JSON text `data` (an
// SQL expression), or NULL.
std::string ledgerNumberSql(const LedgerNumbering& n, const std::string& data);
// For a schema step: the party table when missing, the numbers' table
// filled from the stored records, its index and the triggers that keep it.
void createLedgerNumbers(SQLite::Database& db, const LedgerNumbering& n);
// The numbering of a party table that exists, made when its triggers or
// its numbers' table are missing (a table made after the numbering's step,
// a restored file), else left as it is. A file may lack the party table
// itself (the suppliers, until the first one): it is not made here.
void ensureLedgerNumbers(SQLite::Database& db, const LedgerNumbering& n);
// The triggers createLedgerNumbers makes, each as its name and the SQL
// SQLite keeps for it: what a restored file may hold of ours, word for
// word.
std::vector<std::pair<std::string, std::string>> ledgerNumberTriggers(const LedgerNumbering& n);
// The schema steps that make them, for a file whose triggers were taken out.
inline constexpr int kCustomerReceiptNumbersStep = 19;
inline constexpr int kSupplierPaymentNumbersStep = 20;
}  // namespace detail

}  // namespace store
