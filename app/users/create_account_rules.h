#pragma once
// The first-run wizard's rules, apart from its pages: the checks of each step
// in the order they are reported and the reading of the rate field. The
// record the last step stores is users::makeFirstRunAccount (account_record.h).

#include <QString>

#include <optional>

namespace users {

// Step 1: the message for the first failing check, or nothing when the step
// may go on. Only the company name is required.
std::optional<QString> companyStepError(const QString& companyName);

// Step 2, given the two fields as typed: both are trimmed, then checked in
// order (PIN empty, confirmation empty, PIN not four digits 0-9, mismatch);
// only the first failing check is reported.
std::optional<QString> pinStepError(const QString& pin, const QString& confirmation);

// The rate field read as a decimal number, blanks around it allowed; 0 when
// the text is not a finite number ("5%", "abc", "").
double readDefaultTaxRate(const QString& text);

// The tax scheme after one tap on the "Taxation" toggle: "VAT" <-> "GST".
QString toggledTaxName(const QString& taxName);

}  // namespace users
