// The test mains' watch for Qt's wrong-thread warnings hears Qt's own words:
// a timer started from a thread it does not live on is reported, so a test
// that does that fails at its end.

#include <tests/support/thread_warnings.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(WrongThreadWarnings, AreHeardFromQtItselfAndFromAnyThread) {
  (void)test_support::takeWrongThreadWarnings();
  QTimer timer;  // lives on this thread
  std::thread other([&timer] { timer.start(1000); });
  other.join();
  const QStringList heard = test_support::takeWrongThreadWarnings();
  ASSERT_EQ(heard.size(), 1);
  EXPECT_TRUE(heard.front().contains("Timers cannot be started from another thread"))
      << heard.front().toStdString();
}

}  // namespace
