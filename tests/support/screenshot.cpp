#include <tests/support/screenshot.h>

#include <app/ui/fonts.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace test_support {

QString saveScreenshotTo(QWidget* widget, const QString& folder, const QString& name) {
  if (!widget || name.isEmpty()) return {};
  ui::Fonts::install();

  // A window that was never shown has no layout yet: show it offscreen for
  // the shot and put it back as it was.
  const bool showForShot = widget->isWindow() && !widget->isVisible();
  if (showForShot) {
    widget->show();
    QApplication::processEvents();
  }
  widget->ensurePolished();
  QApplication::processEvents();
  const QPixmap shot = widget->grab();
  if (showForShot) widget->hide();

  if (!QDir().mkpath(folder)) return {};
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  return shot.save(path, "PNG") ? path : QString();
}

}  // namespace test_support
