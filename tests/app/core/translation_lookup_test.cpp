// The lookup over the assembled tables: fallbacks, placeholders and the
// texts that win over every other source.

#include <app/core/app_locale.h>
#include <app/core/text.h>
#include <app/core/translations.h>

#include <gtest/gtest.h>

namespace {

using core::AppLocale;
using core::translate;

class TranslationLookup : public ::testing::Test {
 protected:
  void TearDown() override {
    core::BulkTranslations::reset();
    core::TranslationService::reset();
    AppLocale::resetForTests();
  }
};

TEST_F(TranslationLookup, BuiltInEnglishTableGivesTextsOfKeys) {
  EXPECT_EQ(translate("app_name"), "OrbayRetail");
  EXPECT_EQ(translate("point_of_sale"), "Point Of Sale");
  EXPECT_EQ(translate("UPI"), "Bank Transfer");
  EXPECT_EQ(translate("wp_title"), "Work periods");
}

}  // namespace
