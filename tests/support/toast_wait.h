#pragma once
// The message of the toast a screen shows, read once it is on show.

#include <app/ui/toast.h>

#include <QString>
#include <QTest>

namespace test_support {

// The toast's message, waited for up to `timeoutMs`; empty when none came up.
inline QString waitForToast(int timeoutMs = 3000) {
  QString text;
  (void)QTest::qWaitFor(
      [&] {
        if (ui::ToastView* t = ui::Toast::current()) text = t->message();
        return !text.isEmpty();
      },
      timeoutMs);
  return text;
}

// waitForToast, the toast then dismissed so that the next one is read on its
// own.
inline QString takeToast(int timeoutMs = 3000) {
  const QString text = waitForToast(timeoutMs);
  ui::Toast::dismiss();
  return text;
}

}  // namespace test_support
