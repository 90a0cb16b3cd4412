#pragma once
// The current interface language. The choice lives in the preference
// "app_language_code"; every widget that shows translated text listens to
// languageChanged() and redraws its texts (ui::Text does it by itself).

#include <app/i18n/translations.h>

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

namespace i18n {

class AppLocale : public QObject {
  Q_OBJECT
 public:
  static AppLocale* instance();

  // Loads the translation files, then the saved language, and installs the
  // tables. Throws TranslationFileError when a file cannot be used.
  static void initialize();
  // The same with the tables already made from the files
  // (BulkTranslations::load, then AppTranslations::keys(): the start-up
  // makes them on a worker beside the making of its first screen).
  static void initialize(const TranslationTables& tables);
  // The tables the start-up installs before its first frame: the saved
  // language's file read (BulkTranslations::loadFirst), the tables of
  // en_US and that language made. Throws TranslationFileError. The start-up
  // reads the other files after that frame
  // (BulkTranslations::loadRestInBackground); change() waits for them.
  static TranslationTables firstTables();

  // Switches to a language code ("en", "ar", "bn", "fr", "ur", "tr"). The
  // current language again stores and rebuilds nothing.
  static void change(const QString& code);

  // The current locale (en_US until initialize() has run) and its code.
  static QLocale current();
  static QString languageCode();
  static bool isRightToLeft();

  // "ar" -> ar_SA, "bn" -> bn_BD, "fr" -> fr_FR, "ur" -> ur_PK,
  // "tr" -> tr_TR, anything else -> en_US.
  static QLocale localeFor(const QString& code);
  // The six codes, in the languages' fixed order.
  static const QStringList& languageCodes();

  static inline const QString kPreferenceKey = QStringLiteral("app_language_code");

  // Back to en_US without touching the preference (tests).
  static void resetForTests();

 Q_SIGNALS:
  // After the language (and with it the tables or direction) has changed.
  void languageChanged();

 private:
  AppLocale() = default;
  static void apply(const QLocale& locale);
};

}  // namespace i18n
