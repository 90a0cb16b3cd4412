// The receiver of the posted window commands: publication, order, and the
// start frame applied before any command.

#include <host/window_commands.h>
#include <tests/support/settle.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using test_support::settle;

TEST(WindowCommands, PostOnlyWhilePublished) {
  QWidget w;
  EXPECT_FALSE(host::WindowCommands::post(host::kMsgWindowMode, 1));
  {
    host::WindowCommands commands(w, host::Edition::Restaurant);
    EXPECT_FALSE(host::WindowCommands::post(host::kMsgWindowMode, 1));
    commands.publish();
    EXPECT_TRUE(host::WindowCommands::post(host::kMsgRestRestore, 0));
    commands.unpublish();
    EXPECT_FALSE(host::WindowCommands::post(host::kMsgRestRestore, 0));
    commands.publish();
  }
  // A receiver that is gone cannot be posted to, published or not.
  EXPECT_FALSE(host::WindowCommands::post(host::kMsgRestRestore, 0));
}

TEST(WindowCommands, CommandsPostedBeforeTheLoopFollowTheStartFrameInOrder) {
  QWidget w;
  w.move(10, 10);
  w.resize(1280, 720);
  w.winId();
  host::WindowCommands commands(w, host::Edition::Retail);
  commands.publish();
  ASSERT_TRUE(host::WindowCommands::post(host::kMsgWindowMode, 3));
  ASSERT_TRUE(host::WindowCommands::post(host::kMsgWindowMode, 1));
  settle();  // delivered, but held until the start frame
  EXPECT_EQ(w.geometry(), QRect(10, 10, 1280, 720));

  commands.applyStartFrame();
  settle();
  // Mode 0 first, then full screen, then mode 1 (which ends the full screen):
  // 1280 x 720 clamped to the work area and centred.
  const QRect area = w.screen()->availableGeometry();
  const QSize size(std::min(1280, area.width()), std::min(720, area.height()));
  EXPECT_EQ(w.geometry(), QRect(QPoint(area.x() + (area.width() - size.width()) / 2,
                                       area.y() + (area.height() - size.height()) / 2),
                                size));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(w.isVisible());
  commands.unpublish();
}

}  // namespace
