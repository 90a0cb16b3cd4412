#include <app/cloud/cloud_token.h>

#include <app/cloud/completed_invoice_sync.h>
#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>

#include <QRegularExpression>

namespace cloud {

QCoro::Task<QString> readCloudToken() {
  auto reading = platform::SecureStore::read(QString::fromLatin1(kCloudTokenKey));
  const engine::SecureResult r = co_await reading;
  co_return r.ok&& r.found ? r.value : QString();
}

bool isStoreSlug(const QString& slug) {
  static const QRegularExpression kSlug(QStringLiteral("^retail-[a-z0-9-]+$"));
  return kSlug.match(slug).hasMatch();
}

QString storeSlug() {
  return platform::Preferences::getString(QStringLiteral("orbay_retail_cloud_slug"))
      .value_or(QString())
      .trimmed();
}

}  // namespace cloud
