#pragma once
// The pictures the cloud link sends: the product pictures of the online
// shop's catalogue and the master catalogue's. One routine serves both, so a
// picture is accepted, found and brought down to size the same way wherever
// it goes; only the widths and the byte bound differ.
//
// Widget-free (Qt Gui's image codecs); safe on any thread.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace cloud::pictures {

// A picture that cannot be used; what() says why, for the log and the
// export's warnings.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// At least 12 bytes beginning with the PNG signature, the JPEG marker or a
// RIFF header naming WEBP.
bool isImageBytes(const QByteArray& bytes);

// Base64 as pictures arrive in records: padding may be missing and the
// URL-safe alphabet is accepted. None for text that is not Base64.
std::optional<QByteArray> decodeBase64(const QString& text);

// The file's canonical path when it lies strictly inside the managed images
// folder (platform::AppFileSystem::getResourcesDir), both with their
// symbolic links resolved. Throws PictureError "Missing image" for a path
// that names no file (a symbolic link loop included) and "Outside managed
// images folder" for one that resolves elsewhere: a picture path any record
// writer can set must not send another file of this computer to the shop.
QString managedPicturePath(const QString& path);

// How a large picture is brought down: PNG at each width in turn, the first
// of at most `maxBytes` wins.
struct Reduction {
  std::initializer_list<int> widths;
  qint64 maxBytes = 0;
  // Never wider than the picture itself (no picture is enlarged).
  bool neverWider = false;
};

// The picture's first frame decoded scaled to each width (height in
// proportion) within the image reader's allocation limit and written as
// PNG. None when no width gives a PNG small enough. Throws PictureError
// with the codec's reason when the picture cannot be decoded at all. Each
// decoded frame is released before the next width is tried.
std::optional<QByteArray> reducedPng(const QByteArray& bytes, const Reduction& reduction);

}  // namespace cloud::pictures
