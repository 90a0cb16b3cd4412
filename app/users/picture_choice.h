#pragma once
// The one way the users' and the company's pages get a picture from the
// photo library or the camera. Until the picture sources are built, either
// choice says that picture choice is not available yet and never calls
// `done`, so the picture on the page stays as it is.

#include <QString>

#include <functional>

class QWidget;

namespace users {

enum class PictureSource { photoLibrary, camera };

// The toast of a choice that cannot run yet.
inline constexpr const char* kPictureChoiceUnavailable = "Picture choice is not available yet.";

// Gets a picture from `source` for the page of `context`; `done` gets the
// path of the picture saved in the images folder. Not called when the
// choice is cancelled, fails, or `context` is gone by then.
void choosePicture(QWidget* context, PictureSource source,
                   std::function<void(const QString& savedPath)> done);

}  // namespace users
