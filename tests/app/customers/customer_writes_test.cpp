// The customer operations against a real store: the receipt number over
// every customer, the payment and the deletion that change the record as
// stored at the write, the edit that renames the customer's orders in the
// same transaction, and the deletion PIN.

#include <app/customers/customer_writes.h>
#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/ledger_numbers.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/users/pin.h>
#include <tests/support/records.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace {

using customers::WriteOutcome;
using store::Record;

// Gives a complete receipt whose date is fixed, so two calls with the same arguments are equal
// entries. The deletion tests rely on this, as an entry is found by its content. The credit here
// is that of the entry alone and does not touch the customer's totals.
Record receipt(const char* ref, double credit = 10) {
  return Record{{"date", 1710028800000LL}, {"debit", 0.0}, {"credit", credit},
                {"voucher", "Receipt"},    {"ref", ref},   {"receivedBy", "Admin"}};
}

// Adds helpers that write customers through the store, around it and not at all. The members are
// public because the case tables hold lambdas that call them through a CustomerWrites reference,
// which protected access would refuse from a derived test class. Tests that loop over cases also
// call TearDown and SetUp themselves, in that order, to start each case on a fresh store.
class CustomerWrites : public test_support::DataTest {
 public:
  // The tables are made up front, as rawCustomer and the second connection use plain SQL and need
  // them to exist before any write through the store.
  void SetUp() override {
    DataTest::SetUp();
    store::Customer::ensureTable();
    store::Order::ensureTable();
  }
  void TearDown() override { DataTest::TearDown(); }
  // Debit and credit are taken as records, so a test can store a number or a text such as "30". An
  // id already in the table is replaced. The check is an EXPECT because an ASSERT cannot be used
  // in a function that returns a value.
  QString customer(const char* id, const char* name, const Record& entries, const Record& debit = 0,
                   const Record& credit = 0, const char* phone = "0501") {
    Record c = {{"id", id},       {"name", name},     {"phone", phone},
                {"debit", debit}, {"credit", credit}, {"transactions", entries}};
    EXPECT_TRUE(store::Customer::add(c));
    return id;
  }
  // Reads the row anew on each call. The id must exist, since the result is dereferenced directly.
  Record stored(const char* id) { return *store::Customer::get(id); }
  // Writes a row the family would never write: any data text at all.
  void rawCustomer(const char* id, const char* data) {
    // The data is bound as it is, without passing through the store's own checks, so only the
    // table's triggers see it on the way in.
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "INSERT INTO customers (id, data) VALUES (?, ?)");
      q.bind(1, id);
      q.bind(2, data);
      q.exec();
    });
  }
  // Renaming the table makes later statements on it fail while the database itself stays open,
  // which stands for a read that fails as opposed to one that finds nothing.
  void loseCustomers() {
    store::Database::write(
        [](SQLite::Database& db) { db.exec("ALTER TABLE customers RENAME TO customers_gone"); });
  }
};

// ---------------------------------------------------------------- receipt numbers

TEST_F(CustomerWrites, TheNextReceiptNumberRunsOverEveryCustomerAndPassesOverWhatItCannotRead) {
  // Numbering starts at 1 when no customer has a receipt.
  EXPECT_EQ(customers::nextReceiptNumber(), 1);
  // The reference without a number is skipped, and the 3 next to it in the same ledger still
  // counts.
  customer("c1", "Ali", Record::array({receipt("RCPT-3 | By Cash"), receipt("RCPT-x | By Cash")}));
  // The 40 is on a bill, and only entries whose voucher is a receipt take part.
  customer("c2", "Sara",
           Record::array({receipt("RCPT-7 | By Card"), Record{{"voucher", "Bill"}, {"ref", "RCPT-40"}}}));
  // This ledger is a text that happens to hold an array. It is not parsed, so its 90 must not be
  // counted.
  rawCustomer("c3", R"({"name":"Text","transactions":"[{\"voucher\":\"Receipt\",\"ref\":\"RCPT-90\"}]"})");
  rawCustomer("c4", "not json at all");
  // The array is real but its items are not usable: a bare text is no entry, and a reference that
  // is the number 55 is no receipt text.
  rawCustomer("c5", R"({"transactions":[1,"RCPT-70",null,{"voucher":"Receipt","ref":55}]})");
  rawCustomer("c6", R"([{"voucher":"Receipt","ref":"RCPT-60"}])");
  // Of all the rows only 3 and 7 count, so the next is 8. One bad row must neither raise the
  // number nor stop the read.
  EXPECT_EQ(customers::nextReceiptNumber(), 8);
}

TEST_F(CustomerWrites, AReceiptWrittenByAnotherConnectionMovesTheNextNumber) {
  customer("c1", "Ali", Record::array({receipt("RCPT-3 | By Cash")}));
  // This first read matters: it gives the process a number to hold on to, which the write below
  // then makes stale.
  EXPECT_EQ(customers::nextReceiptNumber(), 4);  // read and kept
  test_support::SecondConnection other;
  const Record moved = {{"name", "Ali"}, {"transactions", Record::array({receipt("RCPT-20 | By Cash")})}};
  // The write goes through a connection of its own, so this process gets no call that could tell
  // it of the change.
  SQLite::Statement q(other.db(), "UPDATE customers SET data = ? WHERE id = 'c1'");
  q.bind(1, moved.dump());
  q.exec();
  EXPECT_EQ(customers::nextReceiptNumber(), 21);
  // A payment of this process keeps the read; another connection's receipt
  // written after it still counts.
  EXPECT_EQ(customers::receivePayment("c1", 5, "By Cash", 0).entry["ref"], "RCPT-21 | By Cash");
  // The second payment must build on the first one's 21, although no read of the number was asked
  // for in between.
  EXPECT_EQ(customers::receivePayment("c1", 5, "By Cash", 0).entry["ref"], "RCPT-22 | By Cash");
  // This replaces the whole record, so receipts 21 and 22 are gone with it and the 50 alone
  // decides the next number.
  const Record later = {{"name", "Ali"}, {"transactions", Record::array({receipt("RCPT-50 | By Cash")})}};
  SQLite::Statement again(other.db(), "UPDATE customers SET data = ? WHERE id = 'c1'");
  again.bind(1, later.dump());
  again.exec();
  EXPECT_EQ(customers::nextReceiptNumber(), 51);
}

// The largest number of each ledger, kept by the table's triggers in SQL
// for a row written through the store and one written by anything else:
// both read a reference as the numbering does.
TEST_F(CustomerWrites, EachLedgersLargestNumberIsKeptByTheTableAsTheNumberingReadsIt) {
  // The list goes to the edges of what a reference can hold: Unicode spaces around the digits, a
  // zero-width space, leading zeros, signs, fractions and exponents, digits of another script, and
  // the largest 64-bit integer followed by one that does not fit. No results are listed, since the
  // point is that the SQL and the C++ reading agree.
  const char* refs[] = {"RCPT-12 | By Cash",
                        "RCPT-7|By Card",
                        "RCPT-x | By Cash",
                        "RCPT-",
                        "RCPT- 9 ",
                        "RCPT-RCPT-4 | a | b",
                        "RCPT-+5",
                        "RCPT-007 | By UPI",
                        "RCPT-\u00a011\u3000\u2028| By Bank",
                        "RCPT-5\u200b",
                        "RCPT-9223372036854775807",
                        "RCPT-9223372036854775808",
                        "RCPT-000000000000000000000042",
                        "RCPT--3",
                        "RCPT-0",
                        "RCPT-\u0661\u0662",
                        "RCPT-1 2",
                        "RCPT-1.0",
                        "RCPT-1e3",
                        "rcpt-5",
                        " RCPT-6"};
  // Reads the kept number directly, not through the numbering. No row gives nullopt, and a ledger
  // without a usable number is expected to have no row: SQLite reads a NULL column as 0, which
  // would not equal nullopt.
  const auto column = [](const std::string& id) {
    return store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT largest FROM customer_receipt_numbers WHERE id = ?");
      q.bind(1, id);
      return q.executeStep() ? q.getColumn(0).getInt64() : std::optional<std::int64_t>();
    });
  };
  int i = 0;
  for (const char* escaped : refs) {
    // Quoting the text and parsing it as JSON turns any escapes in it into the characters
    // themselves.
    const std::string ref = Record::parse(std::string("\"") + escaped + "\"").get<std::string>();
    const auto n = customers::receiptNumberOf(QString::fromStdString(ref));
    // The kept number follows receiptNumberOf with two limits: it must be at least 1, and the text
    // must begin with the exact prefix. Calling rfind with position 0 tests only the start, so
    // "rcpt-5" and " RCPT-6" are expected to have none.
    const std::optional<std::int64_t> expected =
        n && *n >= 1 && ref.rfind("RCPT-", 0) == 0 ? n : std::optional<std::int64_t>();
    // Each reference is stored twice, as w0 and r0, w1 and r1 and so on. The counter moves on in
    // the second name only, so the pair shares its number.
    const std::string written = "w" + std::to_string(i), raw = "r" + std::to_string(i++);
    // The extra receipt without a number must not disturb the result, whether or not the first one
    // has a number.
    customer(written.c_str(), "Ali", Record::array({receipt(ref.c_str()), receipt("RCPT-x")}));
    rawCustomer(raw.c_str(), Record{{"transactions", Record::array({receipt(ref.c_str())})}}.dump().c_str());
    EXPECT_EQ(column(written), expected) << escaped;
    EXPECT_EQ(column(raw), expected) << escaped;
  }
}

TEST_F(CustomerWrites, TheNumberIsReadFromItsIndexAndTheStepReadsTheRowsWrittenBefore) {
  // Asks SQLite how it would run the numbering's own statement. Finding the index name there shows
  // that the largest number is looked up and not searched for in every ledger.
  const std::string plan =
      store::Customer::queryPlan(store::largestLedgerNumberSql(store::kCustomerReceipts));
  EXPECT_NE(plan.find("customer_receipt_numbers_largest"), std::string::npos) << plan;
  customer("c1", "Ali", Record::array({receipt("RCPT-3 | By Cash")}));
  // Broken JSON must not make the insert fail, and later must not stop the step that rebuilds the
  // numbers.
  rawCustomer("c2", "{");
  rawCustomer("c3", R"({"transactions":[{"voucher":"Receipt","ref":"RCPT-41 | By Cash"}]})");
  // Replaced, renamed and removed rows take their numbers with them.
  customer("c4", "Omar", Record::array({receipt("RCPT-90 | By Cash")}));
  // Writing c4 again lowers its largest number from 90 to 50. The old 90 must go, which shows only
  // once the higher 95 has been removed below.
  customer("c4", "Omar", Record::array({receipt("RCPT-50 | By Cash")}));
  customer("c5", "Sara", Record::array({receipt("RCPT-95 | By Cash")}));
  // Changing the id must move the number along with the row. The 96 below holds because 95 now
  // belongs to c6, and removing c6 has to find it there.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("UPDATE customers SET id = 'c6' WHERE id = 'c5'"); });
  EXPECT_EQ(customers::nextReceiptNumber(), 96);
  ASSERT_TRUE(store::Customer::remove("c6"));
  // With 95 gone the largest is the 50 of c4. An answer of 91 would mean that the replaced receipt
  // had left its number behind.
  EXPECT_EQ(customers::nextReceiptNumber(), 51);
  // A file whose table lost its numbers (a restore takes the triggers out
  // and runs the step again): the step reads them from the records.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM customer_receipt_numbers"); });
  // Numbering falls back to 1 although the receipts are still in the records, which shows that it
  // relies on the kept numbers alone.
  EXPECT_EQ(customers::nextReceiptNumber(), 1);
  // Running the step again fills the numbers from the stored ledgers, the raw rows included, so
  // the next is 51 as before.
  store::Database::write(
      [](SQLite::Database& db) { store::detail::createLedgerNumbers(db, store::kCustomerReceipts); });
  EXPECT_EQ(customers::nextReceiptNumber(), 51);
}

// ---------------------------------------------------------------- payments

TEST_F(CustomerWrites, APaymentAppendsANumberedReceiptAndRaisesCredit) {
  // The credit is the text "30" on purpose: the payment must read it as an amount and write back a
  // number, 30 + 12.5 = 42.5, instead of joining texts or starting from zero.
  customer("c1", "Ali", Record::array({receipt("RCPT-3 | By Cash")}), 100, "30");
  // The highest number sits with another customer, so c1 gets 8 and not the 4 that its own ledger
  // would suggest.
  customer("c2", "Sara", Record::array({receipt("RCPT-7 | By Card")}));
  const WriteOutcome out = customers::receivePayment("c1", 12.5, "By Cash", 1710028800000LL);
  ASSERT_TRUE(out.done()) << out.error.toStdString();
  const Record c = stored("c1");
  EXPECT_EQ(c["credit"], 42.5);
  EXPECT_EQ(c["debit"], 100.0);
  ASSERT_EQ(c["transactions"].size(), 2u);
  // The returned entry must match the stored one to the letter, so that the page can later hand it
  // to deleteEntry, which looks for an equal entry.
  EXPECT_EQ(c["transactions"][1].dump(), out.entry.dump());
  EXPECT_EQ(out.entry["ref"], "RCPT-8 | By Cash");
  EXPECT_EQ(out.customer, c);
}

// The debt is debit less credit before the payment, and never less than zero. The payment covers
// it first and the rest is a deposit: with 40 and 30 the debt is 10, so a payment of 25 splits
// into 10 and 15. With 10 and 30 there is no debt, and all 20 are a deposit.
TEST_F(CustomerWrites, AReceiptSettlesTheDebtAsItStoodFirstAndTheRestIsAnAdvance) {
  struct Case {
    const char* what;
    double debit, credit, paid;
    double toDebt, deposit;
  };
  for (const Case& c :
       {Case{"within the debt", 100, 30, 12.5, 12.5, 0}, Case{"more than the debt", 40, 30, 25, 10, 15},
        Case{"already in advance", 10, 30, 20, 0, 20}, Case{"no debt", 0, 0, 7.35, 0, 7.35},
        Case{"the whole debt", 27.1, 0, 27.1, 27.1, 0}}) {
    // The customer is removed and added anew, so the receipt of this case is the first entry of
    // its ledger.
    store::Customer::remove("c1");
    customer("c1", "Ali", Record::array(), c.debit, c.credit);
    const WriteOutcome out = customers::receivePayment("c1", c.paid, "By Cash", 1710028800000LL);
    ASSERT_TRUE(out.done()) << c.what;
    const Record entry = stored("c1")["transactions"][0];
    // The amounts are compared exactly, so the split must not leave rounding traces such as a tiny
    // deposit when the whole 27.1 is paid.
    EXPECT_EQ(entry["appliedToDebt"].get<double>(), c.toDebt) << c.what;
    EXPECT_EQ(entry["depositAmount"].get<double>(), c.deposit) << c.what;
  }
}

TEST_F(CustomerWrites, APaymentKeepsAReceiptAnotherWriterAddedSinceThePageRead) {
  customer("c1", "Ali", Record::array(), 0, 0);
  // A LAN client adds a receipt to the record while the ledger page shows
  // the record as it was.
  test_support::SecondConnection other;
  // The other writer's record replaces the whole data, with a receipt and a credit of 5 that this
  // process has not seen.
  const Record lan = {{"id", "c1"},
                      {"name", "Ali"},
                      {"debit", 0},
                      {"credit", 5},
                      {"transactions", Record::array({receipt("RCPT-1 | By Card", 5)})}};
  SQLite::Statement q(other.db(), "UPDATE customers SET data = ? WHERE id = 'c1'");
  q.bind(1, lan.dump());
  q.exec();
  // Only the id and the payment are passed, not a copy of the customer, so the ledger and the
  // totals have to come from the row as it is now.
  ASSERT_TRUE(customers::receivePayment("c1", 20, "By Cash", 0).done());
  const Record c = stored("c1");
  ASSERT_EQ(c["transactions"].size(), 2u);
  EXPECT_EQ(c["transactions"][0]["ref"], "RCPT-1 | By Card");
  EXPECT_EQ(c["transactions"][1]["ref"], "RCPT-2 | By Cash");
  // 5 + 20 = 25. A payment built on the older record would store 20 and drop the other receipt.
  EXPECT_EQ(c["credit"], 25.0);
}

// Finding the next number and storing the receipt must be one step that no other payment can
// enter. Otherwise both threads could read 7 and both take 8. Two customers are used, so the clash
// is over the number and not over one row.
TEST_F(CustomerWrites, TwoPaymentsAtOnceTakeTwoNumbers) {
  customer("c1", "Ali", Record::array({receipt("RCPT-7 | By Cash")}));
  customer("c2", "Sara", Record::array());
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  // Both threads wait on the shared future, so they set off together once the promise is kept.
  auto pay = [start](const char* id) {
    start.wait();
    return customers::receivePayment(id, 10, "By Cash", 0);
  };
  // The async policy forces real threads. A deferred call would run only inside get, one after the
  // other, and the test would prove nothing.
  auto a = std::async(std::launch::async, pay, "c1");
  auto b = std::async(std::launch::async, pay, "c2");
  go.set_value();
  const WriteOutcome first = a.get(), second = b.get();
  ASSERT_TRUE(first.done() && second.done());
  std::vector<std::string> refs = {first.entry["ref"], second.entry["ref"]};
  // Either thread may win, so the references are sorted before they are compared.
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(refs, (std::vector<std::string>{"RCPT-8 | By Cash", "RCPT-9 | By Cash"}));
}

// Gone means that the customer is no longer there, while Failed covers a ledger that cannot be
// appended to and a table that cannot be read. In each case the stored row has to stay as it was.
TEST_F(CustomerWrites, APaymentThatCannotBeWrittenWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(CustomerWrites&)> arrange;
    WriteOutcome::Kind kind;
  };
  const Case cases[] = {
      {"customer gone", [](CustomerWrites&) {}, WriteOutcome::Kind::Gone},
      {"ledger of another kind",
       [](CustomerWrites& t) { t.rawCustomer("c1", R"({"id":"c1","name":"Ali","transactions":"text"})"); },
       WriteOutcome::Kind::Failed},
      {"table unreadable",
       [](CustomerWrites& t) {
         t.customer("c1", "Ali", Record::array());
         t.loseCustomers();
       },
       WriteOutcome::Kind::Failed},
  };
  for (const Case& c : cases) {
    // Each case starts on a fresh store. Tearing down first keeps the calls paired with the SetUp
    // before the test and the TearDown after it.
    TearDown();
    SetUp();
    c.arrange(*this);
    // Once the table is renamed there is no row to read back, so only the kind of the outcome is
    // checked for that case.
    const bool readable = std::string(c.name) != "table unreadable";
    // The row is read over a separate connection, which sees only what was committed, and it is
    // compared as text so that even a reordered key would show.
    const std::string before = readable ? test_support::SecondConnection().dataOf("customers", "c1") : "";
    EXPECT_EQ(customers::receivePayment("c1", 10, "By Cash", 0).kind, c.kind) << c.name;
    if (readable) {
      EXPECT_EQ(test_support::SecondConnection().dataOf("customers", "c1"), before) << c.name;
    }
  }
}

// ---------------------------------------------------------------- deletions

TEST_F(CustomerWrites, ADeletionLowersTheTotalsNotBelowZero) {
  // The stored totals are set independently of the entries, so they can be smaller than what is
  // taken off. A credit of 60 less 100 stops at 0, 150 less 100 leaves 50, and a debit of 500 less
  // 200 leaves 300.
  struct Case {
    double debit, credit;
    Record entry;
    double debitAfter, creditAfter;
  };
  const Case cases[] = {
      {0, 60, receipt("RCPT-1 | By Cash", 100), 0, 0},
      {0, 150, receipt("RCPT-1 | By Cash", 100), 0, 50},
      {500, 0, Record{{"date", 1}, {"debit", 200}, {"credit", 0}, {"voucher", "Bill"}, {"ref", "7"}}, 300, 0},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // A second entry stands after the deleted one, to show that the rest of the ledger survives.
    customer("c1", "Ali", Record::array({c.entry, receipt("RCPT-2 | By Card", 1)}), c.debit, c.credit);
    ASSERT_TRUE(customers::deleteEntry("c1", c.entry).done());
    const Record after = stored("c1");
    EXPECT_EQ(after["debit"], c.debitAfter);
    EXPECT_EQ(after["credit"], c.creditAfter);
    ASSERT_EQ(after["transactions"].size(), 1u);
    EXPECT_EQ(after["transactions"][0]["ref"], "RCPT-2 | By Card");
  }
}

TEST_F(CustomerWrites, ADeletionDropsOnlyTheFirstEqualEntryAndKeepsWhatOthersAdded) {
  // Two identical entries cannot be told apart by content, so a deletion must take out one and
  // lower the credit once.
  const Record twice = receipt("RCPT-1 | By Cash", 10);
  customer("c1", "Ali", Record::array({twice, twice}), 0, 20);
  // A bill posted by a sale after the page read the record.
  Record c = stored("c1");
  c["transactions"].push_back(
      Record{{"date", 2}, {"debit", 70}, {"credit", 0}, {"voucher", "Bill"}, {"ref", "9"}});
  c["debit"] = 70;
  ASSERT_TRUE(store::Customer::update(c));
  // The entry is given as the page knew it, without the bill added since. The deletion has to
  // search the ledger as it is now.
  ASSERT_TRUE(customers::deleteEntry("c1", twice).done());
  const Record after = stored("c1");
  // One of the twins and the bill remain. The credit falls from 20 to 10, and the debit of 70 that
  // came with the bill is kept.
  ASSERT_EQ(after["transactions"].size(), 2u);
  EXPECT_EQ(after["transactions"][1]["ref"], "9");
  EXPECT_EQ(after["debit"], 70.0);
  EXPECT_EQ(after["credit"], 10.0);
}

TEST_F(CustomerWrites, AnEntryAlreadyGoneIsToldApartFromAFailure) {
  customer("c1", "Ali", Record::array({receipt("RCPT-1 | By Cash")}), 0, 10);
  // The customer exists but has no equal entry, so the answer is Gone and the ledger keeps its one
  // receipt.
  EXPECT_EQ(customers::deleteEntry("c1", receipt("RCPT-5 | By Cash")).kind, WriteOutcome::Kind::Gone);
  EXPECT_EQ(stored("c1")["transactions"].size(), 1u);
  loseCustomers();
  // The same call on an entry that does exist must give Failed once the table cannot be read,
  // since nothing is known then about the entry.
  EXPECT_EQ(customers::deleteEntry("c1", receipt("RCPT-1 | By Cash")).kind, WriteOutcome::Kind::Failed);
}

// ---------------------------------------------------------------- edits

class CustomerEdit : public CustomerWrites {
 public:
  // The name and phone are set after the extra keys, so those keys can change the kind of order
  // but not whose it is. The address "old" lets a test see whether the edit reached the order.
  void order(const char* id, const char* name, const char* phone, const Record& more = Record::object()) {
    Record o = test_support::orderRecord({.id = id}, more);
    o["customerName"] = name;
    o["customerPhone"] = phone;
    o["customerAddress"] = "old";
    ASSERT_TRUE(store::Order::add(o));
  }
  Record orderOf(const char* id) { return *store::Order::get(id); }
  // Starts from c1 as stored, so the fields a test does not name keep their values when the form
  // is saved. The customer c1 must be added first.
  customers::CustomerForm form(const char* name, const char* phone, const char* address) {
    customers::CustomerForm f = customers::CustomerForm::of(stored("c1"));
    f["name"] = name;
    f["phone"] = phone;
    f["address"] = address;
    return f;
  }
};

// An order belongs to the customer when its name is equal in any case and its phone is equal. The
// name in the order is not trimmed, so "Ali " in o4 is someone else. Credit notes and deleted
// orders keep the name they were issued under.
TEST_F(CustomerEdit, TheCustomersLiveOrdersAreRenamedByItsOldNameAndPhone) {
  customer("c1", "Ali", Record::array(), 0, 0, "0501");
  order("o1", "ali", "0501");
  order("o2", "ALI", "0501");
  order("o3", "Ali", "0502");
  order("o4", "Ali ", "0501");
  order("o5", "ali", "0501", {{"documentType", "creditNote"}});
  order("o6", "ali", "0501", {{"isDeleted", true}});
  // The last two arguments are the name and phone from before the edit, as the orders still carry
  // those. The new name is trimmed before it is stored in the record and in the orders.
  ASSERT_TRUE(customers::updateCustomer("c1", form(" Ali Khan ", "0509", "Riyadh"), "Ali", "0501").done());
  struct Case {
    const char* id;
    const char* name;
    const char* phone;
  };
  const Case cases[] = {{"o1", "Ali Khan", "0509"}, {"o2", "Ali Khan", "0509"}, {"o3", "Ali", "0502"},
                        {"o4", "Ali ", "0501"},     {"o5", "ali", "0501"},      {"o6", "ali", "0501"}};
  for (const Case& c : cases) {
    EXPECT_EQ(store::text(orderOf(c.id), "customerName"), c.name) << c.id;
    EXPECT_EQ(store::text(orderOf(c.id), "customerPhone"), c.phone) << c.id;
  }
  EXPECT_EQ(store::text(orderOf("o1"), "customerAddress"), "Riyadh");
  EXPECT_EQ(store::text(stored("c1"), "name"), "Ali Khan");
}

TEST_F(CustomerEdit, TheOrdersAreFoundFromAnIndexAndANameOrPhoneStoredAsANumberStillCounts) {
  const std::string plan = store::Order::queryPlan(customers::ordersOfCustomerSql());
  // A covering index holds all the columns the query needs, so the orders themselves are not read
  // to find the matches.
  EXPECT_NE(plan.find("COVERING INDEX"), std::string::npos) << plan;
  customer("c1", "7", Record::array(), 0, 0, "501");
  Record o = test_support::orderRecord({.id = "o1"});
  // The name and phone are numbers here, while the search passes texts. Without a conversion in
  // the index, 7 and "7" would not be equal and o1 would be missed.
  o["customerName"] = 7;
  o["customerPhone"] = 501;
  ASSERT_TRUE(store::Order::add(o));
  order("o2", "7", "501");
  order("o3", "7", "502");
  EXPECT_EQ(customers::ordersOfCustomer("7", "501"), (std::vector<QString>{"o2", "o1"}));
}

// An empty old phone drops the phone from the match instead of asking for orders without one, so
// o1 is changed although it carries 0501.
TEST_F(CustomerEdit, WithoutAPhoneEveryOrderOfTheNameIsRenamed) {
  customer("c1", "Ali", Record::array(), 0, 0, "");
  order("o1", "ali", "0501");
  order("o2", "Ali", "");
  ASSERT_TRUE(customers::updateCustomer("c1", form("Ali", "0509", ""), "Ali", "").done());
  EXPECT_EQ(store::text(orderOf("o1"), "customerPhone"), "0509");
  EXPECT_EQ(store::text(orderOf("o2"), "customerPhone"), "0509");
}

TEST_F(CustomerEdit, OnlyTheThreeKeysOfAnOrderAndTheThirteenOfTheRecordChange) {
  customer("c1", "Ali", Record::array({receipt("RCPT-1 | By Cash")}), 40, 10);
  order("o1", "Ali", "0501");
  // Written after the page read the order: an e-invoice outcome, and a
  // receipt on the customer.
  ASSERT_TRUE(store::Order::patch("o1", Record{{"zatcaStatus", "REPORTED"}}));
  // Adds a receipt and a key the form does not know. Both have to outlive the edit, which writes
  // its own fields into the stored record and does not replace it.
  Record c = stored("c1");
  c["transactions"].push_back(receipt("RCPT-2 | By Card"));
  c["loyalty"] = 3;
  ASSERT_TRUE(store::Customer::update(c));
  customers::CustomerForm f = form("Ali", "0501", "New");
  // The form's other fields are trimmed on saving as well, so this is stored as "300".
  f["vatNo"] = " 300 ";
  ASSERT_TRUE(customers::updateCustomer("c1", f, "Ali", "0501").done());
  EXPECT_EQ(store::text(orderOf("o1"), "zatcaStatus"), "REPORTED");
  const Record after = stored("c1");
  EXPECT_EQ(after["transactions"].size(), 2u);
  EXPECT_EQ(after["loyalty"], 3);
  EXPECT_EQ(after["vatNo"], "300");
  EXPECT_EQ(after["debit"], 40.0);
}

TEST_F(CustomerEdit, AFailedRenameChangesNeitherTheCustomerNorAnyOrder) {
  customer("c1", "Ali", Record::array(), 0, 0, "0501");
  order("o1", "Ali", "0501");
  order("o2", "Ali", "0501");
  // The trigger refuses the change of o2 alone, so the failure can come after o1 has been renamed.
  // ABORT undoes only the statement that hit it, so it takes the rollback of the shared
  // transaction to restore o1 and the customer.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON orders WHEN OLD.id = 'o2' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  EXPECT_EQ(customers::updateCustomer("c1", form("Omar", "0501", ""), "Ali", "0501").kind,
            WriteOutcome::Kind::Failed);
  EXPECT_EQ(store::text(stored("c1"), "name"), "Ali");
  EXPECT_EQ(store::text(orderOf("o1"), "customerName"), "Ali");
}

// ---------------------------------------------------------------- the deletion PIN

TEST_F(CustomerWrites, TheDeletionPinIsAnAccountsPinElseTheFallback) {
  using customers::PinCheck;
  // The two optionals decide which PIN is valid. Any account shuts out both the preference and the
  // built-in PIN, and without an account a preference that is set replaces the built-in one. The
  // entered text is trimmed.
  struct Case {
    const char* name;
    std::optional<const char*> accountPin;  // none: no account
    std::optional<const char*> fallback;    // the preference, as a PIN to digest
    const char* entered;
    PinCheck result;
  };
  const Case cases[] = {
      {"no account, built-in", std::nullopt, std::nullopt, "9072", PinCheck::Passed},
      {"no account, other", std::nullopt, std::nullopt, "1234", PinCheck::Wrong},
      {"no account, set fallback", std::nullopt, "5555", " 5555 ", PinCheck::Passed},
      {"no account, set fallback, built-in", std::nullopt, "5555", "9072", PinCheck::Wrong},
      {"account pin", "1111", std::nullopt, "1111", PinCheck::Passed},
      {"account, built-in", "1111", std::nullopt, "9072", PinCheck::Wrong},
      {"account, fallback", "1111", "5555", "5555", PinCheck::Wrong},
  };
  for (const Case& c : cases) {
    // An account or a preference left over from the case before would change which PIN counts, so
    // each case starts afresh.
    TearDown();
    SetUp();
    if (c.accountPin) {
      ASSERT_TRUE(store::Account::add(test_support::accountRecord({.pin = *c.accountPin})));
    }
    // The preference holds the stored form of a PIN and not its digits, so it has to go through
    // makeStoredPin for the check to match.
    if (c.fallback)
      platform::Preferences::setString(customers::kFallbackDeletePinKey, users::makeStoredPin(*c.fallback));
    EXPECT_EQ(customers::checkDeletePin(c.entered), c.result) << c.name;
  }
}

// Failing to read the accounts must not be taken for having none, because the fallback would then
// pass. The table is made first so that there is something to rename.
TEST_F(CustomerWrites, UnreadableAccountsRefuseTheDeletionPin) {
  store::Account::ensureTable();
  store::Database::write(
      [](SQLite::Database& db) { db.exec("ALTER TABLE accounts RENAME TO accounts_gone"); });
  EXPECT_EQ(customers::checkDeletePin("9072"), customers::PinCheck::Unreadable);
}

}  // namespace
