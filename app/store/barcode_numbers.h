#pragma once
// The products' unit barcodes that are whole numbers from 101 to 100000,
// written plainly (digits only, no leading zero, blanks around allowed), as
// the file keeps them for the next free barcode: a table of those numbers
// (with how many products use each) and a count of distinct numbers per
// block of 1024, both kept up to date by triggers on the products table
// whoever writes it. The smallest free number is then found by reading the
// block counts and one block, however many products there are.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace store {

inline constexpr int kFirstBarcodeNumber = 101;
inline constexpr int kLastBarcodeNumber = 100000;

// The smallest number from 101 to 100000 that no product has as its unit
// barcode; none when every one is taken. Throws on a store failure.
std::optional<int> smallestFreeBarcodeNumber();

namespace detail {
// For the schema step: the two tables, filled from the stored products,
// and the triggers that keep them.
void createBarcodeNumbers(SQLite::Database& db);
// The triggers createBarcodeNumbers makes, each as its name and the SQL
// SQLite keeps for it: what a restored file may hold of ours, word for word.
// The schema step that made them, for a file whose triggers were taken out.
std::vector<std::pair<std::string, std::string>> barcodeNumberTriggers();
inline constexpr int kBarcodeNumbersStep = 12;
}  // namespace detail

}  // namespace store
