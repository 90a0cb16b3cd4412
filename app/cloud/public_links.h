#pragma once
// The store's two public pages on the cloud gateway (the online shop and the
// online reports), their links and the printed sheet with a link's QR code.
// Neither link carries a token: the reports ask for their own PIN.

#include <QByteArray>
#include <QString>

namespace cloud {

enum class PublicPage { OnlineShop, Reports };

// The gateway's base address + "/r/<slug>/vendaro" or "/r/<slug>/reports".
// Raises core::Failure (Refused) with the sentence about the gateway
// address while it is unset or not https.
QString publicLink(PublicPage page, const QString& slug);

// A slug the public pages are shown for: "retail-" and 1 to 33 lower-case
// letters, digits or dashes.
bool isPublicPageSlug(const QString& slug);

// One A4 page (20 mm margins), centred as one column: the title in bold, the
// link's QR code 235 pt square, the slug and the link.
QByteArray publicLinkSheet(PublicPage page, const QString& link, const QString& slug);

// The sheet's title and the job name of its print.
QString publicLinkSheetTitle(PublicPage page);

}  // namespace cloud
