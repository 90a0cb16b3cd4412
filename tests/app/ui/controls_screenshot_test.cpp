// Pictures of every shared control, the toast, the message bar and the unit
// dictionary, in English and in Arabic (right to left), for a person to look
// at under screenshots/. Each test only checks that its file was written.

#include <app/i18n/app_locale.h>
#include <app/ui/color_style.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_icons.h>
#include <app/ui/controls_menu.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/fonts.h>
#include <app/ui/message_bar.h>
#include <app/platform/preferences.h>
#include <app/ui/toast.h>
#include <app/i18n/translations.h>
#include <app/capture/unit_dictionary.h>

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
    i18n::BulkTranslations::setAssetsDir(QStringLiteral(ORBAY_SOURCE_DIR));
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

  void expectShot(QWidget* w, const char* what) {
    const QString path = saveScreenshot(w, name(what));
    EXPECT_FALSE(path.isEmpty()) << what;
    EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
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
  auto w = page(420, [&](QVBoxLayout* c) {
    c->addWidget(new PrimaryButton(ColorStyle::primary, 50, t("login"), [] {}));
    c->addWidget(new PrimaryButton(ColorStyle::tertiary, 40, t("save"), [] {}));
    auto* withIcon = new PrimaryButton(ColorStyle::information, 160, t("export"), [] {});
    withIcon->setButtonIcon(ui::makeIcon(ui::IconKind::cloudUpload, Qt::white, 48), 48);
    withIcon->setCornerRadius(12);
    c->addWidget(withIcon);
    c->addWidget(new PrimaryButton(ColorStyle::text200, 30));
    auto* row = new QHBoxLayout;
    row->addWidget(new CustomButton(t("edit"), [] {}));
    row->addStretch(1);
    c->addLayout(row);
  });
  expectShot(w.get(), "controls_buttons");
}

TEST_P(Screenshots, TextFields) {
  ui::CustomTextFromField* focused = nullptr;
  auto w = page(420, [&](QVBoxLayout* c) {
    c->addWidget(new CustomTextFromField(t("name"), false));
    auto* pin = new CustomTextFromField("PIN", true);
    pin->setText("1234");
    auto* eye = new QLabel;
    eye->setPixmap(ui::iconPixmap(ui::IconKind::search, ui::ColorStyle::text400, 20));
    pin->setSuffix(eye);
    c->addWidget(pin);
    auto* discount = new CustomTextFromField(t("discount"), false);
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
  expectShot(w.get(), "controls_text_fields");
}

TEST_P(Screenshots, UploadButtons) {
  auto w = page(480, [&](QVBoxLayout* c) {
    c->addWidget(new UploadButton(t("upload"), t("user_image"), picture_, ColorStyle::tertiary, [] {}));
    c->addWidget(new UploadButton(t("upload"), t("category_image"), {}, ColorStyle::primary, [] {}));
  });
  expectShot(w.get(), "controls_upload");
}

TEST_P(Screenshots, MenuTilesAndWidgets) {
  auto w = page(520, [&](QVBoxLayout* c) {
    c->setSpacing(0);
    c->addWidget(new MenuTile(t("export"), t("export_sub"), makeIcon(IconKind::cloudUpload, Qt::black),
                              ColorStyle::information, [] {}));
    c->addWidget(new MenuTile(t("import"), t("import_sub"), makeIcon(IconKind::inventory, Qt::black),
                              ColorStyle::tertiary, [] {}));
    c->addSpacing(8);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    grid->addWidget(new MenuWidget(t("sales"), t("sales_sub"), [] {}), 0, 0);
    grid->addWidget(new MenuWidget(t("stock"), t("stock_sub"), [] {}), 0, 1);
    grid->addWidget(new MenuWidgetExtended(t("customers"), t("customers_sub"), [] {}), 1, 0);
    grid->addWidget(new MenuWidgetExtended(t("reports"), t("reports_sub"), [] {}), 1, 1);
    c->addLayout(grid);
  });
  expectShot(w.get(), "controls_menus");
}

TEST_P(Screenshots, BottomSheetGrip) {
  auto w = std::make_unique<QWidget>();
  w->setAutoFillBackground(true);
  w->setStyleSheet("background: white;");
  auto* c = new QVBoxLayout(w.get());
  c->setContentsMargins(0, 0, 0, 16);
  c->addWidget(new BottomViewGrip);
  c->addWidget(new PrimaryButton(ColorStyle::primary, 50, t("save"), [] {}));
  w->resize(360, 120);
  expectShot(w.get(), "controls_grip");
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
  expectShot(&dialog, "controls_dialog");
  dialog.done(0);
}

TEST_P(Screenshots, ToastInBothStyles) {
  for (const char* key : {"saved", "failed"}) {
    auto w = page(720, [](QVBoxLayout* c) { c->addStretch(1); });
    w->resize(720, 420);
    w->show();
    ui::Toast::show(w.get(), t(key));
    ASSERT_TRUE(QTest::qWaitFor([] { return ui::Toast::current() && ui::Toast::current()->scale() == 1.0; }, 1000));
    expectShot(w.get(), QString("toast_%1").arg(key).toLatin1().constData());
    ui::Toast::dismiss();
  }
}

TEST_P(Screenshots, MessageBars) {
  auto w = page(720, [](QVBoxLayout* c) { c->addStretch(1); });
  w->resize(720, 300);
  w->show();
  ui::MessageBar::show(w.get(), t("bar"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::MessageBar::current(w.get())->progress() == 1.0; }, 1000));
  expectShot(w.get(), "message_bar");
  ui::MessageBar::clear(w.get());
  ui::MessageBar::show(w.get(), t("bar_ok"), QColor("#2E7D32"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::MessageBar::current(w.get())->progress() == 1.0; }, 1000));
  expectShot(w.get(), "message_bar_floating");
  ui::MessageBar::clear(w.get());
}

TEST_P(Screenshots, UnitDictionary) {
  capture::UnitDictionaryScreen screen;
  screen.resize(430, 860);
  expectShot(&screen, "unit_dictionary");
  screen.setQuery("GR");
  expectShot(&screen, "unit_dictionary_gr");
  screen.setQuery("zzz");
  expectShot(&screen, "unit_dictionary_none");
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values(kEnglish, kArabic));

}  // namespace
