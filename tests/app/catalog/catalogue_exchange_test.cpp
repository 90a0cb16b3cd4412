// The catalogue workbook: the reader against hand-made parts and against
// workbooks of an outside program (openpyxl), the writer as that program
// reads it back, and the import's rules over the store.

#include <app/catalog/catalogue_exchange.h>
#include <app/catalog/workbook.h>
#include <app/platform/data_paths.h>
#include <app/platform/modules.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui_base/failure_text.h>

#include <tests/support/crash_point.h>
#include <tests/support/disk_sync_count.h>
#include <tests/support/missing_module.h>
#include <tests/support/temp_data_root.h>
#include <tests/support/zip_fixture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An import failure as the screen tells it: its kind, then its sentence.
QString shown(const catalog::ImportError& e) { return ui::failureText(e.kind(), e.message()); }

using catalog::SheetData;
using catalog::WorkbookData;
using store::Record;

// ---- hand-made workbooks ----

struct FixtureSheet {
  QString name;
  QByteArray sheetData;  // the <sheetData> element's content
};

// Builds the smallest set of parts the reader needs and returns the zipped bytes. The
// sharedStrings argument is the content of the <sst> element; when it is empty, both that part and
// its relationship are left out.
QByteArray workbookBytes(const std::vector<FixtureSheet>& sheets, const QByteArray& sharedStrings = {}) {
  QByteArray book =
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  QByteArray rels =
      "<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<test_support::ZipItem> items;
  // The parts are numbered against the sheet order, so only the
  // relationships can tell which part is which sheet.
  for (size_t i = 0; i < sheets.size(); ++i) {
    // Counts down while the sheets go up. With three sheets the first gets rId3 and part3.xml and
    // the last gets rId1 and part1.xml, so reading the parts by number would return the sheets
    // backwards.
    const QByteArray n = QByteArray::number(qlonglong(sheets.size() - i));
    book += "<sheet name=\"" + sheets[i].name.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/part" +
            n + ".xml\"/>";
    items.push_back({"xl/worksheets/part" + n + ".xml",
                     "<?xml version=\"1.0\"?><worksheet "
                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                         sheets[i].sheetData + "</sheetData></worksheet>"});
  }
  book += "</sheets></workbook>";
  if (!sharedStrings.isEmpty()) {
    // This target begins with a slash and so counts from the root of the package, while the
    // worksheet targets above are relative to the xl folder. The reader has to resolve both forms.
    rels +=
        "<Relationship Id=\"rIdS\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"/xl/strings.xml\"/>";
    items.push_back(
        {"xl/strings.xml",
         "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
             sharedStrings + "</sst>"});
  }
  rels += "</Relationships>";
  items.push_back({"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"});
  items.push_back(
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"});
  items.push_back({"xl/workbook.xml", book});
  items.push_back({"xl/_rels/workbook.xml.rels", rels});
  // The folder is deleted when the function returns, so the file is read into memory before that.
  // The checks are EXPECT because the ASSERT macros return without a value and can't stand in a
  // function that returns one.
  QTemporaryDir dir;
  const QString path = dir.filePath("book.xlsx");
  EXPECT_TRUE(test_support::writeZip(path, items));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// One row of inline-string cells from column A, empty texts left out (so
// they are gaps).
QByteArray row(int r, const QStringList& cells) {
  // The row number is the sheet's own and starts at 1, while the cells are counted from 0.
  QByteArray out = "<row r=\"" + QByteArray::number(r) + "\">";
  for (int c = 0; c < cells.size(); ++c) {
    // The column letters below come from the index, not from the number of cells written, so the
    // cells after a gap keep their own column.
    if (cells[c].isEmpty()) continue;
    QByteArray ref;
    // Column letters are a base-26 number without a zero, hence the two subtractions of 1. For c =
    // 27, n is 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 gives A, so the reference is AB. For
    // c = 25 it is a single Z.
    int n = c + 1;
    while (n > 0) {
      ref.prepend(char('A' + (n - 1) % 26));
      n = (n - 1) / 26;
    }
    // The escaping keeps texts with quotes, ampersands or angle brackets, such as the translations
    // JSON, from breaking the XML around them.
    out += "<c r=\"" + ref + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>" +
           cells[c].toHtmlEscaped().toUtf8() + "</t></is></c>";
  }
  return out + "</row>";
}

// Index 0 becomes row 1, so in an Items table the header is row 1 and the first product is row 2,
// the numbers that failure messages show. An empty list still writes a row, one without cells.
QByteArray rows(const std::vector<QStringList>& table) {
  QByteArray out;
  for (size_t i = 0; i < table.size(); ++i) out += row(int(i) + 1, table[i]);
  return out;
}

// The order matters, because tests fill their rows by position and speak of columns counted from
// 1: price is 6, retailprice 7, taxtype 13, translationsjson 18 and image 19.
const QStringList kItemHeader = {"productname",
                                 "categoryname",
                                 "description",
                                 "hsncode",
                                 "barcode",
                                 "price",
                                 "retailprice",
                                 "wholesaleprice",
                                 "purchaseprice",
                                 "retaildiscount",
                                 "wholesalediscount",
                                 "purchasediscount",
                                 "taxtype",
                                 "tax",
                                 "productas",
                                 "secondname",
                                 "secondnamelanguage",
                                 "translationsjson",
                                 "image"};

// ---- an outside program ----

QString pythonWithOpenpyxl() {
  // Tries the python3 of the search path first and then the system's own, since the first may be
  // an interpreter without openpyxl. The import is actually run, so a candidate counts only if the
  // package loads.
  for (const QString& candidate : {QStandardPaths::findExecutable("python3"), QString("/usr/bin/python3")}) {
    if (candidate.isEmpty()) continue;
    QProcess p;
    p.start(candidate, {"-c", "import openpyxl"});
    // A program that can't be started makes waitForFinished return false, as one that runs past 30
    // seconds does. Either way the loop moves on to the next candidate.
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      return candidate;
  }
  return {};
}

// Runs a Python script with openpyxl; its standard output, or a failure.
QByteArray runPython(const QString& script, const QStringList& args = {}) {
  // The search starts processes, so its result is kept for the whole test run. An empty result is
  // kept too, and each later call then fails at once.
  static const QString python = pythonWithOpenpyxl();
  if (python.isEmpty()) {
    ADD_FAILURE() << "python3 with openpyxl is missing (python3-openpyxl)";
    return {};
  }
  QProcess p;
  // Python puts the arguments after the script into sys.argv from index 1, which is where the
  // scripts below read their paths.
  p.start(python, QStringList{"-c", script} + args);
  // A failed assert in a script ends Python with a non-zero exit code, so the scripts' own checks
  // fail the C++ test here, with Python's error text.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "python failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return p.readAllStandardOutput();
}

// ---- the store ----

class Exchange : public test_support::DataTest {
 protected:
  QString images() const { return platform::AppFileSystem::getResourcesDir(); }

  // Returns the id of the new category. The result of add is dereferenced unchecked, so the helper
  // relies on the store accepting the record.
  QString category(const QString& name) {
    return *store::ProductCategory::add(Record{{"name", name.toStdString()}, {"image", ""}});
  }
  // The category id is stored as given, which lets a test use one that belongs to no category. The
  // keys of "more" are set last and replace those of the same name.
  QString product(const QString& name, const QString& categoryId, const Record& more = Record::object()) {
    Record p{{"name", name.toStdString()}, {"category", categoryId.toStdString()}};
    for (const auto& [k, v] : more.items()) p[k] = v;
    return *store::Product::add(p);
  }
  static WorkbookData book(const QByteArray& bytes) { return catalog::readWorkbook(bytes); }
  catalog::ImportCounts import(const QByteArray& bytes) {
    return catalog::importWorkbook(book(bytes), images());
  }
  // The name must match exactly, case and blanks included, so a lookup also shows how the import
  // stored it. With several products of one name the first is returned.
  static std::optional<Record> productNamed(const QString& name) {
    for (const Record& p : store::Product::getAll())
      if (store::text(p, "name") == name) return p;
    return std::nullopt;
  }
  // Reads the JSON text as it stands in the table. A comparison of parsed numbers doesn't show
  // whether the text says 15 or 15.0. An unknown id gives an empty string.
  static std::string stored(const QString& id) {
    std::string data;
    store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT data FROM products WHERE id = ?");
      q.bind(1, id.toStdString());
      if (q.executeStep()) data = q.getColumn(0).getString();
    });
    return data;
  }
};

// ---- reader ----

TEST(WorkbookReader, PlacesEveryKindOfCellByItsReference) {
  // Cells point into this list by index from 0: plain text, then rich text in three runs, then
  // text outside ASCII. The phonetic part of the second entry has a <t> of its own, which must not
  // end up in the cell.
  const QByteArray shared =
      "<si><t>plain</t></si>"
      "<si><r><rPr><b/></rPr><t>Rich </t></r><r><t xml:space=\"preserve\">text </t></r><r><t>runs</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
      "<si><t>caf\xc3\xa9 \xd9\x82\xd9\x87\xd9\x88\xd8\xa9</t></si>";
  // The cells cover the value kinds: shared string, plain number, boolean, inline string, formula
  // with its stored result, and number with an exponent. For the formula the result "plainx"
  // counts, not the formula's text.
  const QByteArray sheet =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
      // row 2 missing altogether, row 3 with a gap at B and cells without t
      "<row r=\"3\"><c r=\"A3\"><v>15</v></c><c r=\"C3\" t=\"b\"><v>1</v></c><c r=\"D3\" t=\"b\"><v>0</v></c>"
      "<c r=\"E3\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c r=\"F3\" t=\"str\"><f>A1&amp;\"x\"</f><v>plainx</v></c><c r=\"G3\"><v>1.25E-3</v></c></row>"
      // a row whose cells carry no reference: placed one after another
      "<row r=\"5\"><c t=\"s\"><v>2</v></c><c><v>7</v></c></row>"
      "<row r=\"6\"><c r=\"AB6\" t=\"inlineStr\"><is><t>far</t></is></c></row>";
  const WorkbookData book = catalog::readWorkbook(workbookBytes({{"Only", sheet}}, shared));
  ASSERT_EQ(book.sheets.size(), 1u);
  const std::vector<QStringList>& r = book.sheets[0].rows;
  // Six rows, although only four are written: rows 2 and 4 are filled in as empty ones, so that
  // index plus 1 remains the sheet's row number.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], (QStringList{"plain", "", "Rich text runs"})) << "runs joined, the phonetic run left out";
  EXPECT_TRUE(r[1].isEmpty()) << "a missing row stays an empty row";
  // Booleans become the words "true" and "false", the gap at B becomes an empty text, and a number
  // keeps the spelling of the file: 1.25E-3 is not turned into 0.00125.
  EXPECT_EQ(r[2], (QStringList{"15", "", "true", "false", "inline", "plainx", "1.25E-3"}));
  EXPECT_TRUE(r[3].isEmpty());
  EXPECT_EQ(r[4], (QStringList{QString::fromUtf8("caf\xc3\xa9 \xd9\x82\xd9\x87\xd9\x88\xd8\xa9"), "7"}));
  // AB is column 1 * 26 + 2 = 28, so its text is at index 27 with 27 empty texts before it.
  ASSERT_EQ(r[5].size(), 28);
  EXPECT_EQ(r[5][27], "far");
}

// workbookBytes numbers the parts backwards, so Categories is in part3.xml. The names and the
// first cells are compared separately: the names show the order of the workbook, the cells show
// that each name got its own part.
TEST(WorkbookReader, SheetsComeInWorkbookOrderThroughTheirRelationships) {
  const WorkbookData book = catalog::readWorkbook(workbookBytes(
      {{"Categories", row(1, {"first"})}, {"ITEMS", row(1, {"second"})}, {"Variants", row(1, {"third"})}}));
  ASSERT_EQ(book.sheets.size(), 3u);
  QStringList names, firsts;
  for (const SheetData& s : book.sheets) {
    names << s.name;
    firsts << s.rows.at(0).at(0);
  }
  EXPECT_EQ(names, (QStringList{"Categories", "ITEMS", "Variants"}));
  EXPECT_EQ(firsts, (QStringList{"first", "second", "third"}));
}

TEST(WorkbookReader, RefusesWhatIsNoWorkbook) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QTemporaryDir dir;
  const QString noBook = dir.filePath("a.zip");
  ASSERT_TRUE(test_support::writeZip(noBook, {{"hello.txt", "hi"}}));
  QFile f(noBook);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each entry breaks one layer, from the zip container through the workbook part to the cell:
  // index 4 in a list of one string, a reference with the digit before the letter, and a <v> that
  // is never closed. All of them must surface as the same exception type.
  const Case cases[] = {
      {"not a zip", "PK? no"},
      {"empty", {}},
      {"a zip without a workbook", f.readAll()},
      {"a shared string that is not there",
       workbookBytes({{"S", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>4</v></c></row>"}}, "<si><t>only</t></si>")},
      {"a bad reference", workbookBytes({{"S", "<row r=\"1\"><c r=\"1A\"><v>4</v></c></row>"}})},
      {"broken XML", workbookBytes({{"S", "<row r=\"1\"><c r=\"A1\"><v>4</c></row>"}})},
  };
  for (const Case& c : cases) EXPECT_THROW(catalog::readWorkbook(c.bytes), catalog::WorkbookError) << c.what;
}

// ---- writer, as an outside program reads it ----

// The workbook's libraries are reached through the crypto_zip module. A
// till without it must not tell a good file as no workbook: both sides fail
// as a missing part.
class WorkbookWithoutModule : public test_support::DataTest {};

TEST_F(WorkbookWithoutModule, BothSidesFailAsAMissingPart) {
  std::vector<catalog::SheetOut> sheets(1);
  sheets[0].name = "Items";
  sheets[0].rows.push_back({store::Record("Name"), store::Record(12.5)});
  // Written and read once while the module is there. This proves that the sheets and the bytes are
  // good, so the failures below can come only from the module being gone.
  const QByteArray written = catalog::writeWorkbook(sheets);
  ASSERT_EQ(catalog::readWorkbook(written).sheets.size(), 1u);
  test_support::MissingModules missing;
  for (const bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "writing" : "reading");
    // The WorkbookError handler comes first, so a failure of that type is caught there and can't
    // pass as the absent part. A call that returns normally fails the test too.
    try {
      if (writing) {
        catalog::writeWorkbook(sheets);
      } else {
        catalog::readWorkbook(written);
      }
      ADD_FAILURE() << "went on without the workbook's libraries";
    } catch (const catalog::WorkbookError& e) {
      ADD_FAILURE() << "told as a bad workbook: " << e.what();
    } catch (const core::Failure& f) {
      EXPECT_EQ(f.message(), QString::fromLatin1(platform::kMissingModulePart));
    }
  }
}

TEST_F(Exchange, OpenpyxlReadsTheExportAsWritten) {
  const QString drinks = category("Drinks");
  product("Tea", drinks,
          Record{{"price", 15.0},
                 {"retailPrice", 15},
                 {"barcode", "1001"},
                 {"tax", 5.0},
                 {"translations", Record{{"ar", "شاي"}}}});
  // The name starts with an equals sign, which a spreadsheet would run as a formula. The negative
  // price and the phone number with its plus sign are the opposite case: they look similar at the
  // front but must come out unchanged.
  product("=cmd|' /C calc'!A0", drinks, Record{{"price", -5}, {"secondName", "+966 55 123 4567"}});
  // No category has the id "gone", so the export can't look up a name and has to fall back to the
  // one the product carries.
  product("Cake", "gone", Record{{"categoryName", "Old name"}, {"price", 2.5}, {"taxType", true}});
  const store::RecordList categories = store::ProductCategory::getAll();
  const QByteArray bytes =
      catalog::writeWorkbook(catalog::exportSheets(categories, store::Product::getAll()));
  ASSERT_FALSE(bytes.isEmpty());
  QTemporaryDir dir;
  QFile out(dir.filePath("export.xlsx"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  // Closing writes out what QFile still holds in its buffer; Python opens the file by name and
  // would otherwise see it cut short.
  out.close();
  // The script sends each cell's Python type along with its value, because Qt's JSON reads 15 and
  // 15.0 as the same number and the difference would be lost.
  const QByteArray seen = runPython(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
items = wb["Items"]
rows = [[{"t": type(c.value).__name__, "v": c.value} for c in r] for r in items.iter_rows()]
cats = [[c.value for c in r] for r in wb["Categories"].iter_rows()]
print(json.dumps({"sheets": wb.sheetnames, "items": rows, "cats": cats}))
)",
                                    {out.fileName()});
  const QJsonObject o = QJsonDocument::fromJson(seen).object();
  EXPECT_EQ(o["sheets"].toArray(), (QJsonArray{"Categories", "Items"}));
  const QJsonArray cats = o["cats"].toArray();
  ASSERT_EQ(cats.size(), 2);
  EXPECT_EQ(cats[0].toArray(), (QJsonArray{"categoryname", "image", "sourcecategoryid"}));
  // The empty image text comes back as None in Python and so as a JSON null. The third column
  // carries the category's id from the store it was exported from.
  EXPECT_EQ(cats[1].toArray(), (QJsonArray{"Drinks", QJsonValue(), drinks}));
  const QJsonArray items = o["items"].toArray();
  ASSERT_EQ(items.size(), 4);
  QJsonArray headers;
  for (const QJsonValue& c : items[0].toArray()) headers << c.toObject()["v"];
  EXPECT_EQ(headers.size(), 19);
  QJsonArray expectedHeaders;
  for (const QString& h : kItemHeader) expectedHeaders << h;
  EXPECT_EQ(headers, expectedHeaders);
  // Rows in stored order: Tea, the formula name, Cake.
  auto cell = [&](int r, int c) { return items[r].toArray()[c - 1].toObject(); };
  EXPECT_EQ(cell(1, 1)["v"], "Tea");
  EXPECT_EQ(cell(1, 2)["v"], "Drinks") << "the category's name for its id";
  EXPECT_EQ(cell(1, 6)["t"], "float") << "15 is a number cell read as 15.0";
  EXPECT_EQ(cell(1, 6)["v"].toDouble(), 15.0);
  // The retail price was stored as the whole number 15, the price as 15.0. openpyxl gives an int
  // for a number written without a decimal point, so a float here shows that both are written
  // alike.
  EXPECT_EQ(cell(1, 7)["t"], "float");
  EXPECT_EQ(cell(1, 5)["v"], "1001") << "a barcode text stays text";
  // Compared as parsed JSON, so the spacing of the text doesn't matter. A product without
  // translations gets an empty object, "{}", as the second one shows.
  EXPECT_EQ(QJsonDocument::fromJson(cell(1, 18)["v"].toString().toUtf8()).object(),
            (QJsonObject{{"ar", "شاي"}}));
  EXPECT_EQ(cell(2, 1)["v"], "'=cmd|' /C calc'!A0")
      << "a formula name is written as text behind an apostrophe";
  EXPECT_EQ(cell(2, 6)["t"], "float");
  EXPECT_EQ(cell(2, 6)["v"].toDouble(), -5.0) << "numbers unchanged";
  EXPECT_EQ(cell(2, 16)["v"], "+966 55 123 4567") << "a phone number unchanged";
  EXPECT_EQ(cell(2, 18)["v"], "{}");
  EXPECT_EQ(cell(3, 2)["v"], "Old name") << "no category with that id: the product's own categoryName";
  EXPECT_EQ(cell(3, 13)["t"], "bool");
  EXPECT_EQ(cell(3, 13)["v"], true);
}

TEST_F(Exchange, AnExportImportedIntoTheSameCatalogueAddsNothing) {
  const QString a = category("Apple"), b = category("Bakery"), c = category("Drinks");
  product("Green apple", a, Record{{"price", 3.0}});
  product("Bread", b, Record{{"price", 2.0}, {"barcode", "2001"}});
  product("Bun", b, Record{{"price", 1.0}});
  product("Tea", c, Record{{"price", 15.0}});
  // This name leaves the store with an apostrophe in front. The import has to remove it before
  // looking for duplicates, otherwise the product would come in a second time as a sixth one.
  product("=cmd|' /C calc'!A0", c, Record{{"price", 1.0}});
  const QByteArray bytes = catalog::writeWorkbook(
      catalog::exportSheets(store::ProductCategory::getAll(), store::Product::getAll()));
  const catalog::ImportCounts counts = import(bytes);
  // Nothing is new: each of the 3 categories is found by its name and each of the 5 products
  // counts as a duplicate.
  EXPECT_EQ(catalog::importSummary(counts),
            "Import finished: 0 categories created, 3 categories skipped; 0 items imported, 5 "
            "duplicate/empty items "
            "skipped, 0 items skipped because category was missing, 0 rows failed.");
  EXPECT_EQ(store::Product::getAll().size(), 5u);
  EXPECT_EQ(store::ProductCategory::getAll().size(), 3u);
}

TEST_F(Exchange, AnExportImportedIntoAnEmptyCatalogueRebuildsIt) {
  const QString c = category("Drinks");
  // The picture has to be a real file, since the import drops a path that leads to none. Only the
  // records are removed below; the file stays, so the path is still good when the workbook is read
  // back.
  QFile picture(images() + "/tea.png");
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.write("png");
  picture.close();
  product("Tea", c,
          Record{{"price", 15.0},
                 {"image", picture.fileName().toStdString()},
                 {"translations", Record{{"ar", "شاي"}}}});
  product("=cmd|' /C calc'!A0", c, Record{{"price", 1.0}});
  const QByteArray bytes = catalog::writeWorkbook(
      catalog::exportSheets(store::ProductCategory::getAll(), store::Product::getAll()));
  for (const Record& p : store::Product::getAll())
    store::Product::remove(QString::fromStdString(p["id"].get<std::string>()));
  for (const Record& k : store::ProductCategory::getAll())
    store::ProductCategory::remove(QString::fromStdString(k["id"].get<std::string>()));
  const catalog::ImportCounts counts = import(bytes);
  // The category is created again by the import, and both products are then attached to it by its
  // name, as the earlier ids went with the deleted records.
  EXPECT_EQ(counts.created, 1);
  EXPECT_EQ(counts.items, 2);
  const auto tea = productNamed("Tea");
  ASSERT_TRUE(tea);
  EXPECT_EQ(store::text(*tea, "image"), picture.fileName())
      << "a picture of this device's folder keeps its path";
  EXPECT_EQ((*tea)["translations"], (Record{{"ar", "شاي"}}));
  EXPECT_TRUE(productNamed("=cmd|' /C calc'!A0")) << "the guard's apostrophe goes on the way back";
}

// ---- import rules ----

TEST_F(Exchange, HeadersAndSheetNamesAreMatchedLoosely) {
  category("Drinks");
  // The columns are in an unusual order, with the price first and the name third, so reading by
  // position would make "4" the name. Each header gets a product name of its own, because a
  // repeated one would be skipped as a duplicate.
  for (const char* header : {"Product Name", "product_name", "PRODUCT-NAME"}) {
    const QByteArray bytes = workbookBytes(
        {{"categories", row(1, {"categoryname"})},
         {"ITEMS", rows({{"price", "Category", header}, {"4", "drinks", QString("Tea ") + header}})}});
    const catalog::ImportCounts counts = import(bytes);
    EXPECT_EQ(counts.items, 1) << header;
    EXPECT_TRUE(productNamed(QString("Tea ") + header))
        << header << ": the name comes from its column, not column 1";
  }
}

TEST_F(Exchange, TheRestaurantLayoutTakesTheLaterColumnsByPosition) {
  category("Mains");
  // The file is created before the import, as a path inside the folder is kept only if something
  // is there.
  const QString inside = images() + "/dish.png";
  QFile f(inside);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  // Headers for the first 14 columns only; the rest are read by position.
  QStringList header = {"productname",      "categoryname",
                        "description",      "hsncode",
                        "barcode",          "price",
                        "dineinprice",      "deliveryprice",
                        "takeawayprice",    "dineindiscount",
                        "deliverydiscount", "takeawaydiscount",
                        "taxtype",          "tax"};
  // There are 21 values for 14 headers. From column 15 on, this layout runs differently from
  // kItemHeader: the product kind is in 16 instead of 15, the second name in 17 instead of 16, and
  // the picture in 21 instead of 19. Columns 15 and 20 hold texts that must not land in the fields
  // checked below.
  QStringList values = {"Kabsa",
                        "Mains",
                        "Rice",
                        "H1",
                        "501",
                        "20",
                        "22",
                        "21",
                        "18",
                        "1",
                        "2",
                        "3",
                        "exclusive",
                        "15",
                        "kitchen-only",
                        "dish",
                        "كبسة",
                        "ar",
                        "{\"fr\":\"Kabsa\"}",
                        "unused",
                        inside};
  const QByteArray bytes =
      workbookBytes({{"Categories", row(1, {"categoryname"})}, {"Items", rows({header, values})}});
  ASSERT_EQ(import(bytes).items, 1);
  const auto p = productNamed("Kabsa");
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)["as"], "dish") << "column 16";
  EXPECT_EQ((*p)["secondName"], "كبسة") << "column 17";
  EXPECT_EQ((*p)["secondNameLanguage"], "ar") << "column 18";
  EXPECT_EQ((*p)["translations"], (Record{{"fr", "Kabsa"}})) << "column 19";
  EXPECT_EQ((*p)["image"], inside.toStdString()) << "column 21";
  // Four different prices, 20, 22, 21 and 18, show which column feeds which key: dineinprice gives
  // retailPrice, deliveryprice gives wholesalePrice and takeawayprice gives takeawayPrice.
  EXPECT_EQ((*p)["retailPrice"], 22.0) << "dineinprice is the retail column";
  EXPECT_EQ((*p)["wholesalePrice"], 21.0);
  EXPECT_EQ((*p)["takeawayPrice"], 18.0);
  EXPECT_EQ((*p)["dineInDiscount"], 1.0);
  EXPECT_EQ((*p)["taxType"], "exclusive");
  EXPECT_EQ((*p)["tax"], 15.0);
}

TEST_F(Exchange, ValuesAndTheirFallbacks) {
  category("Drinks");
  struct Case {
    const char* name;
    QString price, retail, discount, taxType;
    double wantPrice, wantRetail, wantDiscount;
    const char* wantTaxType;
  };
  // The comma separates thousands, so "1,250.50" is 1250.5. In the second case the base price is
  // 10 and the retail price 12.5: the price keys for retail and dine-in become 12.5, while the
  // empty wholesale price falls back to 10. An empty tax type becomes "inclusive".
  const Case cases[] = {
      {"Comma", "1,250.50", "", "", "", 1250.5, 1250.5, 0, "inclusive"},
      {"Own retail", "10", "12.5", "1.5", "exclusive", 10, 12.5, 1.5, "exclusive"},
      {"Exponent", "3e1", "", "", "", 30, 30, 0, "inclusive"},
  };
  std::vector<QStringList> table = {kItemHeader};
  for (const Case& c : cases)
    table.push_back({c.name, "Drinks", "", "", "", c.price, c.retail, "", "", c.discount, "", "", c.taxType});
  const QByteArray bytes = workbookBytes({{"Categories", row(1, {"categoryname"})}, {"Items", rows(table)}});
  ASSERT_EQ(import(bytes).items, 3);
  for (const Case& c : cases) {
    const auto p = productNamed(c.name);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ((*p)["retailPrice"], c.wantRetail) << c.name;
    EXPECT_EQ((*p)["price"], c.wantRetail) << c.name << ": price follows the retail price";
    EXPECT_EQ((*p)["dineInPrice"], c.wantRetail) << c.name;
    EXPECT_EQ((*p)["wholesalePrice"], c.wantPrice)
        << c.name << ": an empty wholesale price takes the base price";
    EXPECT_EQ((*p)["dineInDiscount"], c.wantDiscount) << c.name;
    EXPECT_EQ((*p)["deliveryDiscount"], 0.0) << c.name;
    EXPECT_EQ((*p)["taxType"], c.wantTaxType) << c.name;
  }
}

TEST_F(Exchange, EachRowIsCountedAndTheImportGoesOnPastABadOne) {
  category("Drinks");
  // Its barcode is what matters: the row for Roll has a new name but the same 777, and must be
  // skipped for that alone.
  product("Coffee", "x", Record{{"barcode", "777"}});
  const QByteArray bytes = workbookBytes(
      {{"Categories", rows({{"categoryname"}, {"  Bakery  "}, {}, {"DRINKS"}, {"bakery"}})},
       {"Items", rows({kItemHeader,
                       {"Tea", "Drinks", "", "", "", "abc"},       // letters as base price: failed
                       {"Milk", "drinks", "", "", "", ""},         // empty base price: failed
                       {"Bun", "Bakery", "", "", "", "2"},         // imported
                       {" bun ", "Bakery", "", "", "", "3"},       // same name but for case and blanks
                       {"Roll", "Bakery", "", "", "777", "3"},     // a stored product's barcode
                       {"Water", "Nowhere", "", "", "", "1"},      // category exists nowhere
                       {},                                         // blank row
                       {"Juice", "Drinks", "", "", "", "4"}})}});  // imported after the failures
  const catalog::ImportCounts c = import(bytes);
  // The counts add up to the rows below the headers: 1 created and 3 skipped make the 4 category
  // rows; 2 imported, 3 skipped, 1 without a category and 2 failed make the 8 item rows. A row is
  // thus counted once.
  EXPECT_EQ(c.created, 1) << "Bakery";
  EXPECT_EQ(c.catSkipped, 3) << "the blank row, DRINKS (stored) and bakery (just created)";
  EXPECT_EQ(c.items, 2);
  EXPECT_EQ(c.itemSkipped, 3) << "the second bun, the taken barcode and the blank row";
  EXPECT_EQ(c.missing, 1);
  EXPECT_EQ(c.failed, 2);
  // Juice comes last, after two failed rows and an unknown category, so its presence shows that
  // none of them stopped the loop.
  EXPECT_TRUE(productNamed("Juice"));
  EXPECT_FALSE(productNamed("Tea"));
  // The loop looks for the exact text "Bakery", although the sheet has it with two blanks on each
  // side.
  bool trimmed = false;
  for (const Record& k : store::ProductCategory::getAll()) trimmed |= store::text(k, "name") == "Bakery";
  EXPECT_TRUE(trimmed) << "the category's name is stored without its blanks";
}

TEST_F(Exchange, ACreatedProductHoldsTheKeysInOrderWithFloatPrices) {
  category("Drinks");
  const QByteArray bytes =
      workbookBytes({{"Categories", row(1, {"categoryname"})},
                     {"Items", rows({kItemHeader, {"Tea", "Drinks", "", "", "", "15"}})}});
  ASSERT_EQ(import(bytes).items, 1);
  const auto tea = productNamed("Tea");
  ASSERT_TRUE(tea);
  QStringList keys;
  for (const auto& [k, v] : tea->items()) keys << QString::fromStdString(k);
  // The comparison covers the order of the keys as well as their presence, so moving a key in the
  // code that builds the record breaks this test. The id comes last.
  EXPECT_EQ(keys, (QStringList{"name",
                               "category",
                               "description",
                               "hsnCode",
                               "barcode",
                               "price",
                               "retailPrice",
                               "wholesalePrice",
                               "purchasePrice",
                               "dineInPrice",
                               "deliveryPrice",
                               "takeawayPrice",
                               "dineInDiscount",
                               "deliveryDiscount",
                               "takeawayDiscount",
                               "taxType",
                               "tax",
                               "kitchenName",
                               "as",
                               "secondName",
                               "secondNameLanguage",
                               "translations",
                               "variants",
                               "image",
                               "id"}));
  const std::string data = stored(QString::fromStdString((*tea)["id"].get<std::string>()));
  // Looks at the stored text, where "15" from the sheet must be spelled 15.0 and the empty tax
  // 0.0.
  EXPECT_NE(data.find("\"price\":15.0"), std::string::npos) << data;
  EXPECT_NE(data.find("\"tax\":0.0"), std::string::npos) << data;
  EXPECT_EQ((*tea)["kitchenName"], "");
  EXPECT_EQ((*tea)["as"], "dish");
  // Without a Variants sheet the key is still written, as an empty array.
  EXPECT_EQ((*tea)["variants"], Record::array());
}

TEST_F(Exchange, VariantsAreGatheredByItemAndCheckedBeforeAnyItem) {
  category("Drinks");
  // Written as a person would type them, with capitals and blanks; the loose matching of headers
  // applies to this sheet too.
  const QStringList vHeader = {"Item Name", "Variant Name", "Variant Price"};
  {
    const QByteArray bytes = workbookBytes(
        {{"Categories", rows({{"categoryname"}, {"Juices"}})},
         {"Items", rows({kItemHeader, {"Tea", "Drinks", "", "", "", "5"}})},
         {"Variants",
          rows({vHeader, {"tea", "Small", "4"}, {"Tea", "Large", "6"}, {"", "", ""}, {"", "", "7"}})}});
    try {
      import(bytes);
      ADD_FAILURE() << "an incomplete Variants row ends the import";
    } catch (const catalog::ImportError& e) {
      // Row 5 counts the header as row 1 and includes the blank row 4, which is passed over
      // without an error. Row 5 has a price only and is therefore incomplete.
      EXPECT_EQ(shown(e), "FormatException: Variants row 5: all three fields are required");
    }
    // Drinks was there before and Juices comes from the sheet, so categories are stored before the
    // variants are checked. The products come after that check, which is why Tea isn't stored.
    EXPECT_EQ(store::ProductCategory::getAll().size(), 2u) << "the categories stay";
    EXPECT_TRUE(store::Product::getAll().empty()) << "no product is added";
  }
  {
    const QByteArray bytes = workbookBytes(
        {{"Categories", row(1, {"categoryname"})},
         {"Items", rows({kItemHeader, {"Tea", "Drinks", "", "", "", "5"}})},
         {"Variants",
          rows({vHeader, {"Tea", "Small", "4"}, {" TEA ", "Large", "6"}, {"tea", "  SMALL ", "4.5"}})}});
    // Runs on the store the first block left behind. Tea can be imported because the failed
    // attempt added no product; otherwise it would be skipped as a duplicate.
    ASSERT_EQ(import(bytes).items, 1);
    const auto tea = productNamed("Tea");
    ASSERT_TRUE(tea);
    // The three rows name the item as "Tea", " TEA " and "tea" and still gather under one product.
    // "  SMALL " replaces "Small" with its own spelling and its price 4.5, but keeps the first
    // position.
    EXPECT_EQ((*tea)["variants"], (Record::array({Record{{"name", "SMALL"}, {"price", 4.5}},
                                                  Record{{"name", "Large"}, {"price", 6.0}}})))
        << "the second Small takes the first one's place";
  }
  struct Bad {
    std::vector<QStringList> sheet;
    const char* message;
  };
  // These workbooks have no Items sheet, so the message can come only from the check of the
  // variants. The first lacks the column for the variant's name; the other two have a price below
  // zero and one that is no number.
  const Bad bad[] = {
      {{{"Item Name", "Variant Price"}, {"Tea", "4"}},
       "FormatException: Variants sheet requires: item name, variant name, variant price"},
      {{vHeader, {"Tea", "Small", "-1"}}, "FormatException: Variants row 2: invalid variant price"},
      {{vHeader, {"Tea", "Small", "four"}}, "FormatException: Variants row 2: invalid variant price"},
  };
  for (const Bad& b : bad) {
    const QByteArray bytes =
        workbookBytes({{"Categories", row(1, {"categoryname"})}, {"Variants", rows(b.sheet)}});
    try {
      import(bytes);
      ADD_FAILURE() << b.message;
    } catch (const catalog::ImportError& e) {
      EXPECT_EQ(shown(e), b.message);
    }
  }
}

TEST_F(Exchange, WithoutACategoriesSheetNothingIsRead) {
  // The Items sheet is complete, so the absence of Categories alone ends the import.
  const QByteArray bytes =
      workbookBytes({{"Items", rows({kItemHeader, {"Tea", "Drinks", "", "", "", "5"}})}});
  try {
    import(bytes);
    ADD_FAILURE() << "no Categories sheet";
  } catch (const catalog::ImportError& e) {
    EXPECT_EQ(shown(e), "Exception: This Excel file must contain a Categories sheet.");
  }
}

TEST_F(Exchange, APicturePathIsKeptOnlyInsideThisDevicesImagesFolder) {
  const QString inside = images() + "/kept.png";
  QDir().mkpath(images() + "/sub");
  const QString nested = images() + "/sub/nested.png";
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("secret.png");
  // The files exist both inside and outside the folder, so a refused path is refused for its place
  // and not because nothing is there.
  for (const QString& path : {inside, nested, outside}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // The link's own path is inside the folder while its target isn't. A check of the path's text
  // alone would let it through; the links have to be resolved first.
  QFile::link(outside, images() + "/link.png");
  struct Case {
    QString path;
    bool kept;
  };
  // The fourth path leaves the folder and comes back into it, so it ends up inside and is kept.
  // The path with ".." that stays outside is not.
  const Case cases[] = {
      {inside, true},
      {nested, true},
      {outside, false},
      {images() + "/../" + QFileInfo(images()).fileName() + "/kept.png", true},
      {images() + "/../outside.png", false},
      {images() + "/link.png", false},  // a link inside that leads out
      {images() + "/missing.png", false},
      {"kept.png", false},  // relative: resolves against whatever folder the program runs in
      {images(), false},    // the folder itself
  };
  // A kept path is returned just as it was given, with its ".." parts, and a refused one as an
  // empty string.
  for (const Case& c : cases)
    EXPECT_EQ(catalog::keptImagePath(c.path, images()), c.kept ? c.path : QString()) << c.path.toStdString();

  // And through a whole import, for products and categories alike.
  const QByteArray bytes = workbookBytes(
      {{"Categories", rows({{"categoryname", "image"}, {"Drinks", outside}, {"Food", inside}})},
       {"Items",
        rows({kItemHeader,
              {"Tea", "Drinks", "", "", "", "5", "", "", "", "", "", "", "", "", "", "", "", "", outside},
              {"Cake", "Food", "", "", "", "5", "", "", "", "", "", "", "", "", "", "", "", "", inside}})}});
  ASSERT_EQ(import(bytes).items, 2);
  // Only the picture is dropped: Tea itself is still imported and counted, with an empty image
  // text.
  EXPECT_EQ((*productNamed("Tea"))["image"], "");
  EXPECT_EQ((*productNamed("Cake"))["image"], inside.toStdString());
  for (const Record& k : store::ProductCategory::getAll())
    EXPECT_EQ(store::text(k, "image"), store::text(k, "name") == "Food" ? inside : QString());
}

TEST_F(Exchange, AnOpenpyxlWorkbookWithBlankRowsInlineStringsRichTextAndBooleans) {
  // Stored before the import, so the Drinks row of the workbook counts as a skipped category
  // below.
  category("Drinks");
  QTemporaryDir dir;
  const QString path = dir.filePath("outside.xlsx");
  // openpyxl writes its texts as inline strings; the script then turns one
  // of them into a shared string of rich text runs, as other programs write
  // them, and has openpyxl read the result back as a check of the file.
  runPython(R"(
import sys, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Categories"
ws.append(["categoryname"])
ws.append(["Drinks"])
items = wb.create_sheet("Items")
items.append(["productname", "categoryname", "description", "hsncode", "barcode", "price", "retailprice"])
items.append(["RICHNAME", "Drinks", "Cold and sweet", None, "3001", 4, True])
items.append([])
items.append(["Lemonade", "Drinks", None, None, None, 2.5, None])
wb.save(path + ".tmp")
zin = zipfile.ZipFile(path + ".tmp")
zout = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
NS = "http://schemas.openxmlformats.org/"
for info in zin.infolist():
    data = zin.read(info.filename).decode("utf-8")
    if info.filename == "xl/worksheets/sheet2.xml":
        assert '<c r="C2" t="inlineStr">' in data, data
        old = '<c r="A2" t="inlineStr"><is><t>RICHNAME</t></is></c>'
        assert old in data, data
        data = data.replace(old, '<c r="A2" t="s"><v>0</v></c>')
    if info.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace("</Relationships>", '<Relationship Id="rIdSS" Type="' + NS +
            'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    if info.filename == "[Content_Types].xml":
        data = data.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    zout.writestr(info, data)
zout.writestr("xl/sharedStrings.xml", '<sst xmlns="' + NS + 'spreadsheetml/2006/main" count="1" uniqueCount="1">'
    '<si><r><rPr><b/></rPr><t>Iced </t></r><r><t xml:space="preserve">Tea</t></r></si></sst>')
zout.close()
back = openpyxl.load_workbook(path)["Items"]
assert back["A2"].value == "Iced Tea", back["A2"].value
assert back["G2"].value is True
)",
            {path});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const catalog::ImportCounts c = import(f.readAll());
  EXPECT_EQ(c.items, 2);
  // The script appends an empty row between the two products. It must be counted as skipped and
  // must not end the reading before Lemonade.
  EXPECT_EQ(c.itemSkipped, 1) << "the blank row";
  EXPECT_EQ(c.catSkipped, 1);
  const auto tea = productNamed("Iced Tea");
  ASSERT_TRUE(tea) << "the rich text runs make one name";
  EXPECT_EQ((*tea)["description"], "Cold and sweet") << "the inline string";
  EXPECT_EQ((*tea)["barcode"], "3001");
  // The reader turns the boolean into the text "true", which doesn't parse as a number, so the
  // retail price is treated as not given and the price becomes the base price 4.
  EXPECT_EQ((*tea)["price"], 4.0) << "a boolean retail price is no number: the base price";
  const auto lemonade = productNamed("Lemonade");
  ASSERT_TRUE(lemonade);
  EXPECT_EQ((*lemonade)["retailPrice"], 2.5);
}

// ---- refused values, missing columns, dates ----

TEST_F(Exchange, AValueBelowZeroFailsItsRowWithTheRowAndTheReason) {
  category("Drinks");
  struct Case {
    int column;  // of kItemHeader, from 1
    const char* reason;
  };
  const Case cases[] = {{6, "price cannot be below 0"},
                        {7, "retailprice cannot be below 0"},
                        {8, "wholesaleprice cannot be below 0"},
                        {9, "purchaseprice cannot be below 0"},
                        {10, "retaildiscount cannot be below 0"},
                        {11, "wholesalediscount cannot be below 0"},
                        {12, "purchasediscount cannot be below 0"}};
  std::vector<QStringList> table = {kItemHeader};
  for (const Case& c : cases) {
    // Each row is valid but for the one cell set to -1 next, so the reason must name that column.
    // For column 6 the base price of 5 is itself replaced.
    QStringList cells = {QString("Dish %1").arg(c.column), "Drinks", "", "", "", "5", "", "", "", "", "", ""};
    cells[c.column - 1] = "-1";
    table.push_back(cells);
  }
  // The price and the discount are both exactly 0, the lowest values accepted.
  table.push_back({"Tea", "Drinks", "", "", "", "0", "", "", "", "0"});  // 0 is no loss
  table.push_back({"Milk", "Drinks", "", "", "", "free"});
  const catalog::ImportCounts counts =
      import(workbookBytes({{"Categories", row(1, {"categoryname"})}, {"Items", rows(table)}}));
  EXPECT_EQ(counts.items, 1);
  // Seven rows with a value below zero and the one for Milk, whose price is a word.
  EXPECT_EQ(counts.failed, int(std::size(cases)) + 1);
  ASSERT_EQ(counts.failures.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Row 1 is the header and the index starts at 0, hence the 2. The seven cases fill rows 2 to
    // 8, Tea is row 9 and Milk row 10.
    EXPECT_EQ(counts.failures[i].row, int(i) + 2);
    EXPECT_EQ(catalog::failureLine(counts.failures[i]),
              QString("Items row %1: %2").arg(i + 2).arg(cases[i].reason));
    EXPECT_FALSE(productNamed(QString("Dish %1").arg(cases[i].column)))
        << cases[i].reason << ": nothing stored";
  }
  EXPECT_EQ(catalog::failureLine(counts.failures.back()), "Items row 10: Invalid item price for \"Milk\"");
  EXPECT_TRUE(productNamed("Tea"));
  const QStringList toast = catalog::importToast(counts).split('\n');
  ASSERT_EQ(toast.size(), 4) << "the summary and the first three failing rows";
  EXPECT_EQ(toast[0], catalog::importSummary(counts));
  EXPECT_EQ(toast[3], "Items row 4: wholesaleprice cannot be below 0");
  EXPECT_EQ(catalog::failureList(counts).count('\n'), 8) << "every failure, one a line";
}

TEST_F(Exchange, AMissingRequiredColumnIsNamedBeforeAnythingIsStored) {
  category("Drinks");
  struct Case {
    QStringList categoriesHeader, itemsHeader;
    const char* message;  // nullptr: imported
  };
  // An empty header text leaves a gap, so the column has no name although its values are there.
  // The accepted case has to stay last: it stores a category and a product, and the refused ones
  // check that the store holds only Drinks and no product.
  const Case cases[] = {
      {{"categoryname"},
       {"productname", "categoryname", "description", "hsncode", "barcode"},
       "The Items sheet has no price column."},
      {{"categoryname"},
       {"", "categoryname", "", "", "", "price"},
       "The Items sheet has no productname column."},
      {{"categoryname"},
       {"productname", "", "", "", "", "price"},
       "The Items sheet has no categoryname column."},
      {{"", "image"},
       {"productname", "categoryname", "", "", "", "price"},
       "The Categories sheet has no categoryname column."},
      // A price column under a header of its own name is read by its place.
      {{"categoryname"}, {"productname", "categoryname", "", "", "", "Selling Price"}, nullptr},
  };
  for (const Case& c : cases) {
    const QByteArray bytes =
        workbookBytes({{"Categories", rows({c.categoriesHeader, {"Bakery", "Bakery"}})},
                       {"Items", rows({c.itemsHeader, {"Bun", "Drinks", "", "", "", "2"}})}});
    if (!c.message) {
      EXPECT_EQ(import(bytes).items, 1) << c.itemsHeader.join(',').toStdString();
      EXPECT_EQ((*productNamed("Bun"))["price"], 2.0);
      continue;
    }
    try {
      import(bytes);
      ADD_FAILURE() << c.message;
    } catch (const catalog::ImportError& e) {
      // what() is the bare sentence; the kind in front of it, seen in other tests, is added by
      // shown().
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(store::ProductCategory::getAll().size(), 1u) << c.message << ": no category stored either";
    EXPECT_TRUE(store::Product::getAll().empty()) << c.message;
  }
}

TEST_F(Exchange, ADateCellReadsAsTheDateTheSpreadsheetShows) {
  QTemporaryDir dir;
  // The same dates are saved twice, once counted from 1900 and once from 1904. Their serial
  // numbers differ between the two files, so the reader must take the starting point from the
  // workbook.
  const QString path = dir.filePath("dates.xlsx"), old = dir.filePath("dates1904.xlsx");
  runPython(R"(
import sys, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
def book(path, epoch=None):
    wb = openpyxl.Workbook()
    if epoch: wb.epoch = epoch
    ws = wb.active
    ws.title = "Categories"
    ws.append(["categoryname"])
    ws.append(["Drinks"])
    items = wb.create_sheet("Items")
    items.append(["productname", "categoryname", "description", "hsncode", "barcode", "price"])
    items.append(["Tea", "Drinks", datetime.date(2024, 3, 1), datetime.datetime(2024, 3, 1, 14, 30),
                  45352, 5])
    r = items.max_row
    items.cell(r, 4).number_format = "dd/mm/yyyy hh:mm"
    cells = wb.create_sheet("Cells")
    cells.append([datetime.date(2024, 3, 1), datetime.datetime(2024, 3, 1, 14, 30, 5), 45352,
                  datetime.time(14, 30, 5), 45352, datetime.date(1900, 1, 1), datetime.date(1900, 3, 1), 45352.5])
    cells["C1"].number_format = "General"
    cells["E1"].number_format = '0" days"'
    cells["H1"].number_format = "[$-409]d mmm yyyy;@"
    wb.save(path)
book(sys.argv[1])
book(sys.argv[2], CALENDAR_MAC_1904)
)",
            {path, old});
  for (const QString& file : {path, old}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const WorkbookData read = book(f.readAll());
    ASSERT_EQ(read.sheets.size(), 3u);
    const QStringList cells = read.sheets[2].rows.at(0);
    const bool in1904 = file == old;
    // The number 45352 is the serial of 2024-03-01 in the 1900 system, yet both times it stays a
    // number, as its format isn't a date. The "d" of the quoted word "days" in the fifth cell must
    // not be taken for a day.
    EXPECT_EQ(cells.mid(0, 5),
              (QStringList{"2024-03-01", "2024-03-01 14:30:05", "45352", "14:30:05", "45352"}))
        << file.toStdString();
    if (!in1904) {
      // In the 1900 system 1900-01-01 is serial 1 and 1900-03-01 is 61, because a 29 February is
      // counted in that year. The last cell holds half a day more than the date, but its format
      // shows no time, so none is read.
      EXPECT_EQ(cells.mid(5), (QStringList{"1900-01-01", "1900-03-01", "2024-03-01"}))
          << "the day that 1900 never had is counted";
    }
    // The first read left the file at its end, so it goes back to the start to be read again for
    // the import.
    ASSERT_TRUE(f.seek(0));
    // The first pass leaves a Tea in the store, and the second file's Tea would be skipped as a
    // duplicate of it.
    for (const Record& p : store::Product::getAll()) store::Product::remove(store::text(p, "id"));
    ASSERT_EQ(import(f.readAll()).items, 1) << file.toStdString();
    const auto tea = productNamed("Tea");
    ASSERT_TRUE(tea);
    EXPECT_EQ((*tea)["description"], "2024-03-01");
    // This cell's format has hours and minutes but no seconds, so the text has none either, unlike
    // the date and time in the Cells sheet.
    EXPECT_EQ((*tea)["hsnCode"], "2024-03-01 14:30") << "its own format decides";
    EXPECT_EQ((*tea)["barcode"], "45352") << "a number stays a number";
  }
}

// ---- how the rows reach the disk ----

TEST_F(Exchange, AnImportFlushesTheDiskOnceForAllItsRows) {
  test_support::DiskSyncCount syncs;
  // The tables are created before the counter is reset, so that the flushes this causes aren't
  // counted as the import's.
  store::Product::ensureTable();
  store::ProductCategory::ensureTable();
  std::vector<QStringList> table = {kItemHeader};
  for (int n = 0; n < 200; ++n) table.push_back({QString("Dish %1").arg(n), "Juices", "", "", "", "5"});
  const QByteArray bytes =
      workbookBytes({{"Categories", rows({{"categoryname"}, {"Juices"}})}, {"Items", rows(table)}});
  syncs.reset();
  std::vector<std::pair<int, int>> progress;
  const catalog::ImportCounts counts = catalog::importWorkbook(
      book(bytes), images(), [&](int done, int total) { progress.emplace_back(done, total); });
  EXPECT_EQ(counts.items, 200);
  // One flush for each row would give about 200, so the limit of 10 tells the two ways apart and
  // leaves room for checkpoints. The lower limit of 1 shows that the rows do reach the disk.
  EXPECT_LT(syncs.wal(), 10) << "201 rows stored: the log's checkpoints and one flush at the end";
  EXPECT_GE(syncs.wal(), 1);
  ASSERT_FALSE(progress.empty());
  // One category row and 200 item rows; the header rows aren't counted. The total is already
  // complete in the first call, so a progress bar can be scaled from the start.
  EXPECT_EQ(progress.back(), std::make_pair(201, 201)) << "every row of both sheets counted";
  EXPECT_EQ(progress.front().second, 201);
}

// The test below starts this body by its name in a process that gets killed. It stands outside the
// Exchange fixture and so calls the store and the import directly.
ORBAY_CRASH_SCENARIO(importTenItems) {
  store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}});
  std::vector<QStringList> table = {kItemHeader};
  for (int n = 0; n < 10; ++n) table.push_back({QString("Dish %1").arg(n), "Drinks", "", "", "", "5"});
  const QByteArray bytes = workbookBytes({{"Categories", row(1, {"categoryname"})}, {"Items", rows(table)}});
  catalog::importWorkbook(catalog::readWorkbook(bytes), platform::AppFileSystem::getResourcesDir());
}

TEST_F(Exchange, AnImportKilledPartWayKeepsItsRowsAndARerunStoresTheRest) {
  // The scenario works on this test's own data folder, so whatever it had committed when it was
  // killed is what the checks below find.
  const auto run =
      test_support::runUntilCrashPoint("importTenItems", data().root(), catalog::kCrashAfterImportedItem);
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  // Drops the connection this process may hold, so the next read opens the database anew as the
  // killed process left it.
  store::Database::closeForTesting();
  ASSERT_EQ(store::Product::getAll().size(), 1u) << "the row committed before the kill";
  // The same ten rows as in the scenario. The names have to agree, because the stored Dish 0 is
  // recognised by its name and skipped while the other nine are added.
  std::vector<QStringList> table = {kItemHeader};
  for (int n = 0; n < 10; ++n) table.push_back({QString("Dish %1").arg(n), "Drinks", "", "", "", "5"});
  const catalog::ImportCounts again =
      import(workbookBytes({{"Categories", row(1, {"categoryname"})}, {"Items", rows(table)}}));
  EXPECT_EQ(again.itemSkipped, 1);
  EXPECT_EQ(again.items, 9);
  EXPECT_EQ(store::Product::getAll().size(), 10u);
}

}  // namespace
