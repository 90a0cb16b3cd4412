#pragma once
// The records screen's own words in Arabic, Urdu, French, Bengali and
// Turkish, keyed by the English text; English (and any other language)
// shows the key itself. The payment words go through the application's
// translations instead, as the rest of the program names them.

#include <QString>

namespace records {

QString recordsText(const QString& key);
QString recordsText(const QString& key, const QString& languageCode);

}  // namespace records
