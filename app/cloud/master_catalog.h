#pragma once
// The master catalogue this device publishes to the store's other device
// through the device-sync service: the categories and products of the local
// catalogue as one record, each product with a fixed list of its keys and
// its picture (at most 1 MiB) embedded, the whole at most 4 MiB of JSON.
// Products with variants cannot be expressed in it and stop the export.

#include <app/store/record.h>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace cloud {

class MasterCatalog {
 public:
  MasterCatalog() = delete;

  static constexpr qint64 kPictureFileLimit = 16'777'216;
  static constexpr qint64 kPictureSentLimit = 1'048'576;
  static constexpr qint64 kRecordLimit = 4'194'304;

  struct Exported {
    store::Record record;  // {categories, products}
    QByteArray json;       // the record's JSON text, the body sent
    int products = 0;
  };

  // Reads both catalogue tables in one read transaction on a read-only
  // connection of the thread pool, so the record is one snapshot of the
  // catalogue while sales go on writing; the pictures are read and
  // converted inside it (a converted picture is kept for the next export
  // while its file's path, size and time stay the same). Raises
  // core::Failure: "Invalid local ID", "Variants require a later update",
  // "Product data exceeds 4 MB limit", a row whose data is not a JSON
  // object, or the store's failure.
  static QCoro::Task<Exported> exportCatalog();
  // The same, blocking, for a worker thread.
  static Exported exportOnWorker();

  // What the last export left out, in the order it arose (also of a failed
  // export, as far as it got).
  static QStringList exportWarnings();

  // A table row's document; raises "Invalid local ID" unless its `id` as
  // text is the row's id.
  static store::Record decode(const QString& id, const std::string& data);
  // "jpg" or "png"; raises "Only JPEG and PNG product images are supported".
  static QString imageExtension(const QByteArray& bytes);
  // The bytes sent for one picture: a JPEG or PNG of at most 1 MiB as it
  // is, else a PNG at 768, 512 or 256 pixels wide (never wider than the
  // picture) of at most 1 MiB. Raises "Empty image", "Converted image
  // exceeds 1 MB" or the codec's reason.
  static QByteArray wireImage(const QByteArray& bytes);

  // Tests only: forget the converted pictures.
  static void clearPictureCacheForTesting();
};

}  // namespace cloud
