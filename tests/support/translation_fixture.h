#pragma once
// A temporary assets folder with the five translation files, a temporary
// preferences file, and a clean language state before and after each test.

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/preferences.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test {

inline const QStringList kFileCodes{"ar", "bn", "fr", "ur", "tr"};

class TranslationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    platform::Preferences::setFile(dir_.filePath("settings.ini"));
    platform::Preferences::clear();
    i18n::BulkTranslations::setAssetsDir(dir_.path());
    i18n::BulkTranslations::reset();
    i18n::TranslationService::reset();
    i18n::AppLocale::resetForTests();
    for (const auto& code : kFileCodes) writeFile(code, QJsonObject{});
  }

  void TearDown() override {
    i18n::BulkTranslations::reset();
    i18n::BulkTranslations::setAssetsDir({});
    i18n::TranslationService::reset();
    i18n::AppLocale::resetForTests();
    platform::Preferences::setFile({});
  }

  QString filePath(const QString& code) const { return dir_.filePath(i18n::BulkTranslations::fileKey(code)); }

  void writeBytes(const QString& code, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(filePath(code)).path());
    QFile f(filePath(code));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  void writeFile(const QString& code, const QJsonObject& object) {
    writeBytes(code, QJsonDocument(object).toJson());
  }

  // Loads the files and installs the tables, in the saved language.
  void initialize() { i18n::AppLocale::initialize(); }

  QTemporaryDir dir_;
};

}  // namespace test
