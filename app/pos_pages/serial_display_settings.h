#pragma once
// The settings of the customer pole display: on or off, the port (picked
// from the detected ones or typed), baud rate, data bits, stop bits, parity
// and command format; saving, and sending a test amount or a zero to the
// physical display. Opened from the settings hub's customer display row.

#include <app/ui/page_scaffold.h>
#include <app/ui/theme.h>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QComboBox;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class FormDropDown;
class SwitchButton;
class Text;
}  // namespace ui

namespace pos {

class SerialDisplaySettings : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit SerialDisplaySettings(const QColor& barColor = ui::ColorStyle::primary, QWidget* parent = nullptr);

  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool enabled() const { return enabled_; }
  int baud() const { return baud_; }
  int bits() const { return bits_; }
  int stop() const { return stop_; }
  const QString& parity() const { return parity_; }
  const QString& protocol() const { return protocol_; }
  QString portText() const;
  QString statusText() const;
  const QStringList& detectedPorts() const { return ports_; }

  // The page's steps, as its controls run them.
  QCoro::Task<> load();
  QCoro::Task<> refresh();
  void selectProtocol(const QString& format);
  void save(bool showSaved = false);
  QCoro::Task<> test(bool reset);

  static const QList<int> kBaudRates;
  static const QStringList kFormats;

 private:
  void build();
  void setStatus(const QString& text);
  void syncControls();
  void showPorts();

  bool enabled_ = false;
  bool loading_ = true;
  bool busy_ = false;
  int baud_ = 9600;
  int bits_ = 8;
  int stop_ = 1;
  QString parity_ = QStringLiteral("None");
  QString protocol_ = QStringLiteral("ASCII CR");
  QStringList ports_;
  QString status_;

  ui::SwitchButton* switch_ = nullptr;
  ui::CustomTextFromField* port_ = nullptr;
  ui::CustomTextFromField* amount_ = nullptr;
  QAbstractButton* refresh_ = nullptr;
  QWidget* portList_ = nullptr;
  QVBoxLayout* portRows_ = nullptr;
  ui::FormDropDown* baudBox_ = nullptr;
  ui::FormDropDown* bitsBox_ = nullptr;
  ui::FormDropDown* stopBox_ = nullptr;
  ui::FormDropDown* parityBox_ = nullptr;
  ui::FormDropDown* formatBox_ = nullptr;
  QList<QAbstractButton*> actions_;
  ui::Text* status_line_ = nullptr;
};

}  // namespace pos
