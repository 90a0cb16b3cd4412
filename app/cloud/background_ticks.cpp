#include <app/cloud/background_ticks.h>

#include <app/cloud/cloud_token.h>
#include <app/platform/preferences.h>

#include <QElapsedTimer>

namespace cloud {

namespace {
QString g_exchangeStatus;
QElapsedTimer g_lastExchange;
int g_exchangeRuns = 0;
int g_syncRuns = 0;
std::function<store::RecordList()> g_receivedSource;
}  // namespace

void InvoiceExchangeService::tick() {
  if (!platform::Preferences::getBool(kAutoPreference, false)) return;
  if (g_lastExchange.isValid() && g_lastExchange.elapsed() <= 29'000) return;
  g_lastExchange.start();
  ++g_exchangeRuns;
  g_exchangeStatus = QStringLiteral("Automatic exchange paused: ") + CatalogBackgroundSync::kNoLinkText;
}

QString InvoiceExchangeService::status() { return g_exchangeStatus; }

int InvoiceExchangeService::runs() { return g_exchangeRuns; }

QCoro::Task<store::RecordList> InvoiceExchangeService::received() {
  if (g_receivedSource) co_return g_receivedSource();
  co_return store::RecordList{};
}

QCoro::Task<> InvoiceExchangeService::sync() {
  ++g_syncRuns;
  g_exchangeStatus = QStringLiteral("Exchange not run: ") + CatalogBackgroundSync::kNoLinkText;
  co_return;
}

int InvoiceExchangeService::syncRuns() { return g_syncRuns; }

void InvoiceExchangeService::setReceivedSourceForTesting(std::function<store::RecordList()> source) {
  g_receivedSource = std::move(source);
}

void InvoiceExchangeService::resetForTests() {
  g_lastExchange.invalidate();
  g_exchangeRuns = 0;
  g_syncRuns = 0;
  g_exchangeStatus.clear();
  g_receivedSource = nullptr;
}

}  // namespace cloud
