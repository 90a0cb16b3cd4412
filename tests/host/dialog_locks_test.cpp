// On Linux closing any descriptor of a file drops every lock the process
// holds on it, so a dialog that opened the database or its side files to
// tell their type would take SQLite's locks away: the next outside reader
// that closes then takes itself for the last one and deletes the log the
// program still writes into. Every dialog of the program, shown on the data
// folder with its files listed and drawn, leaves the locks where they were;
// and a dialog starts in the user's documents or the folder last chosen,
// never in the data folder.

#include <host/plugins/file_dialogs.h>
#include <host/plugins/share.h>
#include <tests/support/outside_tool.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <app/store/database.h>
#include <app/store/models.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dialog_locks {

// The locks this process holds on `file`, one "POSIX READ fd:01:1234 128
// 128" text for each line of /proc/locks that names its inode.
QStringList locksHeldOn(const QString& file) {
  QStringList held;
#ifdef Q_OS_LINUX
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return held;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return held;
  const QString pid = QString::number(::getpid());
  const QString inode = ":" + QString::number(st.st_ino);
  for (const QByteArray& line : locks.readAll().split('\n')) {
    // "1: POSIX  ADVISORY  READ 4242 fd:01:1234 128 128"; "->" lines wait.
    const QStringList f = QString::fromLatin1(line).simplified().split(' ');
    if (f.size() < 8 || f[1] == "->" || f[4] != pid || !f[5].endsWith(inode)) continue;
    held << f[1] + " " + f[3] + " " + f[5] + " " + f[6] + " " + f[7];
  }
  held.sort();
  held.removeDuplicates();  // a lock changing on another thread may show twice
#else
  (void)file;
#endif
  return held;
}

// Every lock of `before` is still held on `file`; another thread's reads
// may hold more for a moment.
::testing::AssertionResult holdsAll(const QString& file, const QStringList& before) {
  const QStringList now = locksHeldOn(file);
  for (const QString& lock : before)
    if (!now.contains(lock))
      return ::testing::AssertionFailure()
             << "lost " << lock.toStdString() << "; held now: \"" << now.join("\", \"").toStdString() << "\"";
  return ::testing::AssertionSuccess();
}

struct DialogCase {
  const char* name;
  // Opens the dialog; `shared` is the file a share hands over.
  std::function<void(host::FileDialogs&, host::Share&, const QString& shared)> open;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class DialogLocks : public test_support::DataTest, public ::testing::WithParamInterface<DialogCase> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // A writer and readers open, as in a running till.
    ASSERT_TRUE(store::Customer::add(store::Record{{"id", "c1"}, {"name", "Huda"}}));
    ASSERT_EQ(store::Customer::getAll().size(), 1u);
    store::Database::waitForFileCheck();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QFileDialog* shownDialog() {
    test_support::settle();
    return window.findChild<QFileDialog*>();
  }
  // The dialog on the data folder, every entry listed, with its icon and
  // type asked for, and drawn.
  void showOnTheDataFolder(QFileDialog* d) {
    d->setViewMode(QFileDialog::Detail);
    auto* model = d->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    bool loaded = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, d,
                     [&](const QString& path) { loaded = loaded || QDir(path) == QDir(data().root()); });
    d->setDirectory(data().root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    const QModelIndex folder = model->index(data().root());
    for (int i = 0; i < 3; ++i) {
      for (int row = 0; row < model->rowCount(folder); ++row) {
        for (int column = 0; column < model->columnCount(folder); ++column) {
          const QModelIndex at = model->index(row, column, folder);
          (void)model->data(at, Qt::DecorationRole);
          (void)model->data(at, Qt::DisplayRole);
        }
      }
      (void)d->grab();
      QTest::qWait(100);
    }
  }
  QWidget window;
  host::FileDialogs dialogs{window};
  host::Share share{window};
};

TEST_P(DialogLocks, ADialogOnTheDataFolderLeavesTheDatabasesLocks) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "closing a descriptor drops the process's locks on Linux alone";
#endif
  const QString db = data().databaseFile();
  const QStringList dbLocks = locksHeldOn(db), shmLocks = locksHeldOn(db + "-shm");
  ASSERT_FALSE(dbLocks.isEmpty()) << "the store holds no lock to lose";
  ASSERT_FALSE(shmLocks.isEmpty());
  QTemporaryDir elsewhere;
  const QString shared = elsewhere.filePath("statement.pdf");
  {
    QFile f(shared);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
  }
  GetParam().open(dialogs, share, shared);
  QFileDialog* d = shownDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_NO_FATAL_FAILURE(showOnTheDataFolder(d));
  EXPECT_TRUE(holdsAll(db, dbLocks)) << "with the dialog on show";
  EXPECT_TRUE(holdsAll(db + "-shm", shmLocks));
  d->reject();
  test_support::settle();
  EXPECT_TRUE(holdsAll(db, dbLocks)) << "once it is closed";
  EXPECT_TRUE(holdsAll(db + "-shm", shmLocks));
  // And the store goes on writing into the file the next start reads.
  ASSERT_TRUE(store::Customer::add(store::Record{{"id", "c2"}, {"name", "Sami"}}));
  store::Database::closeForTesting();
  EXPECT_EQ(store::Customer::getAll().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryDialog, DialogLocks,
    ::testing::Values(DialogCase{"OpenFile",
                                 [](host::FileDialogs& d, host::Share&, const QString&) {
                                   d.openFile({"Import items", {}, {}, {"CSV files (*.csv)"}}, [](auto) {});
                                 }},
                      DialogCase{"SaveFile",
                                 [](host::FileDialogs& d, host::Share&, const QString&) {
                                   d.saveFile({"Save", {}, "items.csv", {}}, [](auto) {});
                                 }},
                      DialogCase{"PickDirectory",
                                 [](host::FileDialogs& d, host::Share&, const QString&) {
                                   d.pickDirectory({"Backup folder", {}, {}, {}}, [](auto) {});
                                 }},
                      DialogCase{"Share",
                                 [](host::FileDialogs&, host::Share& share, const QString& shared) {
                                   share.shareFile(shared, "Share", [](auto) {});
                                 }}),
    [](const auto& p) { return std::string(p.param.name); });

// What a backup tool or a database browser does beside the till: opens the
// file for writing as they do, reads and closes it, again and again, while the till writes. After
// a dialog on the data folder, every row the till wrote is in the file
// that outside reader sees, and the next start reads it.
TEST_P(DialogLocks, AnOutsideReaderAfterTheDialogSeesEveryRowTheTillWrote) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "closing a descriptor drops the process's locks on Linux alone";
#endif
  QTemporaryDir elsewhere;
  const QString shared = elsewhere.filePath("statement.pdf");
  {
    QFile f(shared);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  GetParam().open(dialogs, share, shared);
  QFileDialog* d = shownDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_NO_FATAL_FAILURE(showOnTheDataFolder(d));
  d->reject();
  test_support::settle();
  const QString db = data().databaseFile();
  int written = 1;
  for (int round = 0; round < 4; ++round) {
    const test_support::ToolRun read =
        test_support::runTool("sqlite3", {db, "SELECT COUNT(*) FROM customers"});
    ASSERT_TRUE(read.ok()) << read.err.toStdString();
    EXPECT_EQ(read.text().trimmed(), QString::number(written)) << "round " << round;
    for (int i = 0; i < 5; ++i, ++written)
      ASSERT_TRUE(
          store::Customer::add(store::Record{{"id", "r" + std::to_string(written)}, {"name", "Guest"}}));
  }
  const test_support::ToolRun last = test_support::runTool("sqlite3", {db, "SELECT COUNT(*) FROM customers"});
  EXPECT_EQ(last.text().trimmed(), QString::number(written));
  store::Database::closeForTesting();  // the next start
  EXPECT_EQ(int(store::Customer::getAll().size()), written);
  const test_support::ToolRun check = test_support::runTool("sqlite3", {db, "PRAGMA integrity_check"});
  EXPECT_EQ(check.text().trimmed(), "ok");
}

// Where each dialog starts, whatever the working folder (the program's own).
class DialogStart : public DialogLocks {
 protected:
  void SetUp() override {
    DialogLocks::SetUp();
    host::forgetChosenFolderForTesting();
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    QDir::setCurrent(data().root());
  }
  void TearDown() override {
    QDir::setCurrent(workingBefore);
    host::forgetChosenFolderForTesting();
    DialogLocks::TearDown();
  }
  // The folder the next folder dialog starts in; it is then closed with
  // `choose` chosen, when given.
  QString nextStart(const std::optional<QString>& choose = std::nullopt) {
    dialogs.pickDirectory({"Folder", {}, {}, {}}, [](auto) {});
    QFileDialog* d = shownDialog();
    if (!d) return QStringLiteral("no dialog");
    const QString start = QDir(d->directory()).canonicalPath();
    if (choose) {
      d->setDirectory(*choose);
      if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString());
      static_cast<QDialog*>(d)->accept();
    } else {
      d->reject();
    }
    test_support::settle();
    return start;
  }
  QString documents;
  const QString workingBefore = QDir::currentPath();
};

TEST_F(DialogStart, InTheDocumentsOrTheFolderLastChosenNeverInTheDataFolder) {
  QTemporaryDir other;
  const QString docs = QDir(documents).canonicalPath();
  EXPECT_EQ(nextStart(QDir(other.path()).canonicalPath()), docs) << "the first, in the documents";
  EXPECT_EQ(nextStart(data().root()), QDir(other.path()).canonicalPath()) << "then where the user went";
  EXPECT_EQ(nextStart(), docs) << "a folder that holds the database is not where a dialog starts";
  share.shareFile(data().databaseFile(), "Share", [](auto) {});
  QFileDialog* d = shownDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(QDir(d->directory()).canonicalPath(), docs);
  d->reject();
  test_support::settle();
}

// The share's copy is whole under its name, and nothing else is left.
TEST_F(DialogStart, AShareCopyIsWholeOrRefusedAndLeavesNoWorkFile) {
  QTemporaryDir from, to;
  const QString file = from.filePath("ledger.pdf");
  QByteArray content(3 << 20, 'x');
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  const host::Share::Outcome copied = host::Share::copyInto(file, to.path());
  EXPECT_TRUE(copied.error.isEmpty()) << copied.error.toStdString();
  EXPECT_EQ(QDir::fromNativeSeparators(copied.savedTo), to.filePath("ledger.pdf"));
  QFile saved(to.filePath("ledger.pdf"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), content);
  const host::Share::Outcome again = host::Share::copyInto(file, to.path());
  EXPECT_TRUE(again.error.startsWith("Backup file already exists: ")) << again.error.toStdString();
  EXPECT_EQ(QDir(to.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"ledger.pdf"});
}

}  // namespace dialog_locks
