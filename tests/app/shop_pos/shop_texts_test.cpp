// The compact pages' text table: its rows, the title row that renames the
// layout in every language, and what a language without a column shows.

#include <app/i18n/screen_texts.h>
#include <app/shop_pos/shop_texts.h>
#include <tests/support/source_tree.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Checks the texts from two sides: through the lookup, by key and language code, and by reading
// the JSON rows directly. The second is needed because the lookup answers with the key itself when
// it finds no text, which would hide a gap. The code is matched without regard to case, as "TR"
// shows.
TEST(ShopTexts, TheTitleRowRenamesTheLayoutAndOtherLanguagesShowTheKey) {
  struct Case {
    const char* code;
    const char* key;
    const char* shown;
  };
  for (const Case& c :
       {Case{"en", "Mobile POS", "POS 3 - Classic"}, Case{"ar", "Mobile POS", "نقطة البيع 3 - كلاسيك"},
        Case{"TR", "Mobile POS", "POS 3 - Klasik"}, Case{"de", "Mobile POS", "Mobile POS"},
        Case{"en", "Quotation List", "Quotation List"}, Case{"ar", "Quotation List", "قائمة عروض الأسعار"},
        Case{"fr", "Clear current invoice?", "Effacer la facture en cours ?"},
        Case{"ur", "Not a row", "Not a row"}})
    EXPECT_EQ(shop_pos::t(c.key, c.code), QString::fromUtf8(c.shown)) << c.code << " " << c.key;
}

TEST(ShopTexts, EveryRowHasTheFiveOtherLanguages) {
  QFile f(test_support::sourcePath(QStringLiteral("assets/localization/builtin/shop_pos_texts.json")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject rows = QJsonDocument::fromJson(f.readAll()).object();
  // The exact count makes a lost or added row fail here, so change it together with the table.
  // English needs no column, since the key is the English text.
  EXPECT_EQ(rows.size(), 47);
  for (auto row = rows.begin(); row != rows.end(); ++row)
    for (const char* code : {"ar", "ur", "fr", "bn", "tr"})
      EXPECT_FALSE(row.value().toObject().value(code).toString().isEmpty())
          << row.key().toStdString() << " " << code;
}

}  // namespace
