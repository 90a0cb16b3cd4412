#include <app/catalog/image_fetcher.h>

#include <app/platform/preferences.h>

#include <QDebug>

namespace catalog {

bool ImageFetcherService::configured() {
  return !platform::Preferences::getString(QString::fromLatin1(kImageSearchHostPref), {}).trimmed().isEmpty();
}

QCoro::Task<std::optional<QString>> ImageFetcherService::fetchAndSaveImage(QString name) {
  if (name.trimmed().isEmpty()) co_return std::nullopt;
  if (!configured()) {
    qInfo().noquote() << "ImageFetcherService: no image search service is configured ("
                      << kImageSearchHostPref << " is not set); no picture for" << name.trimmed();
    co_return std::nullopt;
  }
  // The search protocol belongs to the catalogue; until it is built, a
  // configured host finds nothing either, and says so.
  qInfo().noquote()
      << "ImageFetcherService: the image search is not available in this version; no picture for"
      << name.trimmed();
  co_return std::nullopt;
}

}  // namespace catalog
