// Failure reasons reach the screen in the user's language, never as the
// store's or the system's English.

#include <app/ui_base/failure_text.h>

#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct ReasonCase {
  const char* reason;
  const char* english;  // what an English screen shows
};

const ReasonCase kReasons[] = {
    {"database is locked", "the database is busy in another program"},
    {"SQLite Account update Error: database table is locked", "the database is busy in another program"},
    {"file is not a database", "the database file is damaged or is not a database"},
    {"database disk image is malformed", "the database file is damaged or is not a database"},
    {"unable to open database file", "the database file cannot be opened"},
    {"attempt to write a readonly database", "the database file cannot be opened"},
    {"database or disk is full", "the disk is full"},
    {"no such table: accounts", "the data could not be read or saved"},
    {"", "the data could not be read or saved"},
    {ui::reason::accountMissing, "the account record no longer exists"},
    {ui::reason::accountUnchanged, "the account record was not changed"},
};

class FailureText : public test_support::DataTest {
 protected:
  void TearDown() override {
    test_support::resetLanguage();
    DataTest::TearDown();
  }
};

TEST_F(FailureText, TellsEachReasonAsItsKindInEnglish) {
  test_support::startSourceLanguage("en");
  for (const auto& c : kReasons)
    EXPECT_EQ(ui::failureText(QString::fromUtf8(c.reason)), c.english) << c.reason;
}

TEST_F(FailureText, NoReasonStaysEnglishInATranslatedLanguage) {
  const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
  for (const char* code : {"ar", "ur", "bn"}) {
    test_support::startSourceLanguage(code);
    for (const auto& c : kReasons) {
      const QString shown = ui::failureText(QString::fromUtf8(c.reason));
      EXPECT_FALSE(shown.isEmpty()) << code << " " << c.reason;
      EXPECT_FALSE(latinWord.match(shown).hasMatch())
          << code << " " << c.reason << " -> " << shown.toStdString();
    }
    test_support::resetLanguage();
  }
}

TEST_F(FailureText, TheTechnicalTextGoesToTheLog) {
  test_support::startSourceLanguage("fr");
  test_support::LogCapture log;
  const QString shown = ui::failureText(QStringLiteral("database disk image is malformed"));
  EXPECT_NE(shown, QStringLiteral("database disk image is malformed"));
  EXPECT_TRUE(log.contains(QStringLiteral("database disk image is malformed")));
}

}  // namespace
