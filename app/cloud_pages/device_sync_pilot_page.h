#pragma once
// The owner's screen of the store's device sync: the device token, a pilot
// exchange of synthetic test records with the peer device (queued uploads,
// paged downloads behind a cursor), the master catalogue published by hand
// and the automatic publisher switched on or off, the invoice-device
// registration, and the way to the invoice exchange. The test records never
// touch a sale or the catalogue: they only show that the devices reach each
// other.
//
// The screen's state is one JSON object in the preferences, under the same
// key text as the device token's secure-store entry; the two stores are
// separate. The token itself is never put back into the field: the field
// says that one is saved.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class FormField;
class SwitchButton;
class Text;
}  // namespace ui

namespace cloud {

class SharedDashboardSyncStatus;

class DeviceSyncPilotPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit DeviceSyncPilotPage(QWidget* parent = nullptr);
  ~DeviceSyncPilotPage() override;

  // The screen's title in the current language (the dashboard's menu entry).
  static QString menuTitle();
  // The key of the state in the preferences.
  static constexpr const char* kStateKey = "orbay_retail_device_sync_pilot_v1";
  static constexpr const char* kCatalogIntervalKey = "orbay_retail_catalog_interval_v4";

  // ---- the actions (each through the busy flag)
  QCoro::Task<> saveToken();
  QCoro::Task<> sync();
  QCoro::Task<> newRecord();
  QCoro::Task<> masterCatalog();
  QCoro::Task<> setAutomatic(bool on);
  QCoro::Task<> setCatalogAutomatic(bool on);
  QCoro::Task<> setInterval(int seconds);
  QCoro::Task<> registerDevice();

  // ---- state, for tests
  bool isLoading() const { return loading_; }
  bool isBusy() const { return busy_; }
  const store::Record& state() const { return state_; }
  QString statusKey() const { return statusKey_; }
  QString statusText() const;
  std::optional<int> lastHttpCode() const { return httpCode_; }
  QString catalogMessage() const { return catalogMessage_; }
  QString registrationMessage() const { return registrationMessage_; }
  QString infoValue(int row) const;
  bool timerRunning() const;
  int timerInterval() const;
  ui::CustomTextFromField* tokenField() const { return token_; }
  ui::FormField* tokenRow() const { return tokenRow_; }
  QList<QWidget*> controls() const;
  ui::SwitchButton* automaticSwitch() const { return auto_; }
  ui::SwitchButton* catalogSwitch() const { return catalogAuto_; }
  QPushButton* exchangeButton() const { return exchange_; }
  SharedDashboardSyncStatus* syncChip() const { return chip_; }

 private:
  QString t(const QString& key) const;
  QCoro::Task<> loadState();
  QCoro::Task<> action(std::function<QCoro::Task<>()> work);
  void persist(store::Record next);
  QCoro::Task<store::Record> request(QString token, QString path, std::optional<store::Record> body);
  QCoro::Task<store::Record> requestJson(QString token, QString path, std::optional<QByteArray> json);
  QCoro::Task<> syncWork();
  QCoro::Task<> masterCatalogWork();
  void arm();
  QCoro::Task<> tick();
  QCoro::Task<> chipSync();
  bool onTop() const;
  void redraw();
  void rebuildRecords();

  store::Record state_;
  bool loading_ = true;
  bool busy_ = true;
  bool catalogOn_ = false;
  bool tokenSaved_ = false;
  QString statusKey_ = QStringLiteral("idle");
  std::optional<int> httpCode_;
  QString catalogMessage_;
  QString registrationMessage_;
  // The records as last put on screen: the rows are made again only when
  // they change.
  std::string recordsShown_;

  ui::CustomTextFromField* token_ = nullptr;
  ui::FormField* tokenRow_ = nullptr;
  QPushButton* saveToken_ = nullptr;
  ui::SwitchButton* auto_ = nullptr;
  QComboBox* interval_ = nullptr;
  QList<ui::Text*> infoValues_;
  QProgressBar* progress_ = nullptr;
  QPushButton* syncNow_ = nullptr;
  QPushButton* newRecord_ = nullptr;
  QPushButton* publish_ = nullptr;
  ui::SwitchButton* catalogAuto_ = nullptr;
  SharedDashboardSyncStatus* chip_ = nullptr;
  ui::Text* catalogText_ = nullptr;
  QPushButton* register_ = nullptr;
  ui::Text* registerText_ = nullptr;
  QPushButton* exchange_ = nullptr;
  QVBoxLayout* records_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace cloud
