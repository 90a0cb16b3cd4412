#pragma once
// A screen test: a fresh data root and database, the interface language back
// to its default, and a navigator window on show in which the test pushes
// its pages; the window and the pages it held go before the database does.

#include <tests/support/temp_data_root.h>

#include <app/i18n/app_locale.h>
#include <app/ui/navigator.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace test_support {

class ScreenTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    nav->show();
  }
  void TearDown() override {
    nav.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }

  std::unique_ptr<ui::Navigator> nav;
};

}  // namespace test_support
