// A page's coroutine goes on after its co_await only from the UI thread's
// event loop, never inside the call that started the work, however quickly
// the work ends.

#include <app/ui_base/background_work.h>

#include <tests/support/run_task.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QCoro::Task<> quickWork(bool& resumed, QThread*& resumedOn) {
  auto work = ui::runInBackground([] { return 7; });
  // The work is done long before this thread reaches its co_await.
  QThread::msleep(50);
  store::StoreResult<int> out = co_await work;
  resumed = out.value == 7;
  resumedOn = QThread::currentThread();
}

TEST(BackgroundWork, QuickWorkResumesFromTheEventLoopNotInsideTheCaller) {
  bool resumed = false;
  QThread* resumedOn = nullptr;
  QCoro::Task<> task = quickWork(resumed, resumedOn);
  EXPECT_FALSE(resumed) << "the rest of the coroutine ran inside the caller's call";
  ASSERT_TRUE(QTest::qWaitFor([&] { return resumed; }, 5000));
  EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST(BackgroundWork, AFailureArrivesAsItsTextAfterTheHandOver) {
  auto answer = test_support::runTask([]() -> QCoro::Task<store::StoreResult<int>> {
    auto work = ui::runInBackground([]() -> int { throw std::runtime_error("no such table: orders"); });
    co_return co_await work;
  }());
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, "no such table: orders");
}

TEST(BackgroundWork, WorkStartedOffTheUiThreadFinishesWithoutItsEventLoop) {
  // A worker that waits on the answer must not need the UI thread to turn.
  store::StoreResult<int> out;
  QThread* worker = QThread::create([&] {
    auto work = ui::runInBackground([] { return 3; });
    work.waitForFinished();
    out = work.result();
  });
  worker->start();
  ASSERT_TRUE(worker->wait(5000));
  delete worker;
  EXPECT_EQ(out.value, 3);
}

}  // namespace
