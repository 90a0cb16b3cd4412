// The current language: the saved choice, right-to-left layout, switching,
// and the Text label following the language.

#include <tests/support/translation_fixture.h>

#include <app/i18n/app_locale.h>
#include <app/platform/preferences.h>
#include <app/ui/text.h>

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using i18n::AppLocale;
using platform::Preferences;
using ui::Text;

// Each test starts with no language chosen in code: a test saves a preference if it needs one,
// then calls initialize() itself.
class Locale : public test::TranslationFixture {
 protected:
  // The layout direction belongs to the whole application and outlives a test, so an Arabic or
  // Urdu case would leave later tests mirrored. It is set last, after the base class has put its
  // own things away.
  void TearDown() override {
    TranslationFixture::TearDown();
    QApplication::setLayoutDirection(Qt::LeftToRight);
  }
};

struct StartCase {
  const char* saved;  // nullptr: no saved language
  const char* locale;
  Qt::LayoutDirection direction;
  const char* title;
};
// GoogleTest calls this to show the parameter in its messages. The null of the first row is
// replaced, as streaming a null char pointer is undefined.
void PrintTo(const StartCase& c, std::ostream* os) { *os << (c.saved ? c.saved : "(none)"); }

// Joins the table to the Locale fixture, so each row gets the same direction reset.
class LocaleStart : public Locale, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LocaleStart, SavedLanguageGivesLocaleDirectionAndDisplayTitle) {
  const auto& c = GetParam();
  // Saved before initialize(), which reads it. The null row writes nothing, so that the preference
  // is truly absent and not just empty.
  if (c.saved) Preferences::setString(AppLocale::kPreferenceKey, c.saved);
  initialize();
  EXPECT_EQ(AppLocale::current().name(), c.locale);
  EXPECT_EQ(QApplication::layoutDirection(), c.direction);
  EXPECT_EQ(ui::orbayPosDisplayTitle(), QString::fromUtf8(c.title));
  // The stored choice is left as it was, even when it is not one of the six.
  EXPECT_EQ(Preferences::getString(AppLocale::kPreferenceKey),
            c.saved ? std::optional<QString>(c.saved) : std::nullopt);
}

// The "de" row is the unsupported case: the application runs as en_US, left to right, while "de"
// stays stored.
INSTANTIATE_TEST_SUITE_P(Table, LocaleStart,
                         ::testing::Values(StartCase{nullptr, "en_US", Qt::LeftToRight, "Customer Display"},
                                           StartCase{"ar", "ar_SA", Qt::RightToLeft, "شاشة العميل"},
                                           StartCase{"ur", "ur_PK", Qt::RightToLeft, "کسٹمر ڈسپلے"},
                                           StartCase{"fr", "fr_FR", Qt::LeftToRight, "Écran client"},
                                           StartCase{"bn", "bn_BD", Qt::LeftToRight, "গ্রাহক ডিসপ্লে"},
                                           StartCase{"tr", "tr_TR", Qt::LeftToRight, "Müşteri Ekranı"},
                                           StartCase{"de", "en_US", Qt::LeftToRight, "Customer Display"}));

// Saving a language does not switch to it: with "ar" stored, the locale stays en_US until
// initialize() runs.
TEST_F(Locale, BeforeInitializeTheLocaleIsEnglish) {
  Preferences::setString(AppLocale::kPreferenceKey, "ar");
  EXPECT_EQ(AppLocale::current().name(), "en_US");
  EXPECT_EQ(AppLocale::languageCode(), "en");
}

// The labels are made before initialize(), so they must take up both the language and the
// direction that come after them.
TEST_F(Locale, ArabicLaysTheApplicationOutRightToLeft) {
  Preferences::setString(AppLocale::kPreferenceKey, "ar");
  QWidget screen;
  auto* layout = new QHBoxLayout(&screen);
  auto* first = new Text("cancel");
  auto* second = new Text("checkout");
  layout->addWidget(first);
  layout->addWidget(second);
  initialize();
  screen.resize(400, 40);
  screen.show();
  // Lets the layout place the labels; their x() means nothing before that.
  QApplication::processEvents();
  EXPECT_EQ(screen.layoutDirection(), Qt::RightToLeft);
  EXPECT_GT(first->x(), second->x());  // the first item sits on the right
  EXPECT_EQ(first->text(), "إلغاء");
}

TEST_F(Locale, ChangeStoresSwitchesAndTellsWidgets) {
  initialize();
  // Made after initialize(), so that it counts the signals of change() alone.
  QSignalSpy changed(AppLocale::instance(), &AppLocale::languageChanged);
  AppLocale::change("ur");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Preferences::getString(AppLocale::kPreferenceKey), "ur");
  EXPECT_EQ(AppLocale::current().name(), "ur_PK");
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  // Leaving a right-to-left language has to turn the layout back as well.
  AppLocale::change("tr");
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(ui::orbayPosDisplayTitle(), "Müşteri Ekranı");
}

TEST_F(Locale, ChangingToTheCurrentLanguageStoresAndRebuildsNothing) {
  Preferences::setString(AppLocale::kPreferenceKey, "fr");
  initialize();
  // With the key gone, any store by change("fr") would show. Had it stayed, writing "fr" over "fr"
  // could not be told from writing nothing.
  Preferences::remove(AppLocale::kPreferenceKey);
  QSignalSpy changed(AppLocale::instance(), &AppLocale::languageChanged);
  AppLocale::change("fr");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(Preferences::contains(AppLocale::kPreferenceKey));
}

TEST_F(Locale, TextFollowsTheLanguage) {
  // The French file gets a single key, so that "logout" has to fall back to English while "Save"
  // comes from the file.
  writeFile("fr", {{"Save", "Enregistrer"}});
  Preferences::setString(AppLocale::kPreferenceKey, "ar");
  initialize();
  Text logout("logout");
  Text save("Save");
  // The value takes the place of @count in the translated text, and has to do so again after each
  // change of language.
  Text count("wp_settle_hint", {{"count", "4"}});
  EXPECT_EQ(save.text(), "حفظ");
  EXPECT_TRUE(count.text().contains("4")) << count.text().toStdString();
  EXPECT_FALSE(count.text().contains("@count"));

  // A key the French file lacks but the English table holds: English.
  AppLocale::change("fr");
  EXPECT_EQ(logout.text(), "Logout");
  EXPECT_EQ(save.text(), "Enregistrer");
  EXPECT_TRUE(count.text().startsWith("Settle or cancel these 4 unpaid")) << count.text().toStdString();
  // The label keeps the key and not the shown text; the key is what it can look up in the next
  // language.
  EXPECT_EQ(logout.sourceText(), "logout");

  // setText takes a key too and translates it at once, in the language current now. The file
  // written above holds no "UPI", yet the result is French.
  logout.setText("UPI");
  EXPECT_EQ(logout.text(), "Virement bancaire");
}

// Codes are matched exactly: "AR" in capitals, an empty code and an unknown one all give en_US.
TEST_F(Locale, LocaleForMapsTheSixCodes) {
  const std::pair<const char*, const char*> cases[] = {{"en", "en_US"}, {"ar", "ar_SA"}, {"bn", "bn_BD"},
                                                       {"fr", "fr_FR"}, {"ur", "ur_PK"}, {"tr", "tr_TR"},
                                                       {"", "en_US"},   {"AR", "en_US"}, {"xx", "en_US"}};
  for (auto [code, name] : cases) EXPECT_EQ(AppLocale::localeFor(code).name(), name) << code;
}

}  // namespace
