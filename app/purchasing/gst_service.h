#pragma once
// The GSTIN lookup: a form POST of the tax number to the lookup service
// whose base address is a preference (https only), and its answer read into
// GstDetails. Every failure (no service set, transport, HTTP status, an
// answer that is no JSON object or has no status) comes back as status -1
// with its reason; nothing is thrown.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace purchasing {

struct GstDetails {
  int status = 0;  // 1 found; -1 failed on this side
  QString message;
  QString legalName, tradeName, state, address;
};

inline constexpr const char* kGstinLookupUrlKey = "orbay_retail_gstin_lookup_url";
inline constexpr const char* kGstinLookupPath = "/wp-content/themes/tally/api/gstin-serach-api.php";
inline constexpr const char* kNotConfigured = "GSTIN lookup service is not configured.";

class GstService {
 public:
  static QCoro::Task<GstDetails> fetchGSTDetails(QString gstin);
  // The answer of a finished request read into the result.
  static GstDetails readAnswer(int httpStatus, const QByteArray& body);
  static void setTransferTimeoutForTesting(int ms);
};

}  // namespace purchasing
