#pragma once

#include <engine/plugins.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace host {

// Window control for the application: closing (and intercepting the close
// request), bounds and centring of the main window.
class WindowManager : public engine::WindowManagerPlugin {
 public:
  explicit WindowManager(QWidget& window);
  ~WindowManager() override;

  void ensureInitialized() override {}
  // While set, a close request (close button, system menu, Alt+F4) goes to
  // the listeners, on the next turn of the event loop, instead of closing.
  void setPreventClose(bool prevent) override { preventClose_ = prevent; }
  bool isPreventClose() const override { return preventClose_; }
  // Closes the main window; this is the application's own decision, so it is
  // not intercepted.
  void close() override;
  // Logical pixels, frame included. While the window is on screen a change
  // reaches it on the next turn of the event loop, together with the other
  // changes of this turn; getBounds answers it at once.
  QRectF getBounds() const override;
  void setBounds(const QRectF& bounds) override;
  // Centres the window in the work area of its screen.
  void center() override;
  void addListener(engine::WindowListener* listener) override;
  void removeListener(engine::WindowListener* listener) override;

 private:
  class CloseFilter;
  bool interceptClose();
  void notifyClose();

  QPointer<QWidget> window_;
  std::unique_ptr<CloseFilter> filter_;
  bool preventClose_ = false;
  bool closing_ = false;
  std::vector<engine::WindowListener*> listeners_;
};

}  // namespace host
