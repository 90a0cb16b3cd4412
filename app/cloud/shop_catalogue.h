#pragma once
// The online shop's catalogue body: the products with their price, the
// categories, the company's name and logo, and the pictures of a batch of
// at most four products chosen by a cursor, within a budget of Base64
// characters. Successive uploads move the cursor on, so the shop receives
// every product's picture in turn.
//
// Blocking (the catalogue tables, the picture files): the cloud link runs
// it on the thread pool.

#include <app/store/record.h>

#include <QString>

#include <initializer_list>
#include <optional>

namespace cloud::shop {

inline constexpr int kBatchSize = 4;
inline constexpr qint64 kPictureBudget = 3'145'728;      // Base64 characters per body
inline constexpr qint64 kPictureFileLimit = 12'582'912;  // bytes read of one picture file
inline constexpr qint64 kPictureSentLimit = 650'000;     // bytes of one picture as sent
inline constexpr qint64 kLogoTextLimit = 1'500'000;      // characters of inline logo text
inline constexpr qint64 kLogoByteLimit = 750'000;        // bytes of a logo

// Every character outside A-Z, a-z, 0-9, "_" and "-" becomes "_".
QString cleanId(const QString& id);
// The trimmed value of the first key holding non-blank text; "" when none.
QString firstText(const store::Record& record, std::initializer_list<const char*> keys);

// A product's picture as Base64, at most kPictureSentLimit bytes before
// encoding (a larger one is sent as a PNG at 420, 280 or 180 pixels wide);
// none when no key of the product yields one. A picture file is read only
// from the managed images folder.
std::optional<QString> retailProductImage(const store::Record& product);
// The company logo of an account record as Base64; none when none is found.
std::optional<QString> readRetailLogo(const store::Record& account);

struct Catalogue {
  store::Record body;  // {restaurantName, products, categories[, logoData]}
  int records = 0;     // product records read (the cursor turns over these)
  int products = 0;    // products in the body
};
// Throws the store's failure when the catalogue tables cannot be read.
Catalogue catalogue(qint64 cursor);

}  // namespace cloud::shop
