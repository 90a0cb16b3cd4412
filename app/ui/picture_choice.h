#pragma once
// The one way the users' and the company's pages get a picture: from the
// photo library (a small copy in the images folder) or the camera (its
// picture kept in the images folder, named by the moment it was taken).

#include <QIcon>
#include <QString>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace ui {

enum class PictureSource { photoLibrary, camera };

// Gets a picture from `source` for the page of `context`; `done` gets the
// path of the picture saved in the images folder. Not called when the
// choice is cancelled, fails, or `context` is gone by then.
void choosePicture(QWidget* context, PictureSource source,
                   std::function<void(const QString& savedPath)> done);

// The sheet that asks where the picture comes from, its texts already in
// the page's language.
struct PictureSheet {
  QString title{};
  QString photoLibrary{};
  QString camera{};
  QIcon photoLibraryIcon{};  // none: a text button
  QIcon cameraIcon{};
  bool dismissible = false;  // Escape closes it without a choice
};

// Asks with `sheet`, then gets the picture through choosePicture; completes
// when the sheet has closed and the choice has started.
QCoro::Task<> askForPicture(QWidget* context, PictureSheet sheet,
                            std::function<void(const QString& savedPath)> done);

}  // namespace ui
