// The backup screen and the cleaner as the user meets them: the login's
// quick backup and what its archive holds, a normal backup that never
// replaces a file, a share through the plug-in, who may read what a backup
// leaves and that nothing of it stays behind (saved, failed or killed), the
// cleaner's keep and delete rules, and both screens drawn in English and
// Arabic.

#include <tests/app/users/login_test_support.h>
#include <tests/support/crash_point.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/file_mode.h>
#include <tests/support/file_steps.h>
#include <tests/support/in_language.h>
#include <tests/support/read_only_folder.h>
#include <tests/support/recording_share.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/small_disk.h>
#include <tests/support/toast_wait.h>
#include <tests/support/zip_fixture.h>

#include <app/backup/backup_archive.h>
#include <app/backup/zip_archive.h>
#include <app/backup_pages/backup_restore_page.h>
#include <app/backup_pages/junk_cleaner_dialog.h>
#include <app/platform/private_files.h>
#include <app/ui/busy_overlay.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using login_test::toastText;

// Puts the home folder, and with it the Downloads folder that a quick backup goes to, inside the
// test's own data. The login, the navigator and the data folder come from LoginFixture, so its
// SetUp runs before the paths are built.
class BackupScreen : public login_test::LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    home = data().path("home");
    QDir().mkpath(home + "/Downloads");
    // QDir::homePath() reads HOME on Unix, so paths worked out after this point lie in the test's
    // home. Each SetUp sets both variables again because the home folder belongs to one test.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DOWNLOAD_DIR", (home + "/Downloads").toUtf8());
    // In test mode QStandardPaths sends data, config and cache paths to a separate tree; with it
    // off they are worked out in the usual way from the environment.
    QStandardPaths::setTestModeEnabled(false);
  }
  // The backup code is asked for the path rather than having it repeated here, so the tests look
  // where the backup really writes.
  QString quickFolder() { return backup::quickBackupFolder(); }
  QString home;
};

// Follows the user's way through the login: the exit request raises a question, its yes button
// starts the backup, and the end of the program shows up as a value in endedWith. One picture lies
// in a subfolder to show that the archive takes images in depth.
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
  // This call returns while the question is still open, which is what lets the same thread find
  // the box and click its button.
  login->_exitApp();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QAbstractButton*>("yesQuickBackup")->click();
  // qWaitFor keeps the event loop turning, so the backup can go on meanwhile. On a timeout the
  // toast text is printed, since a failed backup gives its reason there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return endedWith.has_value(); }, 20000)) << toastText().toStdString();
  EXPECT_EQ(*endedWith, 0);

  const QStringList saved = QDir(quickFolder()).entryList({"POS_Backup_*.zip"}, QDir::Files);
  ASSERT_EQ(saved.size(), 1) << quickFolder().toStdString();
  EXPECT_TRUE(quickFolder().startsWith(home + "/Downloads")) << quickFolder().toStdString();
  // The anchors make the whole name count: POS_Backup_20250131_142530_007.zip matches, while the
  // same name with anything added before .zip does not.
  EXPECT_TRUE(QRegularExpression("^POS_Backup_\\d{8}_\\d{6}_\\d{3}\\.zip$").match(saved.first()).hasMatch());
  // Folders have entries of their own, ending in a slash, and the order is part of what is
  // checked. The database must come first, because the extraction below takes it by index 0.
  const auto names = test_support::zipEntryNames(quickFolder() + "/" + saved.first());
  EXPECT_EQ(QStringList(names.begin(), names.end()).join(", ").toStdString(),
            "TillwisePOS.db, images/, images/logo.png, images/sub/, images/sub/deep.jpg");

  // The database inside is whole.
  const backup::ZipReader zip(quickFolder() + "/" + saved.first());
  zip.extract(0, data().path("extracted.db"));
  // SQLiteCpp opens read-only unless told otherwise, so a missing extract throws here instead of
  // being created as an empty database.
  SQLite::Database db(data().path("extracted.db").toStdString());
  // The integrity check covers the structure of the file; the count after it shows that the
  // account added at the start is in the copy too.
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM accounts").getInt(), 1);
}

TEST_F(BackupScreen, AQuickBackupWithoutADatabaseKeepsTheLogin) {
  // Closed before the file is removed, so the backup cannot find the data through a connection
  // that is still open.
  store::Database::closeForTesting();
  QFile::remove(data().databaseFile());
  // With true as its second argument the page starts the backup by itself once it is pushed:
  // nothing here presses a button.
  auto* page = new backup::BackupRestorePage({}, true);
  // A plain page underneath gives the navigator something to return to. Its coming back to the top
  // is the sign that the backup page has left after the failure.
  auto* below = new QWidget;
  nav->push(below);
  auto pushed = nav->push(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == below; }, 10000));
  EXPECT_EQ(toastText(), ui::translate("backup_no_database"));
  // entryList also gives an empty list for a folder that does not exist, so this holds whether or
  // not the backup got as far as making it.
  EXPECT_TRUE(QDir(quickFolder()).entryList(QDir::Files).isEmpty());
}

// Calls the two steps of a backup directly, making the archive and copying it into a folder, so
// that a file of the same name can be put in place between them.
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
    // Reached when the copy throws nothing. Without this line a silent overwrite would skip the
    // catch block and its check.
    ADD_FAILURE() << "replaced";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Backup file already exists: " + existing.fileName());
  }
  // The exception alone does not prove that the file was left as it was, so its content is read
  // back as well.
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), "keep me");
  // The copy failed and the archive is still in the temporary folder, so the test removes it
  // itself.
  QFile::remove(*archive);
}

// The recording share takes the plug-in's place and keeps each path it is handed. The first run
// goes through to a folder, the second is cancelled; both must end with the page no longer busy.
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
  // Clears the message of the first share, which would otherwise be taken for one from the
  // cancelled run.
  ui::Toast::dismiss();
  auto again = page->_shareBackup();
  // The list grows from 1 to 2 when the second share reaches the plug-in, even though it is
  // cancelled. Waiting for that as well as for busy() keeps the wait from ending before the run
  // has got that far.
  ASSERT_TRUE(QTest::qWaitFor([&] { return share->shared.size() == 2 && !page->busy(); }, 20000));
  EXPECT_EQ(toastText(), "") << "a cancelled folder choice shows nothing";
}

// ---- who may read what a backup leaves

// Every file under `folder`, in any depth.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  // Hidden is asked for because a left-over dot file would otherwise go unseen; System adds
  // sockets, pipes and device files on Unix. Folders are not listed, so an empty one does not
  // count as something left.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// Adds a look at both temporary folders, the program's own and the system's, so that a test can
// tell what a backup left in either.
class BackupFiles : public BackupScreen {
 protected:
  void SetUp() override {
    BackupScreen::SetUp();
    ASSERT_TRUE(store::Account::add(login_test::makeAccount("owner@shop.test", "4821")));
    // The shared folder belongs to the whole machine and may already hold matching names. They are
    // noted before the backup, and afterwards just the names added since then count.
    sharedTempBefore = ourNamesInSharedTemp();
  }
  // The backup's work files in the program's temporary folder (each run's
  // lock file marks the run, it holds nothing).
  QStringList workFilesLeft() {
    QStringList out;
    for (const QString& f : filesUnder(data().path(platform::kPrivateTempFolderName)))
      if (!f.endsWith(".lock")) out << f;
    return out;
  }
  // What a backup ever named in the system's shared temporary folder.
  QSet<QString> ourNamesInSharedTemp() {
    // Looks at the top level for folders and hidden names as well as files, since a work folder
    // left there would be a trace too.
    const QStringList names =
        QDir(QDir::tempPath()).entryList({"POS_Backup_*", "orbay_backup_*"}, QDir::AllEntries | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
  }
  QStringList newInSharedTemp() {
    const QSet<QString> added = ourNamesInSharedTemp() - sharedTempBefore;
    return QStringList(added.begin(), added.end());
  }
  backup::BackupRestorePage* openPage() {
    auto* page = new backup::BackupRestorePage(login_test::makeAccount("o@s.t", "1111"));
    nav->push(page);
    return page;
  }
  // A usual umask, under which files are readable by everybody unless the
  // program says otherwise.
  const test_support::UmaskScope umask_{022};
  QSet<QString> sharedTempBefore;
};

TEST_F(BackupFiles, AQuickBackupIsItsOwnersAloneAndLeavesNoWorkFiles) {
  backup::BackupRestorePage* page = openPage();
  // runTask carries the backup to its end, so the checks below see the finished state and need no
  // wait of their own.
  test_support::runTask(page->_quickBackup());
  const QStringList saved = QDir(quickFolder()).entryList({"POS_Backup_*.zip"}, QDir::Files);
  ASSERT_EQ(saved.size(), 1) << toastText().toStdString();
  EXPECT_EQ(test_support::modeOf(quickFolder() + "/" + saved.first()), 0600u);
  EXPECT_EQ(test_support::modeOf(quickFolder()), 0700u);
  // The full listing, hidden names and folders included, has to equal the one archive name, so a
  // part file left beside it would show up here.
  EXPECT_EQ(QDir(quickFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), saved)
      << "nothing but the archive";
  EXPECT_TRUE(workFilesLeft().isEmpty()) << workFilesLeft().join(", ").toStdString();
  EXPECT_TRUE(newInSharedTemp().isEmpty()) << newInSharedTemp().join(", ").toStdString();
}

// Marks the moment a toast comes up among the recorded file steps.
class ToastMark : public QObject {
 public:
  explicit ToastMark(test_support::FileSteps& steps) : steps_(steps) { qApp->installEventFilter(this); }
  ~ToastMark() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<ui::ToastView*>(watched)) steps_.mark("message");
    // False lets the event go on to the toast, so watching does not change what is shown.
    return false;
  }

 private:
  test_support::FileSteps& steps_;
};

// "Saved" is said once the archive, its copy and every folder entry that
// leads to the copy are on the disk; the work copy goes only after that.
TEST_F(BackupFiles, AQuickBackupIsOnTheDiskBeforeItIsReportedSaved) {
  backup::BackupRestorePage* page = openPage();
  test_support::FileSteps steps;
  ToastMark toast(steps);
  test_support::runTask(page->_quickBackup());
  // Translating with an empty path leaves the fixed beginning of the message, which then serves as
  // a prefix. That works as long as the path stands at the end of the text.
  ASSERT_TRUE(test_support::waitForToast().startsWith(
      ui::translate(QStringLiteral("quick_backup_saved"), {{"path", QString()}})));
  const QStringList saved = QDir(quickFolder()).entryList({"POS_Backup_*.zip"}, QDir::Files);
  ASSERT_EQ(saved.size(), 1);
  const std::string folder = quickFolder().toStdString();
  const std::string copy = folder + "/" + saved.first().toStdString();
  const std::string work = platform::privateTempFolder().toStdString();
  // The work archive and the saved copy share a file name and differ in their folder, so the
  // recorded steps are told apart by the full path.
  const std::string archive = work + "/" + saved.first().toStdString();
  const int message = steps.indexOf("message");
  ASSERT_GE(message, 0) << steps.text();
  // In this order, each before the message.
  const std::vector<std::string> order = {
      "sync " + archive,
      "sync folder " + work,
      "sync folder " + (home + "/Downloads").toStdString(),  // the new folder, in its parent
      "sync folder " + folder,                               // the copy's name, in its folder
      "remove " + archive,
      "message",
  };
  int at = 0;
  // Each search starts where the last step was found: if the archive's sync is step 4, the sync of
  // its folder is looked for from step 4 on. Other steps may lie in between. After a missing step
  // the position stays put, so the remaining ones are still checked.
  for (const std::string& step : order) {
    const int found = steps.indexOf(step, at);
    EXPECT_GE(found, at) << step << " missing or out of order:\n" << steps.text();
    if (found >= 0) at = found;
  }
  // The copy's content was flushed before its name was given to it.
  const std::vector<std::string> all = steps.steps();
  // Looks for the rename that ends in the copy's path. The length is compared first because the
  // subtraction after it is unsigned and would wrap around for a shorter step.
  const auto renamed = std::find_if(all.begin(), all.end(), [&](const std::string& s) {
    return s.rfind("rename ", 0) == 0 && s.size() > copy.size() &&
           s.compare(s.size() - copy.size(), copy.size(), copy) == 0;
  });
  ASSERT_NE(renamed, all.end()) << steps.text();
  // Cuts the old name out of the step: 7 characters of "rename " in front, then 4 separating
  // characters and the copy's path behind. With a step of 81 characters and a copy path of 40, the
  // old name is 81 - 7 - 40 - 4 = 30 long.
  const std::string part = renamed->substr(7, renamed->size() - 7 - copy.size() - 4);
  // A step that is missing gives a negative index, which would pass the "less than" check that
  // follows, so its presence is checked separately.
  EXPECT_GE(steps.indexOf("sync " + part), 0) << steps.text();
  EXPECT_LT(steps.indexOf("sync " + part), int(renamed - all.begin())) << steps.text();
}

// A picture the archive cannot squeeze, so the archive outgrows a small disk.
void addLargePicture(const QString& images) {
  QDir().mkpath(images);
  QFile f(images + "/large.png");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray noise(512 * 1024, '\0');
  // A fixed start value gives the same noise in each run. It must not be zero: the shifts and
  // exclusive-ors below would then yield zeros throughout, which compress to almost nothing.
  quint32 x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  f.write(noise);
}

// A Downloads folder that cannot take the archive, made so by the case;
// the answer is why the case cannot run here, or "".
struct UnwritableCase {
  const char* name;
  // The object put into keep holds the folder in its state and undoes it when destroyed. A
  // shared_ptr<void> can carry either kind of holder, since it remembers how to delete what it was
  // given.
  std::function<QString(const QString& downloads, std::shared_ptr<void>& keep)> lock;
};
// GoogleTest finds this function by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class BackupFilesUnwritable : public BackupFiles, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(BackupFilesUnwritable, SaysSoPlainlyAndLeavesNoArchiveAnywhere) {
  addLargePicture(data().path("images"));
  const QString downloads = home + "/Downloads";
  // Lives to the end of the test, so the folder is still unwritable while the backup runs and
  // while the leftovers are counted.
  std::shared_ptr<void> keep;
  if (const QString skip = GetParam().lock(downloads, keep); !skip.isEmpty())
    GTEST_SKIP() << skip.toStdString();
  backup::BackupRestorePage* page = openPage();
  test_support::runTask(page->_quickBackup());
  const QString failed = ui::translate(QStringLiteral("quick_backup_failed"), {{"error", QString()}});
  EXPECT_TRUE(toastText().startsWith(failed)) << toastText().toStdString();
  // The message has to name the backup's own folder, even in the case where that folder could not
  // be made.
  EXPECT_TRUE(toastText().contains(downloads + "/OrbayRetail_Backup"))
      << "says where: " << toastText().toStdString();
  EXPECT_TRUE(filesUnder(downloads).isEmpty())
      << "nothing half-written: " << filesUnder(downloads).join(", ").toStdString();
  EXPECT_TRUE(workFilesLeft().isEmpty()) << workFilesLeft().join(", ").toStdString();
  EXPECT_TRUE(newInSharedTemp().isEmpty()) << newInSharedTemp().join(", ").toStdString();
  EXPECT_FALSE(page->busy());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackupFilesUnwritable,
    ::testing::Values(UnwritableCase{"aFolderThisUserMayNotWriteIn",
                                     [](const QString& downloads, std::shared_ptr<void>& keep) {
                                       if (!test_support::ReadOnlyFolder::rightsApply())
                                         return QStringLiteral("root writes anywhere");
                                       keep = std::make_shared<test_support::ReadOnlyFolder>(downloads);
                                       return QString();
                                     }},
                      UnwritableCase{"aDiskThatFillsUpHalfway",
                                     [](const QString& downloads, std::shared_ptr<void>& keep) {
                                       // 128 KiB of disk against 512 KiB of noise: the copy can
                                       // begin but has no room to finish, which is where a
                                       // half-written file could stay behind.
                                       auto disk = std::make_shared<test_support::SmallDisk>(128 * 1024);
                                       if (!disk->ok()) return disk->why();
                                       // The Downloads folder lies on the small disk.
                                       QDir().rmdir(downloads);
                                       QFile::link(disk->path(), downloads);
                                       keep = disk;
                                       return QString();
                                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Bodies that runUntilCrashPoint starts by name. The first drops the archive's path and removes
// nothing; the second does nothing but the sweep, so whatever disappears in its run was removed by
// the sweep.
ORBAY_CRASH_SCENARIO(makeBackupArchive) { (void)backup::generateBackupZip(); }
ORBAY_CRASH_SCENARIO(startAgain) { platform::sweepPrivateTemp(); }

class BackupKilled : public BackupFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackupKilled, TheNextStartRemovesWhatItLeft) {
  const auto killed = test_support::runUntilCrashPoint("makeBackupArchive", data().root(), GetParam());
  // Had the run ended in another way, the files found next would say nothing about a kill at this
  // point.
  ASSERT_TRUE(killed.killedAtPoint) << killed.output.toStdString();
  ASSERT_FALSE(workFilesLeft().isEmpty()) << "the killed backup left its copy";
  // No crash point in the table has this name, so the second process runs through to a normal end,
  // seen as exit code 0.
  const auto start = test_support::runUntilCrashPoint("startAgain", data().root(), "never.reached");
  EXPECT_EQ(start.exitCode, 0) << start.output.toStdString();
  EXPECT_TRUE(workFilesLeft().isEmpty()) << workFilesLeft().join(", ").toStdString();
  EXPECT_TRUE(newInSharedTemp().isEmpty()) << newInSharedTemp().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Points, BackupKilled,
                         ::testing::Values(backup::crash::kBackupDatabaseCopied,
                                           backup::crash::kBackupArchiveWritten),
                         [](const auto& param_info) {
                           std::string name;
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // other characters are dropped: "a.b" would become "ab". The cast is
                           // needed because isalnum is undefined for negative char values.
                           for (char c : std::string(param_info.param))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

class BackupScreenLook : public BackupScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackupScreenLook, ShowsTheFourActionsInTheLanguage) {
  // Set before the page is built and kept to the end, so the page's texts and the expected ones
  // below come out in the same language.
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
  // The name may contain a subfolder, which is made as needed. The open is checked with
  // EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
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
    // The dialog starts cleaning on being shown. done() also turns true when the clean-up fails,
    // so callers must look at status() to tell the two apart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->done(); }, 10000));
    return dialog;
  }
};

// Of four pictures, two are named by records, one lies unnamed in a subfolder and one is an orphan
// at the top level. One deletion is expected, because files in subfolders stay even when no record
// names them.
TEST_F(JunkCleaner, KeepsReferencedPicturesAndFoldersAndDeletesTheRest) {
  const QString logo = picture("logo.png");
  const QString staff = picture("staff.jpg");
  const QString orphan = picture("orphan.png");
  const QString nested = picture("sub/inside.png");
  // Stored with the other separator and letter case: still the same file.
  QString stored = logo;
  // Changes just the tail of the path: "/data/images/logo.png" becomes "/data\IMAGES\Logo.PNG".
  // Comparing the strings as they stand would miss the match and delete the logo.
  stored.replace("/images/logo.png", "\\IMAGES\\Logo.PNG");
  store::Record account = login_test::makeAccount("o@s.t", "1111");
  account["logo"] = stored.toStdString();
  ASSERT_TRUE(store::Account::add(account));
  ASSERT_TRUE(store::Waiter::add(
      test_support::staffRecord({.name = "Omar", .pin = "1357"}, {{"image", staff.toStdString()}})));
  // An image value of blanks names no file; it must not upset the run or the count.
  ASSERT_TRUE(store::Product::add(store::Record{{"name", "Tea"}, {"image", "   "}}));
  auto* dialog = runCleaner();
  EXPECT_EQ(dialog->deleted(), 1);
  EXPECT_TRUE(QFileInfo::exists(logo));
  EXPECT_TRUE(QFileInfo::exists(staff));
  EXPECT_TRUE(QFileInfo::exists(nested));
  EXPECT_FALSE(QFileInfo::exists(orphan));
  // The source text still has its placeholder and is not translated, so the check depends neither
  // on the language nor on the number.
  EXPECT_EQ(dialog->resultText()->sourceText(), "@arg0 junk file(s) permanently removed.");
  EXPECT_EQ(dialog->status(), "Optimization Complete!");
}

TEST_F(JunkCleaner, ATableThatCannotBeReadDeletesNothing) {
  // No record names this picture, so a normal run would delete it. Its survival shows that nothing
  // is deleted while the list of references is incomplete.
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
  // Gives the cleaner something to delete, so the dialog is drawn with a removal result and not
  // with the "already clean" text.
  picture("orphan.png");
  auto* dialog = runCleaner();
  QTest::qWait(50);
  EXPECT_TRUE(test_support::visibleTexts(dialog).contains(ui::translate("Close")));
  saveScreenshot(dialog, QString("junk_cleaner_%1").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, JunkCleanerLook, ::testing::Values("en", "ar"));

}  // namespace
