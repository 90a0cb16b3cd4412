#pragma once
// The largest receipt number of each customer's ledger, kept in a table of
// its own (one row for each customer whose ledger carries one) by triggers
// on the customers table, whoever writes it, and read through its index:
// the next receipt number then costs one index entry, however many
// customers and entries there are. The customers table keeps its shape (id,
// data), which outside tools and the LAN clients write.
//
// A reference's number is the numbering's rule: the part of `ref` before
// the first "|", every "RCPT-" removed, trimmed of what QString::trimmed()
// takes (ASCII blanks, U+0085 and Unicode's space, line and paragraph
// separators), an optional "+" and then only digits within the 64-bit
// range; only references beginning with "RCPT-" of entries that are maps
// of a `transactions` list, whose `voucher` is "Receipt", count, and only
// numbers of 1 or more. A stored text that is no JSON carries none.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace store {

// The largest receipt number of all customers' ledgers, 0 when none, read on
// the connection `db` (the writer, inside a payment's transaction). Throws
// on a store failure.
std::int64_t largestCustomerReceiptNumber(SQLite::Database& db);
std::string largestCustomerReceiptNumberSql();

namespace detail {
// The largest number of the ledger in the customers row's JSON text `data`
// (an SQL expression), or NULL.
std::string customerReceiptNumberSql(const std::string& data);
// For the schema step: the table filled from the stored customers, its
// index and the triggers that keep it.
void createCustomerReceiptNumbers(SQLite::Database& db);
// The triggers createCustomerReceiptNumbers makes, each as its name and the
// SQL SQLite keeps for it: what a restored file may hold of ours, word for
// word.
std::vector<std::pair<std::string, std::string>> customerReceiptNumberTriggers();
// The schema step that makes them, for a file whose triggers were taken out.
inline constexpr int kCustomerReceiptNumbersStep = 19;
}  // namespace detail

}  // namespace store
