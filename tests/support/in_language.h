#pragma once
// One of the shipped languages for the lifetime of a scope, as a person sees
// it: the fonts installed, the source tree's translation files, the language
// saved in a preferences file of its own. English, left to right and no
// translation files again after it. For tables of cases that run in several
// languages:
//
//   for (const char* code : {"en", "ar", "ur"}) {
//     test_support::InLanguage language(code);
//     ...
//   }

#include <app/platform/preferences.h>
#include <tests/support/source_tree.h>

#include <tests/support/source_language.h>

#include <QGuiApplication>
#include <QTemporaryDir>

namespace test_support {

class InLanguage {
 public:
  explicit InLanguage(const char* code) {
    platform::Preferences::setFile(dir_.filePath("settings.ini"));
    startSourceLanguage(code);
  }
  ~InLanguage() {
    resetLanguage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    platform::Preferences::setFile({});
  }
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;

 private:
  QTemporaryDir dir_;
};

}  // namespace test_support
