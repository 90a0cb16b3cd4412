#pragma once
// The store-wide tax switch of the selling screens: the row
// "setting-tax-toggle" of the `settings` table, whose `data` holds the bool
// `isTaxEnabled`. Nothing in the program writes it; a shop's set-up tool
// does. Every selling screen reads it here, so they agree on what a missing
// or odd row means: tax stays on.
//
// Runs on a worker thread (it reads the store); never raises.

#include <optional>

namespace pos {

// The stored switch, or none when tax stays on as it is: no table, no row,
// no `isTaxEnabled`, or a value that is no bool. A failure is logged as
// "Settings table error (Defaulting to true): " with its reason, or, when
// the database itself cannot be opened, "Local DB Tax Toggle Fetch Error: ".
std::optional<bool> fetchGlobalTaxToggle();

}  // namespace pos
