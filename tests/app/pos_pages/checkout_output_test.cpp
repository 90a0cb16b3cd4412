// After the save: the company profile decides the invoice output whoever is
// signed in, automatic printing counts true, 1 and "true" in any case, and an
// A4 design that is not built yet reports that its preview is not available,
// while a built one holds the checkout until its preview is closed.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>

#include <app/a4/a4_frame.h>
#include <app/a4_pages/a4_preview.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/pos/cart_lines.h>
#include <app/pos_pages/checkout.h>
#include <app/store/account.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/users/account_record.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using sale_test::SaleTest;
using store::Record;

// Fixture for sales made after the company profile has been edited. Each test starts with a
// company, an open work period and product T. It writes a profile key with setProfile, sells one T
// and reads the toast that completion left, which is how printing and preview outcomes become
// visible here.
class CheckoutOutput : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so the derived one has to
    // stop by itself.
    if (IsSkipped()) return;
    addCompany();
    openPeriod();
    addProduct("T", "Tea", 100);
  }
  void setProfile(const char* key, const Record& value) {
    // Changes one key on the record as stored and writes the whole record back, so the other keys
    // and those set by earlier calls stay.
    Record c = *store::Account::get(store::text(company(), "id"));
    c[key] = value;
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(store::Account::update(c));
  }
  // A sale by `account`; answers the toast it left.
  QString sellAs(const Record& account) {
    // Without this, a message from the previous sale in a loop could be read as the answer of this
    // one.
    ui::Toast::dismiss();
    auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
    // The signed-in account is replaced after the checkout state is built. A failed sale is
    // reported but the toast is still returned, so the caller's comparison shows the reason as
    // well.
    s->account = account;
    EXPECT_TRUE(complete(s)) << toast().toStdString();
    return toast();
  }
};

TEST_F(CheckoutOutput, AutomaticPrintingCountsTrueOneAndTheTextTrue) {
  struct Case {
    Record value;
    bool prints;
  };
  // The profile value may be a boolean, a number, a text or null. Texts match without regard to
  // case, while "yes" and null count as off.
  const Case cases[] = {{true, true},   {1, true},  {"TRUE", true}, {"true", true},
                        {false, false}, {0, false}, {"yes", false}, {nullptr, false}};
  for (const Case& c : cases) {
    setProfile(users::account_keys::autoPrintOnSale, c.value);
    // No printer is set up, so an attempt to print shows up as "Printer not configured" and an
    // empty toast means that none was made.
    EXPECT_EQ(sellAs(company()), c.prints ? "Printer not configured" : "") << c.value.dump();
  }
}

TEST_F(CheckoutOutput, AStaffSaleTakesTheCompanyProfilesTaxAndPrinting) {
  setProfile(users::account_keys::autoPrintOnSale, 1);
  setProfile(users::account_keys::taxName, "VAT");
  Record staff = test_support::staffRecord();
  // An id of its own makes the seller a different account from the company whose profile was just
  // changed.
  staff["id"] = "W1";
  auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
  s->account = staff;
  const auto result = complete(s);
  ASSERT_TRUE(result) << toast().toStdString();
  // The label "VAT" was written to the company's profile only, so finding it in the sold line
  // shows which account the tax text came from.
  EXPECT_EQ(result->order["cart"]["T"]["description"], "VAT: 15% (Incl)");
  EXPECT_EQ(toast(), "Printer not configured") << "the company's automatic printing";
}

TEST_F(CheckoutOutput, AStaffSaleHandsTheCompanyProfileToTheInvoice) {
  setProfile(users::account_keys::invoicePrinterType, "a4_2");
  Record seen;
  // The observer receives what is handed to the preview; copying it into `seen` lets the checks
  // run after the sale has finished.
  a4::setA4PreviewObserverForTesting([&](const QString& design, const Record& account, const Record& order) {
    seen = {{"design", design.toStdString()}, {"account", account}, {"order", order}};
  });
  // The observer refers to the local `seen`. Declared after it, this guard runs first on leaving
  // the test, also when an assertion ends it early.
  auto forget = qScopeGuard([] { a4::setA4PreviewObserverForTesting(nullptr); });
  Record staff = test_support::staffRecord();
  staff["id"] = "W1";
  (void)sellAs(staff);
  // `seen` starts as null and becomes an object only when the observer ran, so this fails if no
  // preview was asked for.
  ASSERT_TRUE(seen.is_object());
  EXPECT_EQ(seen["design"], "a4_2");
  EXPECT_EQ(seen["account"]["taxNo"], "300000000000003") << "the company's VAT number";
  EXPECT_EQ(seen["account"]["currencySymbol"], "ر.س") << "and currency";
  EXPECT_EQ(seen["account"]["name"], "Corner Shop");
  EXPECT_EQ(seen["order"]["waiter"], "Admin");
}

TEST_F(CheckoutOutput, AnA4SaleGoesOnOnlyOnceItsPreviewIsClosed) {
  struct Case {
    const char* type;
    const char* language;
    const char* title;
  };
  // Orders pile up over both rounds, since the store is not emptied in between, so the expected
  // count is carried along.
  size_t sales = 0;
  // The printer type is given once in capitals and once in small letters, and plain "a4" stands
  // for the first design.
  for (const Case c :
       {Case{"A4_2", "en", "A4 Invoice 2 Preview"}, Case{"a4", "ar", "A4 Invoice 1 Preview"}}) {
    setProfile(users::account_keys::invoicePrinterType, c.type);
    test_support::InLanguage language(c.language);
    ui::Navigator navigator;
    ui::Navigator::setRoot(&navigator);
    // Runs before `navigator` is destroyed, so the global root does not point at a dead object.
    auto home = qScopeGuard([] { ui::Navigator::setRoot(nullptr); });
    (void)navigator.push(new QWidget);
    ui::Toast::dismiss();
    auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
    // The task is started but not awaited, because completion suspends while the preview is open
    // and the test has to act in between.
    auto completing = pos::completeCheckout(screen(), s);
    QElapsedTimer clock;
    clock.start();
    // Depth 1 is the empty home page pushed above; the preview makes it 2. The loop gives up after
    // 20 seconds and leaves the failure to the assertion below.
    while (navigator.depth() < 2 && clock.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auto* preview = qobject_cast<a4::A4PreviewPage*>(navigator.top());
    ASSERT_NE(preview, nullptr) << c.type << ": " << toast().toStdString();
    EXPECT_EQ(preview->title()->shownText(), ui::translate(c.title)) << c.type;
    // More event rounds give a checkout that does not wait the chance to finish; without them the
    // next check could pass merely because nothing had run yet.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(completing.isReady()) << c.type << ": the checkout waits on the preview";
    EXPECT_EQ(store::Order::getAll().size(), ++sales)
        << c.type << ": the sale is saved before the preview opens";
    // Closing the page is what lets the suspended completion go on, so it must come before the
    // task is run to its end.
    preview->closeButton()->click();
    const auto result = test_support::runTask(std::move(completing));
    ASSERT_TRUE(result) << c.type;
    EXPECT_EQ(toast(), "") << c.type << ": no failure to tell";
  }
}

TEST_F(CheckoutOutput, AnA4InvoiceThatCannotBeMadeIsToldAndTheSaleStays) {
  struct Case {
    const char* type;
    const char* message;
  };
  // A font file that does not exist makes each of the designs below fail, while the sale itself is
  // still expected to succeed.
  a4::setInvoiceFontKeyForTesting("assets/fonts/NoSuchFont.ttf");
  // The font override is global, so it is undone however the test ends.
  auto usual = qScopeGuard([] { a4::setInvoiceFontKeyForTesting({}); });
  size_t sales = 0;
  // Plain A4 has a sentence of its own without a design number; the others name theirs.
  for (const Case c : {Case{"a4_2", "Invoice saved, but A4 Invoice 2 preview failed: "},
                       Case{"A4", "Invoice saved, but A4 print preview failed: "},
                       Case{"A4_3", "Invoice saved, but A4 Invoice 3 preview failed: "},
                       Case{"a4_5", "Invoice saved, but A4 Invoice 5 preview failed: "}}) {
    setProfile(users::account_keys::invoicePrinterType, c.type);
    const QString shown = sellAs(company());
    EXPECT_TRUE(shown.startsWith(c.message)) << c.type << ": " << shown.toStdString();
    // The prefix alone would also match a message with no cause, so the toast has to be longer
    // than it.
    EXPECT_GT(shown.size(), QString(c.message).size()) << c.type << ": the error follows";
    EXPECT_EQ(store::Order::getAll().size(), ++sales) << c.type;
  }
  // No A4 design and no automatic print: nothing to tell.
  setProfile(users::account_keys::invoicePrinterType, "receipt_2");
  setProfile(users::account_keys::autoPrintOnSale, false);
  EXPECT_EQ(sellAs(company()), "");
}

}  // namespace
