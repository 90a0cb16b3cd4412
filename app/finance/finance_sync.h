#pragma once
// The finance ledger's import of the business documents. The ledger itself
// is not part of this build: an import answers so and posts nothing.

#include <QCoroTask>
#include <QString>

#include <functional>

namespace finance {

class FinanceSync {
 public:
  static inline const QString kNotAvailable =
      QStringLiteral("The finance ledger is not available in this build; nothing was imported.");

  // Runs the import and gives its result text. While one runs, further
  // callers get the same result (or the same error) instead of starting
  // another.
  static QCoro::Task<QString> sync();

  // The import a run performs (tests hold or fail it); empty: the build's.
  using Import = std::function<QCoro::Task<QString>()>;
  static void setImportForTests(Import import);
  // Imports started (not shared).
  static int runs();
};

}  // namespace finance
