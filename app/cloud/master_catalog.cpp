/*
 * Builds one JSON record of the store's categories and products, with product pictures inside it
 * as Base64 text. The export resets the warnings, reads and checks both tables in one snapshot,
 * then drops pictures until the record fits its size limit. A malformed row or a product with
 * variants refuses the whole export, while a picture that fails costs only itself and leaves a
 * warning. Warnings and converted pictures outlive the call in process-wide state under one mutex,
 * so warnings are to be read after an export and before the next one starts.
 */
#include <app/cloud/master_catalog.h>

#include <app/cloud/cloud_worker.h>
#include <app/cloud/shop_pictures.h>
#include <app/core/failure.h>
#include <app/core/json_parse.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <vector>

namespace cloud {

namespace {

using store::Record;

// Guards both the warnings and the picture cache. It is held for short copies and swaps, not while
// a file is read or converted.
QMutex g_exportMutex;
QStringList g_exportWarnings;

// Converted and read pictures of the last exports, so an export of an
// unchanged catalogue neither decodes nor re-encodes. An entry stands for
// one file as it was (path, size, time of change); the exports keep only
// the entries they used, within a bound of Base64 text.
struct CachedPicture {
  qint64 size = 0;
  qint64 modified = 0;
  std::optional<QByteArray> base64;  // none: the picture failed, `error` says why
  QString error;
};
QHash<QString, CachedPicture> g_wirePictures;
// Counted in Base64 characters, four for every three bytes of picture, so 64 MiB of text holds
// about 48 MiB of pictures.
constexpr qint64 kCacheBytes = 64LL * 1024 * 1024;

// Takes the mutex itself, and QMutex is not recursive by default: a caller already holding it
// would deadlock.
void addExportWarning(const QString& text) {
  QMutexLocker lock(&g_exportMutex);
  g_exportWarnings << text;
}

[[noreturn]] void refuseExport(const QString& why, core::FailureKind kind = core::FailureKind::BadInput) {
  throw core::Failure(kind, why);
}

// The only product keys copied from a stored row. The local `image` path is not among them; the
// picture travels as `imageData`, added separately.
const char* const kProductKeys[] = {"id",
                                    "name",
                                    "secondName",
                                    "category",
                                    "description",
                                    "hsnCode",
                                    "barcode",
                                    "price",
                                    "retailPrice",
                                    "wholesalePrice",
                                    "purchasePrice",
                                    "dineInPrice",
                                    "deliveryPrice",
                                    "takeawayPrice",
                                    "dineInDiscount",
                                    "deliveryDiscount",
                                    "takeawayDiscount",
                                    "foodType",
                                    "taxType",
                                    "tax",
                                    "as",
                                    "secondNameLanguage"};

QString productNameOf(const Record& product) {
  auto it = product.find("name");
  return it == product.end() ? QString() : store::toQString(store::textOf(*it));
}

// The picture of `path` as Base64, from the cache when its file is unchanged.
QByteArray wirePictureOf(const QString& path, QHash<QString, CachedPicture>& used, qint64& usedBytes) {
  if (!QFileInfo::exists(path)) throw pictures::PictureError("Missing image");
  const QString resolved = pictures::managedPicturePath(path);
  const QFileInfo file(resolved);
  const qint64 size = file.size();
  // Size and time are taken before the file is read. If it changes in between, the entry carries
  // the old stamp and the next export reads the file again.
  const qint64 modified = file.lastModified().toMSecsSinceEpoch();
  std::optional<CachedPicture> hit;
  {
    QMutexLocker lock(&g_exportMutex);
    auto it = g_wirePictures.constFind(resolved);
    if (it != g_wirePictures.constEnd() && it->size == size && it->modified == modified) hit = *it;
  }
  if (!hit) {
    // A failure is cached like a success, so a broken picture is not tried again until its file
    // changes.
    CachedPicture made{size, modified, std::nullopt, QString()};
    try {
      if (size > MasterCatalog::kPictureFileLimit) throw pictures::PictureError("Source image exceeds 16 MB");
      QFile f(resolved);
      if (!f.open(QIODevice::ReadOnly)) throw pictures::PictureError(f.errorString().toStdString());
      // Asks for one byte past the limit, because the file may have grown since its size was
      // taken; a read of exactly the limit could not tell a full file from a longer one.
      const QByteArray bytes = f.read(MasterCatalog::kPictureFileLimit + 1);
      if (bytes.size() > MasterCatalog::kPictureFileLimit)
        throw pictures::PictureError("Source image exceeds 16 MB");
      made.base64 = MasterCatalog::wireImage(bytes).toBase64();
    } catch (const std::exception& e) {
      const auto* f = dynamic_cast<const core::Failure*>(&e);
      made.error = f ? f->message() : QString::fromUtf8(e.what());
    }
    hit = made;
  }
  const qint64 cost = hit->base64 ? hit->base64->size() : 0;
  // Past the bound the picture is still returned for this export, only not remembered. A failed
  // one costs 0.
  if (usedBytes + cost <= kCacheBytes) {
    used.insert(resolved, *hit);
    usedBytes += cost;
  }
  if (!hit->base64) throw pictures::PictureError(hit->error.toStdString());
  return *hit->base64;
}

struct CatalogueRows {
  Record categories = Record::array();
  std::vector<Record> products;
  std::vector<qint64> plainSizes;  // each product's JSON text without imageData
};

CatalogueRows readCatalogue() {
  store::ProductCategory::ensureTable();
  store::Product::ensureTable();
  QHash<QString, CachedPicture> used;
  qint64 usedBytes = 0;
  CatalogueRows rows = store::Database::read([&](SQLite::Database& db) {
    // One read transaction: every row of both tables from one snapshot,
    // held while the pictures are read, so the record is consistent while
    // the tills keep writing.
    db.exec("BEGIN");
    // Ends the transaction on every way out, a refusal included. Declared before the statements,
    // it is destroyed after them, so both are finalized when COMMIT runs. The error is swallowed
    // because throwing from a destructor during unwinding would end the process.
    struct End {
      SQLite::Database& db;
      ~End() {
        try {
          db.exec("COMMIT");
        } catch (const std::exception&) {
        }
      }
    } end{db};
    CatalogueRows out;
    // SQLite's plain BEGIN is deferred: this first SELECT opens the snapshot that the products
    // query then shares.
    SQLite::Statement categories(db, "SELECT id, data FROM product_categories");
    while (categories.executeStep()) {
      const Record c = MasterCatalog::decode(QString::fromStdString(categories.getColumn(0).getString()),
                                             categories.getColumn(1).getString());
      Record item = Record::object();
      auto id = c.find("id");
      auto name = c.find("name");
      item["id"] = id == c.end() ? Record(nullptr) : *id;
      item["name"] = name == c.end() ? Record(nullptr) : *name;
      out.categories.push_back(std::move(item));
    }
    SQLite::Statement products(db, "SELECT id, data FROM products");
    while (products.executeStep()) {
      const Record p = MasterCatalog::decode(QString::fromStdString(products.getColumn(0).getString()),
                                             products.getColumn(1).getString());
      auto variants = p.find("variants");
      // Missing, null and `[]` all count as no variants; anything else, even `{}`, refuses the
      // export.
      if (variants != p.end() && !variants->is_null() && (!variants->is_array() || !variants->empty()))
        refuseExport(QStringLiteral("Variants require a later update"));
      Record item = Record::object();
      for (const char* key : kProductKeys) {
        auto it = p.find(key);
        if (it != p.end() && !it->is_null()) item[key] = *it;
      }
      // Measured before the picture is added, so the size limit can be applied later without
      // dumping the products again.
      out.plainSizes.push_back(qint64(item.dump().size()));
      auto image = p.find("image");
      if (image != p.end() && image->is_string() &&
          !store::toQString(image->get<std::string>()).trimmed().isEmpty()) {
        try {
          item["imageData"] =
              wirePictureOf(store::toQString(image->get<std::string>()), used, usedBytes).toStdString();
        } catch (const std::exception& e) {
          qDebug().noquote() << QStringLiteral("Master catalog: picture of %1 left out: %2")
                                    .arg(productNameOf(p), QString::fromUtf8(e.what()));
          addExportWarning(productNameOf(p) + QStringLiteral(": image unavailable or unsupported"));
        }
      }
      out.products.push_back(std::move(item));
    }
    return out;
  });
  // Reached only when the whole read succeeded; a refused export leaves the former cache in place.
  // The swap drops pictures no product used this time.
  QMutexLocker lock(&g_exportMutex);
  g_wirePictures = std::move(used);
  return rows;
}

}  // namespace

Record MasterCatalog::decode(const QString& id, const std::string& data) {
  Record doc;
  try {
    doc = core::parseJson<Record>(data);
  } catch (const std::exception&) {
    refuseExport(QStringLiteral("Invalid catalog row %1: its data is not a JSON object").arg(id));
  }
  if (!doc.is_object())
    refuseExport(QStringLiteral("Invalid catalog row %1: its data is not a JSON object").arg(id));
  auto own = doc.find("id");
  // The id inside the document must match the row's id column, compared as text.
  if (own == doc.end() || own->is_null() || store::toQString(store::textOf(*own)) != id)
    refuseExport(QStringLiteral("Invalid local ID"));
  return doc;
}

// Looks at the leading signature only: eight bytes holding just the PNG signature already give
// "png".
QString MasterCatalog::imageExtension(const QByteArray& bytes) {
  if (bytes.size() > 2 && bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
  if (bytes.size() > 7 && bytes.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("png");
  refuseExport(QStringLiteral("Only JPEG and PNG product images are supported"));
}

// Gives bytes within kPictureSentLimit or raises. The type check serves as a question here: its
// failure is caught and merely sends the picture to conversion.
QByteArray MasterCatalog::wireImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) refuseExport(QStringLiteral("Empty image"));
  bool plain = false;
  try {
    (void)imageExtension(bytes);
    plain = true;
  } catch (const core::Failure&) {
  }
  // A small JPEG or PNG goes byte for byte, never decoded.
  if (plain && bytes.size() <= kPictureSentLimit) return bytes;
  std::optional<QByteArray> png = pictures::reducedPng(bytes, {{768, 512, 256}, kPictureSentLimit, true});
  if (!png) refuseExport(QStringLiteral("Converted image exceeds 1 MB"));
  return *png;
}

MasterCatalog::Exported MasterCatalog::exportOnWorker() {
  {
    QMutexLocker lock(&g_exportMutex);
    g_exportWarnings.clear();
  }
  CatalogueRows rows = readCatalogue();

  // The record's size from its parts: {"categories":[..],"products":[p,..]}.
  const std::string categoriesText = rows.categories.dump();
  // The fixed text is 29 characters; with no categories (`[]`) and no products the size is 31.
  qint64 size = qint64(std::string(R"({"categories":,"products":[]})").size() + categoriesText.size());
  std::vector<qint64> pictureCost(rows.products.size(), 0);
  for (std::size_t i = 0; i < rows.products.size(); ++i) {
    // Each product after the first adds one comma.
    size += rows.plainSizes[i] + (i > 0 ? 1 : 0);
    // Base64 has no character that JSON escapes, so the text's length is its length in the record:
    // 4000 characters in a product with other keys cost 4015.
    auto picture = rows.products[i].find("imageData");
    if (picture == rows.products[i].end()) continue;
    // ,"imageData":"…" after other keys; "imageData":"…" alone.
    pictureCost[i] =
        qint64(picture->get_ref<const std::string&>().size()) + (rows.plainSizes[i] > 2 ? 15 : 14);
    size += pictureCost[i];
  }
  // Drops pictures from the last product backwards and stops once the record fits. If it is 100
  // over and the last picture costs 60, that one goes, products without a picture are passed over,
  // and the next picture found goes too.
  for (std::size_t i = rows.products.size(); i-- > 0 && size > kRecordLimit;) {
    if (rows.products[i].erase("imageData") == 0) continue;
    size -= pictureCost[i];
    addExportWarning(productNameOf(rows.products[i]) +
                     QStringLiteral(": image omitted (catalog size limit)"));
  }
  // Still too large with every picture gone: the product data itself is over. A size equal to the
  // limit passes.
  if (size > kRecordLimit) refuseExport(QStringLiteral("Product data exceeds 4 MB limit"));

  Exported out;
  out.products = int(rows.products.size());
  out.record = Record::object();
  out.record["categories"] = std::move(rows.categories);
  out.record["products"] = Record::array();
  for (Record& p : rows.products) out.record["products"].push_back(std::move(p));
  // Dumped from the finished record, so `json` and `record` hold the same content.
  out.json = QByteArray::fromStdString(out.record.dump());
  return out;
}

QCoro::Task<MasterCatalog::Exported> MasterCatalog::exportCatalog() {
  auto exporting = detail::onWorker([] { return exportOnWorker(); });
  Exported out = co_await exporting;
  co_return out;
}

// Returns a copy, which a later export's reset does not change.
QStringList MasterCatalog::exportWarnings() {
  QMutexLocker lock(&g_exportMutex);
  return g_exportWarnings;
}

void MasterCatalog::clearPictureCacheForTesting() {
  QMutexLocker lock(&g_exportMutex);
  g_wirePictures.clear();
}

}  // namespace cloud
