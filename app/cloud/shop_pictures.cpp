/*
 * Checks, decodes, locates and shrinks pictures for upload. Each function stands alone and shares
 * no state: callers typically get bytes from decodeBase64 or from a file whose path passed
 * managedPicturePath, test them with isImageBytes, and hand large ones to reducedPng. An ordinary
 * "no" is an empty result, while a path or picture that cannot be used throws PictureError.
 */
#include <app/cloud/shop_pictures.h>

#include <app/platform/data_paths.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace cloud::pictures {

namespace {

// Decoded frames larger than this (in MiB) are refused by the reader before
// it allocates them, so a small file that claims a vast picture costs no
// memory.
constexpr int kDecodeLimitMiB = 256;

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> head) {
  if (bytes.size() < qsizetype(head.size())) return false;
  qsizetype i = 0;
  for (unsigned char c : head)
    if (static_cast<unsigned char>(bytes[i++]) != c) return false;
  return true;
}

}  // namespace

bool isImageBytes(const QByteArray& bytes) {
  if (bytes.size() < 12) return false;
  if (startsWith(bytes, {0x89, 'P', 'N', 'G'}) || startsWith(bytes, {0xFF, 0xD8, 0xFF})) return true;
  return bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

std::optional<QByteArray> decodeBase64(const QString& text) {
  QByteArray b64 = text.toLatin1();
  // toLatin1 replaces characters it cannot represent, so converting back and comparing exposes
  // them.
  if (text.size() != b64.size() || QString::fromLatin1(b64) != text) return std::nullopt;  // outside Latin-1
  // Both alphabets are brought to the standard one and the padding is filled up: "QUI" becomes
  // "QUI=", which decodes to "AB". The strict option then makes any stray character an error
  // instead of skipping it.
  b64.replace('-', '+').replace('_', '/');
  while (b64.size() % 4 != 0) b64.append('=');
  const QByteArray::FromBase64Result r =
      QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return r.decoded;
}

QString managedPicturePath(const QString& path) {
  const QFileInfo file(path);
  const QString resolved = file.canonicalFilePath();
  if (!file.exists() || resolved.isEmpty() || !QFileInfo(resolved).isFile())
    throw PictureError("Missing image");
  const QString folder = QFileInfo(platform::AppFileSystem::getResourcesDir()).canonicalFilePath();
  // The added slash keeps a sibling folder out: "/data/images-old/a.png" does not count as inside
  // "/data/images".
  if (folder.isEmpty() || !resolved.startsWith(folder + QLatin1Char('/')))
    throw PictureError("Outside managed images folder");
  return resolved;
}

std::optional<QByteArray> reducedPng(const QByteArray& bytes, const Reduction& reduction) {
  QSize source;
  {
    QBuffer probe;
    probe.setData(bytes);
    QImageReader reader(&probe);
    // Asks only for the dimensions, which the height calculation needs, before any frame is
    // decoded.
    source = reader.size();
    if (!source.isValid() || source.isEmpty()) {
      const QString why = reader.errorString();
      throw PictureError(("Unreadable image: " + why).toStdString());
    }
  }
  for (const int target : reduction.widths) {
    const int width = reduction.neverWider ? std::min(target, source.width()) : target;
    // A 4000x3000 picture at width 420 gets height 315. The minimum of 1 matters for very flat
    // pictures: 5000x2 at width 180 would round to 0.
    const int height = std::max(1, int(std::lround(double(source.height()) * width / source.width())));
    QByteArray png;
    {
      QBuffer input;
      input.setData(bytes);
      QImageReader reader(&input);
      reader.setAllocationLimit(kDecodeLimitMiB);
      reader.setScaledSize(QSize(width, height));
      QImage frame = reader.read();
      if (frame.isNull()) throw PictureError(("Unreadable image: " + reader.errorString()).toStdString());
      QBuffer output(&png);
      output.open(QIODevice::WriteOnly);
      QImageWriter writer(&output, "png");
      // A failed write counts like a PNG that is too large, so the next width is tried, whereas a
      // failed decode above ends the whole attempt.
      if (!writer.write(frame)) png.clear();
    }
    if (!png.isEmpty() && png.size() <= reduction.maxBytes) return png;
  }
  return std::nullopt;
}

}  // namespace cloud::pictures
