#include <app/i18n/screen_texts.h>

#include <gtest/gtest.h>

namespace {

using i18n::ScreenTexts;

struct PickCase {
  const char* key;
  const char* code;
  const char* expected;
};

TEST(ScreenTexts, PicksTheLanguageThenEnglishThenTheKey) {
  const ScreenTexts& labels = ScreenTexts::builtin(QStringLiteral("dashboard_shortcut_labels.json"));
  for (const PickCase& c : {
           PickCase{"cloud_menu", "ar", "القائمة السحابية"},
           PickCase{"cloud_menu", "AR", "القائمة السحابية"},  // codes compare lower-cased
           PickCase{"cloud_menu", "tr", "Bulut Menüsü"},
           PickCase{"cloud_menu", "iw", "Cloud Menu"},  // retired Hebrew code, no column: English
           PickCase{"cloud_menu", "de", "Cloud Menu"},
           PickCase{"cloud_menu", "", "Cloud Menu"},
           PickCase{"no_such_label", "ar", "no_such_label"},
       })
    EXPECT_EQ(labels.text(QString::fromUtf8(c.key), QString::fromUtf8(c.code)), QString::fromUtf8(c.expected))
        << c.key << " / " << c.code;
}

TEST(ScreenTexts, TableWithoutEnglishColumnFallsBackToItsEnglishKey) {
  const ScreenTexts& sections = ScreenTexts::builtin(QStringLiteral("dashboard_section_labels.json"));
  EXPECT_EQ(sections.text(QStringLiteral("Pos Settting"), QStringLiteral("tr")), QStringLiteral("Araçlar"));
  EXPECT_EQ(sections.text(QStringLiteral("Pos Settting"), QStringLiteral("en")),
            QStringLiteral("Pos Settting"));
  EXPECT_EQ(sections.text(QStringLiteral("Pos Settting"), QStringLiteral("de")),
            QStringLiteral("Pos Settting"));
}

TEST(ScreenTexts, RetiredCodesMapToTodaysCodes) {
  for (auto [in, out] : {std::pair{"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {" FR ", "fr"}, {"", "en"}})
    EXPECT_EQ(ScreenTexts::normalizedCode(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ScreenTexts, SkipsWhatIsNoTable) {
  const ScreenTexts t = ScreenTexts::fromJson(R"({"a": {"en": "A", "ar": 3}, "b": "plain"})");
  EXPECT_EQ(t.text(QStringLiteral("a"), QStringLiteral("ar")), QStringLiteral("A"));
  EXPECT_FALSE(t.contains(QStringLiteral("b")));
  EXPECT_FALSE(ScreenTexts::fromJson("[1,2]").contains(QStringLiteral("a")));
}

}  // namespace
