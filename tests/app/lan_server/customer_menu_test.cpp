// The guests' web menu as the server makes it: the language and direction
// of the counter, the two text tables, and the escaping that keeps a table
// name or a translation from ending the script that holds it.

#include <app/i18n/installed_tables.h>
#include <app/i18n/translations.h>
#include <app/lan_server/customer_menu.h>

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using lan_server::generateCustomerMenuHtml;
using lan_server::scriptStringContent;

i18n::TranslationTables catalogue(const QString& arabicKey = QStringLiteral("Tea"),
                                  const QString& arabicText = QStringLiteral("شاي")) {
  i18n::TranslationTables t;
  t.append({QStringLiteral("en_US"), {{QStringLiteral("Tea"), QStringLiteral("Tea")}}});
  t.append({QStringLiteral("ar_SA"), {{arabicKey, arabicText}}});
  return t;
}

QString page(const QString& table, const QString& code, const i18n::TranslationTables& tables = catalogue()) {
  return QString::fromUtf8(generateCustomerMenuHtml(table, code, tables));
}

int count(const QString& text, const QString& part) { return int(text.count(part)); }

TEST(CustomerMenuPage, TakesTheCountersLanguageAndDirection) {
  struct Case {
    const char* code;
    const char* tag;
  };
  for (const Case& c :
       {Case{"en", R"(<html lang="en" dir="ltr">)"}, Case{"ar", R"(<html lang="ar" dir="rtl">)"},
        Case{"ur", R"(<html lang="ur" dir="rtl">)"}, Case{"fr", R"(<html lang="fr" dir="ltr">)"},
        Case{"bn", R"(<html lang="bn" dir="ltr">)"}, Case{"tr", R"(<html lang="tr" dir="ltr">)"}}) {
    const QString html = page(QStringLiteral("T1"), QString::fromLatin1(c.code));
    EXPECT_EQ(count(html, QString::fromLatin1(c.tag)), 1) << c.code;
    EXPECT_TRUE(html.contains(QStringLiteral("let activeMenuLanguage = '") + c.code + "';")) << c.code;
    // The language script stands in the head, before the page's own.
    EXPECT_LT(html.indexOf(QStringLiteral("const allMenuTranslations = ")),
              html.indexOf(QStringLiteral("</head>")));
  }
}

TEST(CustomerMenuPage, WritesTheTableNameAsScriptStringContent) {
  struct Case {
    QString name;
    QString written;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("Patio_A"), QStringLiteral("Patio_A")},
      {QStringLiteral("a\"b"), QStringLiteral("a\\\"b")},
      {QStringLiteral("back\\slash"), QStringLiteral("back\\\\slash")},
      {QStringLiteral("</script><script>alert(1)</script>"),
       QStringLiteral("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e")},
      {QStringLiteral("a&b"), QStringLiteral("a\\u0026b")},
      {QStringLiteral("line\nbreak\t\x01"), QStringLiteral("line\\nbreak\\t\\u0001")},
      {QString::fromUtf8("طاولة ١"), QString::fromUtf8("طاولة ١")},
      {QString(QChar(0x2028)), QStringLiteral("\\u2028")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QString::fromUtf8(scriptStringContent(c.name)), c.written) << c.name.toStdString();
    const QString html = page(c.name, QStringLiteral("en"));
    EXPECT_TRUE(html.contains(QStringLiteral("const TABLE_NAME = \"") + c.written + "\";"))
        << c.name.toStdString();
    // Two script elements and no more: the language script and the page's.
    EXPECT_EQ(count(html, QStringLiteral("</script>")), 2) << c.name.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("%%TABLE_NAME%%")));
  }
}

TEST(CustomerMenuPage, KeepsACatalogueTextFromEndingTheScript) {
  const QString html = page(QStringLiteral("T1"), QStringLiteral("ar"),
                            catalogue(QStringLiteral("</script><b>&"), QStringLiteral("<i>x</i>")));
  EXPECT_EQ(count(html, QStringLiteral("</script>")), 2);
  EXPECT_TRUE(html.contains(QStringLiteral("\\u003c/script\\u003e\\u003cb\\u003e\\u0026")));
  EXPECT_TRUE(html.contains(QStringLiteral("\\u003ci\\u003ex\\u003c/i\\u003e")));
}

// The two tables as the page's script reads them, for one language.
nlohmann::json tableIn(const QString& html, const char* name) {
  const QString start = QStringLiteral("const ") + name + " = ";
  const qsizetype from = html.indexOf(start) + start.size();
  const qsizetype to = html.indexOf(QStringLiteral(";\n"), from);
  return nlohmann::json::parse(html.mid(from, to - from).toStdString());
}

TEST(CustomerMenuPage, HoldsBothTextTablesInFiveLanguages) {
  const QString html = page(QStringLiteral("T1"), QStringLiteral("en"));
  nlohmann::json builtIn = tableIn(html, "builtInMenuTranslations");
  nlohmann::json extra = tableIn(html, "extraMenuTranslations");
  EXPECT_TRUE(builtIn["en"].empty());
  EXPECT_TRUE(extra["en"].empty());
  const std::map<std::string, std::string> placeOrder = {{"ar", "إرسال الطلب"},
                                                         {"fr", "Passer la commande"},
                                                         {"ur", "آرڈر بھیجیں"},
                                                         {"bn", "অর্ডার দিন"},
                                                         {"tr", "Sipariş Ver"}};
  for (const auto& [code, text] : placeOrder) {
    EXPECT_EQ(builtIn[code].size(), 39u) << code;
    EXPECT_EQ(extra[code].size(), 30u) << code;
    EXPECT_EQ(builtIn[code]["Place Order"], text) << code;
    EXPECT_EQ(extra[code]["Place Order"], text) << code;
    for (auto it = extra[code].begin(); it != extra[code].end(); ++it) {
      if (builtIn[code].contains(it.key())) {
        EXPECT_EQ(builtIn[code][it.key()], it.value()) << code << it.key();
      }
      EXPECT_NE(it.value().get<std::string>(), it.key()) << code << " leaves " << it.key() << " in English";
    }
    const std::string sent = builtIn[code]["✅ Order Sent Successfully!"];
    EXPECT_EQ(sent.rfind("✅", 0), 0u) << code;
    EXPECT_NE(builtIn[code]["Syncing... 🟢"].get<std::string>().find("🟢"), std::string::npos) << code;
  }
  // The catalogue goes in whole, under its locale names.
  nlohmann::json all = tableIn(html, "allMenuTranslations");
  EXPECT_EQ(all["ar_SA"]["Tea"], "شاي");
}

TEST(CustomerMenuPage, KeepsThePageUntilTheTablesChange) {
  i18n::TranslationService::install(catalogue(QStringLiteral("Tea"), QStringLiteral("شاي")));
  const QByteArray first = generateCustomerMenuHtml(QStringLiteral("T1"));
  EXPECT_EQ(generateCustomerMenuHtml(QStringLiteral("T1")), first);
  EXPECT_EQ(first, generateCustomerMenuHtml(QStringLiteral("T1"), QStringLiteral("en"),
                                            i18n::installedTranslationTables()));
  EXPECT_TRUE(generateCustomerMenuHtml(QStringLiteral("T2")).contains("const TABLE_NAME = \"T2\";"));
  i18n::TranslationService::install(catalogue(QStringLiteral("Tea"), QStringLiteral("شاي بالنعناع")));
  EXPECT_TRUE(QString::fromUtf8(generateCustomerMenuHtml(QStringLiteral("T1")))
                  .contains(QString::fromUtf8("شاي بالنعناع")));
  i18n::TranslationService::reset();
}

}  // namespace
