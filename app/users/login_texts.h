#pragma once
// The login screen's own texts, in the six interface languages.

#include <QString>

namespace users {

// The text of `key` (the English text) in the current interface language;
// the English text when the language has none; the key itself when the
// table does not know it.
QString _localizedLoginText(const QString& key);
// The same for an explicit language code ("en", "ar", "ur", "fr", "bn", "tr").
QString localizedLoginText(const QString& key, const QString& languageCode);

}  // namespace users
