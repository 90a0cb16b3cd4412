// The invoice identity lives in the secure store, never in a backup: a
// backup restored onto a machine that lacks it keeps its sequence, and
// numbering stops with the sentence that says what to restore.

#include <tests/app/sales/numbering_fixture.h>

#include <app/backup/backup_archive.h>
#include <app/backup/staged_restore.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <tests/support/records.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace numbering_test;

TEST_F(NumberingTest, ARestoreOntoAMachineWithoutTheIdentityRefusesToNumber) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  const QString first = reserve();
  const QString prefix = first.mid(4, 34);
  const std::optional<QString> made = backup::generateBackupZip();
  ASSERT_TRUE(made);
  QTemporaryDir carried;
  const QString archive = carried.filePath("backup.zip");
  ASSERT_TRUE(QFile::rename(*made, archive));

  // The other machine: a fresh database, and no identity in its secure store.
  secrets().remove(QString::fromLatin1(keys::kLocalStateKey));
  store::Database::closeForTesting();
  ASSERT_TRUE(QFile::remove(data().databaseFile()));
  EXPECT_TRUE(store::Account::getAllChecked().value.empty());  // opens the new machine's database
  backup::WindowsRestore::stage(archive);
  store::Database::closeForTesting();  // the next start applies it
  backup::WindowsRestore::applyPending(data().root());

  EXPECT_EQ(localRow(), (Row{prefix, {}, 1})) << "the restored sequence";
  EXPECT_EQ(reserveFailure(),
            "Local invoice identity missing. Restore device credentials or contact administrator.");
  EXPECT_EQ(localRow(), (Row{prefix, {}, 1})) << "nothing numbered";
  EXPECT_FALSE(secret(keys::kLocalStateKey)) << "no identity made up in its place";
}

}  // namespace
