/*
 * Shows the camera picture, reads QR codes from it and closes the page with a text result. Frames
 * go from the scanner straight to the preview, while detected codes go to _detected, which parses
 * them and compares the store slug. A matching code and the live orders button both end in
 * close(), and handled_ makes sure only the first of them counts. The camera starts when the page
 * is first shown, not when it is built.
 */
#include <app/cloud_pages/cash_order_scanner.h>

#include <app/capture/camera.h>
#include <app/platform/tasks.h>
#include <app/ui/camera_preview.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/translate.h>

#include <QDebug>
#include <QGridLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace cloud {

namespace {

// The caption's rounded dark panel over the picture's lower edge.
class ScanCaption : public QWidget {
 public:
  explicit ScanCaption(QWidget* parent = nullptr) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
    auto* text = new ui::Text(
        QStringLiteral(
            "Scan the QR from the customer cash-order success screen.\nPayment remains unpaid until "
            "checkout."),
        this);
    text->setTextStyle(ui::type::body.font(), ui::ColorStyle::background100);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Palette::cloudScanPanel);
    p.drawRoundedRect(QRectF(rect()), ui::radius::xl, ui::radius::xl);
  }
};

}  // namespace

// The whole text has to match. "OR-CASH-1|my-shop|cloud-cash-ab12cd34" gives slug "my-shop" and
// order id "cloud-cash-ab12cd34", with the prefix kept as part of the id. A slug has 2 to 40
// characters and no capitals.
std::optional<CashOrderCode> parseCashOrderCode(const QString& text) {
  static const QRegularExpression kCode(
      QStringLiteral("^OR-CASH-1\\|([a-z0-9][a-z0-9-]{1,39})\\|(cloud-cash-[a-zA-Z0-9-]{8,120})$"));
  const QRegularExpressionMatch m = kCode.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return CashOrderCode{m.captured(1), m.captured(2)};
}

CloudCashOrderQrScanner::CloudCashOrderQrScanner(QString slug, QWidget* parent)
    : PageScaffold(QStringLiteral("Scan Cash Order QR"), parent), slug_(std::move(slug)) {
  setObjectName(QStringLiteral("CloudCashOrderQrScanner"));
  addBackButton();
  live_ = new QToolButton;
  live_->setObjectName(QStringLiteral("liveCloudOrders"));
  live_->setAutoRaise(true);
  live_->setIcon(ui::makeIcon(ui::IconKind::cloudUpload, ui::ColorStyle::text100));
  live_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  live_->setToolTip(ui::translate(QStringLiteral("Live Cloud Orders")));
  connect(live_, &QToolButton::clicked, this, [this] { openLive(); });
  addTrailing(live_);

  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  preview_ = new ui::CameraPreview;
  preview_->setObjectName(QStringLiteral("cashOrderCamera"));
  preview_->setCrop(true);
  grid->addWidget(preview_, 0, 0);
  auto* caption = new ScanCaption;
  caption->setObjectName(QStringLiteral("cashOrderCaption"));
  caption->setMaximumWidth(520);
  // The caption shares the preview's grid cell, so it lies over the picture instead of below it.
  grid->addWidget(caption, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
  grid->setContentsMargins(ui::space::l, 0, ui::space::l, ui::space::xxl);
  setBody(body);
  setBodyFillsPage(true);

  scanner_ = new capture::BarcodeScanner(this);
  connect(scanner_, &capture::BarcodeScanner::detected, this,
          [this](const QStringList& codes) { _detected(codes); });
  connect(scanner_, &capture::BarcodeScanner::frame, preview_, &ui::CameraPreview::showFrame);
  // A camera failure is only logged. The page stays open, and the live orders button still works.
  connect(scanner_, &capture::BarcodeScanner::failed, this,
          [](const QString& error) { qDebug().noquote() << "Cash-order scanner: " + error; });
}

CloudCashOrderQrScanner::~CloudCashOrderQrScanner() = default;

void CloudCashOrderQrScanner::showEvent(QShowEvent* event) {
  PageScaffold::showEvent(event);
  // A page can be shown more than once, so started_ is set before the asynchronous start and
  // prevents a second one. Without a camera service it stays false, and the next show checks
  // again.
  if (started_ || !scanner_ || !capture::BarcodeScanner::hasCameraService()) return;
  started_ = true;
  QPointer<CloudCashOrderQrScanner> self(this);
  platform::fireAndForget(
      [](QPointer<CloudCashOrderQrScanner> page) -> QCoro::Task<> {
        if (!page || !page->scanner_) co_return;
        auto starting = page->scanner_->start();
        co_await starting;
      }(self),
      QStringLiteral("Cash-order scanner start"));
}

void CloudCashOrderQrScanner::_detected(const QStringList& codes) {
  for (const QString& raw : codes) {
    // Detections can still arrive after the page has closed with a result, and they are dropped
    // here.
    if (handled_) return;
    const std::optional<CashOrderCode> code = parseCashOrderCode(raw);
    if (!code) continue;
    if (code->slug == slug_) {
      close(code->orderId);
      return;
    }
    // A code from another store only shows a message and the loop goes on, so this store's code
    // later in the same detection still closes the page.
    ui::MessageBarOptions options;
    options.durationMs = 4000;
    ui::MessageBar::show(this, ui::translate(QStringLiteral("This cash order belongs to a different store.")),
                         options);
  }
}

void CloudCashOrderQrScanner::openLive() {
  if (!handled_) close(QString::fromLatin1(kLiveCloudOrdersMarker));
}

// Callers test handled_ first, since this method does not. The flag is set before the camera stops
// and the page is removed, so anything those steps trigger already finds the page handled. Without
// a navigator the page stays up but ignores further codes.
void CloudCashOrderQrScanner::close(const QString& result) {
  handled_ = true;
  ++closings_;
  if (scanner_) (void)scanner_->stop();
  if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this, result);
}

}  // namespace cloud
