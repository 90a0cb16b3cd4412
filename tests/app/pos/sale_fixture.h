#pragma once
// What the sale tests share: a fresh data root with the company profile, an
// open work period and the real secure store (the invoice numbering keeps
// its identity there), a plain widget as the calling screen, and readers of
// what a sale leaves in the store.

#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/completed_invoice_sync.h>
#include <app/pos_pages/checkout.h>
#include <app/sales/invoice_numbering.h>
#include <app/sales/work_periods.h>
#include <app/store/account.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/ui/toast.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace sale_test {

using store::Record;

// The company profile: a VAT-registered shop with a currency of its own.
inline Record companyRecord(const Record& overrides = Record::object()) {
  return test_support::accountRecord(
      {}, test_support::mergedOver(
              {{"taxNo", "300000000000003"}, {"taxName", "VAT"}, {"currencySymbol", "ر.س"}}, overrides));
}

// A product with its stock, tax included at 15 %.
inline Record productRecord(const QString& id, const QString& name, double quantity,
                            const Record& overrides = Record::object()) {
  return test_support::productRecord({.id = id, .name = name, .price = 10, .quantity = quantity}, overrides);
}

class SaleTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    namespace k = sales::numbering;
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(
        QStringList{k::kRegisteredStateKey, k::kInstallationKey, k::kLocalStateKey, k::kDeviceTokenKey,
                    QString::fromLatin1(cloud::kCloudTokenKey)});
    store::Cart::cart() = Record::object();
    screen_ = std::make_unique<QWidget>();
  }
  void TearDown() override {
    ui::Toast::dismiss();
    screen_.reset();
    store::Cart::cart() = Record::object();
    zatca::ZatcaSubmissionQueue::setPhaseTwoForTesting(std::nullopt);
    secrets_.reset();
    DataTest::TearDown();
  }

  void addCompany(const Record& overrides = Record::object()) {
    Record company = companyRecord(overrides);
    ASSERT_TRUE(store::Account::add(company));
    company_ = company;
  }
  static void openPeriod() { sales::WorkPeriod::start(QStringLiteral("Owner")); }
  static void addProduct(const QString& id, const QString& name, double quantity,
                         const Record& overrides = Record::object()) {
    ASSERT_TRUE(store::Product::add(productRecord(id, name, quantity, overrides)));
  }

  // A checkout over `cart` for the signed-in company account, paid in cash.
  std::shared_ptr<pos::CheckoutState> checkout(const Record& cart) {
    auto s = std::make_shared<pos::CheckoutState>();
    s->cart = cart;
    s->account = company_;
    s->openedAtMicros = test_support::kOrderTime;
    return s;
  }
  std::optional<pos::CheckoutResult> complete(const std::shared_ptr<pos::CheckoutState>& s) {
    return test_support::runTask(pos::completeCheckout(screen_.get(), s));
  }
  // The message on show, as given to the toast.
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }

  static double stockOf(const QString& id) { return store::num(*store::Product::get(id), "quantity"); }
  static store::RecordList journal() { return store::Invstock::getAll(); }

  QWidget* screen() { return screen_.get(); }
  const Record& company() const { return company_; }

 private:
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<QWidget> screen_;
  Record company_ = Record::object();
};

}  // namespace sale_test
