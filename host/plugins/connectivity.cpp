#include <host/plugins/connectivity.h>

#include <QNetworkInformation>
#include <QNetworkInterface>

#include <algorithm>

namespace host {

using engine::ConnectivityKind;

namespace {
constexpr int kPollMs = 5000;

void add(std::vector<ConnectivityKind>& kinds, ConnectivityKind k) {
  if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
}
}  // namespace

Connectivity::Connectivity(QObject* parent) : QObject(parent) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &Connectivity::changed);
}

QNetworkInformation* Connectivity::backend() const {
  if (backendTried_) return info_;
  backendTried_ = true;
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    info_ = QNetworkInformation::instance();
  if (info_) {
    auto* self = const_cast<Connectivity*>(this);
    connect(info_, &QNetworkInformation::reachabilityChanged, self, &Connectivity::changed);
    connect(info_, &QNetworkInformation::transportMediumChanged, self, &Connectivity::changed);
  }
  return info_;
}

bool Connectivity::hasBackend() const { return backend() != nullptr; }

Connectivity::~Connectivity() = default;

std::vector<ConnectivityKind> Connectivity::scanInterfaces() {
  std::vector<ConnectivityKind> kinds;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack) || i.addressEntries().isEmpty())
      continue;
    switch (i.type()) {
      case QNetworkInterface::Ethernet:
        add(kinds, ConnectivityKind::Ethernet);
        break;
      case QNetworkInterface::Wifi:
        add(kinds, ConnectivityKind::Wifi);
        break;
      case QNetworkInterface::Virtual:
        add(kinds, ConnectivityKind::Vpn);
        break;
      case QNetworkInterface::Ppp:
        add(kinds, ConnectivityKind::Mobile);
        break;
      default:
        add(kinds, ConnectivityKind::Other);
        break;
    }
  }
  if (kinds.empty()) kinds.push_back(ConnectivityKind::None);
  return kinds;
}

std::vector<ConnectivityKind> Connectivity::check() const {
  if (!backend()) return scanInterfaces();
  const auto reach = info_->reachability();
  if (reach == QNetworkInformation::Reachability::Disconnected) return {ConnectivityKind::None};
  if (reach == QNetworkInformation::Reachability::Unknown) return scanInterfaces();
  switch (info_->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
      return {ConnectivityKind::Ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
      return {ConnectivityKind::Wifi};
    case QNetworkInformation::TransportMedium::Cellular:
      return {ConnectivityKind::Mobile};
    default:
      return {ConnectivityKind::Other};
  }
}

int Connectivity::subscribe(Listener listener) {
  const int handle = nextHandle_++;
  listeners_.emplace(handle, std::move(listener));
  if (listeners_.size() == 1) {
    last_ = check();
    if (!info_) poll_.start();
  }
  return handle;
}

void Connectivity::unsubscribe(int handle) {
  listeners_.erase(handle);
  if (listeners_.empty()) poll_.stop();
}

void Connectivity::changed() {
  auto now = check();
  if (now == last_) return;
  last_ = now;
  const auto copy = listeners_;
  for (const auto& [handle, listener] : copy)
    if (listeners_.count(handle) && listener) listener(now);
}

}  // namespace host
