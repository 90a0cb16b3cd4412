#include <app/cloud/background_ticks.h>

#include <app/cloud/cloud_token.h>
#include <app/platform/preferences.h>

namespace cloud {

namespace {
bool g_catalogBusy = false;
QString g_catalogStatus;
}  // namespace

void CatalogBackgroundSync::tick(const std::function<bool()>& safeScreen) {
  if (g_catalogBusy || !safeScreen || !safeScreen()) return;
  if (!platform::Preferences::getBool(kAutoPreference, false)) return;
  g_catalogBusy = true;
  // The publisher's steps would each ask again; with no store link the one
  // step left is the link's check.
  if (!safeScreen())
    g_catalogStatus = kWaitingText;
  else if (!isStoreSlug(storeSlug()))
    g_catalogStatus = kNoLinkText;
  else
    g_catalogStatus = QStringLiteral("Catalogue publishing is not available in this build");
  g_catalogBusy = false;
}

QString CatalogBackgroundSync::status() { return g_catalogStatus; }

void CatalogBackgroundSync::resetForTests() {
  g_catalogBusy = false;
  g_catalogStatus.clear();
}

}  // namespace cloud
