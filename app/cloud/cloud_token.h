#pragma once
// The cloud link's store token and slug as the cloud settings keep them.

#include <QCoroTask>
#include <QString>

namespace cloud {

// The token kept in the secure store under kCloudTokenKey; "" when there is
// none or the store cannot be read. The token never lives in the
// preferences.
QCoro::Task<QString> readCloudToken();

// The store slug of the cloud link as the cloud settings write it: "retail-"
// and at least one lower-case letter, digit or dash.
bool isStoreSlug(const QString& slug);

// The slug preference, trimmed ("" when missing).
QString storeSlug();

}  // namespace cloud
