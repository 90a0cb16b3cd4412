#pragma once
// The finance ledger's menu words in the interface language: a fixed table
// of five languages besides English (Arabic, Urdu, French, Bengali,
// Turkish), apart from the application's translation lookup. A label it
// does not know, or any other language, comes back unchanged.

#include <QString>

namespace finance {

QString financeLabel(const QString& label);
// The same for a given language code, compared exactly ("AR" is not Arabic).
QString financeLabel(const QString& label, const QString& languageCode);

}  // namespace finance
