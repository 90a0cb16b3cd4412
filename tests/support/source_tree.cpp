#include <tests/support/source_tree.h>

namespace test_support {

QString sourceDir() { return QStringLiteral(ORBAY_SOURCE_DIR); }
QString builtAssetsDir() { return QStringLiteral(ORBAY_BUILT_ASSETS_DIR); }
QString binDir() { return QStringLiteral(ORBAY_BIN_DIR); }
QString testOutputDir() { return QStringLiteral(ORBAY_TEST_OUTPUT_DIR); }
QString sourcePath(const QString& relative) { return sourceDir() + QLatin1Char('/') + relative; }

}  // namespace test_support
