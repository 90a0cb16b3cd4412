// The guests' web menu as the server makes it: the language and direction
// of the counter, the two text tables, and the escaping that keeps a table
// name or a translation from ending the script that holds it.

#include <app/i18n/installed_tables.h>
#include <app/i18n/translations.h>
#include <app/lan_server/customer_menu.h>
#include <app/lan_server/lan_routes.h>

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>

namespace {

using lan_server::generateCustomerMenuGzip;
using lan_server::generateCustomerMenuHtml;
using lan_server::scriptStringContent;

// Makes the guests' menu page in its plain and gzip forms and checks the text that comes out.
// catalogue builds a small two-locale translation table, page hands it to the generator with a
// table name and a language code, and count and tableIn take the result apart. Calls that pass
// tables depend on nothing installed. Calls with a table name alone read what TranslationService
// holds, so the tests that use them install tables first and reset at the end. gunzip unpacks the
// compressed form, so that it can be compared byte for byte with the plain one.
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
  // Only ar and ur run right to left. The catalogue holds just en_US and ar_SA, so ur, fr, bn and
  // tr also show that a page takes its language without a catalogue locale for it.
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
    // The function returns the content without quotes; the page template supplies the double
    // quotes checked below. That is why a quote in the name must come out with a backslash.
    EXPECT_EQ(QString::fromUtf8(scriptStringContent(c.name)), c.written) << c.name.toStdString();
    const QString html = page(c.name, QStringLiteral("en"));
    EXPECT_TRUE(html.contains(QStringLiteral("const TABLE_NAME = \"") + c.written + "\";"))
        << c.name.toStdString();
    // Two script elements and no more: the language script and the page's.
    EXPECT_EQ(count(html, QStringLiteral("</script>")), 2) << c.name.toStdString();
    // A placeholder left in place would itself become the table name that the script uses.
    EXPECT_FALSE(html.contains(QStringLiteral("%%TABLE_NAME%%")));
  }
}

TEST(CustomerMenuPage, KeepsACatalogueTextFromEndingTheScript) {
  // Markup stands in the key as well as in the text, because a catalogue key becomes a member name
  // in the script's JSON and needs the same escaping as a value.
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
  // The table ends at the first semicolon followed by a line break. JSON strings hold a line break
  // only in escaped form, so no translation can cut the table short.
  const qsizetype to = html.indexOf(QStringLiteral(";\n"), from);
  return nlohmann::json::parse(html.mid(from, to - from).toStdString());
}

TEST(CustomerMenuPage, HoldsBothTextTablesInFiveLanguages) {
  const QString html = page(QStringLiteral("T1"), QStringLiteral("en"));
  nlohmann::json builtIn = tableIn(html, "builtInMenuTranslations");
  nlohmann::json extra = tableIn(html, "extraMenuTranslations");
  // The keys are the English texts themselves, so English needs no entries. Indexing a missing
  // member yields null, which also counts as empty.
  EXPECT_TRUE(builtIn["en"].empty());
  EXPECT_TRUE(extra["en"].empty());
  const std::map<std::string, std::string> placeOrder = {{"ar", "إرسال الطلب"},
                                                         {"fr", "Passer la commande"},
                                                         {"ur", "آرڈر بھیجیں"},
                                                         {"bn", "অর্ডার দিন"},
                                                         {"tr", "Sipariş Ver"}};
  for (const auto& [code, text] : placeOrder) {
    // Exact sizes: a text added to or taken from either table in the page needs these two numbers
    // changed with it.
    EXPECT_EQ(builtIn[code].size(), 39u) << code;
    EXPECT_EQ(extra[code].size(), 30u) << code;
    EXPECT_EQ(builtIn[code]["Place Order"], text) << code;
    EXPECT_EQ(extra[code]["Place Order"], text) << code;
    // A text that stands in both tables must read the same in both; one found in the extra table
    // alone is only checked for being translated.
    for (auto it = extra[code].begin(); it != extra[code].end(); ++it) {
      if (builtIn[code].contains(it.key())) {
        EXPECT_EQ(builtIn[code][it.key()], it.value()) << code << it.key();
      }
      EXPECT_NE(it.value().get<std::string>(), it.key()) << code << " leaves " << it.key() << " in English";
    }
    // rfind from position 0 can match at the very start only, so the mark must lead the
    // translation. The green dot below may stand anywhere.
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
  // The short form must equal the full form given "en" and the installed tables, which ties the
  // kept page to both of those inputs.
  EXPECT_EQ(first, generateCustomerMenuHtml(QStringLiteral("T1"), QStringLiteral("en"),
                                            i18n::installedTranslationTables()));
  EXPECT_TRUE(generateCustomerMenuHtml(QStringLiteral("T2")).contains("const TABLE_NAME = \"T2\";"));
  // Locales and keys stay the same and one Arabic text changes, so a kept page may not be reused
  // on the strength of an unchanged table shape.
  i18n::TranslationService::install(catalogue(QStringLiteral("Tea"), QStringLiteral("شاي بالنعناع")));
  EXPECT_TRUE(QString::fromUtf8(generateCustomerMenuHtml(QStringLiteral("T1")))
                  .contains(QString::fromUtf8("شاي بالنعناع")));
  i18n::TranslationService::reset();
}

// A gzip member's contents; empty when it is not one whole member.
QByteArray gunzip(const QByteArray& in) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept a gzip header and trailer only; a bare deflate
  // or zlib stream ends in an error.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
  QByteArray out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  int rc = Z_OK;
  // inflate gives Z_OK while it makes progress. Input that is cut short ends in Z_BUF_ERROR, so
  // the loop stops there too instead of waiting for more.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, qsizetype(sizeof buf - z.avail_out));
  }
  // Bytes left after the stream's end mean a second member or stray data. The page's parts must
  // therefore join into one member with one trailer.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : QByteArray();
}

TEST(CustomerMenuPage, TheGzipFormUnpacksToThePlainPage) {
  // The name goes between parts compressed apart: any length, any letters.
  for (const QString& table : {QStringLiteral("Patio_A"), QString(), QStringLiteral("a\"b\\c</script>"),
                               QStringLiteral("طاولة ١"), QString(70000, QChar('x'))}) {
    for (const char* code : {"en", "ar"}) {
      const QByteArray plain = generateCustomerMenuHtml(table, QString::fromLatin1(code), catalogue());
      const QByteArray packed = generateCustomerMenuGzip(table, QString::fromLatin1(code), catalogue());
      // A failed unpacking gives an empty array, which cannot equal the page, so this one
      // comparison also covers a malformed stream.
      EXPECT_EQ(gunzip(packed), plain) << code << " " << table.left(20).toStdString();
      // The 70000-letter name is checked for its round trip alone; the size ratio is asked of
      // pages with short names.
      if (table.size() < 100) {
        EXPECT_LT(packed.size() * 3, plain.size());
      }
    }
  }
  // The counter's page from the cache, after the plain one and before it.
  i18n::TranslationService::install(catalogue());
  EXPECT_EQ(gunzip(generateCustomerMenuGzip(QStringLiteral("T1"))),
            generateCustomerMenuHtml(QStringLiteral("T1")));
  EXPECT_EQ(gunzip(generateCustomerMenuGzip(QStringLiteral("T2"))),
            generateCustomerMenuHtml(QStringLiteral("T2")));
  i18n::TranslationService::reset();
}

TEST(CustomerMenuPage, GoesCompressedOnlyWhereAcceptEncodingAllowsGzip) {
  struct Case {
    const char* header;
    bool gzip;
  };
  // The coding's name is matched in any case, x-gzip counts as gzip, and * covers it when gzip is
  // not named. A weight of zero refuses, however many decimals it has, and an explicit gzip;q=0
  // outranks a later *. A weight that is no number refuses as well.
  for (const Case& c :
       {Case{"", false}, Case{"gzip", true}, Case{"GZip", true}, Case{"gzip, deflate, br", true},
        Case{"deflate, gzip;q=0.5", true}, Case{"x-gzip", true}, Case{"gzip;q=0", false},
        Case{"gzip; q=0.000", false}, Case{"identity", false}, Case{"br", false}, Case{"*", true},
        Case{"*;q=0", false}, Case{"gzip;q=0, *", false}, Case{"gzip;q=x", false}})
    EXPECT_EQ(lan_server::acceptsGzip(c.header), c.gzip) << c.header;
}

}  // namespace
