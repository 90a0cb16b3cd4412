#pragma once
// The bulk item translation's rules below its screen: its text table, the
// source each product is translated from, the query sent to the
// translation service, the one request, and the keys a translation writes.
//
// The service is an outside machine-translation host named by the
// preference kTranslationHostPref (a host with an optional port, reached
// over https only; "https://host" is read the same). There is no default:
// without it nothing is sent.
//
// A translation is written as a patch of only the keys it changes
// (`translations`, `secondName`, `secondNameLanguage`, and `name` for
// English), so a stock change or an edit made during the run stays.

#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace catalog {

inline constexpr const char* kTranslationHostPref = "orbay_translation_service_host";

// The screen's own six-language table (bulk_translation_texts.json) in the
// current language, with "@arg0".. filled in the given order.
QString translationText(const QString& english, const QStringList& values = {});

// The six target languages in the screen's order, and each one's English
// name (also its key in the text table).
inline constexpr const char* kTargetCodes[] = {"en", "ar", "ur", "fr", "bn", "tr"};
QString targetLanguageName(const QString& code);

// The service's address "https://host[:port]", or an empty URL when the
// preference is missing, blank, or names another scheme, a path or
// credentials.
QUrl translationService();

struct TranslationSource {
  QString text;      // not trimmed yet
  QString language;  // a code, or "autodetect"
};
// What a product is translated from into `target`.
TranslationSource translationSourceOf(const store::Record& product, const QString& target);

// "q=" + the text form-encoded + "&langpair=" + from + "%7C" + to.
QByteArray translationQuery(const QString& text, const QString& from, const QString& to);

// The keys a translation `result` into `language` writes onto `product`.
store::Record translationKeys(const store::Record& product, const QString& language, const QString& result);

// One request to the service: the translated text, or none for a blank
// text, a missing service, a failure of any kind or an empty answer.
// Connecting is bounded to 8 s, sending the request and the response head
// to 12 s each (and the body's silences to 12 s); no redirect is followed;
// the body is capped at 1 MiB and must be strict UTF-8 JSON.
QCoro::Task<std::optional<QString>> translateText(QString text, QString from, QString to);

// Tests only: the time limits in ms (0: the real ones).
void setTranslationTimeoutsForTesting(int connectMs, int stepMs);

inline constexpr qint64 kMaxTranslationBody = 1024 * 1024;

}  // namespace catalog
