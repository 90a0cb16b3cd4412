#pragma once

#include <engine/plugins.h>

#include <QPointer>
#include <QWidget>

namespace host {

// The system's file dialogs, opened window-modal over the main window without
// a nested event loop; the answer arrives through the callback.
class FileDialogs : public engine::FileDialogsPlugin {
 public:
  explicit FileDialogs(QWidget& mainWindow) : parent_(&mainWindow) {}

  void openFile(const engine::FileDialogOptions& options, PathCallback done) override;
  void saveFile(const engine::FileDialogOptions& options, PathCallback done) override;
  void pickDirectory(const engine::FileDialogOptions& options, PathCallback done) override;

 private:
  enum class Kind { Open, Save, Directory };
  void show(Kind kind, const engine::FileDialogOptions& options, PathCallback done);

  QPointer<QWidget> parent_;
};

}  // namespace host
