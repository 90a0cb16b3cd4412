#pragma once
// The "file_selector" plug-in for tests: records what each dialog was asked
// and answers with the path the test chose (none: the user cancelled), a
// moment later as a dialog would. Registered for the life of the scope.

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace test_support {

class FakeFileSelector : public engine::FileDialogsPlugin {
 public:
  std::optional<QString> answer;                  // what the next dialog answers
  std::vector<engine::FileDialogOptions> opened;  // every openFile asked, in order
  std::optional<QString> saveAnswer;              // what a save dialog answers
  std::vector<engine::FileDialogOptions> saved;   // every saveFile asked, in order

  void openFile(const engine::FileDialogOptions& options, PathCallback done) override {
    opened.push_back(options);
    QTimer::singleShot(0, [done, a = answer] { done(a); });
  }
  void saveFile(const engine::FileDialogOptions& options, PathCallback done) override {
    saved.push_back(options);
    QTimer::singleShot(0, [done, a = saveAnswer] { done(a); });
  }
  void pickDirectory(const engine::FileDialogOptions&, PathCallback done) override {
    QTimer::singleShot(0, [done] { done(std::nullopt); });
  }
};

class FakeFileSelectorScope {
 public:
  FakeFileSelectorScope() : selector_(std::make_shared<FakeFileSelector>()) {
    engine::plugins().unregisterPlugin("file_selector");
    engine::plugins().registerPlugin("file_selector", selector_);
  }
  ~FakeFileSelectorScope() { engine::plugins().unregisterPlugin("file_selector"); }
  FakeFileSelector& operator*() const { return *selector_; }
  FakeFileSelector* operator->() const { return selector_.get(); }

 private:
  std::shared_ptr<FakeFileSelector> selector_;
};

}  // namespace test_support
