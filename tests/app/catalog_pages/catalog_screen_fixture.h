#pragma once
// The catalogue's screen tests: a fresh database, the language back to its
// default, no toast left over, and a navigator window on show with a page
// below the one under test (so a screen that closes itself has somewhere to
// go back to).

#include <app/i18n/app_locale.h>
#include <app/ui/navigator.h>
#include <app/ui/toast.h>
#include <tests/support/temp_data_root.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_support {

class CatalogScreenTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    ui::Toast::dismiss();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 800);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    nav->push(new QLabel("below"));
  }
  void TearDown() override {
    nav.reset();
    ui::Toast::dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }
  // Runs `start` and waits until `page` emits `signal`.
  template <class Page, class Signal>
  bool waitFor(Page* page, Signal signal, std::function<void()> start = {}) {
    bool ended = false;
    auto c = QObject::connect(page, signal, page, [&] { ended = true; });
    if (start) start();
    const bool ok = QTest::qWaitFor([&] { return ended; }, 5000);
    QObject::disconnect(c);
    return ok;
  }
  // The toast on show, or nothing.
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }

  std::unique_ptr<ui::Navigator> nav;
};

}  // namespace test_support
