#pragma once

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>

namespace ui {
class MenuTile;
}

namespace dashboard {

// One network interface as the admin server address sees it.
struct NetworkInterfaceInfo {
  QString name;
  bool wifi = false;  // the system reports it as Wi-Fi
  QStringList ipv4;   // its IPv4 addresses in order
};

// The address waiter devices reach this machine at: the first private or
// link-local IPv4 address, loopback skipped, of an interface whose name holds
// "wlan", "ap", "swlan" or "hotspot" — or that the system reports as Wi-Fi,
// since a desktop's Wi-Fi interface rarely carries such a name. Empty when
// none qualifies.
QString pickServerAddress(const QList<NetworkInterfaceInfo>& interfaces);
// The machine's interfaces with IPv4 addresses.
QList<NetworkInterfaceInfo> listNetworkInterfaces();

// The settings hub: one list of rows, each opening a settings screen of its
// subsystem or a small dialog of its own. It stores nothing itself.
class SettingPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit SettingPage(store::Record account, QWidget* parent = nullptr);

  const store::Record& account() const { return account_; }
  QList<ui::MenuTile*> rows() const { return rows_; }

  QString _languageName() const;
  QCoro::Task<> _showLanguageSelector();
  QCoro::Task<> showAdminServerIp();
  // The address, or the no_network text.
  static QString _getLocalIpAddress();
  QCoro::Task<> openRow(int row);

 private:
  void rebuild();

  store::Record account_;
  QList<ui::MenuTile*> rows_;
};

}  // namespace dashboard
