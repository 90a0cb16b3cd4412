#pragma once
// Screens in one of the shipped languages, as a person sees them: the fonts
// installed, the translation files of the source tree, and the language saved
// in the preferences loaded at start-up. For tests that take pictures of
// screens; each test starts and resets the language itself.
//
//   startSourceLanguage("ar");   // in SetUp, after the data root exists
//   resetLanguage();             // in TearDown, before the data root goes

#include <app/core/app_locale.h>
#include <app/core/fonts.h>
#include <app/core/preferences.h>
#include <app/core/translations.h>

#include <QString>

namespace test_support {

#ifdef ORBAY_SOURCE_DIR
inline void startSourceLanguage(const char* code) {
  core::Fonts::install();
  core::BulkTranslations::setAssetsDir(QStringLiteral(ORBAY_SOURCE_DIR));
  core::BulkTranslations::reset();
  core::TranslationService::reset();
  core::Preferences::setString(core::AppLocale::kPreferenceKey, QString::fromLatin1(code));
  core::AppLocale::initialize();
}
#endif

// No language chosen and no translation files, as before the start.
inline void resetLanguage() {
  core::AppLocale::resetForTests();
  core::BulkTranslations::reset();
  core::BulkTranslations::setAssetsDir({});
  core::TranslationService::reset();
}

}  // namespace test_support
