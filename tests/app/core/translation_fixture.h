#pragma once
// A temporary assets folder with the five translation files, a temporary
// preferences file, and a clean language state before and after each test.

#include <app/core/app_locale.h>
#include <app/core/preferences.h>
#include <app/core/translations.h>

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
    core::Preferences::setFile(dir_.filePath("settings.ini"));
    core::Preferences::clear();
    core::BulkTranslations::setAssetsDir(dir_.path());
    core::BulkTranslations::reset();
    core::TranslationService::reset();
    core::AppLocale::resetForTests();
    for (const auto& code : kFileCodes) writeFile(code, QJsonObject{});
  }

  void TearDown() override {
    core::BulkTranslations::reset();
    core::BulkTranslations::setAssetsDir({});
    core::TranslationService::reset();
    core::AppLocale::resetForTests();
    core::Preferences::setFile({});
  }

  QString filePath(const QString& code) const {
    return dir_.filePath(core::BulkTranslations::fileKey(code));
  }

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
  void initialize() { core::AppLocale::initialize(); }

  QTemporaryDir dir_;
};

}  // namespace test
