#pragma once
// A window manager plug-in without a window: it records what the application
// asks of it, and requestClose() plays the user pressing the close button.

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace test_support {

class FakeWindowManager : public engine::WindowManagerPlugin {
 public:
  void ensureInitialized() override { ++initCalls; }
  void setPreventClose(bool prevent) override {
    preventClose = prevent;
    calls << QStringLiteral("setPreventClose(%1)").arg(prevent ? "true" : "false");
  }
  bool isPreventClose() const override { return preventClose; }
  void close() override {
    calls << QStringLiteral("close");
    if (!preventClose) closed = true;
  }
  QRectF getBounds() const override { return bounds; }
  void setBounds(const QRectF& b) override {
    bounds = b;
    boundsSet.push_back(b);
  }
  void center() override { ++centerCalls; }
  void addListener(engine::WindowListener* l) override { listeners.push_back(l); }
  void removeListener(engine::WindowListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
  }

  // The close button: handed to the listeners while closing is intercepted.
  void requestClose() {
    if (!preventClose) {
      closed = true;
      return;
    }
    auto copy = listeners;
    for (auto* l : copy) l->onWindowClose();
  }

  bool preventClose = false;
  bool closed = false;
  int initCalls = 0;
  int centerCalls = 0;
  QRectF bounds{10, 10, 1280, 720};
  std::vector<QRectF> boundsSet;
  std::vector<engine::WindowListener*> listeners;
  QStringList calls;
};

// Registers a fresh fake as "window_manager" for the life of the object.
class FakeWindowManagerScope {
 public:
  FakeWindowManagerScope() : wm_(std::make_shared<FakeWindowManager>()) {
    engine::plugins().registerPlugin("window_manager", wm_);
  }
  ~FakeWindowManagerScope() { engine::plugins().unregisterPlugin("window_manager"); }
  FakeWindowManager& operator*() const { return *wm_; }
  FakeWindowManager* operator->() const { return wm_.get(); }

 private:
  std::shared_ptr<FakeWindowManager> wm_;
};

}  // namespace test_support
