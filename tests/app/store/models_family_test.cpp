/*
 * Runs the store's record types against a real SQLite file, through their public calls and, where
 * the stored text matters, through direct SQL on the same tables. Documents go in through add or
 * save and come back through get and getAll; comparing dumps rather than values also checks key
 * order. Failures show in up to three places: the plain return value, the Checked result and the
 * captured log lines. A LogCapture is therefore made before the calls whose lines it counts, and
 * rows planted by hand need their table to exist first.
 */
#include <app/platform/data_paths.h>
#include <app/store/models.h>

#include <tests/support/temp_data_root.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

using store::Record;
using test_support::LogCapture;

class Family : public test_support::DataTest {
 protected:
  // The table name is joined into the SQL because SQLite cannot bind an identifier, so pass fixed
  // names only; id and data are bound. The insert does not create the table, so a test first calls
  // add or database() on the type that owns it.
  void insertRaw(const char* table, const std::string& id, const char* data) {
    store::Database::run([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("INSERT INTO ") + table + " (id, data) VALUES (?, ?)");
      q.bind(1, id);
      // The one-argument bind writes SQL NULL, which is not the same row as one holding an empty
      // string.
      if (data)
        q.bind(2, data);
      else
        q.bind(2);
      q.exec();
    });
  }
  std::string storedText(const char* table, const std::string& id) {
    return store::Database::run([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("SELECT data FROM ") + table + " WHERE id = ?");
      q.bind(1, id);
      return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
};

// An empty string passes too, so callers check the length separately.
bool fromTable(const QString& s) {
  for (QChar c : s)
    if (!QString(store::kRandomCharacters).contains(c)) return false;
  return true;
}

TEST_F(Family, AddWithoutIdDrawsEightCharactersAndTellsTheCaller) {
  // Each document is copied out of the list because list elements are const and add writes the new
  // id into its argument. An id that is null counts as no id.
  for (Record doc : {Record{{"name", "no id"}}, Record{{"id", nullptr}, {"name", "null id"}}}) {
    const auto id = store::Customer::add(doc);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 8);
    EXPECT_TRUE(fromTable(*id)) << id->toStdString();
    EXPECT_EQ(store::text(doc, "id"), *id);
    const auto stored = store::Customer::get(*id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, doc);
  }
}

// The keys are deliberately not in alphabetical order, so a sorting map would fail here. The id
// was missing, so it is appended last, and 12.0 must not shrink to 12.
TEST_F(Family, AddKeepsTheKeyOrderOfTheDocument) {
  Record doc = Record::object();
  doc["zeta"] = 1;
  doc["alpha"] = "a";
  doc["nested"] = Record{{"y", 1}, {"b", 2}};
  doc["price"] = 12.0;
  const auto id = store::Product::add(doc);
  ASSERT_TRUE(id);
  EXPECT_EQ(
      storedText("products", id->toStdString()),
      R"({"zeta":1,"alpha":"a","nested":{"y":1,"b":2},"price":12.0,"id":")" + id->toStdString() + "\"}");
  EXPECT_EQ(store::Product::get(*id)->dump(), doc.dump());
}

TEST_F(Family, AddWithAGivenIdUsesItsTextForm) {
  Record numeric{{"id", 42}, {"name", "n"}};
  // The number 42 is stored under the text key "42", and that text is what add returns and get
  // expects.
  EXPECT_EQ(store::Kitchen::add(numeric), "42");
  EXPECT_TRUE(numeric["id"].is_number());  // the caller's value is left as it was
  EXPECT_TRUE(store::Kitchen::get("42"));
}

// Adding over an id moves the row to the end: a, b, c followed by a second a lists as b, c, a.
// Code that must keep a row's place uses update instead.
TEST_F(Family, AddOverAStoredIdReplacesItAndListsItLast) {
  for (const char* id : {"a", "b", "c"}) store::Customer::add(Record{{"id", id}, {"v", 1}});
  store::Customer::add(Record{{"id", "a"}, {"v", 2}});
  const auto all = store::Customer::getAll();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(store::text(all[0], "id"), "b");
  EXPECT_EQ(store::text(all[1], "id"), "c");
  EXPECT_EQ(store::text(all[2], "id"), "a");
  EXPECT_EQ(store::num(all[2], "v"), 2);
}

TEST_F(Family, UpdateKeepsTheRowsPlaceAndMissingIdsAreFalse) {
  for (const char* id : {"a", "b"}) store::Customer::add(Record{{"id", id}});
  EXPECT_TRUE(store::Customer::update(Record{{"id", "a"}, {"v", 9}}));
  EXPECT_EQ(store::text(store::Customer::getAll()[0], "id"), "a");
  EXPECT_EQ(store::Customer::get("a")->dump(), R"({"id":"a","v":9})");  // replaced, not merged
  EXPECT_FALSE(store::Customer::update(Record{{"id", "zz"}, {"v", 1}}));
  EXPECT_FALSE(store::Customer::get("zz"));
  // Without an id there is no row to aim at, so the answer is false, as for an unknown id.
  EXPECT_FALSE(store::Customer::update(Record{{"v", 1}}));
}

TEST_F(Family, DeleteIsTrueOnlyForAStoredRow) {
  store::Customer::add(Record{{"id", "a"}});
  EXPECT_FALSE(store::Customer::remove("missing"));
  EXPECT_TRUE(store::Customer::remove("a"));
  EXPECT_FALSE(store::Customer::get("a"));
  EXPECT_FALSE(store::Customer::remove("a"));
}

TEST_F(Family, TablesAreSeparate) {
  store::Customer::add(Record{{"id", "same"}, {"kind", "customer"}});
  store::Supplier::add(Record{{"id", "same"}, {"kind", "supplier"}});
  EXPECT_EQ(store::text(*store::Customer::get("same"), "kind"), "customer");
  EXPECT_EQ(store::text(*store::Supplier::get("same"), "kind"), "supplier");
}

// The readable row is there to show that one bad row discards the whole list, not just itself. The
// plain getAll then looks like an empty table, and only the checked result or the log tells them
// apart.
TEST_F(Family, AnUndecodableRowEmptiesGetAllButTheErrorChannelSaysItFailed) {
  store::Customer::add(Record{{"id", "good"}});
  insertRaw("customers", "bad", "{not json");
  LogCapture log;
  EXPECT_TRUE(store::Customer::getAll().empty());
  EXPECT_EQ(log.startingWith("SQLite Customer GetAll Error: ").size(), 1);

  const auto checked = store::Customer::getAllChecked();
  EXPECT_TRUE(checked.failed);
  EXPECT_TRUE(checked.value.empty());
  EXPECT_TRUE(checked.error.contains("bad")) << checked.error.toStdString();  // names the row

  // An empty table is not a failure.
  const auto empty = store::Kitchen::getAllChecked();
  EXPECT_FALSE(empty.failed);
  EXPECT_TRUE(empty.value.empty());
}

TEST_F(Family, RowsThatAreNotObjectsOrHaveNoDataFail) {
  // No add has run in this test, and the raw inserts below need the customers table.
  store::Customer::database();
  insertRaw("customers", "list", "[1,2]");
  insertRaw("customers", "nodata", nullptr);
  LogCapture log;
  for (const char* id : {"list", "nodata"}) {
    EXPECT_FALSE(store::Customer::get(id)) << id;
    const auto r = store::Customer::getChecked(id);
    EXPECT_TRUE(r.failed) << id;
  }
  // Two ids, each read through get and getChecked, make four lines: the checked read logs its
  // failure as well.
  EXPECT_EQ(log.startingWith("SQLite Customer Get Error: ").size(), 4);
  // A missing row is an ordinary empty answer.
  const auto missing = store::Customer::getChecked("nope");
  EXPECT_FALSE(missing.failed);
  EXPECT_FALSE(missing.value);
}

TEST_F(Family, ADocumentThatIsNotJsonIsNotStored) {
  LogCapture log;
  // JSON has no NaN, so the document is refused and no row "n" appears.
  Record nan{{"id", "n"}, {"v", std::nan("")}};
  EXPECT_FALSE(store::Customer::add(nan));
  EXPECT_EQ(log.startingWith("SQLite Customer Add Error: ").size(), 1);
  store::Customer::add(Record{{"id", "u"}});
  // The bytes ff and fe never occur in valid UTF-8, so this text cannot be written as JSON. The
  // refused update must leave the earlier row as it was.
  Record badText{{"id", "u"}, {"v", std::string("\xff\xfe")}};
  EXPECT_FALSE(store::Customer::update(badText));
  EXPECT_EQ(log.startingWith("SQLite Customer Update Error: ").size(), 1);
  EXPECT_EQ(store::Customer::get("u")->dump(), R"({"id":"u"})");
  EXPECT_FALSE(store::Customer::get("n"));
}

TEST_F(Family, AnUnopenableFileFailsEveryOperationWithItsLogLine) {
  // The connection is closed before the path changes, so that the next call has to open a file
  // under the new path. SQLite does not create missing folders, so that open fails.
  store::Database::closeForTesting();
  platform::setDatabasesPath(data().path("no/such/folder"));
  LogCapture log;
  Record doc{{"name", "x"}};
  EXPECT_FALSE(store::Customer::add(doc));
  EXPECT_FALSE(store::Customer::get("x"));
  EXPECT_TRUE(store::Customer::getAll().empty());
  EXPECT_FALSE(store::Customer::update(Record{{"id", "x"}}));
  EXPECT_FALSE(store::Customer::remove("x"));
  EXPECT_FALSE(store::Printer::clear());
  EXPECT_EQ(store::Purchase::getMaxSerial(), 0);
  // The plain call answers 0 both for a failure and for a table with no matching ids; only the
  // checked form separates the two.
  EXPECT_TRUE(store::Purchase::getMaxSerialChecked().failed);
  for (const char* op : {"Add", "Get", "GetAll", "Update", "Delete"})
    EXPECT_EQ(log.startingWith(QString("SQLite Customer %1 Error: ").arg(op)).size(), 1) << op;
  EXPECT_EQ(log.startingWith("SQLite Printer Clear Error: ").size(), 1);
  EXPECT_FALSE(log.startingWith("SQLite Purchase ").isEmpty());
  // Quotation::save has no failure value to return, so it throws, unlike the add calls above.
  EXPECT_THROW(store::Quotation::save(Record::object()), std::exception);
}

TEST(RandomString, LengthAndCharacterTable) {
  // 26 letters in two cases and 10 digits make 62.
  EXPECT_EQ(QString(store::kRandomCharacters).size(), 62);
  EXPECT_EQ(QString(store::kRandomCharacters).toStdString(),
            "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890");
  // A length of zero or less gives an empty string, not an error.
  EXPECT_EQ(store::getRandomString(0), "");
  EXPECT_EQ(store::getRandomString(-3), "");
  const QString five = store::getRandomString(5);
  EXPECT_EQ(five.size(), 5);
  EXPECT_TRUE(fromTable(five));
  // Uniform over the whole table: 62 characters all show up in a long draw.
  const QString many = store::getRandomString(20000);
  // In 20000 draws each of the 62 characters is expected about 322 times, so a missing one means a
  // wrong index range, not bad luck.
  EXPECT_EQ(std::set<QChar>(many.begin(), many.end()).size(), 62u);
}

// A null deviceId becomes an empty string in its old position, while absent fields are appended
// after the id. Values the caller did set, as in the second document, are kept.
TEST_F(Family, WaiterAddFillsSessionDefaults) {
  Record doc{{"name", "Sam"}, {"deviceId", nullptr}};
  const auto id = store::Waiter::add(doc);
  ASSERT_TRUE(id);
  EXPECT_EQ(doc.dump(), R"({"name":"Sam","deviceId":"","id":")" + id->toStdString() +
                            R"(","isLoggedIn":false,"sessionToken":""})");
  EXPECT_EQ(*store::Waiter::get(*id), doc);
  Record kept{{"isLoggedIn", true}, {"deviceId", "D1"}, {"sessionToken", "T"}};
  store::Waiter::add(kept);
  EXPECT_EQ(store::Waiter::get(store::text(kept, "id"))->dump(), kept.dump());
}

TEST_F(Family, WaiterUpdateMergesAndCreates) {
  Record doc{{"name", "Sam"}, {"pin", "x"}, {"isActive", true}, {"createdAt", "2024-01-01T00:00:00.000"}};
  const QString id = *store::Waiter::add(doc);
  // The merge overwrites isActive in place and appends extra at the end; name, pin and createdAt
  // survive although the update does not carry them.
  EXPECT_TRUE(store::Waiter::update(Record{{"id", id.toStdString()}, {"isActive", false}, {"extra", 1}}));
  Record expected = doc;
  expected["isActive"] = false;
  expected["extra"] = 1;
  EXPECT_EQ(store::Waiter::get(id)->dump(), expected.dump());

  // An unknown id creates the row here, whereas Customer::update returns false for one.
  EXPECT_TRUE(store::Waiter::update(Record{{"id", "new"}, {"isActive", true}}));
  EXPECT_EQ(store::Waiter::get("new")->dump(), R"({"id":"new","isActive":true})");
  EXPECT_FALSE(store::Waiter::update(Record{{"isActive", true}}));  // no id: nothing to merge into
  EXPECT_EQ(store::Waiter::getAll().size(), 2u);
}

// The merge has to read the old record first. An unreadable row must not be taken for a missing
// one, or the update would replace it with just the two fields given here.
TEST_F(Family, WaiterUpdateWritesNothingWhenTheStoredRecordCannotBeRead) {
  store::Waiter::database();
  insertRaw("waiters", "w1", "{broken");
  LogCapture log;
  EXPECT_FALSE(store::Waiter::update(Record{{"id", "w1"}, {"isActive", false}}));
  EXPECT_EQ(storedText("waiters", "w1"), "{broken");
  EXPECT_EQ(log.startingWith("SQLite Waiter Update Error: ").size(), 1);
}

// Filters match the exact text: "drinks" in row 4 is not "Drinks", and row 3, which has no "as",
// fails a filter on it. An absent filter lets every row through, and two filters must both match.
TEST_F(Family, ProductFilters) {
  store::Product::add(Record{{"id", "1"}, {"category", "Drinks"}, {"as", "dish"}});
  store::Product::add(Record{{"id", "2"}, {"category", "Food"}, {"as", "dish"}});
  store::Product::add(Record{{"id", "3"}, {"category", "Drinks"}});
  store::Product::add(Record{{"id", "4"}, {"category", "drinks"}, {"as", "item"}});
  auto ids = [](const store::RecordList& l) {
    QStringList out;
    for (const auto& d : l) out << store::text(d, "id");
    return out.join(',');
  };
  EXPECT_EQ(ids(store::Product::getAll()), "1,2,3,4");
  EXPECT_EQ(ids(store::Product::getAll(QString("Drinks"))), "1,3");
  EXPECT_EQ(ids(store::Product::getAll(std::nullopt, QString("dish"))), "1,2");
  EXPECT_EQ(ids(store::Product::getAll(QString("Drinks"), QString("dish"))), "1");
  EXPECT_EQ(ids(store::Product::getAll(QString("Nothing"))), "");
}

// EXP-99-1-1 would win with 99 if the prefix were ignored, and PUR-abc-1-2 has no number to read.
// The random id holds only letters and digits, so it has no dashes to match. The serial is read as
// a number: 013 counts as 13.
TEST_F(Family, PurchaseMaxSerialReadsOnlyFullPurchaseIds) {
  EXPECT_EQ(store::Purchase::getMaxSerial(), 0);
  for (const char* id : {"PUR-12-2024-25", "PUR-7-X", "PUR-abc-1-2", "EXP-99-1-1"})
    store::Purchase::add(Record{{"id", id}});
  store::Purchase::add(Record{{"name", "random id"}});
  EXPECT_EQ(store::Purchase::getMaxSerial(), 12);
  store::Purchase::add(Record{{"id", "PUR-013-2025-26"}});
  EXPECT_EQ(store::Purchase::getMaxSerial(), 13);
}

TEST_F(Family, PrinterClearEmptiesTheTable) {
  // Clearing a table that is already empty is a success.
  EXPECT_TRUE(store::Printer::clear());
  store::Printer::add(Record{{"name", "p1"}});
  store::Printer::add(Record{{"name", "p2"}});
  EXPECT_TRUE(store::Printer::clear());
  EXPECT_TRUE(store::Printer::getAll().empty());
}

// The id, the time and the status are set on a copy. A given status does not survive: "Draft" is
// stored as "Completed".
TEST_F(Family, QuotationSaveStampsACopy) {
  Record doc{{"customer", "Ali"}, {"status", "Draft"}};
  const QString id = store::Quotation::save(doc);
  EXPECT_TRUE(QRegularExpression("^Q-\\d+$").match(id).hasMatch()) << id.toStdString();
  EXPECT_EQ(doc.dump(), R"({"customer":"Ali","status":"Draft"})");  // caller's copy untouched
  const auto all = store::Quotation::getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(store::text(all[0], "status"), "Completed");
  EXPECT_EQ(store::text(all[0], "id"), id);
  // Accepts a fraction of three or six digits.
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)")
                  .match(store::text(all[0], "createdAt"))
                  .hasMatch());
}

// Rows are saved as old, new, mid, so neither insertion order nor id order gives the expected
// list; only createdAt does. This also shows that save keeps an id and a createdAt it is given.
TEST_F(Family, QuotationsListNewestFirstAndDelete) {
  store::Quotation::save(Record{{"id", "old"}, {"createdAt", "2024-01-01T10:00:00.000"}});
  store::Quotation::save(Record{{"id", "new"}, {"createdAt", "2025-01-01T10:00:00.000"}});
  store::Quotation::save(Record{{"id", "mid"}, {"createdAt", "2024-06-01T10:00:00.000"}});
  QStringList order;
  for (const auto& q : store::Quotation::getAll()) order << store::text(q, "id");
  EXPECT_EQ(order.join(','), "new,mid,old");
  store::Quotation::remove("mid");
  store::Quotation::remove("absent");  // nothing to report
  EXPECT_EQ(store::Quotation::getAll().size(), 2u);
}

TEST_F(Family, QuotationFailuresAreRaised) {
  store::Quotation::database();
  store::Database::run([](SQLite::Database& db) {
    // The third value is the document text, and "nope" is not JSON. getAll throws on it, where
    // Customer::getAll would log and return an empty list.
    db.exec(R"(INSERT INTO retail_quotations VALUES ('bad', '2030', 'nope'))");
  });
  EXPECT_THROW(store::Quotation::getAll(), std::exception);
}

TEST_F(Family, StockJournalRowsKeepTheirFieldOrder) {
  // The empty item name becomes "Unknown Item", and the whole numbers 0 and 2 are stored as 0.0
  // and 2.0.
  Record row = store::Invstock::makeRow("p1", "", 0, 2, store::Invstock::saleNarration("INV-W1-5"),
                                        "2025-01-02T03:04:05.006");
  const auto id = store::Invstock::add(row);
  ASSERT_TRUE(id);
  // The raw strings use the delimiter j because the narration contains a closing bracket followed
  // by a quote, which would end a plain raw string early.
  const std::string expected =
      R"j({"itemId":"p1","itemName":"Unknown Item","addQty":0.0,"minusQty":2.0,)j"
      R"j("narration":"Sale / Order Placed (Bill No: INV-W1-5)","date":"2025-01-02T03:04:05.006","id":")j" +
      id->toStdString() + "\"}";
  EXPECT_EQ(store::Invstock::get(*id)->dump(), expected);
  // An empty bill number or reason gets a fixed wording, so a narration never ends in a blank.
  EXPECT_EQ(store::Invstock::saleDeletedNarration(""), "Order Deleted (Bill No: Unknown)");
  EXPECT_EQ(store::Invstock::manualNarration(true, ""), "Manual Stock Increase: Inventory Management");
  EXPECT_EQ(store::Invstock::manualNarration(false, "broken"), "Manual Stock Decrease: broken");
  EXPECT_EQ(store::Invstock::purchaseDeletedNarration("PUR-1-2024-25"),
            "Purchase Bill Deleted (Bill No: PUR-1-2024-25)");
}

TEST(OrderFields, PaymentStatusAndWaiterDefaults) {
  EXPECT_EQ(store::paymentStatusOf(Record::object()), "Unpaid");
  EXPECT_EQ(store::paymentStatusOf(Record{{"paymentStatus", nullptr}}), "Unpaid");
  EXPECT_EQ(store::paymentStatusOf(Record{{"paymentStatus", "Credit"}}), "Credit");
  EXPECT_EQ(store::saleWaiterName(""), "Admin");
  // A name of spaces only counts as empty.
  EXPECT_EQ(store::saleWaiterName("   "), "Admin");
  EXPECT_EQ(store::saleWaiterName("Sam"), "Sam");
}

TEST_F(Family, OrdersPassEveryKeyThrough) {
  // The timestamp does not fit in 32 bits and must come back as an integer, not a double. The
  // total is text and stays text; num turns "115.00" into 115 only when reading.
  Record order{{"timestamp", 1735689600123456}, {"finalTotal", "115.00"}, {"zatcaQueueStatus", "pending"}};
  const auto id = store::Order::add(order);
  ASSERT_TRUE(id);
  const Record stored = *store::Order::get(*id);
  EXPECT_EQ(stored, order);
  EXPECT_TRUE(stored["timestamp"].is_number_integer());
  EXPECT_DOUBLE_EQ(store::num(stored, "finalTotal"), 115);
}

// "b" goes in before "a", so a sorted map would put "a" first. The equal addresses show that
// callers share one object and not copies.
TEST_F(Family, CartIsOneProcessWideMapInInsertionOrder) {
  store::Cart::cart()["b"] = Record{{"qty", 1}};
  store::Cart::cart()["a"] = Record{{"qty", 2}};
  EXPECT_EQ(&store::Cart::cart(), &store::Cart::cart());
  EXPECT_EQ(store::Cart::cart().begin().key(), "b");
}

}  // namespace
