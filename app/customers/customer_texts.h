#pragma once
// The customer screens' own text tables, in the interface language: the
// customers page with its sheets (customerText) and the ledger page with its
// statement (ledgerText). A key missing from a table is its own text.

#include <QString>

namespace customers {

QString customerText(const QString& key);
QString ledgerText(const QString& key);
// The same in a given language code ("en", "ar", ...).
QString customerText(const QString& key, const QString& languageCode);
QString ledgerText(const QString& key, const QString& languageCode);

}  // namespace customers
