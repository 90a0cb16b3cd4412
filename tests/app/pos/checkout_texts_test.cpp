// The checkout's own text table and the column a locale's code picks.

#include <app/pos/checkout_texts.h>

#include <gtest/gtest.h>

namespace {

struct ColumnCase {
  const char* code;
  const char* column;
};

TEST(CheckoutTexts, TheLanguageCodePicksOneOfSixColumns) {
  for (const ColumnCase& c : {ColumnCase{"AR", "ar"},
                              {"ar", "ar"},
                              {"ara", "ar"},
                              {"iw", "en"},
                              {"he", "en"},
                              {"in", "en"},
                              {"mo", "en"},
                              {"ur", "ur"},
                              {"fre", "fr"},
                              {"BN", "bn"},
                              {"tr", "tr"},
                              {"de", "en"},
                              {"", "en"}})
    EXPECT_EQ(pos::checkoutLanguage(c.code), c.column) << c.code;
}

TEST(CheckoutTexts, RowsInEachColumnAndUnknownTextsUnchanged) {
  EXPECT_EQ(pos::checkoutText("Checkout", "AR"), "الدفع");
  EXPECT_EQ(pos::checkoutText("Checkout", "iw"), "Checkout");
  EXPECT_EQ(pos::checkoutText("Credit", "tr"), "Kredili");
  EXPECT_EQ(pos::checkoutText("Pending: @arg0@arg1", "fr"), "Restant : @arg0@arg1");
  EXPECT_EQ(pos::checkoutText("Split Bill", "bn"), "বিল ভাগ করুন");
  EXPECT_EQ(pos::checkoutText("Not in the table", "ar"), "Not in the table");
}

}  // namespace
