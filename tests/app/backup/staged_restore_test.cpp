// The staged restore: what a backup must be to be staged, how a pending
// restore is applied at the next start, and that a process killed at any
// step of either half leaves data that the next start finishes from.

#include <tests/support/crash_point.h>
#include <tests/support/file_mode.h>
#include <tests/support/file_steps.h>
#include <tests/support/older_schemas.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>
#include <tests/support/zip_fixture.h>

#include <app/backup/restore_schema.h>
#include <app/backup/staged_restore.h>
#include <app/platform/data_paths.h>
#include <app/store/barcode_numbers.h>
#include <app/store/database.h>
#include <app/store/ledger_numbers.h>
#include <app/store/models.h>
#include <app/store/schema_steps.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace {

using backup::RestoreRefused;
using backup::WindowsRestore;
using store::Record;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A database file as our backups hold it: an accounts table with one company
// and whatever else the test adds.
QByteArray backupDatabase(const QString& folder, const std::function<void(SQLite::Database&)>& extra = {},
                          const std::string& company = "Restored Shop") {
  const QString path = folder + "/made.db";
  QFile::remove(path);
  {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
    SQLite::Statement add(db, "INSERT INTO accounts VALUES ('A1', ?)");
    add.bind(1, R"({"name":")" + company + R"(","logo":"C:\\Shop\\images\\Logo.png"})");
    add.exec();
    db.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion()));
    if (extra) extra(db);
  }
  const QByteArray bytes = readAll(path);
  QFile::remove(path);
  return bytes;
}

// An index whose key SQLite would never let anyone make (a function that is
// not deterministic, or unknown), written into the schema table directly as
// a crafted file would hold it.
void indexCalling(SQLite::Database& d, const std::string& call) {
  d.exec("CREATE INDEX odd ON accounts (abs(length(data)))");
  d.exec("PRAGMA writable_schema=ON");
  SQLite::Statement set(d, "UPDATE sqlite_master SET sql = ? WHERE name = 'odd'");
  set.bind(1, "CREATE INDEX odd ON accounts (" + call + ")");
  set.exec();
  d.exec("PRAGMA writable_schema=OFF");
}

class StagedRestore : public test_support::DataTest {
 protected:
  // A usual umask, under which files are readable by everybody unless the
  // program says otherwise.
  const test_support::UmaskScope umask_{022};
  QString pending() { return data().path(".restore_pending"); }
  QString zip(const std::vector<test_support::ZipItem>& items) {
    const QString path = data().path("in/backup.zip");
    QDir().mkpath(data().path("in"));
    EXPECT_TRUE(test_support::writeZip(path, items));
    return path;
  }
  // The refusal's sentence, or "" when it was staged.
  std::string refusalOf(const QString& source) {
    try {
      WindowsRestore::stage(source);
      return "";
    } catch (const RestoreRefused& e) {
      return e.what();
    }
  }
  // Nothing of a refused staging is left in the database folder.
  QStringList leftovers() {
    return QDir(data().root()).entryList({".restore_*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  QString liveCompany() {
    SQLite::Database db(data().databaseFile().toStdString());
    return QString::fromStdString(db.execAndGet("SELECT data FROM accounts").getString());
  }
};

struct RestoreRefusalCase {
  const char* name;
  std::function<std::vector<test_support::ZipItem>(const QByteArray& goodDb, const QString& folder)> items;
  const char* sentence;
};
void PrintTo(const RestoreRefusalCase& c, std::ostream* os) { *os << c.name; }

class StagedRestoreRefusal : public StagedRestore,
                             public ::testing::WithParamInterface<RestoreRefusalCase> {};

TEST_P(StagedRestoreRefusal, RefusesWithItsSentenceAndLeavesNothing) {
  const QByteArray good = backupDatabase(data().root());
  const QString source = zip(GetParam().items(good, data().root()));
  EXPECT_EQ(refusalOf(source), GetParam().sentence);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

using Items = std::vector<test_support::ZipItem>;
INSTANTIATE_TEST_SUITE_P(
    Table, StagedRestoreRefusal,
    ::testing::Values(
        RestoreRefusalCase{"parentComponent",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db}, {"../x", "x"}};
                           },
                           "Unsafe archive path"},
        RestoreRefusalCase{"driveLetter",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db}, {"C:/x", "x"}};
                           },
                           "Unsafe archive path"},
        RestoreRefusalCase{"leadingSlash",
                           [](auto& db, auto&) {
                             return Items{{"/TillwisePOS.db", db}};
                           },
                           "Unsafe archive path"},
        RestoreRefusalCase{"twoDatabases",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db}, {"old/TillwisePOS.db", db}};
                           },
                           "Multiple databases in backup"},
        RestoreRefusalCase{
            "picturesDifferingInCase",
            [](auto& db, auto&) {
              return Items{{"TillwisePOS.db", db}, {"images/Logo.png", "a"}, {"images/logo.PNG", "b"}};
            },
            "Unsupported or duplicate image filename: logo.PNG"},
        RestoreRefusalCase{"pictureEndingInADot",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db}, {"images/photo.", "a"}};
                           },
                           "Unsupported or duplicate image filename: photo."},
        RestoreRefusalCase{"pictureEndingInABlank",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db}, {"images/photo ", "a"}};
                           },
                           "Unsupported or duplicate image filename: photo "},
        RestoreRefusalCase{"noDatabase",
                           [](auto&, auto&) {
                             return Items{{"images/", {}}, {"images/a.png", "a"}};
                           },
                           "No TillwisePOS.db in backup"},
        RestoreRefusalCase{"oneByteBeyondItsDeclaredSize",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db, std::uint64_t(db.size() - 1)}};
                           },
                           "Incomplete archive entry"},
        RestoreRefusalCase{"shorterThanDeclared",
                           [](auto& db, auto&) {
                             return Items{{"TillwisePOS.db", db, std::uint64_t(db.size() + 1)}};
                           },
                           "Incomplete archive entry"},
        RestoreRefusalCase{"overTheSizeLimit",
                           [](auto& db, auto&) {
                             return Items{
                                 {"TillwisePOS.db", db},
                                 {"other/big", "", std::uint64_t(backup::kRestoreSizeLimit - db.size() + 1)}};
                           },
                           "Backup exceeds 2 GB restore limit"},
        RestoreRefusalCase{"notADatabase",
                           [](auto&, auto&) {
                             return Items{{"TillwisePOS.db", QByteArray(4096, 'x')}};
                           },
                           "SQLite integrity check failed"},
        RestoreRefusalCase{"noAccountsTable",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec("DROP TABLE accounts");
                                             d.exec("CREATE TABLE products (id TEXT PRIMARY KEY, data TEXT)");
                                           })}};
                           },
                           "Not a OrbayRetail database (accounts missing)"},
        RestoreRefusalCase{"accountsOfAnotherShape",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec("DROP TABLE accounts");
                                             d.exec("CREATE TABLE accounts (id TEXT, body TEXT)");
                                           })}};
                           },
                           "Unsupported account schema"},
        RestoreRefusalCase{"noCompany",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec("DELETE FROM accounts");
                                           })}};
                           },
                           "Backup has no company account"},
        RestoreRefusalCase{"newerThanThisProgram",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec("PRAGMA user_version = " +
                                                    std::to_string(store::knownSchemaVersion() + 1));
                                           })}};
                           },
                           "Backup database is newer than this POS version"},
        RestoreRefusalCase{"aTrigger",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db",
                                           backupDatabase(folder,
                                                          [](SQLite::Database& d) {
                                                            d.exec("CREATE TABLE log (x)");
                                                            d.exec(
                                                                "CREATE TRIGGER t AFTER UPDATE ON accounts "
                                                                "BEGIN INSERT INTO log VALUES (1); END");
                                                          })},
                                          {"images/Logo.png", "png"}};
                           },
                           "Not a OrbayRetail database (it holds triggers, views or virtual tables)"},
        RestoreRefusalCase{"aView",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec("CREATE VIEW v AS SELECT * FROM accounts");
                                           })}};
                           },
                           "Not a OrbayRetail database (it holds triggers, views or virtual tables)"},
        // The schema may call only what ours calls: anything else would run
        // in our connection whenever a row is read or written.
        RestoreRefusalCase{"anIndexOnRandom",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             indexCalling(d, "random()");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal},
        RestoreRefusalCase{"anIndexLoadingAnExtension",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             indexCalling(d, "load_extension('evil.so')");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal},
        RestoreRefusalCase{"anIndexOnAnUnknownFunction",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             indexCalling(d, "shop_secret(data)");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal},
        RestoreRefusalCase{"anIndexOnAFunctionOursNeverCalls",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec("CREATE INDEX odd ON accounts (hex(data))");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal},
        RestoreRefusalCase{"aCheckCallingAFunctionOursNeverCalls",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec(
                                                 "CREATE TABLE notes (id TEXT PRIMARY KEY, data TEXT "
                                                 "CHECK (unicode(data) > 0))");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal},
        RestoreRefusalCase{"aDefaultFromAFunctionOursNeverCalls",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec(
                                                 "CREATE TABLE notes (id TEXT PRIMARY KEY, "
                                                 "data TEXT DEFAULT (randomblob(8)))");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal},
        RestoreRefusalCase{"aGeneratedColumnCallingAFunctionOursNeverCalls",
                           [](auto&, const QString& folder) {
                             return Items{{"TillwisePOS.db", backupDatabase(folder, [](SQLite::Database& d) {
                                             d.exec(
                                                 "CREATE TABLE notes (id TEXT PRIMARY KEY, data TEXT, "
                                                 "shout TEXT AS (upper(data)))");
                                           })}};
                           },
                           backup::kForeignSchemaRefusal}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A backup of this program's own database, every schema step's indexes in
// it, is read and rewritten on a connection that trusts no schema.
TEST_F(StagedRestore, AcceptsOurFullSchemaAndRewritesItsPicturePaths) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Restored Shop"})));
  ASSERT_TRUE(store::Product::add(test_support::productRecord(
      {.id = "P1"}, {{"image", "C:\\Shop\\images\\Tea.png"}, {"isPending", "true"}, {"stock", "12.50"}})));
  ASSERT_TRUE(store::Product::add(test_support::productRecord({.id = "P2", .barcode = "  ABC  "})));
  store::Database::closeForTesting();
  const QString source = zip({{"TillwisePOS.db", readAll(data().databaseFile())}, {"images/Tea.png", "tea"}});
  ASSERT_EQ(refusalOf(source), "");
  SQLite::Database staged((pending() + "/TillwisePOS.db").toStdString());
  EXPECT_EQ(staged.execAndGet("PRAGMA integrity_check").getString(), "ok")
      << "every index key the rewrite wrote is the one SQLite computes";
  const QString tag = QString::fromUtf8(readAll(pending() + "/tag"));
  const QString product =
      QString::fromStdString(staged.execAndGet("SELECT data FROM products WHERE id = 'P1'").getString());
  EXPECT_TRUE(product.contains(tag + "Tea.png")) << product.toStdString();
}

// The barcode numbers' triggers are ours word for word: they are taken out
// of the staged file and made again over its rows at the next start. A
// trigger under one of their names that does anything else is refused.
TEST_F(StagedRestore, OurBarcodeTriggersAreMadeAgainAndAnAlteredOneIsRefused) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  ASSERT_TRUE(store::Product::add(test_support::productRecord({.id = "P1", .barcode = "101"})));
  store::Database::closeForTesting();
  const QByteArray ours = readAll(data().databaseFile());
  ASSERT_EQ(refusalOf(zip({{"TillwisePOS.db", ours}})), "");
  const std::string stagedFile = (pending() + "/TillwisePOS.db").toStdString();
  {
    SQLite::Database staged(stagedFile);
    EXPECT_EQ(staged.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'").getInt(), 0);
    EXPECT_EQ(staged.execAndGet("PRAGMA user_version").getInt(), store::detail::kBarcodeNumbersStep - 1);
  }
  ASSERT_TRUE(QFile::remove(data().databaseFile()));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(stagedFile), data().databaseFile()));
  store::Database::open();
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 102) << "the restored product's number counts";
  ASSERT_TRUE(store::Product::add(test_support::productRecord({.id = "P2", .barcode = "102"})));
  EXPECT_EQ(store::smallestFreeBarcodeNumber(), 103) << "the triggers keep the count again";

  store::Database::closeForTesting();
  {
    SQLite::Database live(data().databaseFile().toStdString(), SQLite::OPEN_READWRITE);
    live.exec("DROP TRIGGER product_barcode_added");
    live.exec(
        "CREATE TRIGGER product_barcode_added AFTER INSERT ON products BEGIN DELETE FROM accounts; END");
  }
  QDir(pending()).removeRecursively();
  EXPECT_EQ(refusalOf(zip({{"TillwisePOS.db", readAll(data().databaseFile())}})),
            "Not a OrbayRetail database (it holds triggers, views or virtual tables)");
}

// The ledgers' numbers come back with the restored records: the file's
// triggers are taken out, and the next start makes them again and reads each
// numbering from the restored ledgers.
TEST_F(StagedRestore, TheLedgersNumbersAreReadAgainFromTheRestoredRecords) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  store::Supplier::ensureTable();
  const auto ledger = [](const char* voucher, const std::string& ref) {
    return store::Record{{"transactions", store::Record::array({{{"voucher", voucher}, {"ref", ref}}})}}
        .dump();
  };
  store::Database::write([&](SQLite::Database& db) {
    store::detail::ensureLedgerNumbers(db, store::kSupplierPayments);
    db.exec("INSERT INTO customers (id, data) VALUES ('c1', '" + ledger("Receipt", "RCPT-41 | By Cash") +
            "')");
    db.exec("INSERT INTO suppliers (id, data) VALUES ('s1', '" + ledger("Payment", "PAY-17 | By Cash") +
            "')");
    // Numbers the records do not hold: the restore reads the records.
    db.exec("UPDATE customer_receipt_numbers SET largest = 900");
    db.exec("UPDATE supplier_payment_numbers SET largest = 900");
  });
  store::Database::closeForTesting();
  ASSERT_EQ(refusalOf(zip({{"TillwisePOS.db", readAll(data().databaseFile())}})), "");
  ASSERT_TRUE(QFile::remove(data().databaseFile()));
  ASSERT_TRUE(QFile::copy(pending() + "/TillwisePOS.db", data().databaseFile()));
  store::Database::open();
  const auto largest = [](const store::LedgerNumbering& n) {
    return store::Database::read([&](SQLite::Database& db) { return store::largestLedgerNumber(db, n); });
  };
  EXPECT_EQ(largest(store::kCustomerReceipts), 41);
  EXPECT_EQ(largest(store::kSupplierPayments), 17);
  store::Database::write([&](SQLite::Database& db) {
    db.exec("INSERT INTO suppliers (id, data) VALUES ('s2', '" + ledger("Payment", "PAY-30") + "')");
  });
  EXPECT_EQ(largest(store::kSupplierPayments), 30) << "the triggers keep the numbers again";
}

// Exactly what our schema calls today, and what the older forms a file of an
// earlier version still holds call (it is brought up to date at the next
// start).
TEST_F(StagedRestore, TheFunctionsAllowedAreExactlyThoseOurSchemasCall) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  store::Database::closeForTesting();
  std::set<std::string> called;
  for (const bool older : {false, true}) {
    const QString file = older ? data().path("older.db") : data().databaseFile();
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (older) test_support::makeGeneratedKeyColumns(db);
    const backup::SchemaCalls calls = backup::functionsCalledBy(backup::readSchema(db));
    EXPECT_TRUE(calls.readable);
    called.insert(calls.functions.begin(), calls.functions.end());
  }
  EXPECT_EQ(called, backup::ownSchemaFunctions());
}

// Our own file whose key columns were altered past the triggers, with its
// triggers or without them; `then` changes it further.
QByteArray alteredKeys(const QString& folder, bool withTriggers,
                       const std::function<void(SQLite::Database&)>& then = {}) {
  return backupDatabase(folder, [&](SQLite::Database& d) {
    store::Order::createIndexes(d);
    store::Product::createIndexes(d);
    const Record order{{"id", "o1"}, {"timestamp", 1735732800000000}};
    SQLite::Statement addOrder(d, store::Order::writeText().insert);
    addOrder.bind(1, "o1");
    addOrder.bind(2, store::encodeDocument(order));
    store::Order::bindKeys(addOrder, order);
    addOrder.exec();
    const Record product{{"id", "p1"}, {"barcode", " abc "}};
    SQLite::Statement addProduct(d, store::Product::writeText().insert);
    addProduct.bind(1, "p1");
    addProduct.bind(2, store::encodeDocument(product));
    store::Product::bindKeys(addProduct, product);
    addProduct.exec();
    store::Supplier::createIndexes(d);
    d.exec(R"(INSERT INTO suppliers (id, data) VALUES ('s1', '{"id":"s1","name":"Acme","credit":1500}'))");
    // Keys that say something else: a write of the key columns alone runs
    // no trigger.
    d.exec("UPDATE orders SET key_timestamp = 5");
    d.exec("UPDATE products SET key_barcode_folded = 'forged'");
    d.exec("UPDATE suppliers SET shown_name = 'forged', shown_credit = 0");
    if (!withTriggers)
      for (const auto& [name, sql] : store::detail::keyColumnTriggers())
        d.exec("DROP TRIGGER IF EXISTS " + name);
    if (then) then(d);
  });
}

struct KeysCase {
  const char* name;
  // Makes the backup's database file in the folder given.
  std::function<QByteArray(const QString& folder)> backup;
};
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class RestoredKeys : public StagedRestore, public ::testing::WithParamInterface<KeysCase> {};

// A file from outside may hold key columns that do not say what its
// documents say (or hold them in an older form): the restored file's keys
// are computed again from its documents at the next start, and what the
// keys find is what the documents say.
TEST_P(RestoredKeys, AreReadFromTheRestoredDocuments) {
  const QByteArray db = GetParam().backup(data().root());
  ASSERT_EQ(refusalOf(zip({{"TillwisePOS.db", db}})), "");
  const std::string stagedFile = (pending() + "/TillwisePOS.db").toStdString();
  {
    SQLite::Database staged(stagedFile);
    EXPECT_EQ(staged.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'").getInt(), 0);
    EXPECT_LT(staged.execAndGet("PRAGMA user_version").getInt(), store::detail::kDocumentKeysStep);
  }
  store::Database::closeForTesting();
  QFile::remove(data().databaseFile());
  ASSERT_TRUE(QFile::copy(QString::fromStdString(stagedFile), data().databaseFile()));
  store::Database::open();
  EXPECT_EQ(store::Database::read([](SQLite::Database& d) {
              SQLite::Statement q(d, store::Order::writeText().staleKeys);
              return q.executeStep();
            }),
            false);
  const auto orders = store::Order::findRange("timestamp", 1735732800000000.0, 1735732800000000.0);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(store::text(orders[0], "id").toStdString(), "o1");
  EXPECT_EQ(store::Product::findBy("barcode", "ABC").size(), 1u);
  EXPECT_TRUE(store::Product::findBy("barcode", "forged").empty());
  EXPECT_EQ(store::Database::read([](SQLite::Database& d) {
              SQLite::Statement q(d, store::Supplier::writeText().staleKeys);
              return q.executeStep();
            }),
            false);
  for (const Record& s : store::Supplier::selectKeysChecked({"name", "credit"}).value)
    EXPECT_NE(s.value("name", ""), "forged");
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoredKeys,
    ::testing::Values(
        KeysCase{"OursWithAlteredKeys", [](const QString& folder) { return alteredKeys(folder, true); }},
        KeysCase{"OursWithAlteredKeysAndNoTriggers",
                 [](const QString& folder) { return alteredKeys(folder, false); }},
        KeysCase{"OursWithTheOrdersTriggersOfTheFormBefore",
                 [](const QString& folder) {
                   return alteredKeys(folder, true, [](SQLite::Database& d) {
                     for (const char* what : {"added", "changed", "computed"})
                       d.exec(std::string("DROP TRIGGER orders_keys_") + what);
                     store::Order::createKeyTriggers(d, store::detail::KeyTriggerForm::NumbersWrittenOut);
                     d.exec("PRAGMA user_version = " + std::to_string(store::detail::kDocumentKeysStep));
                   });
                 }},
        KeysCase{
            "OfTheFormBeforeTheWritersFilledThem",
            [](const QString& folder) {
              return backupDatabase(folder, [](SQLite::Database& d) {
                test_support::makeGeneratedKeyColumns(d);
                d.exec(
                    R"(INSERT INTO orders (id, data) VALUES ('o1', '{"id":"o1","timestamp":1735732800000000}'))");
                d.exec(R"(INSERT INTO products (id, data) VALUES ('p1', '{"id":"p1","barcode":" abc "}'))");
                d.exec("PRAGMA user_version = " + std::to_string(store::detail::kDocumentKeysStep - 1));
              });
            }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Taking our triggers out of a file does not make a file of a newer program
// pass for an older one.
TEST_F(StagedRestore, ANewerFileHoldingOurTriggersIsRefusedAsNewer) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  ASSERT_TRUE(store::Product::add(test_support::productRecord({.id = "P1", .barcode = "101"})));
  store::Database::closeForTesting();
  {
    SQLite::Database live(data().databaseFile().toStdString(), SQLite::OPEN_READWRITE);
    live.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion() + 1));
  }
  EXPECT_EQ(refusalOf(zip({{"TillwisePOS.db", readAll(data().databaseFile())}})),
            "Backup database is newer than this POS version");
}

TEST_F(StagedRestore, AcceptsOurOwnBackupAtTheCurrentVersionAndPointsPicturesAtTheRestoredCopies) {
  const QByteArray db = backupDatabase(data().root(), [](SQLite::Database& d) {
    d.exec("CREATE TABLE products (id TEXT PRIMARY KEY, data TEXT)");
    d.exec(R"(INSERT INTO products VALUES ('P1', '{"image":"/home/x/OrbayRetail/images/deep.jpg",)"
           R"("web":"https://shop.test/images/Logo.png","list":["images/logo.png"]}'))");
    d.exec("PRAGMA journal_mode=WAL");
  });
  const QString source = zip({{"Backup 2024/TillwisePOS.db", db},
                              {"images/", {}},
                              {"images/Logo.png", "logo"},
                              {"images/sub/deep.jpg", "deep"},
                              {"notes.txt", "ignored"}});
  ASSERT_EQ(refusalOf(source), "");
  const QString tag = QString::fromUtf8(readAll(pending() + "/tag"));
  ASSERT_TRUE(WindowsRestore::validTag(tag)) << tag.toStdString();
  QStringList pictures = QDir(pending() + "/images").entryList(QDir::Files);
  pictures.sort(Qt::CaseInsensitive);
  EXPECT_EQ(pictures.join(", ").toStdString(), (tag + "deep.jpg, " + tag + "Logo.png").toStdString());
  for (const char* side : {"-wal", "-shm", "-journal"})
    EXPECT_FALSE(QFileInfo::exists(pending() + "/TillwisePOS.db" + side)) << side;

  SQLite::Database staged((pending() + "/TillwisePOS.db").toStdString());
  EXPECT_EQ(staged.execAndGet("PRAGMA journal_mode").getString(), "delete");
  const QString images = platform::AppFileSystem::getResourcesDir() + QDir::separator();
  const std::string account = staged.execAndGet("SELECT data FROM accounts").getString();
  EXPECT_EQ(QString::fromStdString(account),
            R"({"name":"Restored Shop","logo":")" + images + tag + R"(Logo.png"})");
  const QString product = QString::fromStdString(staged.execAndGet("SELECT data FROM products").getString());
  EXPECT_TRUE(product.contains("\"image\":\"" + images + tag + "deep.jpg\"")) << product.toStdString();
  EXPECT_TRUE(product.contains("\"web\":\"https://shop.test/images/Logo.png\"")) << "web addresses stay";
  EXPECT_TRUE(product.contains("\"list\":[\"" + images + tag + "Logo.png\"]")) << product.toStdString();
  EXPECT_TRUE(leftovers() == QStringList({".restore_pending"}));
}

TEST_F(StagedRestore, AcceptsExactlyTheSizeLimit) {
  const QByteArray db = backupDatabase(data().root());
  const QString source =
      zip({{"TillwisePOS.db", db}, {"other/big", "", std::uint64_t(backup::kRestoreSizeLimit - db.size())}});
  EXPECT_EQ(refusalOf(source), "");
}

TEST_F(StagedRestore, ADatabaseFileIsCheckedAndStagedWithoutPictures) {
  ASSERT_TRUE(writeAll(data().path("old.db"), backupDatabase(data().root())));
  EXPECT_EQ(refusalOf(data().path("old.db")), "");
  EXPECT_TRUE(QFileInfo(pending() + "/TillwisePOS.db").isFile());
  EXPECT_FALSE(QFileInfo::exists(pending() + "/images"));
}

TEST_F(StagedRestore, RefusesALiveDatabaseOrOneOfTheRestaurantEdition) {
  const QByteArray db = backupDatabase(data().root());
  ASSERT_TRUE(writeAll(data().path("live.db"), db));
  ASSERT_TRUE(writeAll(data().path("live.db-wal"), "wal"));
  EXPECT_EQ(refusalOf(data().path("live.db")),
            "Choose a completed backup, not a live database with journal files");
  ASSERT_TRUE(writeAll(data().path("DinerLine.DB"), db));
  EXPECT_EQ(refusalOf(data().path("DinerLine.DB")), "Choose a OrbayRetail backup, not OrbayRest");
  EXPECT_TRUE(leftovers().isEmpty());
}

// The program's own database, by its name or through a link, even with its
// log checkpointed away, is refused before anything opens it.
TEST_F(StagedRestore, RefusesTheLiveDatabaseItselfHoweverItIsNamed) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Live Shop"})));
  store::Database::closeForTesting();
  ASSERT_FALSE(QFileInfo::exists(data().databaseFile() + "-wal"));
  ASSERT_TRUE(QDir().mkpath(data().path("in")));
  ASSERT_TRUE(QFile::link(data().databaseFile(), data().path("in/copy.db")));
  for (const QString& source :
       {data().databaseFile(), data().path("in/../TillwisePOS.db"), data().path("in/copy.db")}) {
    EXPECT_EQ(refusalOf(source), "Choose a completed backup, not a live database with journal files")
        << source.toStdString();
  }
  EXPECT_TRUE(leftovers().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(pending()));
}

TEST_F(StagedRestore, ASecondRestoreWhileOneIsPendingIsRefusedAndLeavesItUntouched) {
  const QString source = zip({{"TillwisePOS.db", backupDatabase(data().root())}});
  ASSERT_EQ(refusalOf(source), "");
  const QByteArray tag = readAll(pending() + "/tag");
  EXPECT_EQ(refusalOf(source), "A restore is already pending. Restart OrbayRetail first.");
  EXPECT_EQ(readAll(pending() + "/tag"), tag);
}

// ---- applying at the next start

class ApplyRestore : public StagedRestore {
 protected:
  void SetUp() override {
    StagedRestore::SetUp();
    ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Live Shop"})));
    store::Database::closeForTesting();
    QDir().mkpath(data().path("images"));
    ASSERT_TRUE(writeAll(data().path("images/live.png"), "live picture"));
    const QString source =
        zip({{"TillwisePOS.db", backupDatabase(data().root())}, {"images/Logo.png", "logo"}});
    ASSERT_EQ(refusalOf(source), "");
    tag = QString::fromUtf8(readAll(pending() + "/tag"));
    liveBefore = readAll(data().databaseFile());
  }
  QString safety() { return data().path("RestoreBackups/" + tag); }
  void expectRestored() {
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_TRUE(liveCompany().contains("Restored Shop")) << liveCompany().toStdString();
    EXPECT_TRUE(liveCompany().contains(tag + "Logo.png"));
    EXPECT_EQ(readAll(data().path("images/" + tag + "Logo.png")), "logo");
    EXPECT_EQ(readAll(data().path("images/live.png")), "live picture") << "existing pictures stay";
    EXPECT_EQ(readAll(safety() + "/backup_complete"), "complete");
    EXPECT_EQ(readAll(safety() + "/TillwisePOS.db"), liveBefore);
    EXPECT_EQ(readAll(safety() + "/images/live.png"), "live picture");
    EXPECT_FALSE(QFileInfo::exists(data().databaseFile() + ".restore_new"));
  }
  QString tag;
  QByteArray liveBefore;
};

TEST_F(ApplyRestore, SwapsTheDatabaseInAfterASafetyCopy) {
  test_support::LogCapture log;
  WindowsRestore::applyPending(data().root());
  expectRestored();
  EXPECT_TRUE(log.contains("[RESTORE] Pending restore applied successfully."));
}

TEST_F(ApplyRestore, EveryFileItLeavesIsItsOwnersAlone) {
  EXPECT_EQ(test_support::modeOf(pending()), 0700u);
  for (const QString& file :
       {pending() + "/TillwisePOS.db", pending() + "/tag", pending() + "/images/" + tag + "Logo.png"})
    EXPECT_EQ(test_support::modeOf(file), 0600u) << file.toStdString();
  WindowsRestore::applyPending(data().root());
  expectRestored();
  EXPECT_EQ(test_support::modeOf(data().databaseFile()), 0600u) << "the restored live database";
  EXPECT_EQ(test_support::modeOf(data().path("images/" + tag + "Logo.png")), 0600u);
  for (const QString& folder : {data().path("RestoreBackups"), safety(), safety() + "/images"})
    EXPECT_EQ(test_support::modeOf(folder), 0700u) << folder.toStdString();
  for (const QString& file :
       {safety() + "/TillwisePOS.db", safety() + "/backup_complete", safety() + "/images/live.png"})
    EXPECT_EQ(test_support::modeOf(file), 0600u) << file.toStdString();
  // The live database's side files, once SQLite makes them again.
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "After"})));
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    if (QFileInfo::exists(data().databaseFile() + side)) {
      EXPECT_EQ(test_support::modeOf(data().databaseFile() + side), 0600u) << side;
    }
  }
}

TEST_F(ApplyRestore, RunsAsTheStartUpStepAfterTheLock) {
  platform::WindowsRestore::setPendingRestoreStep(&WindowsRestore::applyPendingStep);
  test_support::LogCapture log;
  test_support::runTask(platform::WindowsRestore::initialize());
  platform::WindowsRestore::setPendingRestoreStep(nullptr);
  platform::InstanceLock::releaseForTesting();
  EXPECT_TRUE(log.contains("[RESTORE] startup database: " + data().root() + "; pending: true"));
  expectRestored();
}

TEST_F(ApplyRestore, AStartWithCommittedPresentOnlyRemovesThePendingFolder) {
  ASSERT_TRUE(writeAll(pending() + "/committed", "complete"));
  WindowsRestore::applyPending(data().root());
  EXPECT_FALSE(QFileInfo::exists(pending()));
  EXPECT_EQ(readAll(data().databaseFile()), liveBefore);
  EXPECT_FALSE(QFileInfo::exists(data().path("RestoreBackups")));
  EXPECT_FALSE(QFileInfo::exists(data().path("images/" + tag + "Logo.png")));
}

struct ApplyRefusalCase {
  const char* name;
  std::function<void(const QString& pending, const QString& live)> spoil;
  const char* sentence;
};
void PrintTo(const ApplyRefusalCase& c, std::ostream* os) { *os << c.name; }
class ApplyRestoreRefusal : public ApplyRestore, public ::testing::WithParamInterface<ApplyRefusalCase> {};

TEST_P(ApplyRestoreRefusal, StopsWithItsSentenceAndKeepsTheLiveDatabase) {
  GetParam().spoil(pending(), data().databaseFile());
  try {
    WindowsRestore::applyPending(data().root());
    ADD_FAILURE() << "applied";
  } catch (const RestoreRefused& e) {
    EXPECT_STREQ(e.what(), GetParam().sentence);
  }
  EXPECT_TRUE(QFileInfo(pending()).isDir()) << "the pending restore stays for the next start";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplyRestoreRefusal,
    ::testing::Values(
        ApplyRefusalCase{"tagWithALineEnd",
                         [](auto& p, auto&) { writeAll(p + "/tag", readAll(p + "/tag") + "\n"); },
                         "Invalid restore marker"},
        ApplyRefusalCase{"noTag", [](auto& p, auto&) { QFile::remove(p + "/tag"); },
                         "Invalid restore marker"},
        ApplyRefusalCase{"noPendingDatabase", [](auto& p, auto&) { QFile::remove(p + "/TillwisePOS.db"); },
                         "Pending backup missing"},
        ApplyRefusalCase{"noLiveDatabase", [](auto&, auto& live) { QFile::remove(live); },
                         "Existing database missing; restore halted for safety"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- killed at each step

ORBAY_CRASH_SCENARIO(applyPendingRestore) { WindowsRestore::applyPending(platform::databasesPath()); }

class ApplyRestoreKilled : public ApplyRestore, public ::testing::WithParamInterface<const char*> {};

TEST_P(ApplyRestoreKilled, TheNextStartFinishesWithTheRestoredDatabaseAndACompleteSafetyCopy) {
  const auto run = test_support::runUntilCrashPoint("applyPendingRestore", data().root(), GetParam());
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  // Whatever the point, the live file is one whole database or the other:
  // the new one is renamed over it, never put in after it was removed.
  ASSERT_TRUE(QFileInfo::exists(data().databaseFile()));
  const QString company = liveCompany();
  EXPECT_TRUE(company.contains("Live Shop") || company.contains("Restored Shop")) << company.toStdString();
  WindowsRestore::applyPending(data().root());  // the next start
  expectRestored();
  EXPECT_TRUE(QDir(data().root()).entryList({".restore_*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Points, ApplyRestoreKilled,
                         ::testing::Values(backup::crash::kSafetyCopyHalfDone, backup::crash::kSafetyCopyDone,
                                           backup::crash::kNewFileWritten, backup::crash::kLiveFilesRemoved,
                                           backup::crash::kSwapped, backup::crash::kCommitted,
                                           backup::crash::kPendingMovedAway),
                         [](const auto& param_info) {
                           std::string name;
                           for (char c : std::string(param_info.param))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// On a file system that may reorder the steps of one folder, what a later
// step relies on is on the disk first: the live log is removed (and that
// removal recorded) before the new file is renamed over the live one, the
// live file is never removed, and every folder the apply makes is recorded
// in its parent before anything is put in it.
TEST_F(ApplyRestore, PutsTheNewFileInPlaceInOneRenameAfterEveryEntryItReliesOn) {
  ASSERT_TRUE(writeAll(data().databaseFile() + "-wal", ""));
  test_support::FileSteps steps;
  WindowsRestore::applyPending(data().root());
  expectRestored();
  const std::string root = data().root().toStdString();
  const std::string live = data().databaseFile().toStdString();
  EXPECT_EQ(steps.indexOf("remove " + live), -1) << steps.text();
  const int logRemoved = steps.indexOf("remove " + live + "-wal");
  const int swapped = steps.indexOf("rename " + live + ".restore_new -> " + live);
  ASSERT_GE(logRemoved, 0) << steps.text();
  ASSERT_GT(swapped, logRemoved) << steps.text();
  const int recorded = steps.indexOf("sync folder " + root, logRemoved);
  EXPECT_TRUE(recorded > logRemoved && recorded < swapped) << steps.text();
  const std::string backups = root + "/RestoreBackups";
  const std::string safetyCopy = safety().toStdString();
  for (const auto& [folder, parent] : {std::pair{backups, root}, std::pair{safetyCopy, backups},
                                       std::pair{safetyCopy + "/images", safetyCopy}}) {
    SCOPED_TRACE(folder);
    const int firstInside = steps.firstInside(folder);
    ASSERT_GE(firstInside, 0) << steps.text();
    const int madeKnown = steps.indexOf("sync folder " + parent);
    EXPECT_TRUE(madeKnown >= 0 && madeKnown < firstInside) << steps.text();
  }
}

ORBAY_CRASH_SCENARIO(stageBackupZip) { WindowsRestore::stage(platform::databasesPath() + "/in/backup.zip"); }

TEST_F(StagedRestore, AStagingKilledBeforeItsPublishLeavesNoPendingRestore) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Live Shop"})));
  store::Database::closeForTesting();
  const QByteArray live = readAll(data().databaseFile());
  zip({{"TillwisePOS.db", backupDatabase(data().root())}});
  const auto run =
      test_support::runUntilCrashPoint("stageBackupZip", data().root(), backup::crash::kStagedBeforePublish);
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(pending()));
  WindowsRestore::applyPending(data().root());  // the next start
  EXPECT_TRUE(leftovers().isEmpty()) << "the dead staging folder is swept";
  EXPECT_EQ(readAll(data().databaseFile()), live);
}

}  // namespace
