#pragma once
// The register's own text table (English, Arabic, Urdu, French, Bengali,
// Turkish), a data file read through i18n::ScreenTexts: the English text
// is the key, and a text the table lacks is shown as it is.

#include <QHash>
#include <QString>

namespace expenses {

// The current language's code in lower case, "en" when none is set.
QString textLanguage();
QString _t(const QString& english);
QString _t(const QString& english, const QString& languageCode);
// _t, then every "@<name>" replaced by its value.
QString _tp(const QString& english, const QHash<QString, QString>& args);
QString _tp(const QString& english, const QHash<QString, QString>& args, const QString& languageCode);

}  // namespace expenses
