// The backup screen and the cleaner as the user meets them: the login's
// quick backup and what its archive holds, a normal backup that never
// replaces a file, a share through the plug-in, the cleaner's keep and
// delete rules, and both screens drawn in English and Arabic.

#include <tests/app/users/login_test_support.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/screenshot.h>
#include <tests/support/zip_fixture.h>

#include <app/backup/backup_archive.h>
#include <app/backup/backup_restore_page.h>
#include <app/backup/junk_cleaner_dialog.h>
#include <app/backup/zip_archive.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace {

using login_test::toastText;

class BackupScreen : public login_test::LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    home = data().path("home");
    QDir().mkpath(home + "/Downloads");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DOWNLOAD_DIR", (home + "/Downloads").toUtf8());
    QStandardPaths::setTestModeEnabled(false);
  }
  QString quickFolder() { return backup::quickBackupFolder(); }
  QString home;
};

TEST_F(BackupScreen, TheLoginsQuickBackupSavesTheArchiveAndEndsTheProgram) {
  ASSERT_TRUE(store::Account::add(login_test::makeAccount("owner@shop.test", "4821")));
  QDir().mkpath(data().path("images/sub"));
  QFile pic(data().path("images/logo.png"));
  ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
  pic.write("png");
  pic.close();
  QFile deep(data().path("images/sub/deep.jpg"));
  ASSERT_TRUE(deep.open(QIODevice::WriteOnly));
  deep.write("jpg");
  deep.close();

  auto* login = openLogin();
  login->_exitApp();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QAbstractButton*>("yesQuickBackup")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return endedWith.has_value(); }, 20000)) << toastText().toStdString();
  EXPECT_EQ(*endedWith, 0);

  const QStringList saved = QDir(quickFolder()).entryList({"POS_Backup_*.zip"}, QDir::Files);
  ASSERT_EQ(saved.size(), 1) << quickFolder().toStdString();
  EXPECT_TRUE(quickFolder().startsWith(home + "/Downloads")) << quickFolder().toStdString();
  EXPECT_TRUE(QRegularExpression("^POS_Backup_\\d{8}_\\d{6}_\\d{3}\\.zip$").match(saved.first()).hasMatch());
  const auto names = test_support::zipEntryNames(quickFolder() + "/" + saved.first());
  EXPECT_EQ(QStringList(names.begin(), names.end()).join(", ").toStdString(),
            "TillwisePOS.db, images/, images/logo.png, images/sub/, images/sub/deep.jpg");

  // The database inside is whole.
  const backup::ZipReader zip(quickFolder() + "/" + saved.first());
  zip.extract(0, data().path("extracted.db"));
  SQLite::Database db(data().path("extracted.db").toStdString());
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM accounts").getInt(), 1);
}

TEST_F(BackupScreen, AQuickBackupWithoutADatabaseKeepsTheLogin) {
  store::Database::closeForTesting();
  QFile::remove(data().databaseFile());
  auto* page = new backup::BackupRestorePage({}, true);
  auto* below = new QWidget;
  nav->push(below);
  auto pushed = nav->push(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == below; }, 10000));
  EXPECT_EQ(toastText(), ui::translate("backup_no_database"));
  EXPECT_TRUE(QDir(quickFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(BackupScreen, ANormalBackupNeverReplacesAFileOfTheSameName) {
  ASSERT_TRUE(store::Account::add(login_test::makeAccount("owner@shop.test", "4821")));
  const std::optional<QString> archive = backup::generateBackupZip();
  ASSERT_TRUE(archive);
  const QString target = data().path("chosen");
  QDir().mkpath(target);
  QFile existing(target + "/" + QFileInfo(*archive).fileName());
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("keep me");
  existing.close();
  try {
    backup::copyIntoFolder(*archive, target, false);
    ADD_FAILURE() << "replaced";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Backup file already exists: " + existing.fileName());
  }
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), "keep me");
  QFile::remove(*archive);
}

TEST_F(BackupScreen, AShareHandsTheArchiveToThePlugInAndSaysWhereItWent) {
  ASSERT_TRUE(store::Account::add(login_test::makeAccount("owner@shop.test", "4821")));
  test_support::RecordingShareScope share;
  share->copyInto = data().path("shared");
  QDir().mkpath(share->copyInto);
  auto* page = new backup::BackupRestorePage(login_test::makeAccount("o@s.t", "1111"));
  nav->push(page);
  auto run = page->_shareBackup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 20000));
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(QFileInfo(share->shared.first()).fileName().startsWith("POS_Backup_"));
  EXPECT_FALSE(QFileInfo::exists(share->shared.first())) << "the temporary archive is removed";
  EXPECT_EQ(QDir(share->copyInto).entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(toastText().contains(share->copyInto)) << toastText().toStdString();
  EXPECT_NE(page->lastAction(), backup::backupText("Ready"));

  share->cancel = true;
  ui::Toast::dismiss();
  auto again = page->_shareBackup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return share->shared.size() == 2 && !page->busy(); }, 20000));
  EXPECT_EQ(toastText(), "") << "a cancelled folder choice shows nothing";
}

class BackupScreenLook : public BackupScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackupScreenLook, ShowsTheFourActionsInTheLanguage) {
  test_support::InLanguage language(GetParam());
  auto* page = new backup::BackupRestorePage(login_test::makeAccount("o@s.t", "1111"));
  nav->resize(1000, 860);
  nav->push(page);
  QTest::qWait(50);
  EXPECT_EQ(page->actionButtons().size(), 4);
  const QStringList texts = test_support::visibleTexts(page);
  EXPECT_TRUE(texts.contains(backup::backupText("Backup & Restore")));
  EXPECT_TRUE(texts.contains(backup::backupText("Select Backup File")));
  saveScreenshot(nav.get(), QString("backup_restore_%1").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, BackupScreenLook, ::testing::Values("en", "ar"));

// ---- the cleaner

class JunkCleaner : public BackupScreen {
 protected:
  QString picture(const QString& name) {
    const QString path = data().path("images/" + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
  }
  backup::JunkCleanerDialog* runCleaner() {
    auto* dialog = new backup::JunkCleanerDialog(nav.get(), 0);
    auto shown = ui::Navigator::showDialog(dialog, nav.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->done(); }, 10000));
    return dialog;
  }
};

TEST_F(JunkCleaner, KeepsReferencedPicturesAndFoldersAndDeletesTheRest) {
  const QString logo = picture("logo.png");
  const QString staff = picture("staff.jpg");
  const QString orphan = picture("orphan.png");
  const QString nested = picture("sub/inside.png");
  // Stored with the other separator and letter case: still the same file.
  QString stored = logo;
  stored.replace("/images/logo.png", "\\IMAGES\\Logo.PNG");
  store::Record account = login_test::makeAccount("o@s.t", "1111");
  account["logo"] = stored.toStdString();
  ASSERT_TRUE(store::Account::add(account));
  ASSERT_TRUE(store::Waiter::add(
      test_support::staffRecord({.name = "Omar", .pin = "1357"}, {{"image", staff.toStdString()}})));
  ASSERT_TRUE(store::Product::add(store::Record{{"name", "Tea"}, {"image", "   "}}));
  auto* dialog = runCleaner();
  EXPECT_EQ(dialog->deleted(), 1);
  EXPECT_TRUE(QFileInfo::exists(logo));
  EXPECT_TRUE(QFileInfo::exists(staff));
  EXPECT_TRUE(QFileInfo::exists(nested));
  EXPECT_FALSE(QFileInfo::exists(orphan));
  EXPECT_EQ(dialog->resultText()->sourceText(), "@arg0 junk file(s) permanently removed.");
  EXPECT_EQ(dialog->status(), "Optimization Complete!");
}

TEST_F(JunkCleaner, ATableThatCannotBeReadDeletesNothing) {
  const QString orphan = picture("orphan.png");
  ASSERT_TRUE(store::Account::add(login_test::makeAccount("o@s.t", "1111")));
  // A table of the wrong shape cannot be read as documents.
  store::Database::write([](SQLite::Database& db) {
    db.exec("DROP TABLE IF EXISTS product_categories");
    db.exec("CREATE TABLE product_categories (x)");
  });
  auto* dialog = runCleaner();
  EXPECT_TRUE(QFileInfo::exists(orphan));
  EXPECT_EQ(dialog->deleted(), 0);
  EXPECT_EQ(dialog->status(), "Error occurred during cleanup.");
}

TEST_F(JunkCleaner, NoImagesFolderIsAlreadyClean) {
  QDir(data().path("images")).removeRecursively();
  auto* dialog = runCleaner();
  EXPECT_EQ(dialog->resultText()->sourceText(), "Storage is already clean!");
}

class JunkCleanerLook : public JunkCleaner, public ::testing::WithParamInterface<const char*> {};

TEST_P(JunkCleanerLook, ShowsItsResultInTheLanguage) {
  test_support::InLanguage language(GetParam());
  picture("orphan.png");
  auto* dialog = runCleaner();
  QTest::qWait(50);
  EXPECT_TRUE(test_support::visibleTexts(dialog).contains(ui::translate("Close")));
  saveScreenshot(dialog, QString("junk_cleaner_%1").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, JunkCleanerLook, ::testing::Values("en", "ar"));

}  // namespace
