#include <tests/support/thread_warnings.h>

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace test_support {

namespace {

std::mutex g_lock;
QStringList g_seen;
QtMessageHandler g_previous = nullptr;

bool aboutAWrongThread(const QString& message) {
  return message.contains(QLatin1String("from another thread")) ||
         message.contains(QLatin1String("different thread"));
}

void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (aboutAWrongThread(message)) {
    std::lock_guard lock(g_lock);
    g_seen.append(message);
  }
  if (g_previous)
    g_previous(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// GoogleTest calls the listeners' ends in reverse order: appended after the
// result printer, this one adds its failure before the test's line is printed.
class WrongThreadListener : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const QString& message : takeWrongThreadWarnings())
      ADD_FAILURE() << "Qt used an object from a thread it does not live on: " << message.toStdString();
  }
};

}  // namespace

void failTestsOnWrongThreadWarnings() {
  g_previous = qInstallMessageHandler(&record);
  ::testing::UnitTest::GetInstance()->listeners().Append(new WrongThreadListener);
}

QStringList takeWrongThreadWarnings() {
  std::lock_guard lock(g_lock);
  return std::exchange(g_seen, {});
}

}  // namespace test_support
