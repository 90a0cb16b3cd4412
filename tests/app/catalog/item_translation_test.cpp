// The bulk translation's rules below the screen: the query text, the source
// each product is translated from, the keys a translation writes and the
// service setting.

#include <app/catalog/item_translation.h>
#include <app/platform/preferences.h>

#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using store::Record;

TEST(TranslationQuery, FormEncodesTheTextAndJoinsTheLanguagePair) {
  struct Case {
    QString text, from, to;
    QByteArray query;
  };
  for (const Case& c : std::vector<Case>{
           {"Chicken Burger", "en", "ar", "q=Chicken+Burger&langpair=en%7Car"},
           {"  Tea  ", "autodetect", "en", "q=Tea&langpair=autodetect%7Cen"},
           {"a-b._~c!*'()", "en", "fr", "q=a-b._~c%21%2A%27%28%29&langpair=en%7Cfr"},
           {"Fish & Chips + Peas=1%/?#", "en", "tr",
            "q=Fish+%26+Chips+%2B+Peas%3D1%25%2F%3F%23&langpair=en%7Ctr"},
           {QString::fromUtf8("شاي"), "ar", "en", "q=%D8%B4%D8%A7%D9%8A&langpair=ar%7Cen"},
           {QString::fromUtf8("Crème brûlée"), "fr", "en", "q=Cr%C3%A8me+br%C3%BBl%C3%A9e&langpair=fr%7Cen"},
       })
    EXPECT_EQ(catalog::translationQuery(c.text, c.from, c.to), c.query) << c.text.toStdString();
}

TEST(TranslationSource, DependsOnTheTarget) {
  struct Case {
    const char* what;
    Record product;
    QString target, text, language;
  };
  const Record urdu{{"name", "Biryani"}, {"secondName", " بریانی "}, {"secondNameLanguage", "UR"}};
  for (const Case& c : std::vector<Case>{
           {"into Arabic: the name from English", urdu, "ar", "Biryani", "en"},
           {"into English: the second name in its language", urdu, "en", QString::fromUtf8("بریانی"), "ur"},
           {"a second name in English is passed over",
            Record{{"name", "Tea"}, {"secondName", "Tea"}, {"secondNameLanguage", "en"}}, "en", "Tea",
            "autodetect"},
           {"a second name without its language is passed over",
            Record{{"name", "Tea"}, {"secondName", "Chai"}}, "en", "Tea", "autodetect"},
           {"the first usable stored translation",
            Record{{"name", "Tea"},
                   {"translations",
                    Record{{"EN", "Tea"}, {"de", "Tee"}, {"ar", " "}, {"Fr", "Thé"}, {"tr", "Çay"}}}},
            "en", QString::fromUtf8("Thé"), "fr"},
           {"translations that are no map", Record{{"name", "Tea"}, {"translations", "ar"}}, "en", "Tea",
            "autodetect"},
           {"an empty name", Record{{"name", ""}}, "en", "", "autodetect"},
           {"no name into French", Record::object(), "fr", "", "en"},
       }) {
    const auto source = catalog::translationSourceOf(c.product, c.target);
    EXPECT_EQ(source.text.trimmed(), c.text) << c.what;
    EXPECT_EQ(source.language, c.language) << c.what;
  }
}

TEST(TranslationKeys, WritesTheMapTheSecondNameAndForEnglishTheName) {
  const Record product{{"id", "p"},
                       {"name", "Tea"},
                       {"price", 5},
                       {"translations", Record{{"ur", "چائے"}, {"x", nullptr}, {"n", 2}}}};
  EXPECT_EQ(catalog::translationKeys(product, "ar", "شاي"),
            (Record{{"translations", Record{{"ur", "چائے"}, {"n", "2"}, {"ar", "شاي"}}},
                    {"secondName", "شاي"},
                    {"secondNameLanguage", "ar"}}));
  EXPECT_EQ(catalog::translationKeys(Record{{"name", "Chai"}, {"translations", "bad"}}, "en", "Tea"),
            (Record{{"translations", Record{{"en", "Tea"}}},
                    {"secondName", "Tea"},
                    {"secondNameLanguage", "en"},
                    {"name", "Tea"}}));
}

class TranslationService : public test_support::DataTest {};

TEST_F(TranslationService, IsAnHttpsHostOrNothing) {
  const QString key = QString::fromLatin1(catalog::kTranslationHostPref);
  EXPECT_TRUE(catalog::translationService().isEmpty()) << "no default service";
  struct Case {
    const char* setting;
    const char* url;
  };
  for (const Case& c :
       std::vector<Case>{{"translate.example.test", "https://translate.example.test"},
                         {" https://translate.example.test:8443/ ", "https://translate.example.test:8443"},
                         {"HTTPS://t.example.test", "https://t.example.test"},
                         {"http://translate.example.test", ""},
                         {"ftp://translate.example.test", ""},
                         {"translate.example.test/api", ""},
                         {"user@translate.example.test", ""},
                         {"   ", ""}}) {
    platform::Preferences::setString(key, QString::fromLatin1(c.setting));
    EXPECT_EQ(catalog::translationService().toString(), QString::fromLatin1(c.url)) << c.setting;
  }
}

}  // namespace
