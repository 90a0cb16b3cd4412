#pragma once

#include <engine/plugins.h>

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileDialog;

namespace host {

// Every file or folder dialog of the program (these and the share's) is
// made through this. On Linux closing any descriptor of a file drops every
// lock the process holds on it, so a dialog that opened the database or its
// side files to tell their type would take SQLite's locks away. So the
// dialog tells files apart by their names alone: Qt's own dialog with an
// icon provider that reads no file (a platform dialog guesses types from
// the content). It starts in `asked`, else the folder last chosen, else the
// user's documents: never in a folder that holds the database, nor in the
// working folder, which is the program's own.
void prepareFileDialog(QFileDialog& dialog, const QString& asked);
// The folder the user chose (a file: its folder), where the next dialog starts.
void rememberChosenFolder(const QString& chosen, bool isFolder);
// For tests: forgets the folder last chosen.
void forgetChosenFolderForTesting();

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
