#include <app/backup/zip_archive.h>

#include <app/core/failure.h>
#include <app/platform/modules.h>
#include <tests/support/missing_module.h>
#include <tests/support/zip_fixture.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// libzip is reached through the crypto_zip module. A till without it must
// not tell a good backup as a damaged one, nor leave a file that looks like
// a backup: the archive is refused as a missing part before any file is
// opened or made.
TEST(ArchiveWithoutModule, IsAMissingPartBeforeAnyFileIsTouched) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("backup.zip");
  ASSERT_TRUE(test_support::writeZip(existing, {{"TillwisePOS.db", "data"}}));
  ASSERT_NO_THROW(backup::ZipReader{existing}) << "the archive reads with the module";
  const QString fresh = dir.filePath("new.zip");
  test_support::MissingModules missing;
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a backup read", [&] { backup::ZipReader reader(existing); }},
      {"a backup written", [&] { backup::ZipWriter writer(fresh); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "went on without libzip";
    } catch (const core::Failure& f) {
      EXPECT_EQ(f.message(), QString::fromLatin1(platform::kMissingModulePart));
    }
  }
  EXPECT_FALSE(QFileInfo::exists(fresh));
}

}  // namespace
