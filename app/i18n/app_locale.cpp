/*
 * Holds the process-wide interface language and switches it. A start or a change reads or stores
 * the language code, then passes the matching locale to the translation lookups and the layout
 * direction, and last signals the widgets. The tables must be installed or loaded before that
 * signal, since listeners redraw their texts on it.
 */
#include <app/i18n/app_locale.h>

#include <app/i18n/translations.h>
#include <app/platform/preferences.h>

#include <QGuiApplication>

namespace i18n {

namespace {

// Created on first use, so a lookup before initialize() already gets US English.
QLocale& currentLocale() {
  static QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// Cuts the name at the underscore: ar_SA gives ar.
QString codeOf(const QLocale& locale) { return locale.name().section('_', 0, 0); }

}  // namespace

AppLocale* AppLocale::instance() {
  static AppLocale* self = new AppLocale;  // lives for the process
  return self;
}

const QStringList& AppLocale::languageCodes() {
  static const QStringList codes{QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("bn"),
                                 QStringLiteral("fr"), QStringLiteral("ur"), QStringLiteral("tr")};
  return codes;
}

QLocale AppLocale::localeFor(const QString& code) {
  if (code == QLatin1String("ar")) return QLocale(QLocale::Arabic, QLocale::SaudiArabia);
  if (code == QLatin1String("bn")) return QLocale(QLocale::Bengali, QLocale::Bangladesh);
  if (code == QLatin1String("fr")) return QLocale(QLocale::French, QLocale::France);
  if (code == QLatin1String("ur")) return QLocale(QLocale::Urdu, QLocale::Pakistan);
  if (code == QLatin1String("tr")) return QLocale(QLocale::Turkish, QLocale::Turkey);
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale AppLocale::current() { return currentLocale(); }

QString AppLocale::languageCode() { return codeOf(currentLocale()); }

bool AppLocale::isRightToLeft() { return currentLocale().textDirection() == Qt::RightToLeft; }

// Sends no signal; the callers do that once everything is in place.
void AppLocale::apply(const QLocale& locale) {
  currentLocale() = locale;
  TranslationService::setLocale(locale);
  // The layout direction belongs to GUI applications, so it is skipped under a plain
  // QCoreApplication or with no application object.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::setLayoutDirection(locale.textDirection() == Qt::RightToLeft ? Qt::RightToLeft
                                                                                  : Qt::LeftToRight);
}

void AppLocale::initialize() {
  BulkTranslations::load();
  initialize(AppTranslations::keys());
}

// Signals even when the saved language equals the current one, because the tables have changed.
void AppLocale::initialize(const TranslationTables& tables) {
  TranslationService::install(tables);
  const QString code = platform::Preferences::getString(kPreferenceKey, QStringLiteral("en"));
  apply(localeFor(code));
  Q_EMIT instance()->languageChanged();
}

// Only returns the tables; installing them and applying the locale is left to the caller.
TranslationTables AppLocale::firstTables() {
  const QString code = platform::Preferences::getString(kPreferenceKey, QStringLiteral("en"));
  BulkTranslations::loadFirst(code);
  return AppTranslations::keysFor(code);
}

void AppLocale::change(const QString& code) {
  if (code == languageCode()) return;
  // A start that read only its own language reads the others now, if it
  // has not yet.
  BulkTranslations::loadRestInBackground();
  // Blocks until the files are in. The preference is written after this, so an exception here
  // would leave the saved choice as it was.
  BulkTranslations::waitForRest();
  platform::Preferences::setString(kPreferenceKey, code);
  apply(localeFor(code));
  Q_EMIT instance()->languageChanged();
}

void AppLocale::resetForTests() { apply(QLocale(QLocale::English, QLocale::UnitedStates)); }

}  // namespace i18n
