#pragma once

#include <engine/plugins.h>

#include <QPointer>
#include <QWidget>

namespace host {

// The desktop form of sharing a file: a folder dialog over the main window,
// then a copy of the file in the chosen folder, which is opened for the user.
class Share : public engine::SharePlugin {
 public:
  explicit Share(QWidget& mainWindow) : parent_(&mainWindow) {}
  void shareFile(const QString& filePath, const QString& title, Callback done) override;

  // The copy step alone: refuses a file of the same name in `folder`.
  static Outcome copyInto(const QString& filePath, const QString& folder);

 private:
  QPointer<QWidget> parent_;
};

}  // namespace host
