#pragma once
// The dashboard's own label tables, in the six interface languages.

#include <QString>

namespace dashboard {

// A shortcut or bar label by key: the current language, else English, else
// the key itself.
QString shortcutLabel(const QString& key);
// A section label by its English text; the English text where a language
// (English included) has no entry.
QString topNavLabel(const QString& english);
// The title of the primary user's assets tile.
QString assetsTileTitle();
// The cloud-order banner's line before the count, and its action line, in
// the interface language (English for a language outside the six).
QString _retailCloudNotice();
QString _retailCloudAction();

}  // namespace dashboard
