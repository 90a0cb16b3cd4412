#pragma once
// Cells that every export of the system writes for spreadsheet programs (the
// catalogue workbook, the CSV files of the records and reports). A spreadsheet runs a cell that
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

// The CSV cells every export writes. A text cell: in double quotes, each
// quote inside doubled, and guarded as above.
QString quotedCell(const QString& text);
// A header or label cell: bare unless it holds a comma, a quote or a line
// break (a typed tax name may), then quoted as a text cell; guarded too.
QString headerCell(const QString& text);

}  // namespace core
