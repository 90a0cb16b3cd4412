// The store-link settings screen and the two public-link QR screens: what
// they save and read back, the links they form from the slug, the QR code a
// phone reads, the printed sheet, in English and Arabic.

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/public_links.h>
#include <app/cloud_pages/public_link_qr_page.h>
#include <app/cloud_pages/retail_cloud_page.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/qr_reader.h>
#include <tests/support/recording_printing.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/source_tree.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Opens the store-link settings screen and the two QR screens by their routes and compares what
// they show with what is stored. Preferences and the secret storage are the state shared between
// test and page, so a test fills them with settings() and secrets_ before open(), which waits for
// loading to end. The page's save, sync and print tasks are then run to completion before their
// results are read. QR codes are decoded from the grabbed screen or the rendered PDF, so the
// picture itself is tested and not only the link text.
const QString kTokenKey = QString::fromLatin1(cloud::kCloudTokenKey);
const QString kSlugKey = QString::fromLatin1(cloud::kCloudSlugPreference);
const QString kBase = QStringLiteral("https://gw.example.test");

class CloudScreens : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // GTEST_SKIP returns from SetUp, so secrets_ stays null and the test body does not run.
    // TearDown still runs after a skip, and resetting a null pointer there does nothing.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{kTokenKey});
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, while the base screen still exists.
    secrets_.reset();
    ScreenTest::TearDown();
  }
  // Preferences of the screen: set after a language scope, which has its own file.
  static void settings(const QString& slug) {
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference), kBase);
    // Only a null string removes the key, which gives the page an unset slug. An empty string that
    // is not null would be stored as a value.
    if (slug.isNull())
      platform::Preferences::remove(kSlugKey);
    else
      platform::Preferences::setString(kSlugKey, slug);
  }
  template <class Page>
  Page* open(const char* route) {
    QWidget* made = ui::Routes::make(route);
    auto* page = qobject_cast<Page*>(made);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a pointer.
    EXPECT_NE(page, nullptr) << route << " opens its screen";
    (void)nav->push(made);
    // Loading ends in the event loop, so the wait keeps events running for up to five seconds.
    // Fields read before that could still be empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    test_support::settle();
    return page;
  }
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
};

TEST_F(CloudScreens, StoreLinkSavesReadsBackAndKeepsTheSavedToken) {
  settings("retail-shop1");
  auto* page = open<cloud::RetailCloudPage>(ui::routes::kRetailCloud);
  EXPECT_EQ(page->statusText(), "No private Retail cloud token saved yet.");
  EXPECT_EQ(page->slugField()->text(), "retail-shop1");

  const QString token = QString(40, QLatin1Char('t'));
  // The spaces and capitals are deliberate: saving trims and lowercases, so "  Retail-Shop2 "
  // comes back in the field as "retail-shop2".
  page->slugField()->setText("  Retail-Shop2 ");
  page->tokenField()->setText(token);
  test_support::runTask(page->save());
  EXPECT_EQ(page->statusText(), "Retail cloud settings saved on this device.");
  EXPECT_EQ(page->slugField()->text(), "retail-shop2");
  // The field is emptied after a save, so the stored token can only be checked through the secret
  // storage.
  EXPECT_TRUE(page->tokenField()->text().isEmpty());
  EXPECT_EQ(secrets_->get(kTokenKey).value_or(QString()), token);

  // The token field is still empty from the first save, so this save changes the slug alone.
  page->slugField()->setText("retail-shop3");
  test_support::runTask(page->save());
  EXPECT_EQ(page->statusText(), "Retail cloud settings saved on this device.")
      << "an empty token field keeps it";
  EXPECT_EQ(secrets_->get(kTokenKey).value_or(QString()), token);
  EXPECT_EQ(platform::Preferences::getString(kSlugKey).value_or(QString()), "retail-shop3");

  // A slug without the "retail-" prefix is refused before anything is stored: the preference still
  // holds "retail-shop3" from the save above.
  page->slugField()->setText("shop1");
  test_support::runTask(page->save());
  EXPECT_EQ(page->statusText(),
            "Save failed: FormatException: Use a separate Retail slug, such as retail-101.");
  EXPECT_EQ(platform::Preferences::getString(kSlugKey).value_or(QString()), "retail-shop3");
  EXPECT_FALSE(test_support::showsText(page, token));
}

// The slug is valid here, so the missing token alone causes the refusal. An empty token field is
// accepted only when a token is already stored.
TEST_F(CloudScreens, WithoutASavedTokenAnEmptyFieldIsRefused) {
  settings("retail-shop1");
  auto* page = open<cloud::RetailCloudPage>(ui::routes::kRetailCloud);
  test_support::runTask(page->save());
  EXPECT_EQ(page->statusText(),
            "Save failed: FormatException: Enter a valid Retail store slug and private token.");
}

TEST_F(CloudScreens, TheLinksFollowTheTypedSlugAndTheEyeShowsTheToken) {
  // With no slug stored the field is empty and the links fall back to the example slug retail-101.
  settings(QString());
  auto* page = open<cloud::RetailCloudPage>(ui::routes::kRetailCloud);
  EXPECT_EQ(page->menuLinkText(), "Vendaro menu: " + kBase + "/r/retail-101/vendaro");
  EXPECT_EQ(page->reportsLinkText(), "Reports: " + kBase + "/r/retail-101/reports");
  // Real key presses go through the field's own editing, and the links change without a save.
  QTest::keyClicks(page->slugField()->lineEdit(), "retail-abc");
  EXPECT_EQ(page->menuLinkText(), "Vendaro menu: " + kBase + "/r/retail-abc/vendaro");
  EXPECT_EQ(page->tokenField()->lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->eyeButton()->toolTip(), "Show token");
  page->eyeButton()->click();
  EXPECT_EQ(page->tokenField()->lineEdit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(page->eyeButton()->toolTip(), "Hide token");

  // The address is removed while the page is open. The extra key press makes the page form its
  // links again, and the message then takes the link's place.
  platform::Preferences::remove(QString::fromLatin1(platform::kGatewayUrlPreference));
  QTest::keyClicks(page->slugField()->lineEdit(), "d");
  EXPECT_TRUE(page->menuLinkText().contains("The cloud gateway address is not set"));
}

TEST_F(CloudScreens, SyncShowsWhatTheUploadGave) {
  settings("retail-shop1");
  secrets_->put(kTokenKey, QString(40, 'k'));
  test_support::FakeGateway gateway;
  // Must come after settings(), which writes kBase to the same preference. Without this the upload
  // would not reach the fake gateway.
  platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                   gateway.baseUrl().toString());
  gateway.on("POST", "/internal/v1/catalog", test_support::GatewayReply::json({{"ok", true}}));
  gateway.on("POST", "/internal/v1/report-snapshot", test_support::GatewayReply::json({{"ok", true}}));
  auto* page = open<cloud::RetailCloudPage>(ui::routes::kRetailCloud);
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(),
            "Catalog synced: 0 products; image batch uploaded. Reports synced: 0 invoices.");
  // Replaces the earlier catalog reply. The body is plain text, and the status line carries the
  // path, the HTTP code and that body.
  gateway.on("POST", "/internal/v1/catalog", test_support::GatewayReply::raw("busy", 500, "text/plain"));
  test_support::runTask(page->sync());
  EXPECT_EQ(page->statusText(), "Sync failed: Exception: /internal/v1/catalog HTTP 500: busy");
}

TEST_F(CloudScreens, StoreLinkInEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    settings("retail-shop1");
    auto* page = open<cloud::RetailCloudPage>(ui::routes::kRetailCloud);
    // The link itself is the same in both languages; only the text around it may differ.
    EXPECT_TRUE(page->menuLinkText().contains(kBase + "/r/retail-shop1/vendaro")) << code;
    takeScreenshot(nav.get(), QStringLiteral("cloud_store_link_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

TEST_F(CloudScreens, PublicPagesShowAQrOfTheLinkOnlyForAValidSlug) {
  // The prefix has 7 characters and 33 more make 40, the longest slug accepted. The third case
  // adds one letter, 41 in all, and is refused.
  const QString longest = "retail-" + QString(33, 'a');
  const struct {
    QString slug;
    bool shown;
  } cases[] = {{longest, true},
               {"  retail-shop1  ", true},
               {longest + "a", false},
               {"retail-Shop1", false},
               {QString(), false}};
  for (const auto& c : cases) {
    settings(c.slug);
    auto* page = open<cloud::RetailOnlineQrPage>(ui::routes::kRetailOnlineQr);
    const QString slug = c.slug.trimmed();
    if (c.shown) {
      EXPECT_EQ(page->link(), kBase + "/r/" + slug + "/vendaro") << slug.toStdString();
      // The QR is read from the pixels of the drawn page, so a code that is clipped or badly
      // scaled would fail here even with a correct link().
      const QImage shot = page->grab().toImage();
      EXPECT_EQ(test_support::readQrCodes(shot), QStringList{kBase + "/r/" + slug + "/vendaro"});
      ASSERT_NE(page->copyButton(), nullptr);
      page->copyButton()->click();
      EXPECT_EQ(QApplication::clipboard()->text(), page->link());
    } else {
      EXPECT_EQ(page->errorText(), "Configure and save your Retail store ID in Retail Cloud first.");
      // In the error state the buttons do not exist at all, so the accessors return null instead
      // of a disabled button.
      EXPECT_EQ(page->copyButton(), nullptr);
      EXPECT_EQ(page->printButton(), nullptr);
    }
    nav->pop();
    test_support::settle();
  }
}

TEST_F(CloudScreens, PrintingGivesOneA4PageWithTheLinksQr) {
  test_support::RecordingPrintingScope printing;
  settings("retail-shop1");
  auto* page = open<cloud::RetailReportQrPage>(ui::routes::kRetailReportQr);
  test_support::runTask(page->printQr());
  // ASSERT stops the test here, because the lines below index the first job.
  ASSERT_EQ(printing->jobs.size(), 1u);
  EXPECT_EQ(printing->jobs[0].name, "OrbayRetail - Online Reports");
  // QFile does not create missing folders, so the output folder has to exist before the file is
  // opened.
  QDir().mkpath(test_support::testOutputDir());
  const QString path = (test_support::testOutputDir() + QStringLiteral("/cloud_report_sheet.pdf"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(printing->jobs[0].pdf);
  // Closing flushes the buffered bytes; pdfinfo runs as another process and would otherwise see a
  // short file.
  out.close();
  const QString info = test_support::runTool("pdfinfo", {path}).text();
  // The line break after the 1 matters: without it a count such as 12 would match as well.
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:.*\\(A4\\)"))) << info.toStdString();
  // The name has no extension because pdftoppm adds ".png" itself. At 60 dots per inch an A4 sheet
  // is only about 496 by 702 pixels, and the QR must still be readable at that size.
  const QString png = (test_support::testOutputDir() + QStringLiteral("/cloud_report_sheet"));
  (void)test_support::runTool("pdftoppm", {"-png", "-r", "60", "-singlefile", path, png});
  const QImage sheet(png + ".png");
  EXPECT_EQ(test_support::readQrCodes(sheet), QStringList{kBase + "/r/retail-shop1/reports"});
}

TEST_F(CloudScreens, PublicPagesInEnglishAndArabic) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    settings("retail-shop1");
    auto* online = open<cloud::RetailOnlineQrPage>(ui::routes::kRetailOnlineQr);
    EXPECT_EQ(online->label("copy"),
              QString::fromUtf8(std::string(code) == "ar" ? "نسخ الرابط" : "Copy link"));
    takeScreenshot(nav.get(), QStringLiteral("cloud_online_qr_%1").arg(code));
    nav->pop();
    auto* reports = open<cloud::RetailReportQrPage>(ui::routes::kRetailReportQr);
    EXPECT_TRUE(test_support::showsText(reports, reports->label("note")));
    takeScreenshot(nav.get(), QStringLiteral("cloud_reports_qr_%1").arg(code));
    // The slug is cleared while the reports page is still open; it is the page opened next that
    // finds none.
    settings(QString());
    nav->pop();
    auto* unset = open<cloud::RetailOnlineQrPage>(ui::routes::kRetailOnlineQr);
    // The expected sentence is the same English text in the Arabic pass.
    EXPECT_EQ(unset->errorText(), "Configure and save your Retail store ID in Retail Cloud first.") << code;
    takeScreenshot(nav.get(), QStringLiteral("cloud_online_qr_unset_%1").arg(code));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
