// The main window carries the application icon, the same picture as the
// Windows icon resource, at the sizes a window manager asks for.

#include <host/engine_host_window.h>

#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowIcon, IsTheApplicationIconAtEverySize) {
  for (host::Edition edition : {host::Edition::Retail, host::Edition::Restaurant}) {
    host::EngineHostWindow window(engine::Project{}, edition);
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Each size is a picture of its own in the file, not a scaled copy.
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 32, 48, 256}) {
      EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
      const QPixmap picture = icon.pixmap(size, size);
      ASSERT_FALSE(picture.isNull()) << size;
      EXPECT_EQ(picture.size(), QSize(size, size));
    }
  }
}

}  // namespace
