#pragma once
// The shop's logo as a receipt prints it: upright, at most twice its own
// size inside the paper's logo box, centred on a picture as wide as the
// paper, every pixel black or white.

#include <QImage>
#include <QString>

#include <optional>

namespace printing {

class ReceiptLogo {
 public:
  ReceiptLogo() = delete;

  // The logo at `path` (the account record's `logo`), or none when the path
  // is blank, no file is there or it is no picture the image library reads.
  // A logo never fails a receipt.
  static std::optional<QImage> load(const QString& path, int paperWidthMm);
  // The picture as printed; orientation is the caller's (load() applies the
  // file's orientation tag).
  static QImage prepare(const QImage& picture, int paperWidthMm);
};

}  // namespace printing
