#pragma once

#include <engine/plugins.h>

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

class QNetworkInformation;

namespace host {

// The machine's connection kinds. With a network-information backend (the
// system's network manager) its reachability and medium are used and its
// change signals drive the listeners; without one, the network interfaces
// that are up and carry an address are scanned, and re-scanned every few
// seconds while anyone listens. The backend is loaded at the first question,
// not with the plug-in: loading it reads plug-ins and opens a bus
// connection, and the start of the program asks nothing of the network.
class Connectivity : public QObject, public engine::ConnectivityPlugin {
  Q_OBJECT
 public:
  explicit Connectivity(QObject* parent = nullptr);
  ~Connectivity() override;

  std::vector<engine::ConnectivityKind> check() const override;
  int subscribe(Listener listener) override;
  void unsubscribe(int handle) override;

  bool hasBackend() const;
  // Kinds from the interfaces alone; public for the host's tests.
  static std::vector<engine::ConnectivityKind> scanInterfaces();

 private:
  void changed();
  QNetworkInformation* backend() const;

  mutable bool backendTried_ = false;
  mutable QNetworkInformation* info_ = nullptr;
  QTimer poll_;
  std::vector<engine::ConnectivityKind> last_;
  std::map<int, Listener> listeners_;
  int nextHandle_ = 1;
};

}  // namespace host
