#pragma once
// The screen on which the one USB or network receipt printer is set up: its
// connection, paper and cut, a test print, the cash drawer's test and pin,
// and automatic printing at checkout. The printer lives in the preferences
// (through UsbNetworkPrinterService); automatic printing is the company
// profile's `autoPrintOnSale`, written the moment the switch moves. Leaving
// the page pops it with the account record as it now stands.

#include <app/printing/usb_network_printer_service.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <engine/plugins.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class FormField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace printing {

class PrinterSwitch;
class ChoiceTile;
class Spinner;

class UsbNetworkPrinterPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit UsbNetworkPrinterPage(store::Record account, QWidget* parent = nullptr);
  ~UsbNetworkPrinterPage() override;

  // ---- the state's operations, in the order they run
  QCoro::Task<> _load();
  QCoro::Task<> _scanUsb();
  std::optional<UsbNetworkPrinterConfig> _formConfig();
  QCoro::Task<> _save();
  QCoro::Task<> _test();
  QCoro::Task<> _remove();
  QCoro::Task<> _testDrawer(int pinIndex);
  QCoro::Task<> _setAutoPrint(bool on);
  void _message(const QString& text, bool error = false);

  // ---- what the screen holds, for its tests
  const store::Record& account() const { return account_; }
  const std::optional<UsbNetworkPrinterConfig>& savedConfig() const { return saved_; }
  const QString& connectionType() const { return connectionType_; }
  const std::vector<engine::EscPosDevice>& usbDevices() const { return devices_; }
  const std::optional<QString>& selectedUsb() const { return selected_; }
  int paperWidth() const { return paperWidth_; }
  bool fullCut() const { return fullCut_; }
  bool autoPrint() const { return autoPrint_; }
  bool isLoading() const { return loading_; }
  bool isScanning() const { return scanning_; }

  ui::CustomTextFromField* nameField() const { return name_; }
  ui::CustomTextFromField* addressField() const { return address_; }
  ui::CustomTextFromField* portField() const { return port_; }
  ui::FormField* nameGroup() const { return nameGroup_; }
  ui::FormField* addressGroup() const { return addressGroup_; }
  ui::FormField* portGroup() const { return portGroup_; }
  ui::PrimaryButton* drawerButton(int pinIndex) const { return drawer_[pinIndex]; }
  ui::PrimaryButton* testButton() const { return test_; }
  ui::PrimaryButton* saveButton() const { return save_; }
  QWidget* removeButton() const { return remove_; }
  PrinterSwitch* autoPrintSwitch() const { return autoSwitch_; }
  PrinterSwitch* fullCutSwitch() const { return cutSwitch_; }
  ui::Text* statusTitle() const { return statusTitle_; }
  ui::Text* statusLine() const { return statusLine_; }

  // Taps on the screen's choices, as a finger gives them.
  void chooseConnection(const QString& type);
  void chooseUsb(const QString& identifier);
  void choosePaper(int widthMm);

  // The limit on the drawer test (35 s); tests shorten it.
  static void setDrawerLimitForTesting(int ms);

 private:
  void build();
  QWidget* card(QVBoxLayout*& column);
  QWidget* heroCard();
  QWidget* cashDrawerPanel();
  QWidget* autoPrintPanel();
  QWidget* connectionSelector();
  QWidget* usbPanel();
  QWidget* networkPanel();
  QWidget* paperPanel();
  QWidget* fullCutPanel();
  QWidget* actionRow();
  void rebuild();
  void rebuildUsbList();
  bool validateNetwork();

  store::Record account_;
  std::optional<UsbNetworkPrinterConfig> saved_;
  std::vector<engine::EscPosDevice> devices_;
  QString connectionType_ = QStringLiteral("usb");
  std::optional<QString> selected_;
  int paperWidth_ = 80;
  bool fullCut_ = false;
  bool loading_ = true, scanning_ = false, saving_ = false, testing_ = false, drawerTesting_ = false;
  bool autoPrint_ = false;

  ui::CustomTextFromField* name_ = nullptr;
  ui::CustomTextFromField* address_ = nullptr;
  ui::CustomTextFromField* port_ = nullptr;
  ui::FormField* nameGroup_ = nullptr;
  ui::FormField* addressGroup_ = nullptr;
  ui::FormField* portGroup_ = nullptr;
  ui::PrimaryButton* drawer_[2] = {nullptr, nullptr};
  ui::PrimaryButton* test_ = nullptr;
  ui::PrimaryButton* save_ = nullptr;
  QWidget* remove_ = nullptr;
  ui::Text* drawerNote_ = nullptr;
  Spinner* drawerProgress_ = nullptr;
  ui::Text* statusTitle_ = nullptr;
  ui::Text* statusLine_ = nullptr;
  QLabel* statusSign_ = nullptr;
  PrinterSwitch* autoSwitch_ = nullptr;
  PrinterSwitch* cutSwitch_ = nullptr;
  ChoiceTile* usbTile_ = nullptr;
  ChoiceTile* networkTile_ = nullptr;
  ChoiceTile* paper58_ = nullptr;
  ChoiceTile* paper80_ = nullptr;
  QWidget* usbPanel_ = nullptr;
  QWidget* networkPanel_ = nullptr;
  QWidget* usbList_ = nullptr;
  QVBoxLayout* usbRows_ = nullptr;
  QWidget* usbNotice_ = nullptr;
  QWidget* refresh_ = nullptr;
  Spinner* refreshSpinner_ = nullptr;
  Spinner* testSpinner_ = nullptr;
  Spinner* saveSpinner_ = nullptr;
};

}  // namespace printing
