// The shared controls: what they draw, how they grow, and which taps they
// take.

#include <app/ui/theme.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_menu.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/text.h>

#include <tests/support/screenshot.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Colours print as #AARRGGBB in failure messages.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name(QColor::HexArgb).toStdString(); }

namespace {

using namespace ui;

QImage shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
QColor at(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

// ------------------------------------------------------------- PrimaryButton

TEST(PrimaryButtonControl, WithoutTextOrIconIsAPlainColouredBoxOfItsHeight) {
  ui::PrimaryButton button(ui::ColorStyle::primary, 50);
  button.resize(200, 50);
  EXPECT_EQ(button.height(), 50);
  EXPECT_EQ(button.cornerRadius(), 4.0);
  const QImage img = shot(&button);
  EXPECT_EQ(at(img, 100, 25), ui::ColorStyle::primary);
  EXPECT_EQ(at(img, 10, 25), ui::ColorStyle::primary);
  // The corner is rounded: the very corner pixel is not fully filled.
  EXPECT_NE(at(img, 0, 0), ui::ColorStyle::primary);
}

TEST(PrimaryButtonControl, TapRunsTheActionAndWithoutOneDoesNothing) {
  int runs = 0;
  ui::PrimaryButton withAction(ui::ColorStyle::tertiary, 40, "Save", [&] { ++runs; });
  withAction.resize(200, 40);
  withAction.show();
  QTest::mouseClick(&withAction, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(runs, 1);

  ui::PrimaryButton noAction(ui::ColorStyle::tertiary, 40, "Save");
  noAction.resize(200, 40);
  noAction.show();
  QTest::mouseClick(&noAction, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(noAction.hasAction());
  EXPECT_TRUE(noAction.isVisible());
  EXPECT_EQ(runs, 1);
}

TEST(PrimaryButtonControl, FillsTheWidthOfItsPlace) {
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  auto* button = new PrimaryButton(ColorStyle::primary, 50, "Login");
  column->addWidget(button);
  form.resize(420, 120);
  form.show();
  EXPECT_EQ(button->width(), 420 - column->contentsMargins().left() - column->contentsMargins().right());
}

TEST(CustomButtonControl, FixedBoxWithLightFillAndBlueBorder) {
  int runs = 0;
  ui::CustomButton button("Edit", [&] { ++runs; });
  EXPECT_EQ(button.size(), QSize(56, 30));
  const QImage img = shot(&button);
  EXPECT_EQ(at(img, 4, 15), CustomButton::kFill);
  EXPECT_EQ(at(img, 28, 0), CustomButton::kBorder);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
}

// ------------------------------------------------------- CustomTextFromField

TEST(TextFieldControl, OneLineUnlessToldAndHidesCharactersWhenObscure) {
  ui::CustomTextFromField field("Enter PIN", true);
  ASSERT_NE(field.lineEdit(), nullptr);
  EXPECT_EQ(field.textEdit(), nullptr);
  EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field.shownHint(), "Enter PIN");
  EXPECT_TRUE(test_support::showsText(&field, "Enter PIN")) << "while empty";
  EXPECT_EQ(field.focusColor(), ui::ColorStyle::primary);

  field.setText("1234");
  EXPECT_EQ(field.text(), "1234");
  field.clear();
  EXPECT_EQ(field.text(), "");
}

TEST(TextFieldControl, MaximumOfTwoLinesGrowsToTwoLinesAndNoFurther) {
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  auto* field = new CustomTextFromField("Address", false);
  field->setMaxLines(2);
  column->addWidget(field);
  form.resize(300, 200);
  form.show();
  ASSERT_NE(field->textEdit(), nullptr);
  const int oneLine = field->height();
  EXPECT_EQ(field->visibleLines(), 1);

  field->setText("Street 1\nCity");
  QApplication::processEvents();
  EXPECT_EQ(field->visibleLines(), 2);
  const int twoLines = field->height();
  EXPECT_GT(twoLines, oneLine);

  field->setText("Street 1\nCity\nCountry\nPost code");
  QApplication::processEvents();
  EXPECT_EQ(field->visibleLines(), 2);
  EXPECT_EQ(field->height(), twoLines);
}

TEST(TextFieldControl, BorderIsThinGreyAndTurnsToTheFocusColour) {
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  auto* field = new CustomTextFromField("Name", false);
  field->setFocusColor(ui::ColorStyle::tertiary);
  column->addWidget(field);
  auto* other = new QLineEdit;
  column->addWidget(other);
  form.resize(300, 140);
  form.show();
  QApplication::setActiveWindow(&form);
  other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([other] { return other->hasFocus(); }, 1000));

  QImage img = shot(field);
  const int midY = field->height() / 2;
  EXPECT_EQ(at(img, 0, midY), ui::ColorStyle::text400);
  EXPECT_EQ(at(img, 1, midY), ui::ColorStyle::background100);

  field->editor()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([field] { return field->isFocused(); }, 1000));
  img = shot(field);
  EXPECT_EQ(at(img, 0, midY), ui::ColorStyle::tertiary);
  EXPECT_EQ(at(img, 1, midY), ui::ColorStyle::tertiary);
}

// -------------------------------------------------------------- UploadButton

class UploadButtonControl : public ::testing::Test {
 protected:
  QString writePicture() {
    const QString path = dir_.filePath("user.png");
    QImage img(200, 120, QImage::Format_RGB32);
    img.fill(QColor("#4CAF50"));
    EXPECT_TRUE(img.save(path));
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(UploadButtonControl, ThumbnailAndBadgeOnlyWhileTheFileExists) {
  const QString path = writePicture();
  int removes = 0;
  ui::UploadButton upload("+ Upload Picture", "User Image", path, ui::ColorStyle::tertiary,
                          [&] { ++removes; });
  upload.resize(400, 92);
  upload.show();
  ASSERT_TRUE(upload.showsThumbnail());
  EXPECT_EQ(upload.thumbnailRect().size(), QSize(84, 84));
  EXPECT_EQ(upload.badgeRect().size(), QSize(16, 16));
  // The thumbnail is the picture, cropped to fill.
  const QImage img = shot(&upload);
  EXPECT_EQ(at(img, upload.thumbnailRect().center().x(), upload.thumbnailRect().bottom() - 6),
            QColor("#4CAF50"));

  // Only the badge takes a tap.
  QTest::mouseClick(&upload, Qt::LeftButton, {}, QPoint(40, 46));
  EXPECT_EQ(removes, 0);
  QTest::mouseClick(&upload, Qt::LeftButton, {}, upload.badgeRect().center());
  EXPECT_EQ(removes, 1);

  // A deleted file: no thumbnail, no badge, nothing to tap.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_FALSE(upload.showsThumbnail());
  EXPECT_TRUE(upload.badgeRect().isEmpty());
  QTest::mouseClick(&upload, Qt::LeftButton, {}, QPoint(400 - 84 + 70, 14));
  EXPECT_EQ(removes, 1);
}

// ----------------------------------------------------------------- DialogBox

TEST(DialogBoxControl, OnlyItsButtonsCloseIt) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  auto* ok = ui::DialogBox::textAction("OK", QDialog::Accepted);
  auto* cancel = ui::DialogBox::textAction("Cancel", QDialog::Rejected);
  ui::DialogBox dialog("Delete", "Are you sure?", {cancel, ok}, &window);
  EXPECT_TRUE(dialog.isModal());
  dialog.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.titleText()->text(), "Delete");
  EXPECT_EQ(dialog.contentText()->text(), "Are you sure?");

  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());

  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// ------------------------------------------------- MenuTile, MenuWidget, grip

TEST(MenuControls, TilesRunTheirActionAndKeepTheirSizes) {
  int runs = 0;
  ui::MenuWidget tile("Sales Records", "Invoices and credit notes", [&] { ++runs; });
  tile.resize(180, tile.heightForWidth(180));
  tile.show();
  EXPECT_GE(tile.height(), MenuWidget::kMinHeight);
  // White inside, light green border on the edge.
  const QImage img = shot(&tile);
  EXPECT_EQ(at(img, 90, 4), ui::ColorStyle::background100);
  const QColor edge = at(img, 90, 0);
  EXPECT_GT(edge.green(), edge.red());
  QTest::mouseClick(&tile, Qt::LeftButton);
  EXPECT_EQ(runs, 1);

  // The row is white with a gap of 8 below it, where its place shows.
  QWidget place;
  place.setAutoFillBackground(true);
  QPalette pal = place.palette();
  pal.setColor(QPalette::Window, Qt::magenta);
  place.setPalette(pal);
  auto* row = new MenuTile(
      "Export items", "Save the catalogue as a spreadsheet", QIcon(), ColorStyle::information,
      [&] { ++runs; }, &place);
  row->setGeometry(0, 0, 400, row->heightForWidth(400));
  place.resize(400, row->height());
  place.show();
  const QImage rowImg = shot(&place);
  EXPECT_EQ(at(rowImg, 100, 10), ui::ColorStyle::background100);
  EXPECT_EQ(at(rowImg, 100, row->height() - 2), QColor(Qt::magenta));
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(runs, 2);
}

TEST(MenuControls, GripIsASixtyByFiveBarWithRoomAboveAndBelow) {
  QWidget sheet;
  sheet.setAutoFillBackground(true);
  QPalette pal = sheet.palette();
  pal.setColor(QPalette::Window, Qt::white);
  sheet.setPalette(pal);
  auto* grip = new BottomViewGrip(&sheet);
  grip->setGeometry(0, 0, 300, grip->height());
  sheet.resize(300, grip->height());
  EXPECT_EQ(grip->height(), 12 + 5 + 18);
  EXPECT_EQ(grip->barRect(), QRect(120, 12, 60, 5));
  const QImage img = shot(&sheet);
  EXPECT_EQ(at(img, 150, 14), ui::ColorStyle::text400);
  EXPECT_EQ(at(img, 150, 5), QColor(Qt::white));
  EXPECT_EQ(at(img, 150, 25), QColor(Qt::white));
}

}  // namespace
