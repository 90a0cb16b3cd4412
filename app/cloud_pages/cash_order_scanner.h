#pragma once
// The camera screen on which the cashier scans the QR code of a customer's
// online cash order. A code of this store closes it with the order's id; the
// bar's "Live Cloud Orders" closes it with the live-list marker; Back closes
// it with nothing. Without a camera the picture stays black and both actions
// still work.

#include <app/capture/camera.h>
#include <app/ui/page_scaffold.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace ui {
class CameraPreview;
}

class QToolButton;

namespace cloud {

// The scanner's answer that asks for the live list without an order.
inline constexpr const char* kLiveCloudOrdersMarker = "__orbaypos_live_cloud_orders__";

// The slug and the cash order id of a cash-order QR payload, or none for a
// text that is not one (blanks, a fourth field, a short id).
struct CashOrderCode {
  QString slug;
  QString orderId;
};
std::optional<CashOrderCode> parseCashOrderCode(const QString& text);

class CloudCashOrderQrScanner : public ui::PageScaffold {
  Q_OBJECT
 public:
  // `slug`: the configured store slug, trimmed.
  explicit CloudCashOrderQrScanner(QString slug, QWidget* parent = nullptr);
  ~CloudCashOrderQrScanner() override;

  // The codes of one detection, in the reader's order.
  void _detected(const QStringList& codes);
  // "Live Cloud Orders".
  void openLive();

  bool handled() const { return handled_; }
  capture::BarcodeScanner* scanner() const { return scanner_; }
  QToolButton* liveAction() const { return live_; }
  // How many times the screen closed itself (once at most).
  int closings() const { return closings_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void close(const QString& result);

  QString slug_;
  bool handled_ = false;
  bool started_ = false;
  int closings_ = 0;
  QPointer<capture::BarcodeScanner> scanner_;
  ui::CameraPreview* preview_ = nullptr;
  QToolButton* live_ = nullptr;
};

}  // namespace cloud
