#include <app/pos_pages/cloud_badge.h>

#include <app/platform/preferences.h>

namespace pos {

OrbayPosCloudBadge::OrbayPosCloudBadge(store::Record account, QWidget* parent)
    : QWidget(parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("cloudBadge"));
  // Counting needs the cloud link's order feed, which this version does not
  // carry: the badge stays out of the way whether or not a link is set up.
  setVisible(false);
}

bool OrbayPosCloudBadge::linkConfigured() {
  return !platform::Preferences::getString(QStringLiteral("orbay_retail_cloud_slug"), QString())
              .trimmed()
              .isEmpty();
}

}  // namespace pos
