#pragma once
// The screen of the Bluetooth receipt printer: the devices paired with this
// machine, the default printer (the one row of `printers`) with its live
// connection, and a small sheet with automatic printing and a button that
// forgets the default printer. Its bar opens the customer display settings.
// On a machine without a Bluetooth service the page says Bluetooth is off.

#include <app/printing/bluetooth_printer_service.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace printing {

class PrinterSwitch;
class Spinner;

class PrinterSettingsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit PrinterSettingsPage(store::Record account, QWidget* parent = nullptr);
  ~PrinterSettingsPage() override;

  // ---- the state's operations, in the order they run
  QCoro::Task<> _open();
  QCoro::Task<> loadDevicesFromDatabase();
  QCoro::Task<> _startScanDevices();
  void _initBluetoothListener();
  QCoro::Task<> _toggleLiveConnection();
  QCoro::Task<> _select(BluetoothDevice device);
  QCoro::Task<> _setAutoPrint(bool on);
  QCoro::Task<> _forgetPrinter();
  // Opens the configuration sheet (it lives until closed).
  QDialog* openConfigSheet();

  // ---- what the screen holds, for its tests
  const store::Record& account() const { return account_; }
  const std::vector<BluetoothDevice>& devices() const { return devices_; }
  const std::optional<store::Record>& defaultPrinter() const { return default_; }
  bool bluetoothOn() const { return bluetoothOn_; }
  bool isScanning() const { return scanning_; }
  bool isConnected() const { return connected_; }
  bool isConnecting() const { return connecting_; }
  bool isOpened() const { return opened_; }
  bool isSavingAutoPrint() const { return savingAutoPrint_; }
  bool autoPrint() const;
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* displayButton() const { return display_; }
  QDialog* configSheet() const { return sheet_; }
  // True when `device` is the default printer (its address, else its mac).
  bool isDefault(const BluetoothDevice& device) const;

 private:
  void rebuild();
  QWidget* defaultCard();
  QWidget* deviceCard(const BluetoothDevice& device);
  void toast(const QString& text, std::optional<bool> error = std::nullopt);

  store::Record account_;
  std::vector<BluetoothDevice> devices_;
  std::optional<store::Record> default_;
  bool bluetoothOn_ = true;
  bool scanning_ = false;
  bool connected_ = false;
  bool connecting_ = false;
  bool opened_ = false;
  bool savingAutoPrint_ = false;
  int subscription_ = -1;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QToolButton* display_ = nullptr;
  QPointer<QDialog> sheet_;
  QPointer<PrinterSwitch> sheetSwitch_;  // the sheet owns it and may go first
};

}  // namespace printing
