// The login in each of the six languages: Arabic and Urdu mirror both forms
// (the keypad keeps the telephone's order), the fields start on the reading
// side, and a toast says all of its sentence in the language.

#include <tests/app/users/login_test_support.h>

#include <tests/support/dialog_wait.h>
#include <tests/support/screenshot.h>

#include <app/startup/route_table.h>
#include <app/ui/routes.h>
#include <app/users_pages/login_widgets.h>

#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace login_test;

struct Language {
  const char* code;
  Qt::LayoutDirection direction;
  const char* backupToast;  // the exit flow's toast when the quick backup cannot start
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

const Language kLanguages[] = {
    {"en", Qt::LeftToRight,
     "Quick backup could not be started: backup and restore is not available in this version"},
    {"ar", Qt::RightToLeft,
     "تعذر بدء النسخ الاحتياطي السريع: النسخ الاحتياطي والاستعادة غير متاحين في هذا الإصدار"},
    {"ur", Qt::RightToLeft, "فوری بیک اپ شروع نہیں ہو سکا: اس ورژن میں بیک اپ اور بحالی دستیاب نہیں"},
    {"fr", Qt::LeftToRight,
     "Impossible de démarrer la sauvegarde rapide : la sauvegarde et la restauration ne sont pas disponibles "
     "dans cette version"},
    {"bn", Qt::LeftToRight, "দ্রুত ব্যাকআপ শুরু করা যায়নি: এই সংস্করণে ব্যাকআপ ও পুনরুদ্ধার উপলব্ধ নয়"},
    {"tr", Qt::LeftToRight, "Hızlı yedek başlatılamadı: yedekleme ve geri yükleme bu sürümde kullanılamıyor"},
};

// `child`'s rectangle in `page`'s coordinates.
QRect rectIn(const QWidget* page, const QWidget* child) {
  return QRect(child->mapTo(page, QPoint(0, 0)), child->size());
}

// Where a line edit draws its caret. It works the place out when it paints.
QRect caretOf(QLineEdit* field) {
  (void)field->grab();
  return field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// The sign a line edit shows for one of its actions.
QToolButton* sideButton(QLineEdit* field) {
  for (auto* b : field->findChildren<QToolButton*>())
    if (b->isVisibleTo(field)) return b;
  return nullptr;
}

class LoginLanguages : public LoginFixture, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    ASSERT_TRUE(store::Account::add(makeAccount("owner@shop.test", "4821")));
    i18n::AppLocale::change(QString::fromLatin1(GetParam().code));
  }
  void TearDown() override {
    i18n::AppLocale::resetForTests();  // the direction is the application's
    LoginFixture::TearDown();
  }
  Qt::LayoutDirection direction() const { return GetParam().direction; }
  ::testing::AssertionResult atStart(QRect area, QRect within) const {
    return test_support::onStartSide(area, within, direction());
  }
  QAbstractButton* button(users::LoginPage* page, const char* name) const {
    return page->findChild<QAbstractButton*>(QString::fromLatin1(name));
  }
};

TEST_P(LoginLanguages, TheKeypadHalfSitsOnTheReadingSideAndKeepsTelephoneOrder) {
  auto* page = openLogin();
  ASSERT_FALSE(page->credentialMode());
  const char* rows[4][3] = {{"key1", "key2", "key3"},
                            {"key4", "key5", "key6"},
                            {"key7", "key8", "key9"},
                            {"keyBackspace", "key0", "keySubmit"}};
  QRect keypad;
  for (const auto& row : rows) {
    int lastX = -1;
    for (const char* name : row) {
      auto* key = button(page, name);
      ASSERT_NE(key, nullptr) << name;
      const QRect r = rectIn(page, key);
      EXPECT_GT(r.center().x(), lastX) << name << " follows the key before it, left to right";
      lastX = r.center().x();
      keypad = keypad.united(r);
    }
  }
  auto* logo = page->findChild<QWidget*>("loginLogo");
  ASSERT_NE(logo, nullptr);
  const QRect logoPane = rectIn(page, logo);
  EXPECT_EQ(keypad.center().x() > logoPane.center().x(), direction() == Qt::RightToLeft)
      << "keypad centre " << keypad.center().x() << ", logo centre " << logoPane.center().x();
  EXPECT_FALSE(keypad.intersects(logoPane));
  EXPECT_TRUE(atStart(keypad, page->rect())) << "the keypad half";
  // The forgot-PIN and exit pictures mirror with their half: forgot first.
  EXPECT_TRUE(atStart(rectIn(page, button(page, "forgotPin")),
                      rectIn(page, button(page, "forgotPin")).united(rectIn(page, button(page, "exitApp")))));
}

TEST_P(LoginLanguages, TheCredentialFormStartsOnTheReadingSide) {
  platform::Preferences::setString("orbay_retail_pos_layout_active", "pos4");
  auto* page = openLogin();
  ASSERT_TRUE(page->credentialMode());
  QLineEdit* user = page->userNameField();
  QLineEdit* password = page->passwordField();
  EXPECT_EQ(user->layoutDirection(), direction());

  // The form half against the pictures.
  const QRect form = rectIn(page, user);
  const QRect pictures = rectIn(page, page->findChild<QWidget*>("loginLogo"));
  EXPECT_EQ(form.center().x() < pictures.center().x(), direction() == Qt::RightToLeft);

  // The person sign leads the user name, the eye ends the password.
  QToolButton* person = sideButton(user);
  QToolButton* eye = sideButton(password);
  ASSERT_NE(person, nullptr);
  ASSERT_NE(eye, nullptr);
  EXPECT_TRUE(atStart(person->geometry(), user->rect())) << "the person sign";
  EXPECT_FALSE(atStart(eye->geometry(), password->rect())) << "the eye button";

  // An empty field has its caret where typing starts; so has a filled one
  // with its caret at the beginning.
  password->clear();
  EXPECT_TRUE(atStart(caretOf(password), password->rect())) << "the caret of the empty password";
  user->setCursorPosition(0);
  EXPECT_TRUE(atStart(caretOf(user), user->rect())) << "the caret before \"admin\"";

  // The row under the buttons: Keyboard first, then the forgot-PIN picture.
  const QRect keyboard = rectIn(page, button(page, "keyboardButton"));
  const QRect forgot = rectIn(page, button(page, "forgotPin"));
  EXPECT_TRUE(atStart(keyboard, keyboard.united(forgot)));
}

// A build whose backup screen cannot open says so in the language.
TEST_P(LoginLanguages, AQuickBackupThatCannotStartSaysWhyInTheLanguage) {
  ui::Routes::define(ui::routes::kBackupRestore, [](const store::Record&) -> QWidget* { return nullptr; });
  auto back = qScopeGuard([] { startup::registerRoutes(); });
  auto* page = openLogin();
  page->_exitApp();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QAbstractButton*>("yesQuickBackup")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->exiting(); }, 2000));
  EXPECT_EQ(toastText(), QString::fromUtf8(GetParam().backupToast));
}

std::string codeOf(const ::testing::TestParamInfo<Language>& language) { return language.param.code; }

INSTANTIATE_TEST_SUITE_P(Table, LoginLanguages, ::testing::ValuesIn(kLanguages), codeOf);

class LoginLanguageChange : public LoginFixture {
 protected:
  void TearDown() override {
    i18n::AppLocale::resetForTests();
    LoginFixture::TearDown();
  }
};

// A change of language while the screen is shown turns it in place.
TEST_F(LoginLanguageChange, MirrorsTheShownScreen) {
  platform::Preferences::setString("orbay_retail_pos_layout_active", "pos4");
  auto* page = openLogin();
  QLineEdit* password = page->passwordField();
  password->clear();
  auto caretX = [&] { return caretOf(password).center().x(); };
  const int formLeft = rectIn(page, password).left();
  EXPECT_LT(caretX(), password->width() / 2);

  i18n::AppLocale::change(QStringLiteral("ar"));
  EXPECT_GT(caretX(), password->width() / 2) << "the empty field's caret moved to the right";
  EXPECT_LT(rectIn(page, password).left(), formLeft) << "the form moved to the left half";
  i18n::AppLocale::change(QStringLiteral("en"));
  EXPECT_EQ(rectIn(page, password).left(), formLeft);
  EXPECT_LT(caretX(), password->width() / 2);
}

}  // namespace
