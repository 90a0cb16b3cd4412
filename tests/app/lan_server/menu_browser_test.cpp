// The guests' web menu in a real browser (Debian's chromium, headless,
// driven over its DevTools protocol by tests/support/cdp_browser.py) against
// the real server on the loopback: what a guest sees, taps and sends, in
// English and in Arabic. Skipped only where chromium is not installed.

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/lan_server/device_key.h>
#include <app/lan_server/local_pos_server.h>
#include <app/store/catalog_models.h>
#include <app/store/dining_models.h>
#include <tests/support/outside_tool.h>
#include <tests/support/run_task.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using lan_server::LocalPOSServer;
using store::Record;

// Debian's interpreter, where python3-websocket puts its module (a python3
// of one's own earlier on the PATH would not have it).
QString debianPython() {
  return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                               : QStringLiteral("python3");
}

// The fixture seeds a small catalogue, starts the real server and hands each test one call,
// walk(), which drives the browser through the whole visit and returns what it saw as JSON. The
// tests then check that record, and the English one also checks what the visit left in the store.
// The server, the language and the translations are static state, so SetUp and TearDown must stay
// a pair.
class MenuInBrowser : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // A skip here leaves the test body out but TearDown still runs, so TearDown has to cope with a
    // server that this SetUp never started.
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
      GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    // Importing the module by itself tells a missing Python package from a walk that failed.
    // Unlike a missing browser this fails the test instead of skipping it.
    const test_support::ToolRun driver =
        test_support::runTool(debianPython(), {QStringLiteral("-c"), QStringLiteral("import websocket")});
    ASSERT_TRUE(driver.ok()) << "the browser driver needs the Debian package python3-websocket: "
                             << driver.err.toStdString();
    store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}});
    store::ProductCategory::add(Record{{"id", "c2"}, {"name", "Bakery"}});
    store::Product::add(
        Record{{"id", "p-tea"}, {"name", "Tea"}, {"category", "c1"}, {"price", 3}, {"barcode", "111"}});
    // The variants carry their own prices, 4 and 6, so the product's own price of 5 should show up
    // nowhere on the page.
    store::Product::add(Record{{"id", "p-coffee"},
                               {"name", "Coffee"},
                               {"category", "c1"},
                               {"price", 5},
                               {"variants", Record::array({Record{{"name", "Small"}, {"price", 4}},
                                                           Record{{"name", "Large"}, {"price", 6}}})}});
    // The dine-in discount comes off before the tax goes on: 10 less 20% is 8, and 15% on top
    // makes the 9.20 expected below.
    store::Product::add(Record{{"id", "p-cake"},
                               {"name", "Cake"},
                               {"category", "c2"},
                               {"price", 10},
                               {"dineInDiscount", 20},
                               {"tax", 15},
                               {"taxType", "exclusive"}});
    // The same figures as the cake, but the price is stored as text and the tax is already inside
    // it: 10 less 20% stays 8.00.
    store::Product::add(Record{{"id", "p-bun"},
                               {"name", "Bun"},
                               {"category", "c2"},
                               {"price", "10"},
                               {"dineInDiscount", 20},
                               {"tax", 15},
                               {"taxType", "inclusive"}});
    store::Product::add(Record{{"id", "p-odd"}, {"name", "<img src=x onerror=alert(1)>"}, {"price", 1}});
    // The translations come from the source tree, so the directory has to be set before the load
    // that reads it.
    i18n::BulkTranslations::setAssetsDir(test_support::sourceDir());
    i18n::BulkTranslations::load();
    i18n::TranslationService::install(i18n::AppTranslations::keys());
    lan_server::DeviceKey::resetForTesting();
    LocalPOSServer::stopServer();
    // Port 0 lets the system pick a free port. The number is known only once the start has
    // finished, which is why walk() asks port() for it.
    LocalPOSServer::setPort(0);
    test_support::runTask(LocalPOSServer::startServer());
  }
  // The server stops first, so no request is served while the key, the language and the
  // translations under it are being reset. What is reset here would otherwise carry over into the
  // next test of the same process.
  void TearDown() override {
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(LocalPOSServer::kPort);
    lan_server::DeviceKey::resetForTesting();
    i18n::AppLocale::resetForTests();
    i18n::TranslationService::reset();
    i18n::BulkTranslations::reset();
    i18n::BulkTranslations::setAssetsDir({});
    DataTest::TearDown();
  }

  // What the guest saw, as the walk through the page reported it.
  static Record walk(const char* mode) {
    const QString shots = (test_support::testOutputDir() + QStringLiteral("/screenshots"));
    QDir().mkpath(shots);
    const test_support::ToolRun run = test_support::runTool(
        debianPython(),
        {test_support::sourcePath(QStringLiteral("tests/app/lan_server/menu_browser_check.py")),
         QStringLiteral("http://127.0.0.1:%1").arg(LocalPOSServer::port()), QString::fromLatin1(mode), shots},
        240000);
    // These checks are EXPECT and not ASSERT because the function returns a value, and ASSERT can
    // only leave a void function.
    EXPECT_TRUE(run.ok()) << run.err.toStdString();
    // With exceptions switched off, output that is not JSON parses to a discarded value. That is
    // no object, so the next check reports it along with the raw output.
    const Record seen = Record::parse(run.out.toStdString(), nullptr, false);
    EXPECT_TRUE(seen.is_object()) << run.out.toStdString();
    return seen.is_object() ? seen : Record::object();
  }
};

TEST_F(MenuInBrowser, AGuestOrdersFollowsTheBillAndRemovesALine) {
  const Record seen = walk("english");
  EXPECT_EQ(seen["badge"], "Patio A");
  const std::string idLine = seen.value("idLine", "");
  EXPECT_EQ(idLine.rfind("id: dev-", 0), 0u) << idLine;
  // "id: " and "dev-" take four characters each, which leaves six for the device's own part.
  EXPECT_EQ(idLine.size(), 14u) << idLine;
  EXPECT_EQ(seen["htmlLang"], "en");
  EXPECT_EQ(seen["htmlDir"], "ltr");
  const Record& prices = seen["prices"];
  EXPECT_EQ(prices.value("Cake", ""), "9.20");
  EXPECT_EQ(prices.value("Bun", ""), "8.00");
  EXPECT_EQ(prices.value("Coffee (Small)", ""), "4.00");
  EXPECT_EQ(prices.value("Coffee (Large)", ""), "6.00");
  // A product with variants is listed under its variants' names, not under its bare name as well.
  EXPECT_FALSE(prices.contains("Coffee"));
  // A name made of markup is a name, and no dialog ever opened by itself.
  EXPECT_EQ(prices.value("<img src=x onerror=alert(1)>", ""), "1.00");
  EXPECT_TRUE(seen["dialogsAfterLoad"].empty());

  EXPECT_EQ(seen["orderButton"], "Place Order (3)");
  EXPECT_EQ(seen["orderButtonFrench"], "Passer la commande (3)");
  // A language the page does not know falls back to English, in the button's text and in the
  // page's language code alike.
  EXPECT_EQ(seen["orderButtonUnknownLanguage"], "Place Order (3)");
  EXPECT_EQ(seen["langAfterUnknown"], "en");
  EXPECT_EQ(seen["orderButtonFour"], "Place Order (4)");
  EXPECT_EQ(seen["submitMessage"], "✅ Order Sent Successfully!");
  // Once the order is sent the count is gone from the button and the button is disabled, so a
  // second tap cannot send the order again.
  EXPECT_EQ(seen["orderButtonAfterSubmit"], "Place Order");
  EXPECT_EQ(seen["orderButtonDisabled"], true);

  EXPECT_EQ(seen["periods"], Record::array({5000}));
  EXPECT_EQ(seen["timerStopped"], true);
  // Comparing with the whole array checks the number of dialogs as well as the wording. The same
  // single entry at the end shows that nothing later in the visit opened another.
  EXPECT_EQ(seen["removeDialog"], Record::array({"Remove this item from your pending order?"}));
  EXPECT_EQ(seen["removeMessage"], "Item removed successfully.");
  // The quote, the backslash and the closing script tag would each end a string or a script block
  // if they were written into the page unescaped.
  EXPECT_EQ(seen["oddBadge"], "a\"b\\c</script> x");
  EXPECT_EQ(seen["oddScriptIntact"], true);
  EXPECT_EQ(seen["bareBadge"], "DineIn");
  EXPECT_EQ(seen["dialogsAtEnd"], Record::array({"Remove this item from your pending order?"}));

  // The order as sent, less the line the guest removed before the counter
  // accepted it.
  const store::RecordList orders = store::QrOrder::getAll();
  // This has to stop the test when it fails, since front() on an empty list is undefined.
  ASSERT_EQ(orders.size(), 1u);
  const Record& order = orders.front();
  EXPECT_EQ(order["tableName"], "Patio A");
  EXPECT_EQ(order["isPending"], 1);
  ASSERT_TRUE(order["cart"].is_object());
  EXPECT_EQ(order["cart"].size(), 1u);
  const Record& tea = order["cart"]["p-tea"];
  EXPECT_EQ(tea["quantity"], 3);
  EXPECT_EQ(tea["note"], "no sugar");
  // A product without variants uses its own id as the key of its cart line, so the key and
  // baseProductId agree here.
  EXPECT_EQ(tea["baseProductId"], "p-tea");
  EXPECT_DOUBLE_EQ(tea.value("price", 0.0), 3.0);
}

TEST_F(MenuInBrowser, TheCounterInArabicServesThePageInArabic) {
  // The language is changed on the counter's side before the browser opens the page, so the page
  // has to take it from the server.
  i18n::AppLocale::change(QStringLiteral("ar"));
  const Record seen = walk("arabic");
  EXPECT_EQ(seen["htmlLang"], "ar");
  EXPECT_EQ(seen["htmlDir"], "rtl");
  EXPECT_EQ(seen["title"], "قائمة أصناف المطعم الرقمية");
  EXPECT_EQ(seen["englishLeft"], Record::array());
  EXPECT_EQ(seen["orderButton"], "إرسال الطلب");
  EXPECT_EQ(seen["orderButtonTwo"], "إرسال الطلب (2)");
  EXPECT_EQ(seen["submitMessage"], "✅ تم إرسال الطلب بنجاح!");
  EXPECT_EQ(seen["removeQuestion"], Record::array({"هل تريد إزالة هذا الصنف من طلبك المعلق؟"}));
  // The bill's labels translate and its id and device stay.
  bool billLabel = false;
  // One title with the translated label is enough. The prefix stops at "#Pending-" because the
  // rest differs from bill to bill.
  for (const Record& t : seen["billTitles"])
    if (t.get<std::string>().rfind("الفاتورة: #Pending-", 0) == 0) billLabel = true;
  EXPECT_TRUE(billLabel) << seen["billTitles"].dump();
}

}  // namespace
