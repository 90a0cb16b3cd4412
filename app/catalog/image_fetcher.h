#pragma once
// The web picture search that fills a picture from a name (a staff user's,
// later a product's). The search is an outside service whose address is the
// preference kImageSearchHostPref; without one there is nothing to ask, so
// every search answers none and the log says why.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace catalog {

inline constexpr const char* kImageSearchHostPref = "orbay_image_search_host";

class ImageFetcherService {
 public:
  ImageFetcherService() = delete;

  // Searches for a picture of `name` (not empty), stores the first one it
  // can download in the images folder and answers the file's path; none
  // when no picture was found. Raises its failures (the caller shows them).
  static QCoro::Task<std::optional<QString>> fetchAndSaveImage(QString name);

  // Whether a search service is configured (the preference holds an
  // address).
  static bool configured();
};

}  // namespace catalog
