#pragma once
// The signs only the store-link screens show, drawn on the shared icon grid
// (24 units, ui::strokedPath): the token field's eye, the sync chip's
// refresh sign and the public pages' storefront and report chart.

#include <app/cloud/public_links.h>

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace cloud {

// An open eye, or one struck out when `struck`.
QIcon eyeIcon(bool struck, const QColor& color);
// Two arrows chasing each other round a circle: sync again.
QIcon refreshIcon(const QColor& color);
// A storefront for the online shop, a bar chart for the reports.
QPixmap pagePixmap(PublicPage page, const QColor& color, int size);

}  // namespace cloud
