// After the save: the company profile decides the invoice output whoever is
// signed in, automatic printing counts true, 1 and "true" in any case, and an
// A4 design that is not built yet reports that its preview is not available,
// while A4 Invoice 2 holds the checkout until its preview is closed.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/records.h>

#include <app/a4/a4_frame.h>
#include <app/a4/a4_preview.h>
#include <app/a4/a4_preview_page.h>
#include <app/pos/cart_lines.h>
#include <app/pos/checkout.h>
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

class CheckoutOutput : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    if (IsSkipped()) return;
    addCompany();
    openPeriod();
    addProduct("T", "Tea", 100);
  }
  void setProfile(const char* key, const Record& value) {
    Record c = *store::Account::get(store::text(company(), "id"));
    c[key] = value;
    ASSERT_TRUE(store::Account::update(c));
  }
  // A sale by `account`; answers the toast it left.
  QString sellAs(const Record& account) {
    ui::Toast::dismiss();
    auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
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
  const Case cases[] = {{true, true},   {1, true},  {"TRUE", true}, {"true", true},
                        {false, false}, {0, false}, {"yes", false}, {nullptr, false}};
  for (const Case& c : cases) {
    setProfile(users::account_keys::autoPrintOnSale, c.value);
    EXPECT_EQ(sellAs(company()), c.prints ? "Printer not configured" : "") << c.value.dump();
  }
}

TEST_F(CheckoutOutput, AStaffSaleTakesTheCompanyProfilesTaxAndPrinting) {
  setProfile(users::account_keys::autoPrintOnSale, 1);
  setProfile(users::account_keys::taxName, "VAT");
  Record staff = test_support::staffRecord();
  staff["id"] = "W1";
  auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
  s->account = staff;
  const auto result = complete(s);
  ASSERT_TRUE(result) << toast().toStdString();
  EXPECT_EQ(result->order["cart"]["T"]["description"], "VAT: 15% (Incl)");
  EXPECT_EQ(toast(), "Printer not configured") << "the company's automatic printing";
}

TEST_F(CheckoutOutput, AStaffSaleHandsTheCompanyProfileToTheInvoice) {
  setProfile(users::account_keys::invoicePrinterType, "a4_2");
  Record seen;
  a4::setA4PreviewObserverForTesting([&](const QString& design, const Record& account, const Record& order) {
    seen = {{"design", design.toStdString()}, {"account", account}, {"order", order}};
  });
  auto forget = qScopeGuard([] { a4::setA4PreviewObserverForTesting(nullptr); });
  Record staff = test_support::staffRecord();
  staff["id"] = "W1";
  (void)sellAs(staff);
  ASSERT_TRUE(seen.is_object());
  EXPECT_EQ(seen["design"], "a4_2");
  EXPECT_EQ(seen["account"]["taxNo"], "300000000000003") << "the company's VAT number";
  EXPECT_EQ(seen["account"]["currencySymbol"], "ر.س") << "and currency";
  EXPECT_EQ(seen["account"]["name"], "Corner Shop");
  EXPECT_EQ(seen["order"]["waiter"], "Admin");
}

TEST_F(CheckoutOutput, AFailedA4PreviewIsToldAfterTheSaleIsSaved) {
  // Without its font no design can lay its page out.
  a4::setInvoiceFontKeyForTesting("assets/fonts/NoSuchFont.ttf");
  const auto restore = qScopeGuard([] { a4::setInvoiceFontKeyForTesting({}); });
  struct Case {
    const char* type;
    const char* message;
  };
  for (const Case c : {Case{"A4_3", "Invoice saved, but A4 Invoice 3 preview failed: "},
                       Case{"a4", "Invoice saved, but A4 print preview failed: "},
                       Case{"a4_5", "Invoice saved, but A4 Invoice 5 preview failed: "}}) {
    setProfile(users::account_keys::invoicePrinterType, c.type);
    const int before = int(store::Order::getAll().size());
    const QString shown = sellAs(company());
    EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
    EXPECT_GT(shown.size(), QString(c.message).size()) << "the error follows: " << c.type;
    EXPECT_EQ(int(store::Order::getAll().size()), before + 1) << "the sale stays saved: " << c.type;
  }
  setProfile(users::account_keys::invoicePrinterType, "receipt_2");
  setProfile(users::account_keys::autoPrintOnSale, false);
  EXPECT_EQ(sellAs(company()), "");
}

TEST_F(CheckoutOutput, AnA4InvoiceTwoSaleGoesOnOnlyOnceItsPreviewIsClosed) {
  setProfile(users::account_keys::invoicePrinterType, "A4_2");
  ui::Navigator navigator;
  ui::Navigator::setRoot(&navigator);
  auto home = qScopeGuard([] { ui::Navigator::setRoot(nullptr); });
  (void)navigator.push(new QWidget);
  ui::Toast::dismiss();
  auto s = checkout({{"T", pos::tapLine(*store::Product::get("T"), true)}});
  auto completing = pos::completeCheckout(screen(), s);
  QElapsedTimer clock;
  clock.start();
  while (navigator.depth() < 2 && clock.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  auto* preview = qobject_cast<a4::A4PreviewPage*>(navigator.top());
  ASSERT_NE(preview, nullptr) << toast().toStdString();
  EXPECT_EQ(preview->title()->shownText(), "A4 Invoice 2 Preview");
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(completing.isReady()) << "the checkout waits on the preview";
  EXPECT_EQ(store::Order::getAll().size(), 1u) << "the sale is saved before the preview opens";
  preview->closeButton()->click();
  const auto result = test_support::runTask(std::move(completing));
  ASSERT_TRUE(result);
  EXPECT_EQ(toast(), "") << "no failure to tell";
}

TEST_F(CheckoutOutput, AnA4InvoiceTwoThatCannotBeMadeIsToldAndTheSaleStays) {
  setProfile(users::account_keys::invoicePrinterType, "a4_2");
  a4::setInvoiceFontKeyForTesting("assets/fonts/NoSuchFont.ttf");
  auto usual = qScopeGuard([] { a4::setInvoiceFontKeyForTesting({}); });
  EXPECT_TRUE(sellAs(company()).startsWith("Invoice saved, but A4 Invoice 2 preview failed: "))
      << toast().toStdString();
  EXPECT_EQ(store::Order::getAll().size(), 1u);
}

}  // namespace
