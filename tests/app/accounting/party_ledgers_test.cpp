// The parties' ledgers the books keep between reads: after any write, by
// the program or by another connection, they equal a whole read of the
// table, and a period's search finds exactly the entries its time rule puts
// in it, in ledger order.

#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <app/accounting/day_book.h>
#include <app/accounting/party_ledgers.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QThreadPool>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// A named namespace: the test binary compiles its files together.
namespace party_ledgers_test {

using accounting::BookPeriod;
using accounting::EntryTime;
using accounting::LedgerEntry;
using accounting::PartyLedgers;
using accounting::PartySide;
using store::Record;

std::int64_t localMillis(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); }

const QDate kMarch5(2024, 3, 5);

Record entry(Record date, const char* ref, Record debit, Record credit) {
  return {
      {"date", std::move(date)}, {"ref", ref}, {"debit", std::move(debit)}, {"credit", std::move(credit)}};
}

// Dates in every form a ledger holds them: milliseconds, seconds, numeric
// texts, fractions, the edges of 5 March, junk.
Record awkwardLedger() {
  const std::int64_t nine = localMillis(kMarch5, QTime(9, 0));
  const std::int64_t midnight = localMillis(kMarch5, QTime(0, 0));
  const std::int64_t next = localMillis(kMarch5.addDays(1), QTime(0, 0));
  return Record::array(
      {entry(nine, "RCPT-1 | Cash", 0, 40), entry(nine / 1000, "RCPT-2 | UPI", 0, "12.50"),
       entry(std::to_string(nine), "INV-3", 30, 0), entry(double(midnight) - 0.5, "RCPT-4", 0, 1),
       entry(midnight - 1, "RCPT-5", 0, 2), entry(midnight, "RCPT-6", 0, 3), entry(next - 1, "RCPT-7", 0, 4),
       entry(next, "RCPT-8", 0, 5), entry("abc", "RCPT-9", 0, 6), entry(nullptr, "RCPT-10", "x", 7),
       Record{{"ref", "PAY-11"}, {"debit", 9}, {"mode", "UPI"}, {"voucher", "Payment"}}});
}

// Under either time rule, each period's search finds exactly the entries
// whose instant lies in it, in ledger order.
void expectEachPeriodFindsWhatItsRuleKeeps(const PartyLedgers& ledgers,
                                           const std::vector<BookPeriod>& periods) {
  for (const BookPeriod& period : periods) {
    const accounting::PeriodBounds bounds = accounting::boundsOf(period);
    for (EntryTime time : {EntryTime::millis, EntryTime::secondsOrMillis}) {
      std::vector<const LedgerEntry*> expected;
      for (const LedgerEntry& e : ledgers.all()) {
        const std::int64_t t = time == EntryTime::millis ? accounting::millisMicros(e.date)
                                                         : accounting::secondsOrMillisMicros(e.date);
        if (bounds.contains(t)) expected.push_back(&e);
      }
      EXPECT_EQ(ledgers.in(bounds, time), expected)
          << accounting::dayBookPeriodText(period).toStdString() << " rule " << int(time);
    }
  }
}

void expectSame(const PartyLedgers& kept, const PartyLedgers& whole, const std::string& step) {
  EXPECT_EQ(kept.fault, whole.fault) << step;
  EXPECT_EQ(kept.names, whole.names) << step;
  EXPECT_EQ(kept.entries, whole.entries) << step;
}

class PartyLedgersKept : public test_support::DataTest {
 protected:
  void expectCurrent(const std::string& step) {
    for (PartySide side : {PartySide::customers, PartySide::suppliers})
      expectSame(*accounting::partyLedgers(side), *accounting::readPartyLedgersWhole(side), step);
  }
  // The one customer stored as `text`, read as the first read after a
  // start reads it, equals the party decoded whole.
  void expectReadAsWhole(const std::string& text) {
    store::Customer::ensureTable();
    store::Database::write([&](SQLite::Database& db) {
      db.exec("DELETE FROM customers");
      SQLite::Statement q(db, "INSERT INTO customers (id, data) VALUES ('c', ?1)");
      q.bind(1, text);
      q.exec();
    });
    accounting::forgetPartyLedgersForTesting();
    expectSame(*accounting::partyLedgers(PartySide::customers),
               *accounting::readPartyLedgersWhole(PartySide::customers), text);
  }
};

TEST_F(PartyLedgersKept, AfterEveryWriteTheyAreAWholeReadOfTheTable) {
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"first parties",
       [] {
         ASSERT_TRUE(
             store::Customer::add(Record{{"id", "C1"}, {"name", "Mona"}, {"transactions", awkwardLedger()}}));
         ASSERT_TRUE(store::Customer::add(Record{{"id", "C2"}, {"name", "Omar"}}));
         ASSERT_TRUE(
             store::Supplier::add(Record{{"id", "V1"}, {"name", "Noor"}, {"transactions", awkwardLedger()}}));
       }},
      {"an entry added",
       [] {
         Record c = *store::Customer::get("C2");
         c["transactions"] = Record::array({entry(localMillis(kMarch5, QTime(12, 0)), "RCPT-12", 0, 8)});
         ASSERT_TRUE(store::Customer::update(c));
       }},
      {"a name patched",
       [] {
         ASSERT_TRUE(store::Supplier::patch("V1", Record{{"name", "Noor Trading"}}));
       }},
      {"a party added before the others by id",
       [] {
         ASSERT_TRUE(
             store::Customer::add(Record{{"id", "A0"}, {"name", "Aya"}, {"transactions", awkwardLedger()}}));
       }},
      {"a party removed", [] { ASSERT_TRUE(store::Customer::remove("C1")); }},
      {"another connection's write",
       [] {
         test_support::SecondConnection other;
         const Record moved = {
             {"id", "C2"},
             {"name", "Omar"},
             {"transactions", Record::array({entry(localMillis(kMarch5, QTime(13, 0)), "RCPT-13", 0, 9)})}};
         SQLite::Statement q(other.db(), "UPDATE customers SET data = ? WHERE id = 'C2'");
         q.bind(1, moved.dump());
         ASSERT_EQ(q.exec(), 1);
       }},
      {"a ledger that is not a list",
       [] {
         ASSERT_TRUE(store::Customer::add(Record{{"id", "C3"}, {"name", "Bad"}, {"transactions", "x"}}));
       }},
      {"an entry that is not a map, on a later party",
       [] {
         ASSERT_TRUE(store::Customer::add(Record{{"id", "C4"}, {"transactions", Record::array({1})}}));
       }},
      {"the bad ledger mended",
       [] {
         ASSERT_TRUE(store::Customer::update(
             Record{{"id", "C3"}, {"name", "Bad"}, {"transactions", Record::array()}}));
       }},
  };
  expectCurrent("empty tables");
  for (const auto& [name, write] : steps) {
    write();
    expectCurrent(name);
    expectCurrent(name + ", read again");
  }
  const auto customers = accounting::partyLedgers(PartySide::customers);
  ASSERT_TRUE(customers->fault);
  EXPECT_EQ(*customers->fault, "a ledger entry is not a map: 1");
  EXPECT_THROW(customers->all(), std::runtime_error);
  EXPECT_THROW(customers->in(accounting::boundsOf(BookPeriod::day(kMarch5)), EntryTime::millis),
               std::runtime_error);
}

// A party's stored text in every form a ledger may take (as the program
// writes it, and as another tool may: escapes, equal keys, spacing, values
// of every kind, lists and maps where none belong, no list at all): the
// ledger read from the text is the one of the party decoded whole.
TEST_F(PartyLedgersKept, EveryFormOfAStoredLedgerReadsAsTheWholeDocument) {
  const char* const texts[] = {
      R"({"id":"c","name":"Mona","transactions":[{"credit":0,"date":1709625600000,"debit":30,"ref":"INV-1","voucher":"Bill"}]})",
      R"({"id":"c","name":"Mona","transactions":[{"date":"1709625600000","debit":"12.50","credit":99.995,"ref":7,"mode":1.5,"voucher":true},{"date":1.7096256e12,"debit":1e20,"credit":12345678901234567,"ref":null,"mode":false},{"date":18446744073709551615,"debit":18446744073709551615,"credit":-9223372036854775808},{"date":-5,"debit":"x","credit":" 1e3 ","ref":"RCPT-\u0031 | Cash","mode":"\u00e9"},{"date":null,"debit":null,"credit":true},{"date":true},{"date":"abc","debit":"1e400","credit":"-0"},{}]})",
      R"({"id":"c","name":"Mona","transactions":[{"date":1,"date":2,"debit":5,"debit":"7","ref":"a","ref":null}]})",
      R"({"id":"c","name":"Mona","transactions":[{"d\u0061te":5,"r\u0065f":"X","\u0063redit":3}]})",
      "{ \"id\" : \"c\" ,\n \"transactions\" : [ { \"date\" : 5 ,\n \"ref\" : \"RCPT-2\" } ,\t{ } ] ,\r\n "
      "\"name\" : \"Mona\" }",
      R"({"id":"c","name":"Mona","transactions":[{"date":1,"meta":{"a":[1]}}]})",
      R"({"id":"c","name":"Mona","transactions":[{"date":1,"ref":["a"],"debit":{"x":1}}]})",
      R"({"id":"c","name":"Mona","transactions":null})",
      R"({"id":"c","name":"Mona","transactions":"x"})",
      R"({"id":"c","name":"Mona","transactions":{}})",
      R"({"id":"c","name":"Mona","transactions":{"a":{"date":1}}})",
      R"({"id":"c","name":"Mona","transactions":[]})",
      R"({"id":"c","name":"Mona","transactions":[1]})",
      R"({"id":"c","name":"Mona","transactions":[[{"date":1}]]})",
      R"({"id":"c","name":"Mona","transactions":[{"date":1},5]})",
      R"({"id":"c","name":"Mona","transactions":[{"date":1}],"transactions":"x"})",
      R"({"id":"c","transactions":[{"date":1}]})",
      R"({"id":"c","name":42,"transactions":[{"date":1}]})",
      R"({"id":"c","name":null,"transactions":[{"date":1}]})",
      R"({"id":"c","name":{"n":1},"transactions":[{"date":1}]})",
      R"({"id":"c","name":"A","name":"B","transactions":[{"date":1}]})",
      R"({"id":"c","name":"Mona"})",
      R"({"id":"c","name":"Mona","transactions":[{"date":1,"ref":"\ud83d\ude00 \"x\" \\ y"}]})",
  };
  for (const char* text : texts) expectReadAsWhole(text);
}

TEST_F(PartyLedgersKept, APeriodFindsWhatItsTimeRuleKeepsInLedgerOrder) {
  for (const char* id : {"C1", "C2"})
    ASSERT_TRUE(store::Customer::add(Record{{"id", id}, {"name", id}, {"transactions", awkwardLedger()}}));
  const auto ledgers = accounting::partyLedgers(PartySide::customers);
  const std::vector<BookPeriod> periods = {
      BookPeriod::allTime(),
      BookPeriod::day(kMarch5),
      BookPeriod::day(kMarch5.addDays(-1)),
      BookPeriod::day(kMarch5.addDays(1)),
      BookPeriod::range(kMarch5.addDays(-2), kMarch5),
      BookPeriod::range(kMarch5, kMarch5),
      BookPeriod::day(QDate(1970, 1, 1)),
  };
  expectEachPeriodFindsWhatItsRuleKeeps(*ledgers, periods);
  // Under the millisecond rule: 09:00 as milliseconds and as a numeric
  // text, and the day's first and last millisecond; a range of that day
  // also takes the millisecond before its midnight (stored whole, and as a
  // fraction cut to it), which is after the second before it.
  auto refsIn = [&](const BookPeriod& period) {
    QStringList refs;
    for (const LedgerEntry* e : ledgers->in(accounting::boundsOf(period), EntryTime::millis))
      if (e->party == 0) refs << e->ref;
    return refs;
  };
  EXPECT_EQ(refsIn(BookPeriod::day(kMarch5)), QStringList({"RCPT-1 | Cash", "INV-3", "RCPT-6", "RCPT-7"}));
  EXPECT_EQ(refsIn(BookPeriod::range(kMarch5, kMarch5)),
            QStringList({"RCPT-1 | Cash", "INV-3", "RCPT-4", "RCPT-5", "RCPT-6", "RCPT-7"}));
}

// Instants before 1970, in the far future, beyond what microseconds hold,
// on both sides of the seconds rule's edge, and equal ones: each period
// still finds exactly what its rule puts in it, in ledger order.
TEST_F(PartyLedgersKept, APeriodFindsItsEntriesHoweverFarApartTheirInstantsLie) {
  const std::int64_t march5 = localMillis(kMarch5, QTime(10, 0));
  const std::vector<std::int64_t> dates = {localMillis(QDate(1969, 12, 31), QTime(18, 0)),
                                           march5,
                                           localMillis(QDate(200000, 1, 1), QTime(12, 0)),
                                           localMillis(QDate(1969, 12, 31), QTime(6, 0)),
                                           march5,
                                           100'000'000'000'000'000,
                                           -100'000'000'000'000'000,
                                           localMillis(QDate(2100, 6, 1), QTime(12, 0)),
                                           march5 / 1000,
                                           9'999'999'999,
                                           10'000'000'000,
                                           march5 - 1};
  Record ledger = Record::array();
  for (std::size_t i = 0; i < dates.size(); ++i)
    ledger.push_back(entry(dates[i], ("RCPT-" + std::to_string(i)).c_str(), 0, 1));
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "C1"}, {"transactions", ledger}}));
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C2"}, {"name", "C2"}, {"transactions", ledger}}));
  const auto ledgers = accounting::partyLedgers(PartySide::customers);
  const QDate secondsEdge = QDateTime::fromSecsSinceEpoch(9'999'999'999).date();
  const std::vector<BookPeriod> periods = {
      BookPeriod::day(QDate(1969, 12, 31)),
      BookPeriod::day(QDate(1970, 1, 1)),
      BookPeriod::day(kMarch5),
      BookPeriod::day(QDate(2100, 6, 1)),
      BookPeriod::day(QDate(200000, 1, 1)),
      BookPeriod::day(secondsEdge),
      BookPeriod::range(QDate(1969, 12, 30), kMarch5),
      BookPeriod::range(QDate(1970, 1, 1), QDate(2300, 1, 1)),
  };
  expectEachPeriodFindsWhatItsRuleKeeps(*ledgers, periods);
  // The day before the epoch holds two entries of each party.
  EXPECT_EQ(ledgers->in(accounting::boundsOf(periods[0]), EntryTime::millis).size(), 4u);
}

// Books on every thread of the pool while the ledgers are first decoded:
// the one decoding holds what the others wait for, so it must not need a
// thread of theirs.
TEST_F(PartyLedgersKept, BooksOnEveryThreadOfThePoolWhileTheLedgersAreDecodedAllFinish) {
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(store::Customer::add(
        Record{{"id", "C" + std::to_string(i)}, {"name", "Party"}, {"transactions", awkwardLedger()}}));
  accounting::forgetPartyLedgersForTesting();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(2);
  std::vector<QFuture<std::size_t>> books;
  for (int i = 0; i < 4; ++i)
    books.push_back(
        QtConcurrent::run([] { return accounting::computeDayBook(BookPeriod::day(kMarch5)).rows.size(); }));
  const bool finished = QTest::qWaitFor(
      [&] { return std::all_of(books.begin(), books.end(), [](const auto& f) { return f.isFinished(); }); },
      60000);
  pool->setMaxThreadCount(threads);
  ASSERT_TRUE(finished);
  // Each ledger's three receipts of the day.
  for (auto& f : books) EXPECT_EQ(f.result(), 40u * 3u);
}

// A ledger as the program writes it is read from its text without the JSON
// parser's values; every form of value it may hold there (numbers of every
// size and shape, texts in any script, the three literals, members the
// books do not read, repeated members) reads as the party decoded whole,
// and so does text the JSON parser refuses.
TEST_F(PartyLedgersKept, AWrittenLedgerReadsAsTheWholeDocumentInEveryValue) {
  const std::string head = R"({"id":"c","name":"Mona","transactions":[)";
  const char* const entries[] = {
      R"({"date":1709625600000,"debit":30,"credit":0,"voucher":"Bill","ref":"INV-1"})",
      R"({"date":-0,"debit":-12,"credit":999999999999999999,"ref":"RCPT-2 | Cash","mode":"Cash"})",
      R"({"date":1234567890123456789,"debit":12345678901234567890,"credit":-9223372036854775808})",
      R"({"date":1.7096256e12,"debit":12.5,"credit":99.995,"ref":"x","voucher":"Receipt"})",
      R"({"date":17096256E3,"debit":1e2,"credit":-0.0,"ref":"","mode":""})",
      R"({"date":"1709625600000","debit":" 12.50 ","credit":"abc","ref":7,"mode":-3,"voucher":1.5})",
      R"({"date":true,"debit":false,"credit":null,"ref":true,"mode":null,"voucher":false})",
      R"({"date":5,"date":6,"debit":1,"debit":"2","ref":"a","ref":null,"voucher":"Bill","voucher":"Receipt"})",
      R"({"note":"paid","n":1.5,"flag":true,"none":null,"date":7,"ref":"RCPT-3"})",
      "{ \"date\" : 8 ,\n\t\"ref\" : \"RCPT-4\" ,\r\n \"debit\" : 4 }",
      "{}",
      "{\"date\":9,\"ref\":\"\xd8\xb9\xd9\x84\xd9\x8a | \xf0\x9f\x98\x80\",\"voucher\":\"\xe2\x82\xb9\"}",
      "{\"date\":10,\"ref\":\"RCPT-5\",\"mode\":\"Cash\"},{\"date\":11,\"ref\":\"RCPT-6\",\"mode\":\"Cash\"}",
  };
  // Text the JSON parser refuses: each one fails the same way both ways.
  const char* const refused[] = {
      R"({"date":01})", R"({"date":1.})", R"({"date":-})", R"({"date":1e})", "{\"ref\":\"a\x01\"}",
      "{\"ref\":\"\xc0\x80\"}", "{\"ref\":\"\xed\xa0\x80\"}", "{\"ref\":\"\xf5\x80\x80\x80\"}",
      "{\"ref\":\"\xe2\x82\"}", R"({"date":tru})", R"({"date":1,})", R"({"date" 1})",
  };
  std::vector<std::string> texts;
  for (const char* e : entries) texts.push_back(head + e + "]}");
  std::string all;
  for (const char* e : entries) all += (all.empty() ? "" : ",") + std::string(e);
  texts.push_back(head + all + "]}");
  for (const char* e : refused) texts.push_back(head + e + "]}");
  for (const std::string& text : texts) expectReadAsWhole(text);
}

// Books on several threads read on several connections at once; each
// connection's note of the file stays good only until someone commits, so
// another connection's write is seen whichever of them reads next.
TEST_F(PartyLedgersKept, AnotherConnectionsWriteIsSeenOnEveryConnectionThatReadItBefore) {
  auto ledger = [](const char* ref) {
    return Record::array({entry(localMillis(kMarch5, QTime(9, 0)), ref, 0, 5)});
  };
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Mona"}, {"transactions", ledger("RCPT-1")}}));
  auto refOn = [](bool otherConnection) {
    // The test thread keeps its connection leased, so a read on another
    // thread takes another one.
    return store::Database::read([&](SQLite::Database&) {
      auto read = [] { return accounting::partyLedgers(PartySide::customers)->all().at(0).ref; };
      return otherConnection ? QtConcurrent::run(read).result() : read();
    });
  };
  EXPECT_EQ(refOn(false), "RCPT-1");
  EXPECT_EQ(refOn(true), "RCPT-1");
  EXPECT_EQ(refOn(false), "RCPT-1");
  {
    test_support::SecondConnection other;
    const Record moved = {{"id", "C1"}, {"name", "Mona"}, {"transactions", ledger("RCPT-2")}};
    SQLite::Statement q(other.db(), "UPDATE customers SET data = ? WHERE id = 'C1'");
    q.bind(1, moved.dump());
    ASSERT_EQ(q.exec(), 1);
  }
  EXPECT_EQ(refOn(true), "RCPT-2");
  EXPECT_EQ(refOn(false), "RCPT-2");
}

// The parties' ledgers are read beside the book's documents on threads of
// their own, except inside a write: there they are read on the writer, so
// a book sees the write's own parties.
TEST_F(PartyLedgersKept, ABookInsideAWriteReadsTheWritesOwnLedgers) {
  const QDate today = QDate::currentDate();
  auto receipt = [&](const char* ref) {
    return Record::array({entry(localMillis(today, QTime(9, 0)), ref, 0, 5)});
  };
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Mona"}, {"transactions", receipt("RCPT-1")}}));
  EXPECT_EQ(accounting::computeDayBook(BookPeriod::day(today)).rows.size(), 1u);
  store::Transaction tx;
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C2"}, {"name", "Omar"}, {"transactions", receipt("RCPT-2")}}));
  const accounting::DayBook book = accounting::computeDayBook(BookPeriod::day(today));
  ASSERT_EQ(book.rows.size(), 2u);
  EXPECT_EQ(book.rows[1].displayRef, "RCPT-2");
  tx.rollback();
}

}  // namespace party_ledgers_test
