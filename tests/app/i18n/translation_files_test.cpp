// Loading the five translation files, and the contents of the files and
// built-in tables that ship with the application.

#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>
#include <tests/support/translation_fixture.h>

#include <app/i18n/installed_tables.h>
#include <app/i18n/translations.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using i18n::BulkTranslations;
using i18n::TranslationFileError;
using i18n::TranslationTable;

class TranslationFiles : public test::TranslationFixture {};

struct BadFileCase {
  const char* code;
  const char* bytes;  // nullptr: the file is absent
  const char* reason;
};
void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.code << ":" << (c.bytes ? c.bytes : "(missing)");
}

class BadTranslationFile : public test::TranslationFixture,
                           public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadTranslationFile, StopsLoadingWithAnErrorNamingTheFile) {
  const auto& c = GetParam();
  writeFile("ar", {{"kept", "قديم"}});
  BulkTranslations::load();
  writeFile("ar", {{"kept", "جديد"}});
  if (c.bytes)
    writeBytes(c.code, c.bytes);
  else
    ASSERT_TRUE(QFile::remove(filePath(c.code)));

  try {
    BulkTranslations::load();
    FAIL() << "load() succeeded";
  } catch (const TranslationFileError& e) {
    const QString file = QStringLiteral("assets/localization/%1_auto.json").arg(c.code);
    EXPECT_EQ(e.file(), file);
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.reason)) << e.what();
  }
  // All or nothing: the maps keep what the last good load read.
  EXPECT_EQ(BulkTranslations::arabic().value("kept"), "قديم");
}

// An object whose member nests 300 deep.
const std::string kTooDeepFile = "{\"a\": " + std::string(299, '[') + std::string(299, ']') + "}";

INSTANTIATE_TEST_SUITE_P(Table, BadTranslationFile,
                         ::testing::Values(BadFileCase{"fr", nullptr, "does not exist"},
                                           BadFileCase{"ar", nullptr, "does not exist"},
                                           BadFileCase{"tr", "[\"a\", \"b\"]", "not a JSON object"},
                                           BadFileCase{"bn", "{\"a\": ", "not valid JSON"},
                                           BadFileCase{"ur", "", "not valid JSON"},
                                           BadFileCase{"fr", kTooDeepFile.c_str(),
                                                       "nests deeper than 256 levels"}));

TEST_F(TranslationFiles, AMissingFileMakesInitializeFail) {
  ASSERT_TRUE(QFile::remove(filePath("fr")));
  EXPECT_THROW(i18n::AppLocale::initialize(), TranslationFileError);
}

TEST_F(TranslationFiles, EveryMemberBecomesTextInItsTextForm) {
  writeBytes("ur", R"({"a": "متن", "n": 3, "d": 1.5, "w": 2.0, "t": true, "f": false})");
  BulkTranslations::load();
  const auto& ur = BulkTranslations::urdu();
  EXPECT_EQ(ur.value("a"), "متن");
  EXPECT_EQ(ur.value("n"), "3");
  EXPECT_EQ(ur.value("d"), "1.5");
  EXPECT_EQ(ur.value("w"), "2.0");
  EXPECT_EQ(ur.value("t"), "true");
  EXPECT_EQ(ur.value("f"), "false");
}

// A file of texts only is read member by member; one with any other value
// after some texts is read whole: the same table either way.
TEST_F(TranslationFiles, TextsBeforeAnotherValueReadAsTheWholeDocument) {
  struct Case {
    const char* bytes;
    std::vector<std::pair<const char*, const char*>> expected;
  };
  const Case cases[] = {
      {R"({"a": "x", "a": "y"})", {{"a", "y"}}},
      {R"({"a": "x", "o": {"k": "v"}, "b": "z"})", {{"a", "x"}, {"o", R"({"k":"v"})"}, {"b", "z"}}},
      {R"({"a": "x", "l": ["p"], "a": "w"})", {{"a", "w"}, {"l", R"(["p"])"}}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeBytes("tr", c.bytes);
    BulkTranslations::load();
    const auto& tr = BulkTranslations::turkish();
    EXPECT_EQ(tr.size(), qsizetype(c.expected.size()));
    for (const auto& [key, text] : c.expected) EXPECT_EQ(tr.value(key), QString::fromUtf8(text)) << key;
  }
}

TEST_F(TranslationFiles, EachFileFillsItsOwnMap) {
  for (const auto& code : test::kFileCodes) writeFile(code, {{"k", code}});
  BulkTranslations::load();
  EXPECT_EQ(BulkTranslations::arabic().value("k"), "ar");
  EXPECT_EQ(BulkTranslations::bangla().value("k"), "bn");
  EXPECT_EQ(BulkTranslations::french().value("k"), "fr");
  EXPECT_EQ(BulkTranslations::urdu().value("k"), "ur");
  EXPECT_EQ(BulkTranslations::turkish().value("k"), "tr");
}

TEST_F(TranslationFiles, WithoutAFolderOfItsOwnTheAssetBundleServesTheFiles) {
  BulkTranslations::setAssetsDir({});
  const QString shipped = QDir(BulkTranslations::assetsDir()).filePath(BulkTranslations::fileKey("fr"));
  if (!QFile::exists(shipped)) GTEST_SKIP() << "assets not built: " << shipped.toStdString();
  BulkTranslations::load();
  EXPECT_EQ(BulkTranslations::french().value("logout"), "Déconnexion");
  EXPECT_EQ(BulkTranslations::turkish().value("Save"), "Kaydet");
}

// ---- the start: the shown language first, the others after the first frame

// The texts of table `name` in `tables` (empty when it is not there).
TranslationTable tableOf(const i18n::TranslationTables& tables, const QString& name) {
  for (const auto& [n, t] : tables)
    if (n == name) return t;
  return {};
}

QStringList namesOf(const i18n::TranslationTables& tables) {
  QStringList names;
  for (const auto& [n, t] : tables) names << n;
  return names;
}

class StartLanguage : public test::TranslationFixture {
 protected:
  void SetUp() override {
    TranslationFixture::SetUp();
    for (const auto& code : test::kFileCodes) writeFile(code, {{"k", code}});
  }
  void chooseLanguage(const char* code) {
    platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, QString::fromLatin1(code));
  }
};

TEST_F(StartLanguage, OnlyTheShownLanguagesFileIsReadBeforeTheFirstFrame) {
  chooseLanguage("fr");
  const i18n::TranslationTables first = i18n::AppLocale::firstTables();
  EXPECT_EQ(namesOf(first), QStringList({"en_US", "fr_FR"}));
  EXPECT_EQ(tableOf(first, "fr_FR").value("k"), "fr");
  i18n::AppLocale::initialize(first);
  EXPECT_EQ(i18n::TranslationService::translate("k"), "fr");
  EXPECT_TRUE(BulkTranslations::arabic().isEmpty()) << "the other files wait for the first frame";

  // After it: every file, every table, the shown language unchanged.
  BulkTranslations::loadRestInBackground();
  EXPECT_EQ(BulkTranslations::arabic().value("k"), "ar");
  EXPECT_EQ(BulkTranslations::turkish().value("k"), "tr");
  EXPECT_EQ(namesOf(i18n::installedTranslationTables()), i18n::AppTranslations::tableNames());
  EXPECT_EQ(tableOf(i18n::installedTranslationTables(), "bn_BD").value("k"), "bn");
  EXPECT_EQ(i18n::TranslationService::translate("k"), "fr");
}

TEST_F(StartLanguage, EnglishReadsNoFileAndAnotherLanguageChosenBeforeTheRestShowsItsTexts) {
  chooseLanguage("en");
  i18n::AppLocale::initialize(i18n::AppLocale::firstTables());
  EXPECT_EQ(i18n::TranslationService::translate("k"), "k");
  EXPECT_TRUE(BulkTranslations::french().isEmpty());
  i18n::AppLocale::change("tr");
  EXPECT_EQ(i18n::TranslationService::translate("k"), "tr");
  i18n::AppLocale::change("ar");
  EXPECT_EQ(i18n::TranslationService::translate("k"), "ar");
}

TEST_F(StartLanguage, AMissingFileOrABadShownFileStopsTheStartWhicheverLanguageIsShown) {
  struct Case {
    const char* shown;
    const char* broken;
    const char* bytes;  // nullptr: the file is absent
    const char* reason;
  };
  const Case cases[] = {{"en", "ur", nullptr, "does not exist"},
                        {"fr", "ar", nullptr, "does not exist"},
                        {"fr", "fr", nullptr, "does not exist"},
                        {"bn", "bn", "{\"a\": ", "not valid JSON"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + " shown, " + c.broken + " broken");
    for (const auto& code : test::kFileCodes) writeFile(code, {{"k", code}});
    if (c.bytes)
      writeBytes(c.broken, c.bytes);
    else
      ASSERT_TRUE(QFile::remove(filePath(c.broken)));
    chooseLanguage(c.shown);
    try {
      i18n::AppLocale::firstTables();
      ADD_FAILURE() << "firstTables() succeeded";
    } catch (const TranslationFileError& e) {
      EXPECT_EQ(e.file(), BulkTranslations::fileKey(c.broken));
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.reason)) << e.what();
    }
    BulkTranslations::reset();
  }
}

TEST_F(StartLanguage, AnOtherFileThatFailsAfterTheFirstFrameIsLoggedAndTheShownLanguageStays) {
  writeBytes("bn", "[\"a\"]");
  chooseLanguage("ar");
  i18n::AppLocale::initialize(i18n::AppLocale::firstTables());
  test_support::LogCapture log;
  BulkTranslations::loadRestInBackground();
  BulkTranslations::waitForRest();
  EXPECT_TRUE(log.contains("Cannot load the translation file assets/localization/bn_auto.json"))
      << log.lines().join('\n').toStdString();
  EXPECT_EQ(i18n::TranslationService::translate("k"), "ar");
  EXPECT_TRUE(BulkTranslations::french().isEmpty()) << "all or nothing, as a load";
}

// ---- the shipped data ----

QJsonObject readShipped(const QString& relative) {
  QFile f(test_support::sourcePath(QStringLiteral("assets/localization/") + relative));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(f.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << relative.toStdString();
  EXPECT_TRUE(doc.isObject()) << relative.toStdString();
  return doc.object();
}

QSet<QString> placeholdersOf(const QString& text) {
  static const QRegularExpression re(QStringLiteral("@[A-Za-z][A-Za-z0-9]*"));
  QSet<QString> out;
  for (auto it = re.globalMatch(text); it.hasNext();) out.insert(it.next().captured());
  return out;
}

TEST(ShippedTranslations, BuiltInTablesHoldTheirKeys) {
  namespace b = i18n::builtin_translations;
  EXPECT_EQ(b::english().size(), 270);
  EXPECT_EQ(b::arabic().size(), 459);
  EXPECT_EQ(b::bangla().size(), 333);
  for (const auto& key : b::english().keys()) EXPECT_TRUE(b::arabic().contains(key)) << key.toStdString();
  EXPECT_EQ(b::workPeriodTexts("en").size(), 43);
  EXPECT_EQ(b::workPeriodTexts("bn").size(), 43);
  EXPECT_EQ(b::paymentMethodTexts("tr_TR").size(), 35);
  EXPECT_EQ(b::arabic().value("app_name"), "OrbayRetail");
}

TEST(ShippedTranslations, KeysWithoutBuiltInBanglaAreInTheBanglaFile) {
  namespace b = i18n::builtin_translations;
  const QJsonObject bn = readShipped("bn_auto.json");
  int missingFromTable = 0;
  for (const auto& key : b::english().keys()) {
    if (b::bangla().contains(key)) continue;
    ++missingFromTable;
    EXPECT_TRUE(bn.contains(key)) << key.toStdString();
  }
  EXPECT_EQ(missingFromTable, 126);
}

// Every text that an English source gives has a French, Urdu and Turkish
// text in their files, and every translation keeps the placeholders.
TEST(ShippedTranslations, FilesTranslateEveryBuiltInKeyAndKeepPlaceholders) {
  namespace b = i18n::builtin_translations;
  const QJsonObject ar = readShipped("ar_auto.json");
  QHash<QString, QString> english = b::english();
  for (const auto& [k, v] : b::workPeriodTexts("en").asKeyValueRange()) english.insert(k, v);
  for (const auto& key : b::arabic().keys())
    if (!english.contains(key)) english.insert(key, key);  // an English key is its own English text

  for (const QString code : {"fr", "ur", "tr"}) {
    const QJsonObject file = readShipped(code + "_auto.json");
    for (const auto& [key, text] : english.asKeyValueRange()) {
      ASSERT_TRUE(file.contains(key)) << code.toStdString() << ": " << key.toStdString();
      EXPECT_EQ(placeholdersOf(file.value(key).toString()), placeholdersOf(text))
          << code.toStdString() << ": " << key.toStdString();
    }
  }
  // Placeholders of every file entry whose key is an English text match the key's.
  for (const QString code : {"ar", "bn", "fr", "ur", "tr"}) {
    const QJsonObject file = readShipped(code + "_auto.json");
    for (auto it = file.begin(); it != file.end(); ++it) {
      EXPECT_FALSE(it.value().toString().trimmed().isEmpty())
          << code.toStdString() << ": " << it.key().toStdString();
      const QString source = english.value(it.key(), it.key());
      EXPECT_EQ(placeholdersOf(it.value().toString()), placeholdersOf(source))
          << code.toStdString() << ": " << it.key().toStdString();
    }
  }
  for (const auto* table : {&b::arabic(), &b::bangla()})
    for (const auto& [key, text] : table->asKeyValueRange())
      EXPECT_EQ(placeholdersOf(text), placeholdersOf(english.value(key, key))) << key.toStdString();
  EXPECT_FALSE(ar.isEmpty());
}

}  // namespace
