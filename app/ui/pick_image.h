#pragma once
// The shared way an editor lets the user choose a picture: the file dialog
// of the "file_selector" plug-in, then a small copy in the images folder,
// which is what the record keeps.
//
//   auto picking = ui::pickImage();
//   if (const std::optional<QString> path = co_await picking; path && self) logo_ = *path;

#include <QString>

#include <QCoroTask>

#include <optional>

namespace ui {

// Asks for one picture file and saves it, at most 300 x 300 (its
// proportions kept), in the images folder as 32 random characters and the
// chosen file's extension ("jpg" when its name has none), re-encoded in the
// file's own format (JPEG at quality 40). Nothing chosen, no file dialog or
// any failure: nothing, the failure logged as "Error picking image: ...".
QCoro::Task<std::optional<QString>> pickImage();

// The saving half of pickImage, blocking (it runs on a worker there):
// answers the new file's path; throws with the reason when `source` is no
// picture or cannot be saved.
QString keepPictureCopy(const QString& source);

}  // namespace ui
