/*
 * Checks the stored preferences: typed values that survive a round trip, fallbacks for keys that
 * are absent or of another type, and a settings file that is up to date after each write. The
 * accessors are static and share one current file, which setFile() changes; with an empty path it
 * falls back to settings.ini in the data root.
 */
#include <app/platform/preferences.h>

#include <app/platform/data_paths.h>
#include <tests/support/temp_data_root.h>

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::Preferences;

class Prefs : public test_support::DataTest {};

TEST_F(Prefs, ValuesRoundTripWithTheirTypes) {
  Preferences::setString("app_language_code", "ar");
  Preferences::setBool("flag", true);
  // Too large for 32 bits, so a narrowing anywhere on the way would show.
  Preferences::setInt("count", 1234567890123);
  // The sum is 0.30000000000000004 as a double; the exact comparison below fails if the file keeps
  // fewer digits.
  Preferences::setDouble("ratio", 0.1 + 0.2);
  // The comma inside the second entry must not split it into two.
  Preferences::setStringList("list", {"a", "b,c"});
  EXPECT_EQ(Preferences::getString("app_language_code"), "ar");
  EXPECT_EQ(Preferences::getBool("flag"), true);
  EXPECT_EQ(Preferences::getInt("count"), 1234567890123);
  EXPECT_EQ(Preferences::getDouble("ratio"), 0.1 + 0.2);
  EXPECT_EQ(Preferences::getStringList("list"), QStringList({"a", "b,c"}));
}

TEST_F(Prefs, AbsentKeysUseTheFallback) {
  EXPECT_FALSE(Preferences::getString("nope"));
  EXPECT_EQ(Preferences::getString("nope", "en"), "en");
  EXPECT_EQ(Preferences::getBool("nope", true), true);
  EXPECT_EQ(Preferences::getInt("nope", 7), 7);
  EXPECT_FALSE(Preferences::contains("nope"));
  Preferences::setString("word", "hello");
  // A value of another type acts like an absent key: no fallback gives an empty optional, and a
  // given fallback is returned.
  EXPECT_FALSE(Preferences::getBool("word"));  // not a boolean
  EXPECT_EQ(Preferences::getInt("word", 3), 3);
}

TEST_F(Prefs, RemoveAndClear) {
  Preferences::setString("a", "1");
  Preferences::setString("b", "2");
  Preferences::remove("a");
  EXPECT_FALSE(Preferences::contains("a"));
  EXPECT_TRUE(Preferences::contains("b"));
  Preferences::clear();
  EXPECT_FALSE(Preferences::contains("b"));
}

TEST_F(Prefs, WritesReachTheIniFileAtOnceUnderTheExactKey) {
  Preferences::setString("orbay_retail_pos_layout_active", "pos3");
  EXPECT_EQ(Preferences::file(), data().preferencesFile());
  // Reads the file by path, past Preferences, with no flush or sync asked for in between.
  QSettings other(data().preferencesFile(), QSettings::IniFormat);
  EXPECT_EQ(other.value("orbay_retail_pos_layout_active").toString(), "pos3");
  EXPECT_FALSE(Preferences::lastError());
}

#ifndef Q_OS_WIN
TEST_F(Prefs, TheFileIsItsOwnersOnly) {
  Preferences::setString("orbay_retail_cloud_gateway_url", "https://gw.example");
  Preferences::setString("second", "write");  // a rewrite keeps it so
  // On Unix, Qt reports the rights of the file's owner and of the current user separately, so both
  // pairs appear for mode 0600.
  EXPECT_EQ(QFile::permissions(data().preferencesFile()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ReadUser | QFileDevice::WriteUser);
}
#endif

TEST_F(Prefs, DefaultFileLiesInTheDataRoot) {
  Preferences::setFile(QString());
  EXPECT_EQ(Preferences::file(), data().root() + "/settings.ini");
  Preferences::setString("k", "v");
  EXPECT_TRUE(QFile::exists(data().root() + "/settings.ini"));
}

// Four threads write 20 keys each, k_0_0 to k_3_19, 80 in all and none shared. A writer that saved
// the file from a stale copy would drop keys of another thread.
TEST_F(Prefs, ConcurrentWritersDoNotLoseKeys) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) Preferences::setInt(QString("k_%1_%2").arg(t).arg(i), i);
    });
  // Reading starts only after all the writers are done.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Preferences::getInt(QString("k_%1_%2").arg(t).arg(i)), i);
}

}  // namespace
