/*
 * Checks the conversions between clock times, microsecond counts and text: writing and parsing ISO
 * times, naming the financial year and formatting dates by pattern. Times are local unless the
 * text carries a zone. Most cases build a fixed QDateTime and compare exact text, so they do not
 * depend on when they run; the few that read the clock check only a tolerance or the shape of the
 * text.
 */
#include <app/core/time_util.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(EpochTimes, MicrosAndMillisAgreeWithTheClock) {
  const auto ms = core::nowMillis();
  const auto us = core::nowMicros();
  // The clocks are read one after another, so the values may differ slightly; a second of slack
  // still catches a wrong unit.
  EXPECT_NEAR(double(us / 1000), double(ms), 1000.0);
  EXPECT_NEAR(double(QDateTime::currentMSecsSinceEpoch()), double(ms), 1000.0);
}

TEST(IsoLocal, DateTimeAndMillisecondsWithoutZone) {
  const QDateTime dt(QDate(2024, 6, 5), QTime(7, 8, 9, 12));
  EXPECT_EQ(core::isoLocal(dt), "2024-06-05T07:08:09.012");
  // The second argument is the microseconds within the millisecond, padded to three digits: 12 ms
  // with 345 gives .012345, and with 5 gives .012005. Left out, the fraction stops at
  // milliseconds.
  EXPECT_EQ(core::isoLocal(dt, 345), "2024-06-05T07:08:09.012345");
  EXPECT_EQ(core::isoLocal(dt, 5), "2024-06-05T07:08:09.012005");
}

TEST(IsoLocal, FromMicrosecondsKeepsTheMicroseconds) {
  const QDateTime dt(QDate(2025, 1, 31), QTime(23, 59, 59, 999));
  const std::int64_t us = core::toMicros(dt) + 123;
  EXPECT_EQ(core::isoLocalFromMicros(us), "2025-01-31T23:59:59.999123");
  // A microsecond part of zero is dropped, so the text has three or six fraction digits, and code
  // reading it must accept both.
  EXPECT_EQ(core::isoLocalFromMicros(core::toMicros(dt)), "2025-01-31T23:59:59.999");
  EXPECT_EQ(core::parseIsoToMicros(core::isoLocalFromMicros(us)), us);
}

TEST(IsoLocal, NowHasNoZoneSuffix) {
  const QString now = core::isoLocalNow();
  EXPECT_TRUE(
      QRegularExpression(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?$)").match(now).hasMatch())
      << now.toStdString();
}

struct ParseCase {
  const char* text;
  bool valid;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
class IsoParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IsoParse, AcceptsTheUsualForms) {
  EXPECT_EQ(core::parseIsoToMicros(GetParam().text).has_value(), GetParam().valid);
}
// An impossible date is refused and not rolled over into March, and a bad hour spoils the whole
// text even though its date is valid.
INSTANTIATE_TEST_SUITE_P(Table, IsoParse,
                         ::testing::Values(ParseCase{"2024-06-05", true}, ParseCase{"2024-06-05T07:08", true},
                                           ParseCase{"2024-06-05 07:08:09", true},
                                           ParseCase{"2024-06-05T07:08:09.123456", true},
                                           ParseCase{"2024-06-05T07:08:09Z", true},
                                           ParseCase{"2024-06-05T07:08:09+03:00", true},
                                           ParseCase{"2024-02-30", false}, ParseCase{"yesterday", false},
                                           ParseCase{"", false}, ParseCase{"2024-06-05T25:00", false}));

// 10:08:09 at +03:00 is 07:08:09 UTC, so both texts name one instant. The last check gets the same
// number from Qt's milliseconds times 1000.
TEST(IsoParse, ZonesShiftTheInstant) {
  const auto utc = core::parseIsoToMicros("2024-06-05T07:08:09Z");
  const auto plus3 = core::parseIsoToMicros("2024-06-05T10:08:09+03:00");
  ASSERT_TRUE(utc && plus3);
  EXPECT_EQ(*utc, *plus3);
  EXPECT_EQ(*utc, QDateTime(QDate(2024, 6, 5), QTime(7, 8, 9), Qt::UTC).toMSecsSinceEpoch() * 1000);
}

struct YearCase {
  QDate date;
  int start;
  const char* label;
};
void PrintTo(const YearCase& c, std::ostream* os) { *os << c.date.toString(Qt::ISODate).toStdString(); }
class FinancialYear : public ::testing::TestWithParam<YearCase> {};

TEST_P(FinancialYear, StartsOnTheFirstOfApril) {
  EXPECT_EQ(core::financialYearStart(GetParam().date), GetParam().start);
  EXPECT_EQ(core::financialYearLabel(GetParam().date).toStdString(), GetParam().label);
}
// 31 March 2025 still belongs to the year begun in 2024, and the next day opens 2025. The label's
// second part is the following year's last two digits, so 2099 gives "2099-00" and January to
// March of 2100 still falls under it.
INSTANTIATE_TEST_SUITE_P(Table, FinancialYear,
                         ::testing::Values(YearCase{QDate(2025, 3, 31), 2024, "2024-25"},
                                           YearCase{QDate(2025, 4, 1), 2025, "2025-26"},
                                           YearCase{QDate(2024, 6, 15), 2024, "2024-25"},
                                           YearCase{QDate(2025, 1, 10), 2024, "2024-25"},
                                           YearCase{QDate(2099, 12, 31), 2099, "2099-00"},
                                           YearCase{QDate(2100, 2, 1), 2099, "2099-00"},
                                           YearCase{QDate(2009, 4, 1), 2009, "2009-10"}));

struct PatternCase {
  const char* pattern;
  const char* language;
  const char* out;
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.pattern << " [" << c.language << "]"; }
class DatePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DatePattern, FormatsLdmlLetters) {
  // Friday 7 March 2025, 14:05:09.042 local.
  const QDateTime dt(QDate(2025, 3, 7), QTime(14, 5, 9, 42));
  EXPECT_EQ(core::formatDate(dt, GetParam().pattern, GetParam().language).toStdString(), GetParam().out);
}
// Text between apostrophes is copied as it stands, and two apostrophes together stand for one,
// both inside quoted text and outside it. A single y writes the full year, while yy writes two
// digits.
INSTANTIATE_TEST_SUITE_P(
    Table, DatePattern,
    ::testing::Values(PatternCase{"yyyyMMdd_HHmmss_SSS", "en", "20250307_140509_042"},
                      PatternCase{"yyyyMMdd_HHmmss", "en", "20250307_140509"},
                      PatternCase{"dd MMM yyyy, hh:mm a", "en", "07 Mar 2025, 02:05 PM"},
                      PatternCase{"dd/MM/yyyy hh:mm a", "en", "07/03/2025 02:05 PM"},
                      PatternCase{"dd MMM yyyy, HH:mm:ss", "en", "07 Mar 2025, 14:05:09"},
                      PatternCase{"dd MMM yy", "en", "07 Mar 25"},
                      PatternCase{"dd-MM-yyyy", "en", "07-03-2025"},
                      PatternCase{"yyyy-MM-dd'T'HH:mm:ss", "en", "2025-03-07T14:05:09"},
                      PatternCase{"EEEE d MMMM y", "en", "Friday 7 March 2025"},
                      PatternCase{"dd MMM yyyy • HH:mm:ss", "en", "07 Mar 2025 • 14:05:09"},
                      PatternCase{"h 'o''clock' a", "en", "2 o'clock PM"}, PatternCase{"''", "en", "'"},
                      PatternCase{"dd MMMM yyyy", "fr", "07 mars 2025"}));

// The twelve-hour clock has no hour 0: half past midnight is 12:30 AM and noon is 12:00 PM.
TEST(DatePattern, MidnightAndNoonOnTheTwelveHourClock) {
  const QDate d(2025, 3, 7);
  EXPECT_EQ(core::formatDate(QDateTime(d, QTime(0, 30)), "hh:mm a"), "12:30 AM");
  EXPECT_EQ(core::formatDate(QDateTime(d, QTime(12, 0)), "hh:mm a"), "12:00 PM");
}

// The Arabic month and day-period names are not compared literally, only the ASCII digits around
// them and the absence of the English "Mar".
TEST(DatePattern, OtherLanguagesUseTheirOwnNamesButAsciiDigits) {
  const QDateTime dt(QDate(2025, 3, 7), QTime(14, 5));
  const QString ar = core::formatDate(dt, "dd MMM yyyy, hh:mm a", "ar");
  EXPECT_TRUE(ar.startsWith("07 ")) << ar.toStdString();
  EXPECT_TRUE(ar.contains("2025, 02:05 ")) << ar.toStdString();
  EXPECT_FALSE(ar.contains("Mar")) << ar.toStdString();
  // An unknown language falls back to English.
  EXPECT_EQ(core::formatDate(dt, "MMM a", "xx"), "Mar PM");
}

TEST(DatePattern, MicrosecondsAreReadAsLocalTime) {
  const QDateTime dt(QDate(2024, 12, 31), QTime(23, 59, 1, 500));
  // The extra 999 microseconds are cut off, not rounded: 1.500999 seconds still shows .500.
  EXPECT_EQ(core::formatMicros(core::toMicros(dt) + 999, "dd/MM/yyyy HH:mm:ss.SSS"),
            "31/12/2024 23:59:01.500");
}

}  // namespace
