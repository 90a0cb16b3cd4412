// The menu scanner's rules below the screen: the pages a PDF scan reads and
// the sizes they are drawn at, the verdicts on the reviewed rows, the save's
// messages, the text reader's refusal of a file that is no picture, the
// missing reader when its module cannot be loaded, and its reading of a drawn
// menu of English and Arabic dishes.

#include <app/catalog/menu_scan.h>
#include <app/catalog/text_recognizer.h>
#include <app/platform/modules.h>

#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <map>

namespace {

using catalog::MenuRowInput;

TEST(MenuPages, AScanReadsOneToTwentyPages) {
  for (const auto& [count, read] :
       std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {7, 7}, {20, 20}, {25, 20}})
    EXPECT_EQ(catalog::menuPagesToRead(count), read) << count;
}

TEST(MenuPages, APageIsDrawnAtTwiceItsSizeEachSideWithinItsBounds) {
  struct Case {
    QSizeF points;
    QSize pixels;
  };
  for (const Case& c : std::vector<Case>{{{300, 400}, {1200, 1200}},
                                         {{595, 842}, {1200, 1684}},
                                         {{612, 792}, {1224, 1584}},
                                         {{650.25, 700.75}, {1301, 1402}},  // halves away from zero
                                         {{650.2, 700.2}, {1300, 1400}},
                                         {{1300, 1700}, {2400, 3200}},
                                         {{100, 2000}, {1200, 3200}},
                                         {{0, 0}, {1200, 1200}}})
    EXPECT_EQ(catalog::menuPageRenderSize(c.points), c.pixels)
        << c.points.width() << "x" << c.points.height();
}

QStringList saveNotes(const std::vector<MenuRowInput>& rows) { return catalog::planMenuSave(rows).notes; }

TEST(MenuSave, GivesEachTickedRowItsFirstVerdict) {
  const auto plan = catalog::planMenuSave({{"Falafel", "8", true},
                                           {"falafel", "9", true},
                                           {"Soup", "abc", true},
                                           {"  ", "5", true},
                                           {"", "abc", true},
                                           {"Skipped", "abc", false},
                                           {" Tea ", " 12,5 ", true},
                                           {"FALAFEL", "x", true},
                                           {"Zero", "0", true}});
  EXPECT_EQ(plan.notes,
            (QStringList{"Duplicate name: falafel", "Row 3: invalid price", "Row 4: name is required",
                         "Row 5: name is required", "Row 8: invalid price"}));
  ASSERT_EQ(plan.valid.size(), 3u);
  EXPECT_EQ(plan.valid[0].name, "Falafel");
  EXPECT_EQ(plan.valid[1].name, "Tea");
  EXPECT_EQ(plan.valid[1].price, 12.5);
  EXPECT_EQ(plan.valid[2].price, 0.0);
}

TEST(MenuSave, RefusesPricesThatAreNoFiniteAmountNotBelowZero) {
  for (const char* price : {"", "-0.01", "abc", "inf", "nan", "1e400", "1,2,3", "12.5.1"})
    EXPECT_EQ(saveNotes({{"Tea", price, true}}), QStringList{"Row 1: invalid price"}) << price;
  for (const char* price : {"0", "7", "7.25", "7,25", "1e3"})
    EXPECT_TRUE(saveNotes({{"Tea", price, true}}).isEmpty()) << price;
}

TEST(MenuSave, TheMessageWithoutAValidRow) {
  EXPECT_EQ(catalog::noValidRowMessage(catalog::planMenuSave({{"Tea", "2", false}})),
            "Select at least one valid item.");
  EXPECT_EQ(catalog::noValidRowMessage(catalog::planMenuSave({})), "Select at least one valid item.");
  EXPECT_EQ(catalog::noValidRowMessage(
                catalog::planMenuSave({{"", "", true}, {"", "", true}, {"", "", true}, {"", "", true}})),
            "Row 1: name is required\nRow 2: name is required\nRow 3: name is required")
      << "the first three notes";
}

TEST(MenuSave, TheSummaryListsAtMostSixSkippedRows) {
  EXPECT_EQ(catalog::menuSaveSummary(3, 1, {}), "Saved: 3\nFailed: 1");
  QStringList many;
  for (int i = 1; i <= 8; ++i) many << QStringLiteral("Row %1: invalid price").arg(i);
  EXPECT_EQ(
      catalog::menuSaveSummary(0, 0, many),
      "Saved: 0\nFailed: 0\n\nSkipped rows:\nRow 1: invalid price\nRow 2: invalid price\nRow 3: invalid "
      "price\nRow 4: invalid price\nRow 5: invalid price\nRow 6: invalid price");
}

TEST(MenuSave, TheRecordCarriesTheChosenCategoryOrNull) {
  const auto in = catalog::menuProductRecord({"Tea", 2}, QStringLiteral("c7"), 5);
  EXPECT_EQ(in["category"], "c7");
  EXPECT_EQ(in["tax"], 5.0);
  EXPECT_TRUE(catalog::menuProductRecord({"Tea", 2}, std::nullopt, 0)["category"].is_null());
  EXPECT_FALSE(in.contains("id")) << "the store draws the id";
}

TEST(MenuReader, RefusesAFileThatIsNoPicture) {
  QTemporaryDir dir;
  const QString path = dir.filePath("menu.png");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no picture");
  f.close();
  std::unique_ptr<catalog::MenuTextReader> reader;
  ASSERT_NO_THROW(reader = catalog::makeTesseractReader()) << "English and Arabic are installed";
  try {
    reader->read(path);
    ADD_FAILURE() << "read a file that is no picture";
  } catch (const catalog::MenuScanError& e) {
    EXPECT_STREQ(e.what(), catalog::menu_reason::unreadablePicture);
  }
  EXPECT_THROW(reader->read(dir.filePath("missing.png")), catalog::MenuScanError);
}

// The engine is a module loaded at the first scan: a till without it (or
// without a library under it) tells the missing reader, as it does for
// missing languages, and keeps the loader's reason for the log.
TEST(MenuReader, AModuleThatCannotBeLoadedIsTheMissingReader) {
  struct Case {
    const char* what;
    QByteArray moduleBytes;  // empty: no module file at all
  };
  const Case cases[] = {{"no module file", {}}, {"a module file that is no library", "not a library"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    platform::setModuleFolderForTesting(folder.path());
    if (!c.moduleBytes.isEmpty()) {
      QFile module(platform::modulePath(catalog::kMenuReaderModule));
      ASSERT_TRUE(module.open(QIODevice::WriteOnly));
      module.write(c.moduleBytes);
    }
    test_support::LogCapture log;
    try {
      catalog::makeTesseractReader();
      ADD_FAILURE() << "a reader without its module";
    } catch (const catalog::MenuScanError& e) {
      EXPECT_STREQ(e.what(), catalog::menu_reason::noReader);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Menu reader module not loaded: ")))
        << log.lines().join('\n').toStdString();
    platform::setModuleFolderForTesting({});
  }
  EXPECT_NO_THROW(catalog::makeTesseractReader()) << "the built module, found again in the data folder";
}

// A page of a printed menu as a shop sets it: nine English and six Arabic
// dishes, each name with its price on one line, Arabic right to left.
struct MenuLine {
  const char* name;
  double price;
};
const MenuLine kMenu[] = {{"Chicken Shawarma", 15}, {"Falafel Wrap", 9.5}, {"Mixed Grill", 42},
                          {"Hummus Plate", 12},     {"Lentil Soup", 8},    {"Fresh Orange Juice", 11},
                          {"Mint Lemonade", 10},    {"Greek Salad", 14.5}, {"Beef Burger", 22},
                          {"شاورما دجاج", 18},      {"فلافل بالطحينة", 7}, {"مشاوي مشكلة", 45},
                          {"حمص بيروتي", 13},       {"شوربة عدس", 9},      {"عصير برتقال طازج", 12}};

QImage drawnMenu() {
  QImage page(1654, 2339, QImage::Format_RGB32);  // A4 at 200 dots an inch
  page.fill(Qt::white);
  QPainter p(&page);
  p.setPen(Qt::black);
  QFont latin(QStringLiteral("DejaVu Sans")), arabic(QStringLiteral("Noto Naskh Arabic"));
  latin.setPixelSize(44);
  arabic.setPixelSize(52);
  int y = 150;
  for (const MenuLine& line : kMenu) {
    const QString name = QString::fromUtf8(line.name);
    const QString price = QString::number(line.price, 'f', 2);
    const bool rtl = name.front().unicode() >= 0x600;
    p.setFont(rtl ? arabic : latin);
    const QRect row(150, y, 1354, 110);
    p.drawText(row, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), name);
    p.setFont(latin);
    p.drawText(row, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), price);
    y += 135;
  }
  return page;
}

TEST(MenuReader, ReadsADrawnMenuKeepingTheBlanksBetweenArabicWords) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("menu.png"));
  ASSERT_TRUE(drawnMenu().save(path));
  struct Read {
    QString text;
  };
  auto work = QtConcurrent::run(&catalog::menuScanThread(), [path] {
    Read out;
    auto reader = catalog::makeTesseractReader();
    out.text = reader->read(path);
    return out;
  });
  const Read read = work.result();
  std::map<QString, double> found;
  for (const catalog::Detected& d : catalog::parseMenuText(read.text)) found[d.name] = d.price;
  int arabic = 0;
  for (const MenuLine& line : kMenu) {
    const QString name = QString::fromUtf8(line.name);
    const auto it = found.find(name);
    if (name.front().unicode() < 0x600) {
      ASSERT_NE(it, found.end()) << name.toStdString() << " in:\n" << read.text.toStdString();
      EXPECT_EQ(it->second, line.price) << name.toStdString();
    } else if (it != found.end() && it->second == line.price) {
      ++arabic;
    }
  }
  EXPECT_GE(arabic, 4) << "Arabic names with their blanks and prices, in:\n" << read.text.toStdString();
}

}  // namespace
