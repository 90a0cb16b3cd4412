#pragma once
// The translation tables: the texts the application carries itself (data
// files compiled in as resources), the five translation files that ship in
// the assets folder, and the six tables assembled from them.

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

namespace i18n {

using TranslationTable = QHash<QString, QString>;
// Table name ("en_US", "ar_SA", ...) -> table, in the languages' fixed order.
using TranslationTables = QList<std::pair<QString, TranslationTable>>;
// Placeholder values, applied in the caller's order ("@name" -> value).
using TranslationValues = QList<std::pair<QString, QString>>;

// A translation file that is missing, unreadable or not a JSON object. The
// start-up shows what() and ends the process.
class TranslationFileError : public std::runtime_error {
 public:
  TranslationFileError(const QString& file, const QString& reason);
  // The asset key of the file, e.g. "assets/localization/fr_auto.json".
  const QString& file() const { return file_; }

 private:
  QString file_;
};

// The contents of the translation files, text -> text. Empty until load().
class BulkTranslations {
 public:
  BulkTranslations() = delete;

  static const TranslationTable& arabic();
  static const TranslationTable& bangla();
  static const TranslationTable& french();
  static const TranslationTable& urdu();
  static const TranslationTable& turkish();

  // Reads ar, bn, fr, ur and tr in that order; all or nothing. Throws
  // TranslationFileError naming the first file that cannot be used.
  static void load();
  // What the start-up reads before its first frame: the file of the
  // language it shows ("ar", "bn", "fr", "ur" or "tr"; English has none),
  // with the other four only found present, so a missing file still ends
  // the start. Throws TranslationFileError as load() does.
  static void loadFirst(const QString& code);
  // Once after loadFirst() (otherwise nothing): load() on a worker, then
  // the whole tables installed (TranslationService::install). While it
  // runs, the maps and AppTranslations::keys() wait for it; a file that
  // fails then is logged, and the maps keep what they held.
  static void loadRestInBackground();
  // Returns once the work loadRestInBackground() began, if any, is over.
  static void waitForRest();
  // Forgets what load() read (tests).
  static void reset();

  // Where the files are read from. Empty (the default) means the
  // application's asset folder; tests point it at a folder of their own,
  // below which the asset keys resolve.
  static void setAssetsDir(const QString& dir);
  static QString assetsDir();

  // The asset key of a language's file: "assets/localization/<code>_auto.json".
  static QString fileKey(const QString& code);

 private:
  static TranslationTable _loadLanguage(const QString& code);
};

// The texts compiled into the application.
namespace builtin_translations {
const TranslationTable& english();
const TranslationTable& arabic();
const TranslationTable& bangla();
// Work-period texts for "en", "ar" or "bn"; empty for any other code.
const TranslationTable& workPeriodTexts(const QString& code);
// Payment-method texts for a table name ("en_US", "ar_SA", ...).
const TranslationTable& paymentMethodTexts(const QString& tableName);
}  // namespace builtin_translations

class AppTranslations {
 public:
  AppTranslations() = delete;

  // The six table names, in the fixed order of the languages.
  static const QStringList& tableNames();
  // Builds the six tables from their sources, later sources winning.
  static TranslationTables keys();
  // The same for en_US and the table of one language code only: the
  // lookups of that language need no other.
  static TranslationTables keysFor(const QString& code);
};

// The shell's translation service: the installed tables and the locale the
// lookup follows. Lookups read one table merged for the current locale,
// rebuilt only when the tables or the locale change.
class TranslationService {
 public:
  TranslationService() = delete;

  static void install(const TranslationTables& tables);
  static void setLocale(const QLocale& locale);
  static QLocale locale();

  static QString translate(const QString& text);
  static QString translate(const QString& text, const TranslationValues& values);

  // Drops the installed tables; the next lookup installs the built-in ones.
  static void reset();
};

// Replaces "@name" by value for each pair in order (plain text replacement).
QString fillPlaceholders(QString text, const TranslationValues& values);

}  // namespace i18n
