// The bulk item translation as a person meets it, against a translation
// service on the loopback address over TLS: the request sent byte for byte,
// the keys written (and only those), the failures counted, the run's
// summary, the screen without a service, and the screen in English and
// Arabic.

#include <app/catalog/item_translation.h>
#include <app/catalog_pages/bulk_translation_page.h>
#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/text.h>
#include <tests/app/catalog_pages/catalog_screen_fixture.h>
#include <tests/app/catalog_pages/raw_tls_server.h>
#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using catalog_pages::BulkItemsTranslationPage;
using store::Product;
using store::Record;
using test_support::RawReply;

// Wraps the text in the JSON shape that counts as a success in these tests: status 200 with the
// translation under responseData.translatedText. The text is spliced in unescaped, so it must not
// hold a quote or a backslash.
RawReply translatedReply(const char* text) {
  return {200, QByteArray(R"({"responseData":{"translatedText":")") + text + R"("},"responseStatus":200})"};
}

// Gives the tests a translation server of their own and stores its address in the preference the
// page reads. The helpers build on one another: open() puts a loaded page on the navigator, run()
// ticks products on it and waits for the run to end, and stored() reads the result back from the
// database, not from the page.
class Translation : public test_support::CatalogScreenTest {
 protected:
  void SetUp() override {
    CatalogScreenTest::SetUp();
    server = std::make_unique<test_support::RawTlsServer>();
    useService();
  }
  // The bar is cleared while the navigator still exists, because the base TearDown destroys it;
  // the null check covers a SetUp that stopped before creating one. The server goes last, so it
  // outlives the pages that may still be talking to it.
  void TearDown() override {
    if (nav) ui::MessageBar::clear(nav.get());
    CatalogScreenTest::TearDown();
    server.reset();
  }
  // Kept apart from SetUp because the language test calls it again after switching language, so
  // the host is set there whatever the switch did to the preferences.
  void useService() {
    platform::Preferences::setString(QString::fromLatin1(catalog::kTranslationHostPref), server->host());
  }
  // The push happens inside waitFor, after the signal is connected, so a page that emits loaded
  // during the push is not missed. A timeout marks the test as failed but still returns the page,
  // which the navigator shows.
  BulkItemsTranslationPage* open() {
    auto* page = new BulkItemsTranslationPage;
    EXPECT_TRUE(waitFor(page, &BulkItemsTranslationPage::loaded, [&] { nav->push(page); }));
    return page;
  }
  // Ticks the products and runs the translation into `target`.
  bool run(BulkItemsTranslationPage* page, const QString& target, const QStringList& ids) {
    // The target and the ticks must be in place before translateSelected() starts. The ticks add
    // to whatever is already selected, and the result is false when runFinished does not come
    // within the fixture's five seconds.
    page->setTarget(target);
    for (const QString& id : ids) page->setSelected(id, true);
    return waitFor(page, &BulkItemsTranslationPage::runFinished, [&] { page->translateSelected(); });
  }
  // An id that is not stored gives an empty Record, so callers need not unwrap an optional.
  static Record stored(const char* id) { return Product::get(QString::fromLatin1(id)).value_or(Record()); }

  std::unique_ptr<test_support::RawTlsServer> server;
};

TEST_F(Translation, IntoArabicSendsTheNameFromEnglishAndWritesTheSecondName) {
  ASSERT_TRUE(
      Product::add(Record{{"id", "p1"}, {"name", "Chicken Burger"}, {"price", 18.0}, {"quantity", 7.0}}));
  server->answer([](const QByteArray&) { return translatedReply("برجر دجاج"); });
  BulkItemsTranslationPage* page = open();
  ASSERT_TRUE(run(page, "ar", {"p1"}));

  // Asserted, not just expected, because the next lines index the first request.
  ASSERT_EQ(server->heads().size(), 1);
  // Fixes the encoding of the query: the space in the name becomes a plus sign, and the bar
  // between the two languages becomes %7C, so en|ar arrives as en%7Car.
  EXPECT_EQ(server->requestLine(0), QByteArray("GET /get?q=Chicken+Burger&langpair=en%7Car HTTP/1.1"));
  // The line breaks on both sides pin a whole header line, so a longer value or a header whose
  // name merely ends in accept would not match.
  EXPECT_TRUE(server->heads()[0].contains("\r\naccept: application/json\r\n"))
      << server->heads()[0].toStdString();
  const Record p = stored("p1");
  EXPECT_EQ(p["translations"], (Record{{"ar", "برجر دجاج"}}));
  EXPECT_EQ(p["secondName"], "برجر دجاج");
  EXPECT_EQ(p["secondNameLanguage"], "ar");
  EXPECT_EQ(p["name"], "Chicken Burger") << "the name stays for any language but English";
  EXPECT_EQ(p["quantity"], 7.0);
  EXPECT_EQ(page->rowSubtitle("p1")->text(), QString::fromUtf8("Arabic: برجر دجاج"))
      << "the row shows the new translation";
}

TEST_F(Translation, IntoEnglishChoosesItsSourceAndReplacesTheName) {
  struct Case {
    const char* what;
    Record product;
    QByteArray query;
  };
  // The first case sends the second name and lowers its stored code UR to ur. In the second, the
  // second name is already English, so the translations are tried: en is the target itself, de is
  // not a language the page offers, fr is blank, and tr gives Kebsa. The third has neither, so the
  // name goes out with autodetect as its source.
  const std::vector<Case> cases = {
      {"an Urdu second name",
       Record{{"name", "Biryani"}, {"secondName", "بریانی"}, {"secondNameLanguage", "UR"}},
       "q=%D8%A8%D8%B1%DB%8C%D8%A7%D9%86%DB%8C&langpair=ur%7Cen"},
      {"the first stored translation in a target language",
       Record{{"name", "Kabsa"},
              {"secondName", "Kabsa"},
              {"secondNameLanguage", "en"},
              {"translations", Record{{"en", "Kabsa"}, {"de", "Kabsa DE"}, {"fr", " "}, {"tr", "Kebsa"}}}},
       "q=Kebsa&langpair=tr%7Cen"},
      {"no second name and no translations", Record{{"name", "Mandi"}}, "q=Mandi&langpair=autodetect%7Cen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record product = c.product;
    product["id"] = "p";
    ASSERT_TRUE(Product::add(product));
    server->answer([](const QByteArray&) { return translatedReply("Rice Dish"); });
    BulkItemsTranslationPage* page = open();
    // The server keeps the requests of earlier cases, so the count before the run is also the
    // index of the request this run adds: 0 in the first case, 1 in the second.
    const qsizetype before = server->heads().size();
    ASSERT_TRUE(run(page, "en", {"p"}));
    ASSERT_EQ(server->heads().size(), before + 1);
    EXPECT_EQ(server->requestLine(int(before)), "GET /get?" + c.query + " HTTP/1.1");
    const Record p = stored("p");
    // English is the one target that also replaces the name; the same text goes into the second
    // name and the translations.
    EXPECT_EQ(p["name"], "Rice Dish");
    EXPECT_EQ(p["secondName"], "Rice Dish");
    EXPECT_EQ(p["secondNameLanguage"], "en");
    EXPECT_EQ(p["translations"]["en"], "Rice Dish");
    // The page is closed and the product removed because the next case adds another product under
    // the same id and needs a page that reads the list afresh.
    nav->pop();
    ASSERT_TRUE(Product::remove("p"));
  }
}

TEST_F(Translation, EachKindOfFailureCountsAndTheRunGoesOn) {
  ASSERT_TRUE(Product::add(Record{{"id", "empty"}, {"name", "  "}}));
  ASSERT_TRUE(Product::add(Record{{"id", "e500"}, {"name", "Soup"}}));
  ASSERT_TRUE(Product::add(Record{{"id", "nodata"}, {"name", "Salad"}}));
  ASSERT_TRUE(Product::add(Record{{"id", "badutf"}, {"name", "Tea"}}));
  ASSERT_TRUE(Product::add(Record{{"id", "nulltext"}, {"name", "Kunafa"}}));
  ASSERT_TRUE(Product::add(Record{{"id", "good"}, {"name", "Juice"}}));
  // Picks the reply by the name in the request line, so the order of the requests does not matter.
  // The 500 carries a well-formed translation, so its status alone must make it fail; Salad has
  // the text outside responseData, and Kunafa has null where a string belongs.
  server->answer([](const QByteArray& line) -> RawReply {
    if (line.contains("q=Soup")) return {500, R"({"responseData":{"translatedText":"x"}})"};
    if (line.contains("q=Salad")) return {200, R"({"translatedText":"x"})"};
    if (line.contains("q=Tea")) return {200, QByteArray(R"({"responseData":{"translatedText":"\xC3\x28"}})")};
    if (line.contains("q=Kunafa")) return {200, R"({"responseData":{"translatedText":null}})"};
    return translatedReply("Jus");
  });
  BulkItemsTranslationPage* page = open();
  ASSERT_TRUE(run(page, "fr", {"empty", "e500", "nodata", "badutf", "nulltext", "good"}));
  EXPECT_EQ(server->heads().size(), 5) << "the empty name is never sent";
  // Six products were ticked: Juice is the one updated, and the blank name counts as failed along
  // with the four bad replies although no request was made for it.
  EXPECT_EQ(page->statusText(), "Finished: 1 updated, 5 failed.");
  for (const char* id : {"e500", "nodata", "badutf", "nulltext"})
    EXPECT_FALSE(stored(id).contains("secondName")) << id;
  EXPECT_EQ(stored("good")["secondName"], "Jus");
}

TEST_F(Translation, ARunWritesOnlyItsKeysCountsAGoneProductAndSumsUp) {
  ASSERT_TRUE(Product::add(Record{{"id", "a"}, {"name", "Tea"}, {"price", 5.0}}));
  ASSERT_TRUE(Product::add(Record{{"id", "b"}, {"name", "Coffee"}, {"price", 7.0}}));
  ASSERT_TRUE(Product::add(Record{{"id", "c"}, {"name", "Cake"}, {"price", 9.0}}));
  server->answer(
      [](const QByteArray& line) { return translatedReply(line.contains("Tea") ? "Thé" : "Autre"); });
  BulkItemsTranslationPage* page = open();
  // Changed and removed by another screen after the list was read.
  ASSERT_TRUE(Product::patch("a", Record{{"price", 6.5}, {"quantity", 3.0}}));
  // The page still holds c in the list it read, so it can be ticked and run; the store then has no
  // product to write to, which makes it the one failure.
  ASSERT_TRUE(Product::remove("c"));
  ASSERT_TRUE(run(page, "fr", {"a", "b", "c"}));

  EXPECT_EQ(page->statusText(), "Finished: 2 updated, 1 failed.");
  EXPECT_EQ(page->lastMessage(), "Translation complete: 2 updated, 1 failed.");
  // Stops here when no bar is shown, because the next line reads through the pointer.
  ASSERT_NE(ui::MessageBar::current(page), nullptr);
  EXPECT_EQ(ui::MessageBar::current(page)->message(), "Translation complete: 2 updated, 1 failed.");
  // A finished run empties the selection even though one product failed, whereas a run refused for
  // want of a service keeps it.
  EXPECT_TRUE(page->selectedIds().isEmpty());
  EXPECT_EQ(page->selectedCount()->text(), "0 selected");
  const Record a = stored("a");
  // The page read the list when the price was 5.0, so writing its own copy of the product back
  // would undo the 6.5.
  EXPECT_EQ(a["price"], 6.5) << "a price changed during the run survives";
  EXPECT_EQ(a["quantity"], 3.0);
  EXPECT_EQ(a["secondName"], "Thé");
  EXPECT_FALSE(Product::get("c").has_value()) << "a product gone meanwhile is not written back";
  EXPECT_FALSE(page->running());
  EXPECT_TRUE(page->startButton()->isEnabled());
}

TEST_F(Translation, KeepsEarlierTranslationsAsTextsAndDropsNullOnes) {
  ASSERT_TRUE(Product::add(Record{
      {"id", "a"}, {"name", "Tea"}, {"translations", Record{{"ur", "چائے"}, {"bn", nullptr}, {"tr", 5}}}}));
  server->answer([](const QByteArray&) { return translatedReply("شاي"); });
  BulkItemsTranslationPage* page = open();
  ASSERT_TRUE(run(page, "ar", {"a"}));
  // Compared as a whole object, so a leftover key would fail too: ur stays, bn is null and goes,
  // the number 5 under tr becomes the text "5", and ar is added.
  EXPECT_EQ(stored("a")["translations"], (Record{{"ur", "چائے"}, {"tr", "5"}, {"ar", "شاي"}}));
}

TEST_F(Translation, WithoutAServiceNothingIsSent) {
  ASSERT_TRUE(Product::add(Record{{"id", "a"}, {"name", "Tea"}}));
  BulkItemsTranslationPage* page = open();
  // An empty host, two hosts with a scheme in front and one with a path behind are all refused in
  // the same way. The page was opened with a usable host, so the preference is read again at each
  // start.
  for (const char* host : {"", "http://127.0.0.1:1", "ftp://example.test", "example.test/path"}) {
    platform::Preferences::setString(QString::fromLatin1(catalog::kTranslationHostPref),
                                     QString::fromLatin1(host));
    page->setSelected("a", true);
    page->translateSelected();
    // Checked straight after the call without waiting, so the refusal must be settled before
    // translateSelected() returns.
    EXPECT_EQ(page->lastMessage(), "Translation service is not configured.") << host;
    EXPECT_FALSE(page->running());
  }
  EXPECT_TRUE(server->heads().isEmpty());
  EXPECT_EQ(page->selectedIds(), QStringList{"a"}) << "the selection stays for a later run";
}

TEST_F(Translation, NoSelectionIsRefused) {
  ASSERT_TRUE(Product::add(Record{{"id", "a"}, {"name", "Tea"}}));
  BulkItemsTranslationPage* page = open();
  // SetUp has configured a service, so the empty selection is what stops this run.
  page->translateSelected();
  EXPECT_EQ(page->lastMessage(), "Select at least one item first.");
  EXPECT_TRUE(server->heads().isEmpty());
}

TEST_F(Translation, SearchAndSelectAllWorkOnTheVisibleProducts) {
  ASSERT_TRUE(Product::add(Record{{"id", "a"}, {"name", "Mint Tea"}}));
  ASSERT_TRUE(Product::add(Record{{"id", "b"}, {"name", "Coffee"}, {"secondName", "Qahwa TEA"}}));
  ASSERT_TRUE(Product::add(Record{{"id", "c"}, {"name", "Cake"}}));
  ASSERT_TRUE(Product::add(Record{{"name", "No id"}}));
  BulkItemsTranslationPage* page = open();
  page->searchField()->setText("  tea ");
  // The search trims its text, ignores case and looks in the second name too, which is how Coffee
  // is found through "Qahwa TEA". The numbers are positions in the page's product list, not ids.
  EXPECT_EQ(page->visibleProducts(), (QList<int>{0, 1}));
  page->selectAllBox()->click();
  EXPECT_EQ(page->selectedIds(), (QStringList{"a", "b"}));
  EXPECT_TRUE(page->selectAllBox()->isChecked());
  EXPECT_EQ(page->selectedCount()->text(), "2 selected");
  page->searchField()->setText("");
  // With the search gone Cake is visible again and unticked, so the box must follow the visible
  // list although the two ticks are unchanged.
  EXPECT_FALSE(page->selectAllBox()->isChecked()) << "not every visible product is ticked";
  page->searchField()->setText("zzz");
  EXPECT_FALSE(page->selectAllBox()->isChecked()) << "an empty list is never all ticked";
  EXPECT_TRUE(page->findChild<QLabel*>("empty")->isVisible());
}

TEST_F(Translation, ShowsInEnglishAndArabic) {
  ASSERT_TRUE(Product::add(
      Record{{"id", "a"}, {"name", "Chicken Burger"}, {"translations", Record{{"ar", "برجر"}}}}));
  ASSERT_TRUE(Product::add(Record{{"id", "b"}, {"name", "Falafel Wrap"}}));
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    useService();
    BulkItemsTranslationPage* page = open();
    page->setSelected("a", true);
    EXPECT_TRUE(page->rowBox("a")->isChecked()) << "a selection made in code shows on its row";
    const bool arabic = QString::fromLatin1(code) == "ar";
    EXPECT_EQ(page->title()->shownText(),
              arabic ? QString::fromUtf8("ترجمة الأصناف بالجملة") : "Bulk Item Translation");
    QStringList names;
    for (int i = 0; i < page->languagePicker()->count(); ++i) names << page->languagePicker()->itemText(i);
    EXPECT_EQ(names,
              arabic ? QString::fromUtf8("الإنجليزية|العربية|الأردية|الفرنسية|البنغالية|التركية").split('|')
                     : QString("English|Arabic|Urdu|French|Bengali|Turkish").split('|'));
    // No target is set in this test, so the row speaks of the target the page starts with, which
    // is Arabic in both languages.
    EXPECT_EQ(page->rowSubtitle("b")->text(),
              arabic ? QString::fromUtf8("لا توجد ترجمة إلى العربية بعد") : "No Arabic translation yet");
    EXPECT_EQ(page->isRightToLeft(), arabic);
    saveScreenshot(nav.get(), QStringLiteral("bulk_translation_%1").arg(code));
    nav->pop();
  }
}

}  // namespace
