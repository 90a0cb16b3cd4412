/*
 * Checks that text which a spreadsheet would run as a formula gets an apostrophe in front, and
 * that unguardedText restores the original. Phone numbers, signed amounts and a lone sign stay as
 * they are.
 */
#include <app/core/spreadsheet_text.h>

#include <gtest/gtest.h>

namespace {

TEST(FormulaGuard, MarksWhatASpreadsheetWouldRun) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"=HYPERLINK(\"http://x.test\",\"click\")", "'=HYPERLINK(\"http://x.test\",\"click\")"},
      {"+SUM(A1:A2)", "'+SUM(A1:A2)"},
      {"-2+3", "'-2+3"},
      {"-A1", "'-A1"},
      {"-", "-"},
      {"+", "+"},
      {"@import", "'@import"},
      {"\tTab", "'\tTab"},
      {"\rReturn", "'\rReturn"},
      {"-5", "-5"},
      {"+966 55 123 4567", "+966 55 123 4567"},
      {"+966 50 123 4567", "+966 50 123 4567"},
      {"-12.50", "-12.50"},
      {"+(966) 50-123", "+(966) 50-123"},
      {"-1,250.00", "-1,250.00"},
      {"Tea = hot", "Tea = hot"},
      {"0501234567", "0501234567"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::spreadsheetSafeText(QString::fromUtf8(c.text)), QString::fromUtf8(c.written)) << c.text;
    // The way back is checked for unmarked texts too, since a reader cannot know which cells were
    // guarded.
    EXPECT_EQ(core::unguardedText(core::spreadsheetSafeText(QString::fromUtf8(c.text))),
              QString::fromUtf8(c.text))
        << "read back: " << c.text;
  }
  EXPECT_EQ(core::unguardedText("'quoted"), QString("'quoted")) << "an apostrophe of the user's own stays";
}

}  // namespace
