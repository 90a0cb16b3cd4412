#pragma once
// Parts of file names made from document ids. An id can come from another
// device or an older writer and hold path separators, ":" or "..", so only
// ASCII letters, digits, "_" and "-" are kept; every other character becomes
// "_". The documents themselves keep the raw id.

#include <QString>

namespace core {

QString fileNameSafe(const QString& text);

}  // namespace core
