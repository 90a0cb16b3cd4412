#pragma once
// Where the checkout, the built program and the test output lie. The paths
// are compiled into one file only, so every other test file compiles to the
// same object in any clone and a second clone (a worktree, the CI run)
// reuses what the compiler cache holds.

#include <QString>

namespace test_support {

QString sourceDir();       // the checkout's root
QString builtAssetsDir();  // the assets the build packed
QString binDir();          // the executables and data/*.so
QString testOutputDir();   // pictures and documents a test leaves for a person
// `relative` below the checkout's root, e.g. "assets/localization/en.json".
QString sourcePath(const QString& relative);

}  // namespace test_support
