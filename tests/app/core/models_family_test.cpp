/*
 * Runs the SQLite-backed record classes through adding, reading, updating and removing, mostly by
 * writing a record, reading it back and comparing the JSON text, so that key order and number
 * forms are checked along with the values. Rows that the classes would refuse to write are planted
 * by raw SQL instead. Failures are then read from three places: the plain return value, the
 * checked variants with their failed flag, and the captured log lines. Quotations differ in that
 * their failures are thrown. A few helpers that need no table, such as random ids, order defaults
 * and the in-memory cart, are covered as well.
 */
#include "core/data_paths.h"
#include "core/models.h"
#include "users/pin.h"

#include "support/temp_data_root.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

using core::Record;
using test_support::LogCapture;

// Adds raw access to the tables beneath the record classes. The plain INSERT creates no table, so
// a test has to call the record class first, through an add or its database function, before it
// plants a row.
class Family : public test_support::DataTest {
 protected:
  // The table name is joined into the SQL because a placeholder can stand only for a value, not
  // for an identifier. The id and the data are bound, so broken JSON needs no quoting.
  void insertRaw(const char* table, const std::string& id, const char* data) {
    core::Database::run([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("INSERT INTO ") + table + " (id, data) VALUES (?, ?)");
      q.bind(1, id);
      // A null pointer leaves SQL NULL in the column, which is a different case from an empty
      // text.
      if (data) q.bind(2, data);
      else q.bind(2);
      q.exec();
    });
  }
  std::string storedText(const char* table, const std::string& id) {
    return core::Database::run([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("SELECT data FROM ") + table + " WHERE id = ?");
      q.bind(1, id);
      return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
};

// An empty string passes too, so the tests check the length separately.
bool fromTable(const QString& s) {
  for (QChar c : s)
    if (!QString(core::kRandomCharacters).contains(c)) return false;
  return true;
}

TEST_F(Family, AddWithoutIdDrawsEightCharactersAndTellsTheCaller) {
  // Each document is taken by value because add writes the drawn id back into its argument. An id
  // of null counts as no id at all.
  for (Record doc : {Record{{"name", "no id"}}, Record{{"id", nullptr}, {"name", "null id"}}}) {
    const auto id = core::Customer::add(doc);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 8);
    EXPECT_TRUE(fromTable(*id)) << id->toStdString();
    EXPECT_EQ(core::text(doc, "id"), *id);
    const auto stored = core::Customer::get(*id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, doc);
  }
}

// The drawn id goes in after the caller's keys, and 12.0 must stay "12.0" in the stored text, not
// shrink to 12.
TEST_F(Family, AddKeepsTheKeyOrderOfTheDocument) {
  Record doc = Record::object();
  doc["zeta"] = 1;
  doc["alpha"] = "a";
  doc["nested"] = Record{{"y", 1}, {"b", 2}};
  doc["price"] = 12.0;
  const auto id = core::Product::add(doc);
  ASSERT_TRUE(id);
  EXPECT_EQ(storedText("products", id->toStdString()),
            R"({"zeta":1,"alpha":"a","nested":{"y":1,"b":2},"price":12.0,"id":")" + id->toStdString() + "\"}");
  EXPECT_EQ(core::Product::get(*id)->dump(), doc.dump());
}

TEST_F(Family, AddWithAGivenIdUsesItsTextForm) {
  Record numeric{{"id", 42}, {"name", "n"}};
  // The number 42 becomes the row key "42", while the document itself keeps its number.
  EXPECT_EQ(core::Kitchen::add(numeric), "42");
  EXPECT_TRUE(numeric["id"].is_number());  // the caller's value is left as it was
  EXPECT_TRUE(core::Kitchen::get("42"));
}

// Adding over a stored id gives up the row's old place: a, b, c and then a again lists as b, c, a.
// An update, by contrast, leaves the row where it was.
TEST_F(Family, AddOverAStoredIdReplacesItAndListsItLast) {
  for (const char* id : {"a", "b", "c"}) core::Customer::add(Record{{"id", id}, {"v", 1}});
  core::Customer::add(Record{{"id", "a"}, {"v", 2}});
  const auto all = core::Customer::getAll();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(core::text(all[0], "id"), "b");
  EXPECT_EQ(core::text(all[1], "id"), "c");
  EXPECT_EQ(core::text(all[2], "id"), "a");
  EXPECT_EQ(core::num(all[2], "v"), 2);
}

TEST_F(Family, UpdateKeepsTheRowsPlaceAndMissingIdsAreFalse) {
  for (const char* id : {"a", "b"}) core::Customer::add(Record{{"id", id}});
  EXPECT_TRUE(core::Customer::update(Record{{"id", "a"}, {"v", 9}}));
  EXPECT_EQ(core::text(core::Customer::getAll()[0], "id"), "a");
  EXPECT_EQ(core::Customer::get("a")->dump(), R"({"id":"a","v":9})");  // replaced, not merged
  // Here update never creates a row. The read that follows shows that the refused record was not
  // slipped in, and a record without an id is refused as well.
  EXPECT_FALSE(core::Customer::update(Record{{"id", "zz"}, {"v", 1}}));
  EXPECT_FALSE(core::Customer::get("zz"));
  EXPECT_FALSE(core::Customer::update(Record{{"v", 1}}));
}

TEST_F(Family, DeleteIsTrueOnlyForAStoredRow) {
  core::Customer::add(Record{{"id", "a"}});
  EXPECT_FALSE(core::Customer::remove("missing"));
  EXPECT_TRUE(core::Customer::remove("a"));
  EXPECT_FALSE(core::Customer::get("a"));
  EXPECT_FALSE(core::Customer::remove("a"));
}

// The same id in two tables names two independent records, so neither add may replace the other.
TEST_F(Family, TablesAreSeparate) {
  core::Customer::add(Record{{"id", "same"}, {"kind", "customer"}});
  core::Supplier::add(Record{{"id", "same"}, {"kind", "supplier"}});
  EXPECT_EQ(core::text(*core::Customer::get("same"), "kind"), "customer");
  EXPECT_EQ(core::text(*core::Supplier::get("same"), "kind"), "supplier");
}

// One bad row costs the whole list: "good" is readable, yet getAll comes back empty. A caller that
// must tell this from an empty table has to use getAllChecked.
TEST_F(Family, AnUndecodableRowEmptiesGetAllButTheErrorChannelSaysItFailed) {
  core::Customer::add(Record{{"id", "good"}});
  insertRaw("customers", "bad", "{not json");
  LogCapture log;
  EXPECT_TRUE(core::Customer::getAll().empty());
  EXPECT_EQ(log.startingWith("SQLite Customer GetAll Error: ").size(), 1);

  const auto checked = core::Customer::getAllChecked();
  EXPECT_TRUE(checked.failed);
  EXPECT_TRUE(checked.value.empty());
  EXPECT_TRUE(checked.error.contains("bad")) << checked.error.toStdString();  // names the row

  // An empty table is not a failure.
  const auto empty = core::Kitchen::getAllChecked();
  EXPECT_FALSE(empty.failed);
  EXPECT_TRUE(empty.value.empty());
}

TEST_F(Family, RowsThatAreNotObjectsOrHaveNoDataFail) {
  // Nothing has been added yet in this test, so this call has to come before the raw inserts for
  // the table to be there.
  core::Customer::database();
  // This is valid JSON, so it is refused for not being an object and not for failing to parse.
  insertRaw("customers", "list", "[1,2]");
  insertRaw("customers", "nodata", nullptr);
  LogCapture log;
  for (const char* id : {"list", "nodata"}) {
    EXPECT_FALSE(core::Customer::get(id)) << id;
    const auto r = core::Customer::getChecked(id);
    EXPECT_TRUE(r.failed) << id;
  }
  // Four lines: two ids, each read once by get and once by getChecked.
  EXPECT_EQ(log.startingWith("SQLite Customer Get Error: ").size(), 4);
  // A missing row is an ordinary empty answer.
  const auto missing = core::Customer::getChecked("nope");
  EXPECT_FALSE(missing.failed);
  EXPECT_FALSE(missing.value);
}

TEST_F(Family, ADocumentThatIsNotJsonIsNotStored) {
  LogCapture log;
  // The JSON library writes NaN as null when dumping, which would lose the value without a word.
  // The add has to fail instead.
  Record nan{{"id", "n"}, {"v", std::nan("")}};
  EXPECT_FALSE(core::Customer::add(nan));
  EXPECT_EQ(log.startingWith("SQLite Customer Add Error: ").size(), 1);
  core::Customer::add(Record{{"id", "u"}});
  // These bytes are not valid UTF-8, which the library's dump refuses by default. The earlier
  // record under "u" must survive the failed update.
  Record badText{{"id", "u"}, {"v", std::string("\xff\xfe")}};
  EXPECT_FALSE(core::Customer::update(badText));
  EXPECT_EQ(log.startingWith("SQLite Customer Update Error: ").size(), 1);
  EXPECT_EQ(core::Customer::get("u")->dump(), R"({"id":"u"})");
  EXPECT_FALSE(core::Customer::get("n"));
}

TEST_F(Family, AnUnopenableFileFailsEveryOperationWithItsLogLine) {
  // The connection is closed before the path changes, so that the next call has to open a file at
  // the new path. SQLite creates a missing file but not the missing folders above it.
  core::Database::closeForTesting();
  core::setDatabasesPath(data().path("no/such/folder"));
  LogCapture log;
  Record doc{{"name", "x"}};
  EXPECT_FALSE(core::Customer::add(doc));
  EXPECT_FALSE(core::Customer::get("x"));
  EXPECT_TRUE(core::Customer::getAll().empty());
  EXPECT_FALSE(core::Customer::update(Record{{"id", "x"}}));
  EXPECT_FALSE(core::Customer::remove("x"));
  EXPECT_FALSE(core::Printer::clear());
  // The plain call answers 0 both for a failure and for a table without purchases; only the
  // checked variant tells them apart.
  EXPECT_EQ(core::Purchase::getMaxSerial(), 0);
  EXPECT_TRUE(core::Purchase::getMaxSerialChecked().failed);
  for (const char* op : {"Add", "Get", "GetAll", "Update", "Delete"})
    EXPECT_EQ(log.startingWith(QString("SQLite Customer %1 Error: ").arg(op)).size(), 1) << op;
  EXPECT_EQ(log.startingWith("SQLite Printer Clear Error: ").size(), 1);
  EXPECT_FALSE(log.startingWith("SQLite Purchase ").isEmpty());
  // Saving a quotation has no false to return, so the same failure arrives as an exception.
  EXPECT_THROW(core::Quotation::save(Record::object()), std::exception);
}

TEST(RandomString, LengthAndCharacterTable) {
  EXPECT_EQ(QString(core::kRandomCharacters).size(), 62);
  EXPECT_EQ(QString(core::kRandomCharacters).toStdString(),
            "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890");
  EXPECT_EQ(core::getRandomString(0), "");
  // A negative length is treated like zero and gives an empty text.
  EXPECT_EQ(core::getRandomString(-3), "");
  const QString five = core::getRandomString(5);
  EXPECT_EQ(five.size(), 5);
  EXPECT_TRUE(fromTable(five));
  // Uniform over the whole table: 62 characters all show up in a long draw.
  const QString many = core::getRandomString(20000);
  // The chance that one given character is absent from 20000 even draws is (61/62)^20000, around
  // 10^-141, so a failure here points to the generator and not to bad luck.
  EXPECT_EQ(std::set<QChar>(many.begin(), many.end()).size(), 62u);
}

TEST_F(Family, WaiterAddFillsSessionDefaults) {
  Record doc{{"name", "Sam"}, {"deviceId", nullptr}};
  const auto id = core::Waiter::add(doc);
  ASSERT_TRUE(id);
  // The null deviceId is filled in place and keeps its position, while the absent fields are
  // appended after the drawn id.
  EXPECT_EQ(doc.dump(), R"({"name":"Sam","deviceId":"","id":")" + id->toStdString() +
                            R"(","isLoggedIn":false,"sessionToken":""})");
  EXPECT_EQ(*core::Waiter::get(*id), doc);
  // Values the caller already set are not overwritten by the defaults, and the keys stay in the
  // order given.
  Record kept{{"isLoggedIn", true}, {"deviceId", "D1"}, {"sessionToken", "T"}};
  core::Waiter::add(kept);
  EXPECT_EQ(core::Waiter::get(core::text(kept, "id"))->dump(), kept.dump());
}

// Unlike the customer update above, this one merges: stored keys keep their value and place unless
// the new record names them, and new keys go to the end. An unknown id creates a row.
TEST_F(Family, WaiterUpdateMergesAndCreates) {
  Record doc{{"name", "Sam"}, {"pin", "x"}, {"isActive", true}, {"createdAt", "2024-01-01T00:00:00.000"}};
  const QString id = *core::Waiter::add(doc);
  EXPECT_TRUE(core::Waiter::update(Record{{"id", id.toStdString()}, {"isActive", false}, {"extra", 1}}));
  Record expected = doc;
  expected["isActive"] = false;
  expected["extra"] = 1;
  EXPECT_EQ(core::Waiter::get(id)->dump(), expected.dump());

  EXPECT_TRUE(core::Waiter::update(Record{{"id", "new"}, {"isActive", true}}));
  EXPECT_EQ(core::Waiter::get("new")->dump(), R"({"id":"new","isActive":true})");
  EXPECT_FALSE(core::Waiter::update(Record{{"isActive", true}}));  // no id: nothing to merge into
  // Only Sam and "new" are there; the update without an id left nothing behind.
  EXPECT_EQ(core::Waiter::getAll().size(), 2u);
}

// A merge needs the old record. Writing the partial one over unreadable text would destroy what is
// stored, so the update fails and the row keeps its text.
TEST_F(Family, WaiterUpdateWritesNothingWhenTheStoredRecordCannotBeRead) {
  core::Waiter::database();
  insertRaw("waiters", "w1", "{broken");
  LogCapture log;
  EXPECT_FALSE(core::Waiter::update(Record{{"id", "w1"}, {"isActive", false}}));
  EXPECT_EQ(storedText("waiters", "w1"), "{broken");
  EXPECT_EQ(log.startingWith("SQLite Waiter Update Error: ").size(), 1);
}

// An absent filter lets every product through, and two filters must both match. The category
// comparison minds case, so "drinks" is not found under "Drinks", and product 3, having no "as",
// drops out only when that filter is set.
TEST_F(Family, ProductFilters) {
  core::Product::add(Record{{"id", "1"}, {"category", "Drinks"}, {"as", "dish"}});
  core::Product::add(Record{{"id", "2"}, {"category", "Food"}, {"as", "dish"}});
  core::Product::add(Record{{"id", "3"}, {"category", "Drinks"}});
  core::Product::add(Record{{"id", "4"}, {"category", "drinks"}, {"as", "item"}});
  auto ids = [](const core::RecordList& l) {
    QStringList out;
    for (const auto& d : l) out << core::text(d, "id");
    return out.join(',');
  };
  EXPECT_EQ(ids(core::Product::getAll()), "1,2,3,4");
  EXPECT_EQ(ids(core::Product::getAll(QString("Drinks"))), "1,3");
  EXPECT_EQ(ids(core::Product::getAll(std::nullopt, QString("dish"))), "1,2");
  EXPECT_EQ(ids(core::Product::getAll(QString("Drinks"), QString("dish"))), "1");
  EXPECT_EQ(ids(core::Product::getAll(QString("Nothing"))), "");
}

TEST_F(Family, PurchaseMaxSerialReadsOnlyFullPurchaseIds) {
  EXPECT_EQ(core::Purchase::getMaxSerial(), 0);
  // Only the first id counts. The others have too few parts, a serial that is not a number, or
  // another prefix, and 99 would win if the prefix were ignored.
  for (const char* id : {"PUR-12-2024-25", "PUR-7-X", "PUR-abc-1-2", "EXP-99-1-1"})
    core::Purchase::add(Record{{"id", id}});
  core::Purchase::add(Record{{"name", "random id"}});
  EXPECT_EQ(core::Purchase::getMaxSerial(), 12);
  // Serials compare as numbers: 013 is 13 and beats 12, although as text it would sort below it.
  core::Purchase::add(Record{{"id", "PUR-013-2025-26"}});
  EXPECT_EQ(core::Purchase::getMaxSerial(), 13);
}

TEST_F(Family, PrinterClearEmptiesTheTable) {
  // Clearing a table that is already empty still counts as success.
  EXPECT_TRUE(core::Printer::clear());
  core::Printer::add(Record{{"name", "p1"}});
  core::Printer::add(Record{{"name", "p2"}});
  EXPECT_TRUE(core::Printer::clear());
  EXPECT_TRUE(core::Printer::getAll().empty());
}

// The PIN is compared as text, so "123" does not match "0123". The first successful login replaces
// the plain PIN in the row with its stored form, and the record handed back already carries the
// new value.
TEST_F(Family, AccountLoginIgnoresEmailCaseAndUpgradesAPlainPin) {
  core::Account::add(Record{{"id", "acc"}, {"email", "Owner@Shop.com"}, {"pin", "0123"}, {"name", "Shop"}});
  EXPECT_FALSE(core::Account::login("owner@shop.com", "123"));
  EXPECT_FALSE(core::Account::login("other@shop.com", "0123"));
  const auto user = core::Account::login("OWNER@shop.COM", "0123");
  ASSERT_TRUE(user);
  const auto stored = core::Account::get("acc");
  const QString pin = core::text(*stored, "pin");
  EXPECT_NE(pin, "0123");
  EXPECT_TRUE(users::isStoredForm(pin));
  EXPECT_EQ(core::text(*user, "pin"), pin);
  EXPECT_EQ(core::text(*stored, "name"), "Shop");
  EXPECT_TRUE(core::Account::login("owner@shop.com", "0123"));  // still matches, now by digest
  EXPECT_FALSE(core::Account::login("owner@shop.com", "0124"));
}

// Both accounts match on email and PIN, so only their order in the table decides.
TEST_F(Family, AccountLoginTakesTheFirstMatchingAccount) {
  const std::string pin = users::makeStoredPin("1111").toStdString();
  core::Account::add(Record{{"id", "first"}, {"email", "a@b.c"}, {"pin", pin}});
  core::Account::add(Record{{"id", "second"}, {"email", "a@b.c"}, {"pin", pin}});
  EXPECT_EQ(core::text(*core::Account::login("a@b.c", "1111"), "id"), "first");
  // An account without a PIN cannot be entered with an empty one.
  core::Account::add(Record{{"id", "nopin"}, {"email", "x@y.z"}});
  EXPECT_FALSE(core::Account::login("x@y.z", ""));
}

// The stamping is done on a copy: status Draft becomes Completed, and an id of "Q-" plus digits
// and a creation time are added, none of which reaches the caller's document.
TEST_F(Family, QuotationSaveStampsACopy) {
  Record doc{{"customer", "Ali"}, {"status", "Draft"}};
  const QString id = core::Quotation::save(doc);
  EXPECT_TRUE(QRegularExpression("^Q-\\d+$").match(id).hasMatch()) << id.toStdString();
  EXPECT_EQ(doc.dump(), R"({"customer":"Ali","status":"Draft"})");  // caller's copy untouched
  const auto all = core::Quotation::getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(core::text(all[0], "status"), "Completed");
  EXPECT_EQ(core::text(all[0], "id"), id);
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)")
                  .match(core::text(all[0], "createdAt"))
                  .hasMatch());
}

// The records are saved as old, new, mid, so neither the saving order nor its reverse gives the
// expected list; it has to come from createdAt. An id and a time that are already present are
// kept.
TEST_F(Family, QuotationsListNewestFirstAndDelete) {
  core::Quotation::save(Record{{"id", "old"}, {"createdAt", "2024-01-01T10:00:00.000"}});
  core::Quotation::save(Record{{"id", "new"}, {"createdAt", "2025-01-01T10:00:00.000"}});
  core::Quotation::save(Record{{"id", "mid"}, {"createdAt", "2024-06-01T10:00:00.000"}});
  QStringList order;
  for (const auto& q : core::Quotation::getAll()) order << core::text(q, "id");
  EXPECT_EQ(order.join(','), "new,mid,old");
  core::Quotation::remove("mid");
  core::Quotation::remove("absent");  // nothing to report
  EXPECT_EQ(core::Quotation::getAll().size(), 2u);
}

TEST_F(Family, QuotationFailuresAreRaised) {
  core::Quotation::_db();
  core::Database::run([](SQLite::Database& db) {
    // Without column names the INSERT needs one value per column in table order, so a column added
    // to this table breaks the test here.
    db.exec(R"(INSERT INTO retail_quotations VALUES ('bad', '2030', 'nope'))");
  });
  EXPECT_THROW(core::Quotation::getAll(), std::exception);
}

TEST_F(Family, StockJournalRowsKeepTheirFieldOrder) {
  // The empty item name turns into "Unknown Item", and the whole quantities 0 and 2 are stored as
  // 0.0 and 2.0.
  Record row = core::Invstock::makeRow("p1", "", 0, 2, core::Invstock::saleNarration("INV-W1-5"),
                                       "2025-01-02T03:04:05.006");
  const auto id = core::Invstock::add(row);
  ASSERT_TRUE(id);
  // The j delimiter is needed because the text contains a closing parenthesis followed by a quote,
  // which would end a plain raw string early.
  const std::string expected =
      R"j({"itemId":"p1","itemName":"Unknown Item","addQty":0.0,"minusQty":2.0,)j"
      R"j("narration":"Sale / Order Placed (Bill No: INV-W1-5)","date":"2025-01-02T03:04:05.006","id":")j" +
      id->toStdString() + "\"}";
  EXPECT_EQ(core::Invstock::get(*id)->dump(), expected);
  EXPECT_EQ(core::Invstock::saleDeletedNarration(""), "Order Deleted (Bill No: Unknown)");
  EXPECT_EQ(core::Invstock::manualNarration(true, ""), "Manual Stock Increase: Inventory Management");
  EXPECT_EQ(core::Invstock::manualNarration(false, "broken"), "Manual Stock Decrease: broken");
  EXPECT_EQ(core::Invstock::purchaseDeletedNarration("PUR-1-2024-25"),
            "Purchase Bill Deleted (Bill No: PUR-1-2024-25)");
}

TEST(OrderFields, PaymentStatusAndWaiterDefaults) {
  EXPECT_EQ(core::paymentStatusOf(Record::object()), "Unpaid");
  EXPECT_EQ(core::paymentStatusOf(Record{{"paymentStatus", nullptr}}), "Unpaid");
  EXPECT_EQ(core::paymentStatusOf(Record{{"paymentStatus", "Credit"}}), "Credit");
  EXPECT_EQ(core::saleWaiterName(""), "Admin");
  // A name of blanks only counts as missing.
  EXPECT_EQ(core::saleWaiterName("   "), "Admin");
  EXPECT_EQ(core::saleWaiterName("Sam"), "Sam");
}

// The timestamp must come back as an integer and not as a floating value. The total stays the text
// "115.00" in the record, and num reads it as 115.
TEST_F(Family, OrdersPassEveryKeyThrough) {
  Record order{{"timestamp", 1735689600123456}, {"finalTotal", "115.00"}, {"zatcaQueueStatus", "pending"}};
  const auto id = core::Order::add(order);
  ASSERT_TRUE(id);
  const Record stored = *core::Order::get(*id);
  EXPECT_EQ(stored, order);
  EXPECT_TRUE(stored["timestamp"].is_number_integer());
  EXPECT_DOUBLE_EQ(core::num(stored, "finalTotal"), 115);
}

// "b" goes in first and must stay first, where a sorted map would begin with "a". The address
// comparison shows that each call returns the same object and not a copy.
TEST_F(Family, CartIsOneProcessWideMapInInsertionOrder) {
  core::Cart::cart()["b"] = Record{{"qty", 1}};
  core::Cart::cart()["a"] = Record{{"qty", 2}};
  EXPECT_EQ(&core::Cart::cart(), &core::Cart::cart());
  EXPECT_EQ(core::Cart::cart().begin().key(), "b");
}

}  // namespace
