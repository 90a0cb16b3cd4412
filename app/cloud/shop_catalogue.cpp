/*
 * Builds the JSON body the online shop receives, from the product, category and account tables.
 * catalogue() drives the rest: it reads the tables, turns the cursor into a batch of product
 * indexes and asks retailProductImage for pictures of that batch only. A picture passes through
 * bytesOf, which finds its bytes, and sendable, which checks and shrinks them, before it is
 * encoded as Base64. Unreadable product or category tables abort the build, while a failed picture
 * or account read is logged and the body goes out without it. Nothing is kept between calls, so
 * the caller has to advance the cursor.
 */
#include <app/cloud/shop_catalogue.h>

#include <app/cloud/sales_snapshot.h>
#include <app/cloud/shop_pictures.h>
#include <app/core/failure.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <set>
#include <string>

namespace cloud::shop {

namespace {

using store::Record;

// Absent, null and not an object all come back as nullptr, so callers need one test. The pointer
// leads into the record and holds only while that record is alive and unchanged.
const Record* at(const Record& r, const char* key) {
  if (!r.is_object()) return nullptr;
  auto it = r.find(key);
  return it == r.end() || it->is_null() ? nullptr : &*it;
}

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QString localPath(const QString& text) {
  if (text.startsWith(QLatin1String("file://"))) return QUrl(text).toLocalFile();
  return text;
}

// A failed open becomes a PictureError carrying the system's reason, which retailProductImage logs
// before it tries the next key.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw pictures::PictureError(file.errorString().toStdString());
  return file.readAll();
}

// The bytes a product's key holds; none when the key holds no picture to try.
std::optional<QByteArray> bytesOf(const Record& value) {
  // The stored value is tried as binary, then as a list of byte values, then as text. Returning
  // none passes quietly to the next key, while throwing also leaves a line in the log.
  if (value.is_binary()) {
    const auto& bin = value.get_binary();
    return QByteArray(reinterpret_cast<const char*>(bin.data()), qsizetype(bin.size()));
  }
  if (value.is_array()) {
    QByteArray bytes;
    bytes.reserve(qsizetype(value.size()));
    for (const Record& b : value) {
      // One element that is not an integer from 0 to 255 rejects the whole list, because the cast
      // to char would silently change it.
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
        return std::nullopt;
      bytes.append(char(b.get<std::int64_t>()));
    }
    return bytes;
  }
  if (!value.is_string()) return std::nullopt;
  const QString text = store::toQString(value.get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.startsWith(QLatin1String("data:image/")) && text.contains(QLatin1Char(','))) {
    const std::optional<QByteArray> decoded =
        pictures::decodeBase64(text.mid(text.indexOf(QLatin1Char(',')) + 1));
    if (!decoded) throw pictures::PictureError("the data address is not Base64");
    return decoded;
  }
  if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
    return std::nullopt;  // web addresses are not fetched
  const QString path = localPath(text);
  const QFileInfo file(path);
  // An existing path is tried before bare Base64. The size limit is checked before the file is
  // read into memory, and managedPicturePath throws for a file outside the images folder.
  if (file.exists()) {
    if (file.size() > kPictureFileLimit) return std::nullopt;
    return readFile(pictures::managedPicturePath(path));
  }
  // What remains counts as bare Base64 only at 101 to 4,194,303 characters and without a slash or
  // backslash, so a path to a file that does not exist is not decoded as picture data.
  if (text.size() < 101 || text.size() > 4'194'303 || text.contains(QLatin1Char('/')) ||
      text.contains(QLatin1Char('\\')))
    return std::nullopt;
  return pictures::decodeBase64(text);
}

// The picture as sent: unchanged when small enough, else a narrower PNG.
std::optional<QByteArray> sendable(const QByteArray& bytes) {
  if (!pictures::isImageBytes(bytes)) return std::nullopt;
  if (bytes.size() <= kPictureSentLimit) return bytes;
  // The widths are tried from the largest down: a 1200x900 picture over the limit is tried at
  // 420x315, then 280x210, then 180x135.
  return pictures::reducedPng(bytes, {{420, 280, 180}, kPictureSentLimit, false});
}

// The length is tested before decoding, so an oversized text costs no decode. The bytes are
// encoded again rather than the text returned, so unpadded or URL-safe input leaves in standard
// Base64.
std::optional<QString> inlineLogo(const QString& value) {
  QString text = value;
  if (text.startsWith(QLatin1String("data:image/"))) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) text = text.mid(comma + 1);
  }
  if (text.size() >= kLogoTextLimit) return std::nullopt;
  const std::optional<QByteArray> bytes = pictures::decodeBase64(text);
  if (!bytes || bytes->size() > kLogoByteLimit || !pictures::isImageBytes(*bytes)) return std::nullopt;
  return base64(*bytes);
}

std::optional<QString> logoFile(const QString& value) {
  const QFileInfo file(localPath(value));
  if (!file.isFile() || file.size() > kLogoByteLimit) return std::nullopt;
  QFile f(file.filePath());
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asking for one byte more than the limit reveals a file that has grown since its size was
  // checked, without reading all of it.
  const QByteArray bytes = f.read(kLogoByteLimit + 1);
  if (bytes.size() > kLogoByteLimit || !pictures::isImageBytes(bytes)) return std::nullopt;
  return base64(bytes);
}

}  // namespace

// Product ids, category ids and each product's category reference all go through here, so they
// still match after cleaning. "ab 1/2" becomes "ab_1_2", and an empty id stays empty.
QString cleanId(const QString& id) {
  static const QRegularExpression outside(QStringLiteral("[^a-zA-Z0-9_-]"));
  QString out = id;
  return out.replace(outside, QStringLiteral("_"));
}

QString firstText(const Record& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Record* v = at(record, key);
    if (!v || !v->is_string()) continue;
    const QString text = store::toQString(v->get<std::string>()).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

// The keys are tried in the listed order, and the first one whose bytes are a usable picture wins.
std::optional<QString> retailProductImage(const Record& product) {
  static const char* const kKeys[] = {"image",     "imagePath",   "productImage", "productImagePath",
                                      "imageData", "imageBase64", "photo",        "photoPath",
                                      "imageUrl"};
  const QString id = snapshot::str(at(product, "id"));
  for (const char* key : kKeys) {
    const Record* value = at(product, key);
    if (!value) continue;
    // The try block sits inside the loop so that a bad value under one key does not stop the later
    // keys from being tried.
    try {
      const std::optional<QByteArray> bytes = bytesOf(*value);
      if (!bytes) continue;
      if (const std::optional<QByteArray> sent = sendable(*bytes)) return base64(*sent);
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("Retail Cloud image read failed for %1 (%2): %3")
                                .arg(id, QLatin1String(key), QString::fromUtf8(e.what()));
    }
  }
  return std::nullopt;
}

std::optional<QString> readRetailLogo(const Record& account) {
  static const char* const kKeys[] = {"logoData",        "companyLogo", "logo",  "logoPath",
                                      "companyLogoPath", "imagePath",   "image", "company_logo"};
  for (const char* key : kKeys) {
    const Record* v = at(account, key);
    if (!v || !v->is_string()) continue;
    const QString value = store::toQString(v->get<std::string>()).trimmed();
    if (value.isEmpty()) continue;
    // Each value is tried as inline data first and as a file path second, before the next key is
    // looked at. A path normally fails the Base64 or signature test and so reaches logoFile.
    if (std::optional<QString> logo = inlineLogo(value)) return logo;
    if (std::optional<QString> logo = logoFile(value)) return logo;
  }
  return std::nullopt;
}

Catalogue catalogue(qint64 cursor) {
  const auto products = store::Product::getAllChecked();
  if (products.failed) throw core::Failure(core::FailureKind::Failed, products.error);
  const auto categoryRows = store::ProductCategory::getAllChecked();
  if (categoryRows.failed) throw core::Failure(core::FailureKind::Failed, categoryRows.error);

  Record categories = Record::array();
  for (const Record& c : categoryRows.value) {
    const QString id = cleanId(snapshot::str(at(c, "id")));
    const QString name = snapshot::str(at(c, "name"));
    if (!id.isEmpty() && !name.isEmpty())
      categories.push_back({{"id", id.toStdString()}, {"name", name.toStdString()}});
  }

  // The count is held as a signed number so that the remainder below also works for a negative
  // cursor.
  const qint64 c = qint64(products.value.size());
  // Wraps any cursor into 0 to c - 1 and avoids dividing by zero for an empty table. With 10
  // products, cursor 23 starts at 3 and cursor -1 starts at 9.
  const qint64 start = c == 0 ? 0 : ((cursor % c) + c) % c;
  std::set<qint64> batch;
  // The batch wraps past the end: with 10 products and start 8 it holds 8, 9, 0 and 1. With fewer
  // than four products it holds each of them once.
  for (qint64 i = 0; i < std::min<qint64>(c, kBatchSize); ++i) batch.insert((start + i) % c);

  Record items = Record::array();
  int uploaded = 0, missing = 0, deferred = 0;
  qint64 used = 0;
  // The index counts stored records, not products sent, so it matches the batch. A record skipped
  // below still uses up its place in the batch.
  for (qint64 i = 0; i < c; ++i) {
    const Record& p = products.value[std::size_t(i)];
    const QString id = cleanId(snapshot::str(at(p, "id")));
    const QString name = snapshot::str(at(p, "name"));
    std::optional<double> price;
    // The first key present decides the price, even if its value is not a readable number. In that
    // case the product is left out and the later keys are not consulted.
    for (const char* key : {"retailPrice", "retail_price", "price", "dineInPrice"}) {
      auto it = p.find(key);
      if (it == p.end()) continue;
      price = snapshot::num(&*it);
      break;
    }
    if (id.isEmpty() || name.isEmpty() || !price) continue;
    Record item = Record::object();
    item["id"] = id.toStdString();
    item["name"] = name.toStdString();
    item["categoryId"] = cleanId(snapshot::str(at(p, "category"))).toStdString();
    item["dineInPrice"] = *price;
    item["takeawayPrice"] = *price;
    if (batch.count(i)) {
      const std::optional<QString> picture = retailProductImage(p);
      if (!picture) {
        ++missing;
      } else if (used + picture->size() > kPictureBudget) {
        ++deferred;
      } else {
        item["imageData"] = picture->toStdString();
        ++uploaded;
        used += picture->size();
      }
    }
    items.push_back(std::move(item));
  }
  qDebug().noquote() << QStringLiteral(
                            "Retail Cloud image batch: start=%1 total=%2 uploaded=%3 missingLocal=%4 "
                            "deferredByBudget=%5 payloadBytes=%6")
                            .arg(start)
                            .arg(c)
                            .arg(uploaded)
                            .arg(missing)
                            .arg(deferred)
                            .arg(used);

  QString restaurant = QStringLiteral("OrbayRetail");
  std::optional<QString> logo;
  // Branding is optional, so a failure here, including the Failure thrown for an unreadable
  // account table, is logged and the catalogue still goes out. The default name stands unless a
  // name was read before the failure.
  try {
    const auto accounts = store::Account::getAllChecked();
    if (accounts.failed) throw core::Failure(core::FailureKind::Failed, accounts.error);
    if (!accounts.value.empty()) {
      const Record& account = accounts.value.front();
      const QString name = firstText(
          account, {"restaurantName", "companyName", "businessName", "shopName", "name", "company_name"});
      restaurant = name.isEmpty() ? QStringLiteral("OrbayRetail") : name;
      logo = readRetailLogo(account);
    }
  } catch (const std::exception& e) {
    const auto* f = dynamic_cast<const core::Failure*>(&e);
    qDebug().noquote() << QStringLiteral("Retail Cloud company branding not available: ") +
                              (f ? f->message() : QString::fromUtf8(e.what()));
    logo.reset();
  }

  Catalogue out;
  out.records = int(c);
  // The items have to be counted before they are moved into the body below.
  out.products = int(items.size());
  out.body = Record::object();
  out.body["restaurantName"] = restaurant.toStdString();
  out.body["products"] = std::move(items);
  out.body["categories"] = std::move(categories);
  if (logo) out.body["logoData"] = logo->toStdString();
  return out;
}

}  // namespace cloud::shop
