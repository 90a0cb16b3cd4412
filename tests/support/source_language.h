#pragma once
// Screens in one of the shipped languages, as a person sees them: the fonts
// installed, the translation files of the source tree, and the language saved
// in the preferences loaded at start-up. For tests that take pictures of
// screens; each test starts and resets the language itself.
//
//   startSourceLanguage("ar");   // in SetUp, after the data root exists
//   resetLanguage();             // in TearDown, before the data root goes

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/preferences.h>
#include <app/ui_base/fonts.h>
#include <tests/support/source_tree.h>

#include <QString>

namespace test_support {

inline void startSourceLanguage(const char* code) {
  ui::Fonts::install();
  i18n::BulkTranslations::setAssetsDir(test_support::sourceDir());
  i18n::BulkTranslations::reset();
  i18n::TranslationService::reset();
  platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, QString::fromLatin1(code));
  i18n::AppLocale::initialize();
}

// No language chosen and no translation files, as before the start.
inline void resetLanguage() {
  i18n::AppLocale::resetForTests();
  i18n::BulkTranslations::reset();
  i18n::BulkTranslations::setAssetsDir({});
  i18n::TranslationService::reset();
}

}  // namespace test_support
