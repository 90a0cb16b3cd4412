#pragma once
// The web picture search that fills a picture from a name (a product's, a
// category's, a staff user's). The search is an outside service whose host
// is the preference kImageSearchHostPref; without one there is nothing to
// ask, so every search answers none and the log says why.
//
// The result page is read through its picture links ("a.iusc" elements'
// "m" attribute, else "img.mimg" sources). Each transfer is bounded (a
// whole-transfer time-out and a size cap), redirects are not followed, a
// candidate address must be http(s) or a data:image text, and its host must
// resolve to public addresses only (no loopback, private, link-local or
// multicast range); only bytes that decode as a picture are saved.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QHostAddress;

namespace catalog {

inline constexpr const char* kImageSearchHostPref = "orbay_image_search_host";

class ImageFetcherService {
 public:
  ImageFetcherService() = delete;

  // Searches for a picture of `name`, stores the first usable one in the
  // images folder as "img_" + milliseconds + ".jpg" and answers the file's
  // path; none when the name is blank, nothing usable was found or anything
  // failed. Never raises.
  static QCoro::Task<std::optional<QString>> fetchAndSaveImage(QString name);

  // Whether a search service is configured (the preference holds a host).
  static bool configured();

  // The candidate picture addresses of a result page, in page order, at
  // most kMaxCandidates, each once.
  static QStringList candidatesOf(const QByteArray& page, const QString& host);

  // Whether a resolved address may be fetched: a public unicast address.
  static bool isPublicAddress(const QHostAddress& address);

  // Tests only: candidates on the loopback address are admitted (the fake
  // search page serves its own pictures). Private ranges stay refused.
  static void setLoopbackCandidatesAllowedForTesting(bool allowed);
  // Tests only: the whole-transfer limit in milliseconds (0: the real one).
  static void setTransferTimeoutForTesting(int ms);

  static constexpr int kMaxCandidates = 15;
  static constexpr int kTransferTimeoutMs = 20000;
  static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
};

}  // namespace catalog
