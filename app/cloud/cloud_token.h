#pragma once
// The store link: the store slug (a preference) and the store's private
// token (the secure store only), and the rules that decide whether the link
// is configured.

#include <QCoroTask>
#include <QString>

namespace cloud {

// The preference of the store slug.
inline constexpr const char* kCloudSlugPreference = "orbay_retail_cloud_slug";

// The token kept in the secure store under kCloudTokenKey, trimmed; "" when
// there is none or the store cannot be read. A token that an earlier
// installation left under the same key in the plain preferences moves to
// the secure store (and out of the preferences) on this first read; it is
// never logged.
QCoro::Task<QString> readCloudToken();

// The slug pattern: 2 to 40 lower-case letters, digits and dashes, not
// starting with a dash.
bool isValidSlug(const QString& slug);

// A store slug of this edition: a valid slug that begins with "retail-".
bool isStoreSlug(const QString& slug);

// The slug preference as stored ("" when missing), neither trimmed nor
// checked.
QString storedSlug();
// The slug preference, trimmed ("" when missing).
QString storeSlug();

// The device-sync store's slug, the example the store link's messages name.
QString pilotSlug();

// Tokens shorter than this are no token; a saved one may be at most
// kLongestSavedToken long.
inline constexpr int kShortestLinkToken = 32;
inline constexpr int kLongestSavedToken = 256;

}  // namespace cloud
