// The fiscal year close: the snapshot a preview shows, the close that
// posts the retained earnings voucher and locks the period, and every
// refusal, each of which must leave the ledger as it was.

#include <tests/support/temp_data_root.h>

#include <app/finance/finance_engine.h>
#include <app/finance/finance_reports.h>
#include <app/finance/finance_year.h>
#include <app/store/database.h>

#include <QDate>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace year_close_test {

using finance::FinanceEngine;
using finance::FinanceYearClose;
using finance::VoucherLine;
using finance::YearSnapshot;

// An empty result means the call went through. Tests therefore compare with an empty string for
// success and with a full sentence for a refusal.
QString raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return finance::failureText(e);
  }
  return {};
}

// Failure text carries this prefix ahead of the sentence, so cases can list the bare sentence.
QString refused(const char* sentence) { return QStringLiteral("Bad state: ") + QString::fromUtf8(sentence); }

// Amounts here are whole hundredths, so 500000 stands for 5000.00 and no rounding is involved.
VoucherLine debit(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), cents, 0}; }
VoucherLine credit(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), 0, cents}; }

std::int64_t postOn(const QString& day, std::vector<VoucherLine> lines, const char* kind = "Journal") {
  return FinanceEngine::postNow(QStringLiteral("primary"), day, QString::fromLatin1(kind), lines,
                                QStringLiteral("entry"));
}

// The five January vouchers the statements are checked on: income 300.00,
// rent 50.00.
void postFiveVouchers() {
  // The debits are 500000 + 23000 + 11500 + 5000 + 23000 = 562500, the sum the preview is checked
  // against.
  postOn("2024-01-02", {debit("1000", 500000), credit("3000", 500000)}, "Opening balance");
  postOn("2024-01-05", {debit("1200", 20000), debit("1300", 3000), credit("1000", 23000)}, "Payment");
  postOn("2024-01-10", {debit("1000", 11500), credit("4000", 10000), credit("2100", 1500)}, "Receipt");
  postOn("2024-01-15", {debit("5100", 5000), credit("1000", 5000)}, "Payment");
  postOn("2024-01-20", {debit("1100", 23000), credit("4000", 20000), credit("2100", 3000)});
}

// The query must yield at least one row, since reading a column without one throws. With several
// rows, the first one counts.
std::int64_t countOf(const std::string& sql) {
  return store::Database::read([&](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); });
}

// A fingerprint of everything a close writes.
std::string writtenState() {
  // Some tests take the fingerprint before any preview or close has run, so readiness is asked for
  // ahead of the read.
  FinanceYearClose::readyNow();
  return store::Database::read([](SQLite::Database& db) {
    std::string out;
    // After the five vouchers and no close the result is 5|13|0|| because they hold 13 lines.
    // COALESCE turns the null that MAX gives on an empty lock table into an empty string, and the
    // separators keep neighbouring counts from running together.
    for (const char* sql : {"SELECT count(*) FROM op_fin_journal", "SELECT count(*) FROM op_fin_lines",
                            "SELECT count(*) FROM op_fin_year_close",
                            "SELECT COALESCE(MAX(through_day), '') FROM op_fin_locks"})
      out += db.execAndGet(sql).getString() + "|";
    return out;
  });
}

// Offsets from the current date let the tests probe the border between finished and unfinished
// periods on whatever day they run.
QString dayFromToday(int days) { return FinanceEngine::day(QDate::currentDate().addDays(days)); }

// The account code is fixed because the statements asked for in these tests cover the whole
// ledger, not one account.
finance::Statement statement(const char* title, const char* from, const char* to) {
  return finance::FinanceReports::loadNow({QString::fromUtf8(title), QString::fromLatin1(from),
                                           QString::fromLatin1(to), QStringLiteral("1000"), false});
}

class YearClose : public test_support::DataTest {
 protected:
  YearSnapshot previewYear(const char* start = "2024-01-01", const char* end = "2024-12-31") {
    return FinanceYearClose::previewNow(QString::fromLatin1(start), QString::fromLatin1(end));
  }
  // The snapshot's own days and its JSON text go back to the close, just as a screen would return
  // what the user was shown. The preview itself runs before this call, so a failure there is not
  // caught here.
  QString closeYear(const YearSnapshot& seen, const char* actor = "primary") {
    return raised(
        [&] { FinanceYearClose::closeNow(seen.start, seen.end, QString::fromUtf8(actor), seen.json()); });
  }
};

TEST_F(YearClose, ThePreviewSumsThePeriodAndTheCloseMovesTheResultToRetainedEarnings) {
  postFiveVouchers();
  const YearSnapshot seen = previewYear();
  EXPECT_EQ(seen.debit, 562500);
  EXPECT_EQ(seen.credit, 562500);
  // Income of 30000 less rent of 5000.
  EXPECT_EQ(seen.profit, 25000);
  EXPECT_EQ(seen.openingDifference, 0);
  EXPECT_TRUE(seen.valid);
  EXPECT_EQ(seen.lockedThrough, "");
  ASSERT_EQ(closeYear(seen), "");

  // The join repeats the voucher's day, kind and memo on every line, so they are written once,
  // from the first row. Ordering by rowid keeps the lines in the order they were inserted, which
  // the expected text depends on.
  const std::string voucher = store::Database::read([](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT j.day, j.kind, j.memo, l.code, l.debit, l.credit FROM op_fin_journal j "
                        "JOIN op_fin_lines l ON l.journal_id = j.id WHERE j.kind = 'Auto fiscal close' "
                        "ORDER BY l.rowid");
    std::string out;
    while (q.executeStep()) {
      if (out.empty())
        out =
            q.getColumn(0).getString() + " " + q.getColumn(1).getString() + " " + q.getColumn(2).getString();
      out += "; " + q.getColumn(3).getString() + " " + q.getColumn(4).getString() + "/" +
             q.getColumn(5).getString();
    }
    return out;
  });
  // Each nominal account is posted on its opposite side to bring it to zero: sales debited 30000,
  // rent credited 5000. The remaining 25000 is credited to 3100, which also balances the voucher.
  EXPECT_EQ(voucher,
            "2024-12-31 Auto fiscal close Fiscal close 2024-01-01 to 2024-12-31; 4000 30000/0; 5100 0/5000; "
            "3100 0/25000");

  const std::vector<finance::YearCloseRecord> history = FinanceYearClose::historyNow();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].startDay, "2024-01-01");
  EXPECT_EQ(history[0].endDay, "2024-12-31");
  EXPECT_EQ(history[0].actor, "primary");
  const YearSnapshot stored = YearSnapshot::fromJson(history[0].snapshot.toStdString());
  ASSERT_TRUE(stored.closingJournal.has_value());
  // The stored snapshot points to the voucher the close created, which is how a history entry can
  // be traced to its posting.
  EXPECT_EQ(*stored.closingJournal,
            countOf("SELECT id FROM op_fin_journal WHERE kind = 'Auto fiscal close'"));
  YearSnapshot withoutJournal = stored;
  // The voucher id is the one thing the close adds to the snapshot. With it removed, the texts
  // must match character for character.
  withoutJournal.closingJournal.reset();
  EXPECT_EQ(withoutJournal.json(), seen.json()) << "the stored copy is the previewed snapshot";
  EXPECT_EQ(countOf("SELECT count(*) FROM op_fin_locks WHERE through_day = '2024-12-31'"), 1);

  const finance::Statement tb = statement("Trial Balance", "2024-01-01", "2024-12-31");
  bool retained = false;
  for (const QStringList& row : tb.rows) {
    // Closed accounts net to zero and so must be gone from the trial balance, with 3100 carrying
    // the result in their place.
    EXPECT_NE(row[0], "4000");
    EXPECT_NE(row[0], "5100");
    if (row[0] == "3100") {
      retained = true;
      // Skipping the code and the name leaves the debit and credit cells.
      EXPECT_EQ(row.mid(2), (QStringList{"0.00", "250.00"}));
    }
  }
  EXPECT_TRUE(retained);
  // The profit statement leaves the closing voucher out, so a closed year still shows what it
  // earned. The balance sheet below counts it, and its earnings row drops to zero.
  EXPECT_EQ(statement("Profit & Loss", "2024-01-01", "2024-12-31").totals,
            "Income: 300.00 | Expense: 50.00 | Net profit: 250.00");
  const finance::Statement bs = statement("Balance Sheet", "2024-01-01", "2024-12-31");
  ASSERT_FALSE(bs.rows.empty());
  EXPECT_EQ(bs.rows.back(), (QStringList{"Equity", "", "Cumulative earnings", "0.00"}));
}

TEST_F(YearClose, AVoucherPostedAfterThePreviewRefusesTheCloseUnlessDatedAfterTheEnd) {
  postFiveVouchers();
  const YearSnapshot seen = previewYear();
  postOn("2025-01-05", {debit("1000", 100), credit("4100", 100)});
  // This day lies inside the previewed year, so the snapshot in hand no longer matches the ledger.
  // The January 2025 voucher above lies past the end day and does not affect the later close.
  postOn("2024-06-01", {debit("1000", 100), credit("4100", 100)});
  // The fingerprint is taken after both postings, so any difference later could come from the
  // refused close alone.
  const std::string changed = writtenState();
  EXPECT_EQ(closeYear(seen), refused("Ledger changed after preview. Refresh before closing."));
  EXPECT_EQ(writtenState(), changed) << "a refused close writes nothing";

  // A fresh preview of the same ledger closes; what follows the end day is
  // no part of it.
  EXPECT_EQ(closeYear(previewYear()), "");
}

TEST_F(YearClose, TheNextCloseMustFollowTheLastAndEndBeforeToday) {
  postFiveVouchers();
  ASSERT_EQ(closeYear(previewYear()), "");
  const std::string after = writtenState();
  // Previewing a locked period is allowed, and it is the close that refuses it.
  EXPECT_EQ(closeYear(previewYear("2024-01-01", "2024-12-31")), refused("Period already locked."));
  const QString yesterday = dayFromToday(-1);
  // The start is one day late while the end is acceptable, so the gap after 2024-12-31 is the
  // reason for the refusal. Days must join without a hole, or vouchers dated 2025-01-01 would
  // belong to no fiscal period.
  EXPECT_EQ(raised([&] {
              const YearSnapshot s = FinanceYearClose::previewNow(QStringLiteral("2025-01-02"), yesterday);
              FinanceYearClose::closeNow(s.start, s.end, QStringLiteral("primary"), s.json());
            }),
            refused("Next fiscal period must start 2025-01-01."));
  EXPECT_EQ(writtenState(), after);

  struct Case {
    QString start;
    QString end;
  };
  // In order: an end of today, an end in the future, a day that does not exist, a month without
  // its leading zero, an end before the start, and a start with a leading blank. Days are taken in
  // strict form and are not trimmed or corrected.
  const Case invalid[] = {{QStringLiteral("2025-01-01"), dayFromToday(0)},
                          {QStringLiteral("2025-01-01"), dayFromToday(3)},
                          {QStringLiteral("2025-01-01"), QStringLiteral("2025-02-30")},
                          {QStringLiteral("2025-01-01"), QStringLiteral("2025-1-31")},
                          {QStringLiteral("2025-02-01"), QStringLiteral("2025-01-31")},
                          {QStringLiteral(" 2025-01-01"), QStringLiteral("2025-01-31")}};
  for (const Case& c : invalid) {
    EXPECT_EQ(raised([&] { FinanceYearClose::previewNow(c.start, c.end); }),
              refused("Enter a valid completed fiscal period. End must be before today."))
        << c.start.toStdString() << " " << c.end.toStdString();
    // The snapshot text is an empty object, yet the refusal is still about the dates, so the dates
    // are judged before the snapshot is compared.
    EXPECT_EQ(raised([&] { FinanceYearClose::closeNow(c.start, c.end, QStringLiteral("primary"), "{}"); }),
              refused("Enter a valid completed fiscal period. End must be before today."));
  }
  EXPECT_EQ(writtenState(), after);
  // The day before today is a completed period.
  EXPECT_EQ(closeYear(FinanceYearClose::previewNow(QStringLiteral("2025-01-01"), yesterday)), "");
}

TEST_F(YearClose, EqualIncomeAndExpenseCloseWithoutRetainedEarningsAndNoMovementPostsNothing) {
  // Income and expense are both 7000, so the closing voucher balances with its two nominal lines
  // and a zero line for 3100 is left out.
  postOn("2024-03-01", {debit("1000", 7000), credit("4000", 7000)});
  postOn("2024-03-02", {debit("5100", 7000), credit("1000", 7000)});
  ASSERT_EQ(closeYear(previewYear()), "");
  EXPECT_EQ(countOf("SELECT count(*) FROM op_fin_lines l JOIN op_fin_journal j ON j.id = l.journal_id "
                    "WHERE j.kind = 'Auto fiscal close'"),
            2);
  EXPECT_EQ(countOf("SELECT count(*) FROM op_fin_lines WHERE code = '3100'"), 0);

  // A year of transfers only: no voucher, no closing journal, but the
  // history row and the lock.
  postOn("2025-03-01", {debit("1010", 5000), credit("1000", 5000)});
  const std::int64_t vouchers = countOf("SELECT count(*) FROM op_fin_journal");
  // This year starts the day after the previous close ended, as the close demands. Its end must
  // also lie before today.
  ASSERT_EQ(closeYear(previewYear("2025-01-01", "2025-12-31")), "");
  EXPECT_EQ(countOf("SELECT count(*) FROM op_fin_journal"), vouchers);
  const auto history = FinanceYearClose::historyNow();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].endDay, "2025-12-31") << "latest end first";
  // The latest close comes first, so this entry is the year of transfers, and its snapshot carries
  // no voucher id.
  EXPECT_FALSE(YearSnapshot::fromJson(history[0].snapshot.toStdString()).closingJournal.has_value());
  EXPECT_EQ(countOf("SELECT count(*) FROM op_fin_locks WHERE through_day = '2025-12-31'"), 1);
}

TEST_F(YearClose, TheCloseRefusesWhatItCannotCloseAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* start;
    const char* actor;
    const char* message;
  };
  // Every case starts from the same five vouchers, adds one obstacle and names the sentence it
  // should meet. An actor made of blanks counts as missing.
  const Case cases[] = {
      {"blank actor", [] {}, "2024-01-01", "  ", "Accountant identity required."},
      {"income before the start",
       [] {
         // Income from December 2023 was never closed, so account 4000 enters the year with a
         // balance that does not belong to it.
         postOn("2023-12-20", {debit("1000", 100), credit("4000", 100)});
       },
       "2024-01-01", "primary",
       "Earlier nominal balances remain open. Review earlier fiscal periods before closing."},
      {"retained earnings renamed",
       [] {
         store::Database::write([](SQLite::Database& db) {
           // The close checks the name of account 3100 as well as its code before posting a result
           // to it.
           db.exec("UPDATE op_fin_accounts SET name = 'Reserves' WHERE code = '3100'");
         });
       },
       "2024-01-01", "primary", "Review retained earnings account 3100."},
      {"a line without its voucher",
       [] {
         store::Database::write([](SQLite::Database& db) {
           // Both amounts are zero, so debits and credits still agree in total. What the check
           // catches is that journal 999 does not exist.
           db.exec("INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES (999, '1000', 0, 0)");
         });
       },
       "2024-01-01", "primary", "Ledger is not balanced."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test body, so the data is torn down and set up by hand to give each a
    // fresh ledger. The order keeps the calls paired with the framework's own set-up before the
    // body and tear-down after it.
    test_support::DataTest::TearDown();
    test_support::DataTest::SetUp();
    postFiveVouchers();
    c.arrange();
    // Taken after the obstacle is in place, so the arranging itself does not count as a change.
    const std::string before = writtenState();
    // Preview and close run inside the same guard, so the case holds whichever of them refuses.
    const QString failure = raised([&] {
      const YearSnapshot s =
          FinanceYearClose::previewNow(QString::fromLatin1(c.start), QStringLiteral("2024-12-31"));
      FinanceYearClose::closeNow(s.start, s.end, QString::fromUtf8(c.actor), s.json());
    });
    EXPECT_EQ(failure, refused(c.message));
    EXPECT_EQ(writtenState(), before);
  }
}

TEST_F(YearClose, AnUnbalancedVoucherFailsTheLedgerCheck) {
  postFiveVouchers();
  store::Database::write([](SQLite::Database& db) {
    // The voucher is written by direct SQL and not through the posting call. The line must be
    // inserted right after it, because last_insert_rowid names the latest row added on this
    // connection.
    db.exec(
        "INSERT INTO op_fin_journal (day, kind, memo, actor, created) VALUES ('2024-02-01', 'Journal', 'x', "
        "'primary', 'now')");
    db.exec(
        "INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES (last_insert_rowid(), '1000', 5, "
        "0)");
  });
  const YearSnapshot s = previewYear();
  // The preview does not raise on an unbalanced ledger but marks the snapshot as not valid, so the
  // figures can still be seen. The refusal comes from the close.
  EXPECT_FALSE(s.valid);
  EXPECT_EQ(closeYear(s), refused("Ledger is not balanced."));
}

TEST(YearCloseCopy, TheCopyListsThePeriodTheHeaderAndEachClosingBalance) {
  YearSnapshot s;
  s.start = QStringLiteral("2024-01-01");
  s.end = QStringLiteral("2024-12-31");
  // The three numbers are opening, debit and credit in hundredths. Closing is opening plus debit
  // minus credit: 1000 + 500 - 250 = 1250, shown as 12.50, while sales ends at -30000, since a
  // credit balance is negative.
  s.rows = {{"1000", "Cash in hand", "Asset", 1000, 500, 250}, {"4000", "Sales", "Income", 0, 0, 30000}};
  const QStringList lines = FinanceYearClose::copyText(s).split(QLatin1Char('\n'));
  // The period, the column names and two accounts make four lines. An ending newline would add an
  // empty fifth.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "Fiscal period\t2024-01-01\t2024-12-31");
  EXPECT_EQ(lines[1], "Code\tAccount\tOpening (Dr-Cr)\tDebit\tCredit\tClosing (Dr-Cr)");
  EXPECT_EQ(lines[2], "1000\tCash in hand\t10.00\t5.00\t2.50\t12.50");
  EXPECT_EQ(lines[3], "4000\tSales\t0.00\t0.00\t300.00\t-300.00");
  EXPECT_FALSE(FinanceYearClose::copyText(s).endsWith('\n'));
}

TEST(YearCloseCopy, TheSnapshotTextKeepsItsKeysInOrderAndReadsBack) {
  YearSnapshot s;
  s.start = QStringLiteral("2024-01-01");
  s.end = QStringLiteral("2024-12-31");
  s.rows = {{"1000", "Cash in hand", "Asset", 1, 2, 3}};
  s.debit = 2;
  s.credit = 3;
  s.valid = true;
  // The exact text matters because the close takes the preview in this form and tests compare
  // stored and previewed snapshots as strings. Changing the key order or spacing would break that
  // match. Without a closing voucher its key is left out altogether.
  EXPECT_EQ(
      s.json(),
      "{\"start\":\"2024-01-01\",\"end\":\"2024-12-31\",\"rows\":[{\"code\":\"1000\",\"name\":\"Cash in "
      "hand\",\"kind\":\"Asset\",\"opening\":1,\"debit\":2,\"credit\":3}],\"openingDifference\":0,"
      "\"debit\":2,\"credit\":3,\"profit\":0,\"valid\":true,\"lockedThrough\":\"\"}");
  s.closingJournal = 7;
  // Writing, reading and writing again must give the same text with the optional voucher id set,
  // so nothing is lost on the way through the history.
  EXPECT_EQ(YearSnapshot::fromJson(s.json()).json(), s.json());
}

}  // namespace year_close_test
