/*
 * Reads the store link's token and slugs. The token is looked up in the secure store first and in
 * the plain preferences second, while slugs come from the preferences alone and are checked by
 * separate pattern functions.
 */
#include <app/cloud/cloud_token.h>

#include <app/cloud/completed_invoice_sync.h>
#include <app/platform/preferences.h>
#include <app/platform/secure_store.h>
#include <app/sales/invoice_numbering.h>

#include <QDebug>
#include <QRegularExpression>

namespace cloud {

QCoro::Task<QString> readCloudToken() {
  const QString key = QString::fromLatin1(kCloudTokenKey);
  auto reading = platform::SecureStore::read(key);
  const engine::SecureResult r = co_await reading;
  if (r.ok && r.found) co_return r.value.trimmed();
  // A token in the plain preferences is a secret in clear on disk: it moves
  // to the secure store, and leaves the preferences only once it is there.
  const QString plain = platform::Preferences::getString(key).value_or(QString()).trimmed();
  // A failed read is not taken for an absent token: moving the plain one then could overwrite a
  // token the secure store still holds.
  if (plain.isEmpty() || !r.ok) co_return QString();
  auto writing = platform::SecureStore::write(key, plain);
  const engine::SecureResult w = co_await writing;
  // The preference is still in place here, so the next read tries the move again.
  if (!w.ok) {
    qWarning().noquote() << "Retail Cloud: the store token could not be moved to the secure store:"
                         << w.error;
    co_return QString();
  }
  platform::Preferences::remove(key);
  co_return plain;
}

bool isValidSlug(const QString& slug) {
  static const QRegularExpression kSlug(QStringLiteral("^[a-z0-9][a-z0-9-]{1,39}$"));
  return kSlug.match(slug).hasMatch();
}

bool isStoreSlug(const QString& slug) {
  return isValidSlug(slug) && slug.startsWith(QLatin1String("retail-"));
}

QString storedSlug() {
  return platform::Preferences::getString(QString::fromLatin1(kCloudSlugPreference)).value_or(QString());
}

QString storeSlug() { return storedSlug().trimmed(); }

QString pilotSlug() {
  const QString slug =
      platform::Preferences::getString(QString::fromLatin1(sales::numbering::kDeviceSyncSlugPreference))
          .value_or(QString())
          .trimmed();
  // A preference of blanks only counts as missing as well, because it was trimmed first.
  return slug.isEmpty() ? QString::fromLatin1(sales::numbering::kDefaultDeviceSyncSlug) : slug;
}

}  // namespace cloud
