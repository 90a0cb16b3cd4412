#pragma once

#include <engine/plugins.h>

#include <QPointer>
#include <QWidget>

#include <vector>

namespace host {

class WindowManager : public engine::WindowManagerPlugin {
 public:
  explicit WindowManager(QWidget& window) : window_(&window) {}

  void ensureInitialized() override {}
  void setPreventClose(bool prevent) override { preventClose_ = prevent; }
  bool isPreventClose() const override { return preventClose_; }
  void close() override;
  QRectF getBounds() const override;
  void setBounds(const QRectF& bounds) override;
  void center() override;
  void addListener(engine::WindowListener* listener) override;
  void removeListener(engine::WindowListener* listener) override;

  // Called by the main window on a close request; true when the request was
  // handed to the listeners instead of closing.
  bool interceptClose();

 private:
  QPointer<QWidget> window_;
  bool preventClose_ = false;
  bool closing_ = false;
  std::vector<engine::WindowListener*> listeners_;
};

}  // namespace host
