#include <app/cloud/completed_invoice_sync.h>

#include <QDebug>
#include <QSet>

#include <exception>
#include <utility>

namespace cloud {

namespace {

CloudCompletedInvoiceSync::TokenSource& tokenSource() {
  static CloudCompletedInvoiceSync::TokenSource source;
  return source;
}
QSet<QString>& running() {
  static QSet<QString> ids;
  return ids;
}
int g_attempts = 0;

void log(const QString& line) { qInfo().noquote() << QStringLiteral("[CLOUD-INVOICE] ") + line; }

}  // namespace

void CloudCompletedInvoiceSync::setTokenSource(TokenSource source) { tokenSource() = std::move(source); }

int CloudCompletedInvoiceSync::attempts() { return g_attempts; }

QCoro::Task<> CloudCompletedInvoiceSync::publish(store::Record order, store::Record account) {
  (void)account;
  const QString cloudOrderId = store::text(order, "cloudOrderId").trimmed();
  const QString invoice = store::text(order, "id");
  if (cloudOrderId.isEmpty() || store::text(order, "paymentStatus") != QLatin1String("Paid")) {
    log(QStringLiteral("Invoice %1 is not a paid cloud order; nothing to publish").arg(invoice));
    co_return;
  }
  if (running().contains(cloudOrderId)) {
    log(QStringLiteral("Cloud order %1 is being published already").arg(cloudOrderId));
    co_return;
  }
  running().insert(cloudOrderId);
  ++g_attempts;
  QString token;
  try {
    if (tokenSource()) {
      auto reading = tokenSource()();
      token = co_await reading;
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("Cloud token could not be read for %1: %2")
            .arg(cloudOrderId, QString::fromUtf8(e.what())));
    running().remove(cloudOrderId);
    co_return;
  }
  if (token.trimmed().size() < kShortestTokenLength)
    log(QStringLiteral("No cloud token; invoice %1 of cloud order %2 not sent").arg(invoice, cloudOrderId));
  else
    log(QStringLiteral(
            "Invoice publishing is not available in this build; invoice %1 of cloud order %2 not sent")
            .arg(invoice, cloudOrderId));
  running().remove(cloudOrderId);
}

}  // namespace cloud
