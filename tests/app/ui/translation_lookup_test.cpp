// The lookup over the assembled tables: the order of the sources, the
// fallbacks, placeholders, and the texts that win over every other source.

#include <tests/support/translation_fixture.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/ui/text.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using i18n::AppLocale;
using i18n::TranslationValues;
using ui::translate;

class TranslationLookup : public test::TranslationFixture {};

struct LookupCase {
  const char* language;
  const char* text;
  const char* expected;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.language << ":" << c.text; }

// Fallbacks and source order, with files that hold a few known texts.
class LookupOrder : public test::TranslationFixture, public ::testing::WithParamInterface<LookupCase> {
 protected:
  void SetUp() override {
    TranslationFixture::SetUp();
    writeFile("ar", {{"wp_title", "من الملف"}, {"cancel", "من الملف"}, {"file_only", "ملف"}});
    writeFile("bn", {{"point_of_sale", "পয়েন্ট অফ সেল"}});
    writeFile("fr", {{"Save", "Enregistrer"}, {"UPI", "UPI (fichier)"}});
    writeFile("tr", {{"UPI", "UPI (dosya)"}, {"Transfer", "Havale (dosya)"}});
    initialize();
  }
};

TEST_P(LookupOrder, FollowsSourcesAndFallbacks) {
  const auto& c = GetParam();
  AppLocale::change(c.language);
  EXPECT_EQ(translate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookupOrder,
    ::testing::Values(
        // A text key always has its English text; an English text is itself.
        LookupCase{"en", "point_of_sale", "Point Of Sale"}, LookupCase{"en", "Save", "Save"},
        LookupCase{"en", "wp_title", "Work periods"},
        // A key no table holds is shown unchanged, in every language.
        LookupCase{"en", "no such key", "no such key"}, LookupCase{"ar", "no such key", "no such key"},
        // The app's name stays in Latin letters in Arabic.
        LookupCase{"en", "app_name", "OrbayRetail"}, LookupCase{"ar", "app_name", "OrbayRetail"},
        // Arabic: the file wins over the work-period texts, the built-in table over the file.
        LookupCase{"ar", "wp_title", "من الملف"}, LookupCase{"ar", "cancel", "إلغاء"},
        LookupCase{"ar", "file_only", "ملف"}, LookupCase{"ar", "Save", "حفظ"},
        LookupCase{"ar", "Type", "النوع"}, LookupCase{"ar", "checkout", "الدفع"},
        LookupCase{"ar", "wp_start", "بدء فترة العمل"},
        // Bangla: a key without a built-in Bangla text comes from the file, else English.
        LookupCase{"bn", "point_of_sale", "পয়েন্ট অফ সেল"}, LookupCase{"bn", "logout", "Logout"},
        LookupCase{"bn", "grand_total", "সর্বমোট"}, LookupCase{"bn", "wp_live", "চলমান"},
        // French, Urdu, Turkish: their file, else English.
        LookupCase{"fr", "Save", "Enregistrer"}, LookupCase{"fr", "logout", "Logout"},
        LookupCase{"ur", "wp_title", "Work periods"},
        // Payment-method texts win over every file.
        LookupCase{"en", "UPI", "Bank Transfer"}, LookupCase{"tr", "UPI", "Banka Havalesi"},
        LookupCase{"tr", "Transfer", "Banka Havalesi"}, LookupCase{"fr", "UPI", "Virement bancaire"},
        LookupCase{"ar", "UPI", "تحويل بنكي"}, LookupCase{"ur", "Card", "کارڈ"},
        LookupCase{"bn", "By Cash:", "নগদে:"}));

TEST_F(TranslationLookup, ExactTableThenLanguageGroupThenEnglishThenText) {
  // Tables named by language only, and a country table of another country.
  i18n::TranslationService::install({{"en", {{"k1", "en-1"}, {"k2", "en-2"}, {"k3", "en-3"}}},
                                     {"en_US", {{"k2", "us-2"}}},
                                     {"fr_CA", {{"k4", "ca-4"}}},
                                     {"fr_FR", {{"k5", "fr-5"}}}});
  i18n::TranslationService::setLocale(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(translate("k5"), "fr-5");
  EXPECT_EQ(translate("k2"), "us-2");  // en_US before "en"
  EXPECT_EQ(translate("k1"), "en-1");
  EXPECT_EQ(translate("k9"), "k9");
  i18n::TranslationService::setLocale(QLocale(QLocale::French, QLocale::Belgium));
  EXPECT_EQ(translate("k4"), "ca-4");  // no fr_BE table: the first French table
  EXPECT_EQ(translate("k3"), "en-3");
}

struct FillCase {
  const char* text;
  TranslationValues values;
  const char* expected;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.text; }

class Placeholders : public test::TranslationFixture, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Placeholders, AreFilledFromTheCallersValuesInOrder) {
  const auto& c = GetParam();
  EXPECT_EQ(translate(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placeholders,
    ::testing::Values(
        FillCase{"item_count", {{"count", "3"}}, "3 Items"},
        FillCase{"summary_tax_total", {{"name", "VAT"}}, "Total VAT Amount:"},
        FillCase{
            "* Failed to update PIN: @arg0", {{"arg0", "disk full"}}, "* Failed to update PIN: disk full"},
        FillCase{"normal_backup_failed", {{"error", "no space"}}, "Failed to create Normal Backup: no space"},
        FillCase{"@arg0 / @error / @arg0", {{"arg0", "A"}, {"error", "E"}}, "A / E / A"},
        FillCase{
            "payment_added", {{"currency", "$"}, {"amount", "5.00"}}, "Payment of $5.00 successfully added!"},
        // A value that itself holds "@name" is filled by a later pair.
        FillCase{"Hi @a", {{"a", "@b!"}, {"b", "there"}}, "Hi there!"},
        // ...but not by an earlier one.
        FillCase{"Hi @b @a", {{"b", "x"}, {"a", "@b"}}, "Hi x @b"},
        // No values: the text as translated; unknown names stay.
        FillCase{"Failed: @error", {}, "Failed: @error"},
        FillCase{"reason_value", {{"other", "x"}}, "Reason: @reason"}));

TEST_F(TranslationLookup, PlaceholdersAreFilledAfterTranslation) {
  writeFile("tr", {{"Failed: @error", "Hata: @error"}});
  initialize();
  AppLocale::change("tr");
  EXPECT_EQ(translate("Failed: @error", {{"error", "disk"}}), "Hata: disk");
  EXPECT_EQ(ui::tr_("Failed: @error", {{"error", "disk"}}), "Hata: disk");
}

TEST_F(TranslationLookup, WithoutInitializeTheBuiltInTablesAnswerInEnglish) {
  EXPECT_EQ(translate("logout"), "Logout");
  EXPECT_EQ(translate("By UPI:"), "By Bank Transfer:");
}

}  // namespace
