#pragma once
// The guests' web menu of one table: our own page (a resource of the
// program) with the language script and its tables put in, in the
// language of the counter's screen, and the table's name filled in.

#include <app/i18n/translations.h>

#include <QByteArray>
#include <QString>

namespace lan_server {

// The page for `tableName` in the counter's current language, from the
// installed translation tables. What does not depend on the table is kept
// per language until the tables change, so a phone's request costs one
// copy of the page.
QByteArray generateCustomerMenuHtml(const QString& tableName);

// The same from the given language code and catalogue, built afresh.
QByteArray generateCustomerMenuHtml(const QString& tableName, const QString& languageCode,
                                    const i18n::TranslationTables& catalogue);

// The same pages gzip-compressed (RFC 1952), for a phone that accepts it:
// about a quarter of the bytes over the shop's Wi-Fi. Kept compressed
// beside the plain page, so a request costs a copy.
QByteArray generateCustomerMenuGzip(const QString& tableName);
QByteArray generateCustomerMenuGzip(const QString& tableName, const QString& languageCode,
                                    const i18n::TranslationTables& catalogue);

// `text` as the content of a double-quoted script string: quotes,
// backslashes and control characters escaped as in JSON, and "<", ">" and
// "&" as \u003c, \u003e and \u0026, so that it ends neither the string nor
// the script element.
QByteArray scriptStringContent(const QString& text);

}  // namespace lan_server
