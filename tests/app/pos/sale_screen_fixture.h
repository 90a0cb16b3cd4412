#pragma once
// A sale fixture (company profile, open work period) with a shown navigator
// of its own whose first page is a bare hub, for the tests of a screen pushed
// onto it. What the screen keeps between pages is forgotten before and after
// each test.

#include <tests/app/pos/sale_fixture.h>
#include <tests/support/run_task.h>

#include <app/store/cart.h>
#include <app/store/record.h>
#include <app/ui/navigator.h>

#include <QCoreApplication>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace sale_test {

class SaleScreenTest : public SaleTest {
 protected:
  explicit SaleScreenTest(QSize size) : size_(size) {}

  void SetUp() override {
    SaleTest::SetUp();
    if (IsSkipped()) return;
    addCompany();
    openPeriod();
    forgetKept();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(size_);
    nav->replaceAll(new QWidget);  // the hub the screen returns to
    nav->show();
  }
  void TearDown() override {
    pushing_.reset();
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    forgetKept();
    SaleTest::TearDown();
  }

  // What the screen keeps between pages (a catalogue, a display's port).
  virtual void forgetKept() {}

  static void run(QCoro::Task<> task) { test_support::runTask(std::move(task)); }
  static store::Record& cart() { return store::Cart::cart(); }
  static QStringList cartKeys() {
    QStringList keys;
    for (const auto& [k, v] : cart().items()) keys << QString::fromStdString(k);
    return keys;
  }
  // A product with a barcode of its own ("BC" + id) unless told.
  static void product(const QString& id, const QString& name,
                      const store::Record& overrides = store::Record::object()) {
    store::Record fields = {{"barcode", ("BC" + id).toStdString()}};
    for (const auto& [k, v] : overrides.items()) fields[k] = v;
    addProduct(id, name, 50, fields);
  }

  std::unique_ptr<ui::Navigator> nav;
  std::unique_ptr<QCoro::Task<QVariant>> pushing_;

 private:
  QSize size_;
};

}  // namespace sale_test
