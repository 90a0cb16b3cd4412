#pragma once
// Cells that every export of the system writes for spreadsheet programs (the
// catalogue workbook, the sales records CSV). A spreadsheet runs a cell that
// starts like a formula, so a customer or product named "=HYPERLINK(...)"
// would run when the file is opened: such a cell gets a leading apostrophe,
// which the spreadsheet shows as plain text.

#include <QString>

namespace core {

// A text whose first character is "=", "@", a tab or a carriage return, or
// "+" or "-" followed by anything but a plain number or a phone number
// (digits, blanks, dots, commas, parentheses and hyphens), gets a leading
// apostrophe; every other text stays as it is, so "+966 50 123 4567",
// "-12.50" and a lone "-" are written unchanged.
QString spreadsheetSafeText(const QString& text);

// The reverse for a cell read back: a text that the guard above marked
// loses its apostrophe, so a file exported here imports its own names; an
// apostrophe of the user's own stays.
QString unguardedText(const QString& text);

}  // namespace core
