// Pictures of every shared control, the toast, the message bar and the unit
// dictionary, in English and in Arabic (right to left), for a person to look
// at under screenshots/ of the build tree. Each picture is also checked for
// what it must show: the controls' fills, the texts, and the side each control
// sits on in either direction.

#include <app/capture_pages/unit_dictionary.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/preferences.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_menu.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/message_bar.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/fonts.h>
#include <tests/support/source_tree.h>

#include <tests/support/screenshot.h>

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace ui;

struct Language {
  const char* code;
  // What callers pass: texts already in the screen's language.
  QHash<QString, QString> texts;
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

const Language kEnglish{"en",
                        {{"save", "Save"},
                         {"login", "Login"},
                         {"edit", "Edit"},
                         {"name", "Customer name"},
                         {"discount", "Discount"},
                         {"address", "Address"},
                         {"upload", "+ Upload Picture"},
                         {"user_image", "User Image"},
                         {"category_image", "Product Category Image"},
                         {"export", "Export items"},
                         {"export_sub", "Save the whole catalogue as a spreadsheet file"},
                         {"import", "Import items"},
                         {"import_sub", "Add or update products from a spreadsheet"},
                         {"sales", "Sales Records"},
                         {"sales_sub", "Invoices and credit notes"},
                         {"stock", "Inventory"},
                         {"stock_sub", "Stock levels and adjustments"},
                         {"customers", "Customers"},
                         {"customers_sub", "Accounts, credit and payments"},
                         {"reports", "Reports"},
                         {"reports_sub", "Tax, shift and stock reports"},
                         {"delete", "Delete"},
                         {"sure", "Are you sure you want to delete this product?"},
                         {"cancel", "Cancel"},
                         {"ok", "OK"},
                         {"saved", "Product saved successfully"},
                         {"failed", "* Product name required"},
                         {"bar", "Item already in invoice. Remove it before repricing."},
                         {"bar_ok", "Cash drawer pin 2 saved for future receipts."}}};

const Language kArabic{"ar",
                       {{"save", "حفظ"},
                        {"login", "تسجيل الدخول"},
                        {"edit", "تعديل"},
                        {"name", "اسم العميل"},
                        {"discount", "الخصم"},
                        {"address", "العنوان"},
                        {"upload", "+ رفع صورة"},
                        {"user_image", "صورة المستخدم"},
                        {"category_image", "صورة فئة المنتج"},
                        {"export", "تصدير الأصناف"},
                        {"export_sub", "حفظ الكتالوج كاملاً كملف جدول بيانات"},
                        {"import", "استيراد الأصناف"},
                        {"import_sub", "إضافة المنتجات أو تحديثها من جدول بيانات"},
                        {"sales", "سجلات المبيعات"},
                        {"sales_sub", "الفواتير وإشعارات الدائن"},
                        {"stock", "المخزون"},
                        {"stock_sub", "مستويات المخزون والتسويات"},
                        {"customers", "العملاء"},
                        {"customers_sub", "الحسابات والآجل والمدفوعات"},
                        {"reports", "التقارير"},
                        {"reports_sub", "تقارير الضريبة والورديات والمخزون"},
                        {"delete", "حذف"},
                        {"sure", "هل أنت متأكد من حذف هذا المنتج؟"},
                        {"cancel", "إلغاء"},
                        {"ok", "موافق"},
                        {"saved", "تم حفظ المنتج بنجاح"},
                        {"failed", "* اسم المنتج مطلوب"},
                        {"bar", "الصنف موجود في الفاتورة. احذفه قبل تغيير السعر."},
                        {"bar_ok", "تم حفظ منفذ درج النقود 2 للإيصالات القادمة."}}};

class Screenshots : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ui::Fonts::install();
    QCursor::setPos(5000, 5000);  // no hover where the pointer would rest
    platform::Preferences::setFile(dir_.filePath("settings.ini"));
    i18n::BulkTranslations::setAssetsDir(test_support::sourceDir());
    i18n::BulkTranslations::reset();
    i18n::TranslationService::reset();
    i18n::AppLocale::resetForTests();
    try {
      i18n::AppLocale::initialize();
    } catch (const std::exception& e) {
      // Pictures still show, in the texts the tables lack.
      qWarning() << "Screenshots without translation files:" << e.what();
    }
    i18n::AppLocale::change(QString::fromLatin1(GetParam().code));
    picture_ = dir_.filePath("shop.png");
    paintSamplePicture(picture_);
  }
  void TearDown() override {
    ui::Toast::dismiss();
    i18n::AppLocale::change("en");
    i18n::BulkTranslations::reset();
    i18n::BulkTranslations::setAssetsDir({});
    i18n::TranslationService::reset();
    i18n::AppLocale::resetForTests();
    QApplication::setLayoutDirection(Qt::LeftToRight);
    platform::Preferences::setFile({});
  }

  QString t(const char* key) const { return GetParam().texts.value(QString::fromLatin1(key)); }
  QString name(const char* what) const { return QString("%1_%2").arg(what, GetParam().code); }

  bool arabic() const { return GetParam().code == QString("ar"); }

  // Saves the picture and checks what every picture must be: the widget's
  // whole size, laid out in the language's direction.
  test_support::Screenshot expectShot(QWidget* w, const char* what) {
    test_support::Screenshot shot = takeScreenshot(w, name(what));
    EXPECT_TRUE(shot.saved()) << what;
    EXPECT_TRUE(QFileInfo(shot.path).size() > 0) << shot.path.toStdString();
    EXPECT_EQ(shot.size(), w->size()) << what;
    EXPECT_EQ(w->layoutDirection(), arabic() ? Qt::RightToLeft : Qt::LeftToRight) << what;
    return shot;
  }
  // `area` lies on the side of `within` where a line of the language starts.
  ::testing::AssertionResult onStartSide(QRect area, QRect within) const {
    return test_support::onStartSide(area, within, arabic() ? Qt::RightToLeft : Qt::LeftToRight);
  }

  // A page of the light grey background with `build` filling its column.
  std::unique_ptr<QWidget> page(int width, const std::function<void(QVBoxLayout*)>& build) {
    auto w = std::make_unique<QWidget>();
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ui::ColorStyle::background200);
    w->setPalette(pal);
    auto* column = new QVBoxLayout(w.get());
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    build(column);
    w->resize(width, w->sizeHint().height());
    return w;
  }

  static void paintSamplePicture(const QString& path) {
    QImage img(320, 240, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor("#FFB74D"));
    sky.setColorAt(1, QColor("#E65100"));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#6D4C41"));
    p.drawRoundedRect(QRectF(70, 110, 180, 90), 20, 20);
    p.setBrush(QColor("#FFF3E0"));
    p.drawEllipse(QPointF(160, 100), 70, 36);
    p.end();
    img.save(path);
  }

  QTemporaryDir dir_;
  QString picture_;
};

TEST_P(Screenshots, PrimaryAndCustomButtons) {
  QList<PrimaryButton*> filled;
  CustomButton* edit = nullptr;
  auto w = page(420, [&](QVBoxLayout* c) {
    filled << new PrimaryButton(ColorStyle::primary, 50, t("login"), [] {});
    filled << new PrimaryButton(ColorStyle::tertiary, 40, t("save"), [] {});
    auto* withIcon = new PrimaryButton(ColorStyle::information, 160, t("export"), [] {});
    withIcon->setButtonIcon(ui::makeIcon(ui::IconKind::cloudUpload, Qt::white, 48), 48);
    withIcon->setCornerRadius(12);
    filled << withIcon;
    filled << new PrimaryButton(ColorStyle::text200, 30);
    for (auto* b : filled) c->addWidget(b);
    auto* row = new QHBoxLayout;
    row->addWidget(edit = new CustomButton(t("edit"), [] {}));
    row->addStretch(1);
    c->addLayout(row);
  });
  const auto shot = expectShot(w.get(), "controls_buttons");
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({4, 4}), ColorStyle::background200)) << "the page";
  for (auto* b : filled) {
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(b), b->backgroundColor()))
        << b->label().toStdString();
    EXPECT_GT(shot.pixelsOf(Qt::white, b, 40), 0) << "white label or icon on " << b->label().toStdString();
  }
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(edit), CustomButton::kFill));
  EXPECT_GT(shot.pixelsOf(CustomButton::kBorder, edit, 24), 0) << "its blue border";
  EXPECT_TRUE(onStartSide(shot.rectOf(edit), w->rect())) << "a row starts on the reading side";
  EXPECT_TRUE(test_support::showsText(w.get(), t("login")));
}

TEST_P(Screenshots, TextFields) {
  ui::CustomTextFromField* focused = nullptr;
  ui::CustomTextFromField* nameField = nullptr;
  ui::CustomTextFromField* pin = nullptr;
  ui::CustomTextFromField* discount = nullptr;
  QLabel* eye = nullptr;
  auto w = page(420, [&](QVBoxLayout* c) {
    c->addWidget(nameField = new CustomTextFromField(t("name"), false));
    pin = new CustomTextFromField("PIN", true);
    pin->setText("1234");
    eye = new QLabel;
    eye->setPixmap(ui::iconPixmap(ui::IconKind::search, ui::ColorStyle::text400, 20));
    pin->setSuffix(eye);
    c->addWidget(pin);
    discount = new CustomTextFromField(t("discount"), false);
    discount->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
    discount->setText("12.5");
    auto* percent = new QLabel("%");
    percent->setStyleSheet("color: #555555; font-size: 14px;");
    discount->setSuffix(percent);
    c->addWidget(discount);
    focused = new CustomTextFromField(t("address"), false);
    focused->setMaxLines(2);
    focused->setFocusColor(ui::ColorStyle::tertiary);
    focused->setText(GetParam().code == QString("ar") ? "شارع الملك فهد\nالرياض" : "King Fahd Road\nRiyadh");
    c->addWidget(focused);
  });
  w->show();
  QApplication::setActiveWindow(w.get());
  focused->editor()->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused->isFocused(); }, 1000));
  const auto shot = expectShot(w.get(), "controls_text_fields");
  // Only the focused field wears the focus colour.
  EXPECT_GT(shot.pixelsOf(ColorStyle::tertiary, focused, 24), 0);
  EXPECT_EQ(shot.pixelsOf(ColorStyle::tertiary, nameField, 24), 0);
  EXPECT_EQ(shot.pixelsOf(ColorStyle::tertiary, pin, 24), 0);
  EXPECT_FALSE(onStartSide(shot.rectOf(eye), shot.rectOf(pin))) << "the suffix sits at the line's end";
  // Typed text starts on the language's side, on several lines too, and so
  // do PIN dots and numbers (left-to-right text, at the right in Arabic),
  // and the empty field's hint.
  for (ui::CustomTextFromField* f : {focused, pin, discount}) {
    const QRect box = shot.rectOf(f->editor());
    const QRect ink = shot.inkBounds(box);
    ASSERT_FALSE(ink.isEmpty()) << f->text().toStdString();
    EXPECT_TRUE(onStartSide(ink, box))
        << f->text().toStdString() << ": ink " << ink.left() << ".." << ink.right();
  }
  const QRect hint = shot.inkBounds(shot.rectOf(nameField).adjusted(3, 3, -3, -3), 235);
  EXPECT_TRUE(onStartSide(hint, shot.rectOf(nameField))) << "the hint";
  EXPECT_TRUE(test_support::showsText(w.get(), t("name"))) << "the empty field's hint";
  EXPECT_TRUE(test_support::showsText(w.get(), "12.5"));
}

TEST_P(Screenshots, UploadButtons) {
  UploadButton* withPicture = nullptr;
  UploadButton* empty = nullptr;
  auto w = page(480, [&](QVBoxLayout* c) {
    c->addWidget(withPicture =
                     new UploadButton(t("upload"), t("user_image"), picture_, ColorStyle::tertiary, [] {}));
    c->addWidget(empty = new UploadButton(t("upload"), t("category_image"), {}, ColorStyle::primary, [] {}));
  });
  const auto shot = expectShot(w.get(), "controls_upload");
  // The sample picture's brown block shows in the thumbnail, and only there.
  const QColor brown("#6D4C41");
  ASSERT_TRUE(withPicture->showsThumbnail());
  const QRect thumb = withPicture->thumbnailRect().translated(shot.rectOf(withPicture).topLeft());
  EXPECT_GT(shot.pixelsOf(brown, thumb, 6), 0);
  EXPECT_EQ(shot.pixelsOf(brown, empty, 6), 0);
  EXPECT_FALSE(onStartSide(thumb, shot.rectOf(withPicture))) << "the thumbnail closes the row";
  EXPECT_GT(shot.pixelsOf(ColorStyle::tertiary, withPicture, 24), 0) << "its label colour";
  EXPECT_GT(shot.pixelsOf(ColorStyle::primary, empty, 24), 0) << "its label colour";
}

TEST_P(Screenshots, MenuTilesAndWidgets) {
  MenuTile* exportTile = nullptr;
  QList<MenuWidget*> widgets;
  auto w = page(520, [&](QVBoxLayout* c) {
    c->setSpacing(0);
    c->addWidget(exportTile =
                     new MenuTile(t("export"), t("export_sub"), makeIcon(IconKind::cloudUpload, Qt::black),
                                  ColorStyle::information, [] {}));
    c->addWidget(new MenuTile(t("import"), t("import_sub"), makeIcon(IconKind::inventory, Qt::black),
                              ColorStyle::tertiary, [] {}));
    c->addSpacing(8);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    widgets << new MenuWidget(t("sales"), t("sales_sub"), [] {})
            << new MenuWidget(t("stock"), t("stock_sub"), [] {})
            << new MenuWidgetExtended(t("customers"), t("customers_sub"), [] {})
            << new MenuWidgetExtended(t("reports"), t("reports_sub"), [] {});
    for (int i = 0; i < widgets.size(); ++i) grid->addWidget(widgets[i], i / 2, i % 2);
    c->addLayout(grid);
  });
  const auto shot = expectShot(w.get(), "controls_menus");
  // The tile's icon, in its colour, leads the tile on the reading side.
  const QRect tile = shot.rectOf(exportTile);
  const QRect startHalf =
      arabic() ? tile.adjusted(tile.width() / 2, 0, 0, 0) : tile.adjusted(0, 0, -tile.width() / 2, 0);
  EXPECT_GT(shot.pixelsOf(ColorStyle::information, startHalf, 24), 0);
  EXPECT_TRUE(onStartSide(shot.rectOf(widgets[0]), w->rect())) << "the grid's first cell";
  for (auto* m : widgets) {
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(m), Qt::white)) << m->title().toStdString();
    EXPECT_GT(shot.pixelsOf(MenuWidget::kBorder, m, 16), 0) << "green border of " << m->title().toStdString();
  }
}

TEST_P(Screenshots, BottomSheetGrip) {
  auto w = std::make_unique<QWidget>();
  w->setAutoFillBackground(true);
  w->setStyleSheet("background: white;");
  auto* c = new QVBoxLayout(w.get());
  c->setContentsMargins(0, 0, 0, 16);
  c->addWidget(new BottomViewGrip);
  auto* save = new PrimaryButton(ColorStyle::primary, 50, t("save"), [] {});
  c->addWidget(save);
  w->resize(360, 120);
  const auto shot = expectShot(w.get(), "controls_grip");
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({2, 2}), Qt::white)) << "the sheet";
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(save), ColorStyle::primary));
}

TEST_P(Screenshots, DialogBoxOverItsWindow) {
  QWidget window;
  window.resize(640, 420);
  window.setStyleSheet("background: #F5F5F5;");
  window.show();
  ui::DialogBox dialog(t("delete"), t("sure"),
                       {ui::DialogBox::textAction(t("cancel"), QDialog::Rejected),
                        ui::DialogBox::textAction(t("ok"), QDialog::Accepted)},
                       &window);
  dialog.open();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const auto shot = expectShot(&dialog, "controls_dialog");
  EXPECT_TRUE(test_support::sameColour(
      shot.colourAt(shot.rectOf(dialog.titleText()).topLeft() - QPoint(4, 4)), Qt::white))
      << "the white card behind the title";
  EXPECT_TRUE(test_support::showsText(&dialog, t("delete")));
  EXPECT_TRUE(test_support::showsText(&dialog, t("sure")));
  ASSERT_EQ(dialog.actions().size(), 2);
  EXPECT_TRUE(test_support::showsText(&dialog, t("ok")));
  EXPECT_TRUE(onStartSide(shot.rectOf(dialog.actions()[0]), shot.rectOf(dialog.actions()[1])))
      << "Cancel comes before OK in reading order";
  dialog.done(0);
}

TEST_P(Screenshots, ToastInBothStyles) {
  for (const char* key : {"saved", "failed"}) {
    auto w = page(720, [](QVBoxLayout* c) { c->addStretch(1); });
    w->resize(720, 420);
    w->show();
    ui::Toast::show(w.get(), t(key));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return ui::Toast::current() && ui::Toast::current()->scale() == 1.0; }, 1000));
    const auto shot = expectShot(w.get(), QString("toast_%1").arg(key).toLatin1().constData());
    ToastView* toast = ui::Toast::current();
    const QRect box = toast->boxRect().translated(shot.rectOf(toast).topLeft());
    const bool error = key == std::string("failed");
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(box),
                                         error ? ui::Palette::toastError : ui::Palette::toastNormal))
        << key;
    EXPECT_TRUE(box.center().x() - w->width() / 2 <= 1 && w->width() / 2 - box.center().x() <= 1)
        << "centred";
    EXPECT_EQ(toast->shownText(), t(key));
    ui::Toast::dismiss();
  }
}

TEST_P(Screenshots, MessageBars) {
  auto w = page(720, [](QVBoxLayout* c) { c->addStretch(1); });
  w->resize(720, 300);
  w->show();
  ui::MessageBar::show(w.get(), t("bar"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::MessageBar::current(w.get())->progress() == 1.0; }, 1000));
  auto shot = expectShot(w.get(), "message_bar");
  // The full-width bar: the dark grey from edge to edge along the bottom.
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({1, w->height() - 4}), ui::Palette::snackBar));
  EXPECT_TRUE(
      test_support::sameColour(shot.colourAt({w->width() - 2, w->height() - 4}), ui::Palette::snackBar));
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({w->width() / 2, 8}), ColorStyle::background200))
      << "the page above";
  EXPECT_TRUE(test_support::showsText(w.get(), t("bar")));
  ui::MessageBar::clear(w.get());
  const QColor green("#2E7D32");
  ui::MessageBar::show(w.get(), t("bar_ok"), green);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::MessageBar::current(w.get())->progress() == 1.0; }, 1000));
  shot = expectShot(w.get(), "message_bar_floating");
  // The floating bar: green, kept clear of the window's edges.
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({24, w->height() - 30}), green));
  EXPECT_FALSE(test_support::sameColour(shot.colourAt({1, w->height() - 30}), green))
      << "clear of the left edge";
  EXPECT_FALSE(test_support::sameColour(shot.colourAt({w->width() / 2, w->height() - 1}), green))
      << "clear of the bottom";
  EXPECT_TRUE(test_support::showsText(w.get(), t("bar_ok")));
  ui::MessageBar::clear(w.get());
}

TEST_P(Screenshots, UnitDictionary) {
  capture::UnitDictionaryScreen screen;
  screen.resize(430, 860);
  auto shot = expectShot(&screen, "unit_dictionary");
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({screen.width() / 2, 4}),
                                       capture::UnitDictionaryScreen::kBarColor));
  EXPECT_TRUE(onStartSide(shot.rectOf(screen.backButton()), screen.rect())) << "the back arrow";
  EXPECT_TRUE(test_support::showsText(&screen, "BAG"));
  screen.setQuery("GR");
  shot = expectShot(&screen, "unit_dictionary_gr");
  EXPECT_TRUE(test_support::showsText(&screen, "GRS"));
  EXPECT_FALSE(test_support::showsText(&screen, "BAG")) << "filtered out";
  screen.setQuery("zzz");
  shot = expectShot(&screen, "unit_dictionary_none");
  EXPECT_FALSE(test_support::showsText(&screen, "GRS"));
  EXPECT_TRUE(test_support::showsText(&screen, "\"zzz\"")) << "the empty result names the query";
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values(kEnglish, kArabic));

}  // namespace
