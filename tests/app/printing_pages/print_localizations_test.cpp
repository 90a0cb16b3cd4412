/*
 * Checks the texts printed on receipts: the list of keys, the choice of language, and the labels,
 * values, tax names and product descriptions put into that language. A code outside the six
 * supported languages falls back to English, and an unknown key or value comes back unchanged.
 * French, Urdu and Turkish texts come from translation files, which are available once an
 * InLanguage object has been made, so the order of steps matters where both states are checked.
 */
#include <tests/support/in_language.h>

#include <app/i18n/translations.h>
#include <app/printing/print_localizations.h>

#include <gtest/gtest.h>

namespace {

using L10n = printing::PrintLocalizations;

TEST(ReceiptTexts, TheTableHoldsItsFortyEightKeysInOrder) {
  ASSERT_EQ(L10n::keys().size(), 48);
  EXPECT_EQ(L10n::keys().front(), "invoice");
  EXPECT_EQ(L10n::keys().back(), "order");
}

TEST(ReceiptTexts, ALanguageIsOneOfTheSixExactly) {
  struct Case {
    const char* code;
    const char* language;
  };
  // The code must match exactly: capitals or a region, as in "AR" and "ar_SA", already lead to
  // English. Callers have to pass the bare code in small letters.
  for (const Case& c :
       {Case{"de", "en"}, {"ur", "ur"}, {"AR", "en"}, {"ar_SA", "en"}, {"tr", "tr"}, {"", "en"}})
    EXPECT_EQ(L10n::language(QString::fromLatin1(c.code)), c.language) << c.code;
  EXPECT_TRUE(L10n::isRtl("ar"));
  EXPECT_TRUE(L10n::isRtl("ur"));
  EXPECT_FALSE(L10n::isRtl("bn"));
  // Hebrew is written right to left, but it is not one of the six and so would print in English.
  EXPECT_FALSE(L10n::isRtl("he"));
}

TEST(ReceiptTexts, ABengaliAppPrintsSaleReceiptsInEnglish) {
  test_support::InLanguage bengali("bn");
  // The application language stays Bengali; only the two receipt codes turn to English, so a
  // receipt should ask for those and not for language().
  EXPECT_EQ(L10n::language(), "bn");
  EXPECT_EQ(L10n::receiptLanguageCode(), "en");
  EXPECT_EQ(L10n::kitchenReceiptLanguageCode(), "en");
}

TEST(ReceiptTexts, FrenchUrduAndTurkishComeFromTheTranslationFilesElseEnglish) {
  EXPECT_EQ(L10n::text("thankYou", "fr"), "Thank you!") << "no translation file loaded";
  // Has to come after the first check, which needs the files not to be loaded yet.
  test_support::InLanguage files("en");
  EXPECT_EQ(L10n::text("thankYou", "fr"), "Merci !");
  EXPECT_EQ(L10n::text("thankYou", "tr"), "Teşekkürler!");
  EXPECT_EQ(L10n::text("thankYou", "ur"), "شکریہ!");
  EXPECT_EQ(L10n::text("thankYou", "ar"), "شكراً لك!");
  EXPECT_EQ(L10n::text("thankYou", "bn"), "ধন্যবাদ!");
  // A new key needs a "print_" entry in all three tables, which makes 48 * 3 = 144 entries today;
  // a language without one would print the English text.
  for (const QString& key : L10n::keys())
    for (const auto* table : {&i18n::BulkTranslations::french(), &i18n::BulkTranslations::urdu(),
                              &i18n::BulkTranslations::turkish()})
      EXPECT_TRUE(table->contains("print_" + key)) << key.toStdString();
}

TEST(ReceiptTexts, AnUnknownKeyIsItsOwnText) {
  for (const char* code : {"en", "ar", "bn", "fr", "ur", "tr"})
    EXPECT_EQ(L10n::text("noSuchKey", code), "noSuchKey");
}

TEST(ReceiptTexts, EmptyEnglishOrderTypesStayEmpty) {
  // An empty text is a real entry here and must not be taken for a missing key, which would print
  // the key itself. "Dine-In" and "dine_in" are spellings of the same value.
  EXPECT_EQ(L10n::text("dineIn", "en"), "");
  EXPECT_EQ(L10n::value("Dine-In", "en"), "");
  EXPECT_EQ(L10n::value("dine_in", "ar"), "داخل المطعم");
}

TEST(ReceiptTexts, LabelsAndValues) {
  EXPECT_EQ(L10n::label("date", QString(), "en"), "Date: ");
  EXPECT_EQ(L10n::value("Paid", "ar"), "مدفوع");
  // Only whole values are translated: "Paid" inside a longer text does not count. Case and
  // spelling are forgiven for known ones, so "CANCELED" prints as "Cancelled".
  EXPECT_EQ(L10n::value("Partially paid", "ar"), "Partially paid");
  EXPECT_EQ(L10n::value("CANCELED", "en"), "Cancelled");
}

TEST(ReceiptTexts, TheTaxLabelNamesTheShopsTax) {
  struct Case {
    const char* name;
    const char* code;
    const char* label;
  };
  // An empty name gives the general label, and " Tax " does the same after trimming. VAT is known
  // in any case and has its own English label, while GST is kept inside the Arabic one.
  for (const Case& c : {Case{"", "ar", "مبلغ الضريبة"},
                        {"", "en", "TAX AMOUNT"},
                        {"VAT", "en", "VAT AMOUNT"},
                        {"vat", "ar", "مبلغ الضريبة"},
                        {"GST", "ar", "GST مبلغ"},
                        {" Tax ", "bn", "করের পরিমাণ"}})
    EXPECT_EQ(L10n::taxAmountLabel(c.name, c.code), QString::fromUtf8(c.label)) << c.name << " " << c.code;
}

TEST(ReceiptTexts, DescriptionsTakeTheirTaxRemarksIntoTheLanguage) {
  const QString d = QStringLiteral("Fresh juice\nVAT: 15% (Inclusive)");
  EXPECT_EQ(L10n::receiptDescription(d, "en"), d);
  EXPECT_EQ(L10n::receiptDescription(d, "ar"),
            QStringLiteral("Fresh juice\nضريبة القيمة المضافة: 15% (شامل)"));
  // The remark is found in small letters, with a space before the colon and with the short "excl";
  // the output has the regular spacing and the full word, and the figure 5 is untouched.
  EXPECT_EQ(L10n::receiptDescription("tax : 5 (excl)", "bn"), QStringLiteral("ভ্যাট: 5 (বহির্ভূত)"));
}

}  // namespace
