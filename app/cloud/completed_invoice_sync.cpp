#include <app/cloud/completed_invoice_sync.h>

#include <app/store/account.h>
#include <app/store/order_view.h>

#include <QCoroFuture>
#include <QDebug>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent>

#include <exception>
#include <utility>

namespace cloud {

namespace {

CloudCompletedInvoiceSync::TokenSource& source() {
  static CloudCompletedInvoiceSync::TokenSource source;
  return source;
}
QSet<QString>& running() {
  static QSet<QString> ids;
  return ids;
}
int g_attempts = 0;
int g_retries = 0;
bool g_retrying = false;

void log(const QString& line) { qInfo().noquote() << QStringLiteral("[CLOUD-INVOICE] ") + line; }

}  // namespace

void CloudCompletedInvoiceSync::setTokenSource(TokenSource given) { source() = std::move(given); }

CloudCompletedInvoiceSync::TokenSource CloudCompletedInvoiceSync::tokenSource() { return source(); }

int CloudCompletedInvoiceSync::retries() { return g_retries; }

QCoro::Task<> CloudCompletedInvoiceSync::retryPending() {
  if (g_retrying) co_return;
  g_retrying = true;
  auto release = qScopeGuard([] { g_retrying = false; });
  try {
    auto counting = QtConcurrent::run([] { return store::Account::countChecked(); });
    const store::StoreResult<std::int64_t> accounts = co_await counting;
    if (accounts.failed) throw std::runtime_error(accounts.error.toStdString());
    if (accounts.value == 0) co_return;
    ++g_retries;
    log(QStringLiteral("Invoice publishing is not available in this build; no pending invoice retried"));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Cloud invoice retry: ") + QString::fromUtf8(e.what());
  }
}

int CloudCompletedInvoiceSync::attempts() { return g_attempts; }

QCoro::Task<> CloudCompletedInvoiceSync::publish(store::Record order, store::Record account) {
  (void)account;
  const store::OrderView view(order);
  const QString cloudOrderId = view.cloudOrderId().trimmed();
  const QString invoice = view.id();
  if (cloudOrderId.isEmpty() || view.paymentStatus() != QLatin1String("Paid")) {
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
    if (source()) {
      auto reading = source()();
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
