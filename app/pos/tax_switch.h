#pragma once
// The store-wide tax switch of the selling screens: the row
// "setting-tax-toggle" of the `settings` table, whose `data` holds the bool
// `isTaxEnabled`. Nothing in the program writes it; a shop's set-up tool
// does. Every selling screen reads it here, so they agree on what a missing
// or odd row means: tax stays on.
//
// fetchGlobalTaxToggle runs on a worker thread (it reads the store); never
// raises. readGlobalTaxToggle runs it there for a screen on the UI thread.

#include <QCoroTask>

#include <optional>

namespace pos {

// The stored switch, or none when tax stays on as it is: no table, no row,
// no `isTaxEnabled`, or a value that is no bool. A failure is logged as
// "Settings table error (Defaulting to true): " with its reason, or, when
// the database itself cannot be opened, "Local DB Tax Toggle Fetch Error: ".
std::optional<bool> fetchGlobalTaxToggle();

// fetchGlobalTaxToggle on a worker thread; a worker that could not run it
// is logged as a settings table error and leaves tax as it is (none).
QCoro::Task<std::optional<bool>> readGlobalTaxToggle();

}  // namespace pos
