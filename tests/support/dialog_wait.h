#pragma once
// The dialog box a screen opens on its own (an exit confirmation, a backup
// offer), found among the top-level windows once it is on show.

#include <app/ui/controls_dialog.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace test_support {

// The visible dialog box on show now (the last one listed when several
// are); null when none is.
inline ui::DialogBox* visibleDialog() {
  ui::DialogBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<ui::DialogBox*>(w); d && d->isVisible()) box = d;
  return box;
}

// The visible dialog box, waited for up to three seconds; null when none
// came up.
inline ui::DialogBox* waitForDialog() {
  ui::DialogBox* box = nullptr;
  (void)QTest::qWaitFor([&] { return (box = visibleDialog()) != nullptr; }, 3000);
  return box;
}

}  // namespace test_support
