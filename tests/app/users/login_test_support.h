#pragma once
// What the login tests share: a data root, a fake window manager, a shown
// navigator with a login screen on it, and records to log in with.

#include <tests/support/fake_window_manager.h>
#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <app/dashboard_pages/dashboard_page.h>
#include <app/i18n/app_locale.h>
#include <app/platform/app_exit.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/ui/toast.h>
#include <app/users_pages/login_page.h>
#include <app/users/pin.h>

#include <QAbstractButton>
#include <QFile>
#include <QTest>

#include <optional>

namespace login_test {

// The login tests' account and staff user: the shared builders, with the
// few fields these tests vary given in order.
inline store::Record makeAccount(const QString& email, const QString& pin,
                                 const QString& name = "Corner Shop") {
  return test_support::accountRecord({.name = name, .email = email, .pin = pin});
}

inline store::Record makeStaff(const QString& name, const QString& pin, std::optional<bool> active = true) {
  return test_support::staffRecord({.name = name, .pin = pin, .active = active});
}

inline QString toastText() {
  auto* t = ui::Toast::current();
  return t ? t->message() : QString();
}

class LoginFixture : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    ui::Toast::dismiss();
    platform::setEndProcessHandlerForTesting([this](int code) { endedWith = code; });
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    nav->show();
    // Focus, and what a field works out when it paints, need the window on
    // show and active, which the platform reports later.
    EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  }
  void TearDown() override {
    nav.reset();
    ui::Toast::dismiss();
    platform::setEndProcessHandlerForTesting({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }

  // A login screen on the navigator, its start data read.
  users::LoginPage* openLogin() {
    auto* page = new users::LoginPage;
    nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->loaded() || page->loadFailed(); }, 5000));
    return page;
  }

  // Waits for the attempt that is running (or that the call starts) to end.
  template <class F>
  bool attempt(users::LoginPage* page, F&& start) {
    bool ended = false;
    // Dropped when this attempt is over: a later attempt on the same page must
    // not write to this call's `ended`.
    const QMetaObject::Connection watch =
        QObject::connect(page, &users::LoginPage::loginFinished, page, [&] { ended = true; });
    start();
    const bool done = QTest::qWaitFor([&] { return ended; }, 5000);
    QObject::disconnect(watch);
    return done;
  }

  dashboard::DashboardPage* dashboard() const { return qobject_cast<dashboard::DashboardPage*>(nav->top()); }

  void typeOnKeypad(users::LoginPage* page, const QString& digits) {
    for (QChar c : digits) {
      auto* key = page->findChild<QAbstractButton*>(QStringLiteral("key") + c);
      ASSERT_NE(key, nullptr) << c.toLatin1();
      key->click();
    }
  }

  test_support::FakeWindowManagerScope wm;
  std::unique_ptr<ui::Navigator> nav;
  std::optional<int> endedWith;
};

}  // namespace login_test
