/*
 * Shows a modal dialog that reads one barcode through the camera and hands its text back to an
 * awaiting caller. The constructor builds the whole layout and connects the scanner, but the
 * camera starts only when the dialog is first shown. Frames go from the scanner straight to the
 * preview, while detected codes go through onDetection(), which keeps the first usable one and
 * accepts the dialog. scan() wraps all this in a coroutine: it yields the code after an accept and
 * an empty optional after a cancel or close. The torch state is mirrored in torch_, from which the
 * button's label and icon are drawn.
 */
#include <app/catalog_pages/barcode_popup.h>

#include <app/capture/camera.h>
#include <app/capture/capture_signs.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace catalog {

namespace {

// The aiming frame: a green border and a thin green line across its middle.
// It takes no touches.
class AimingFrame : public QWidget {
 public:
  explicit AimingFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Palette::scannerBand, 3));
    // The inset of 1.5 is half the pen's width of 3, so the whole stroke falls inside the widget
    // instead of being cut at its edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), ui::radius::xl, ui::radius::xl);
    p.setPen(QPen(ui::Palette::scannerBand, 1));
    p.drawLine(QPointF(8, height() / 2.0), QPointF(width() - 8, height() / 2.0));
  }
};

// The camera area: the picture, the frame centred over it and the torch
// button in its top right corner (top left in right to left languages).
class CameraArea : public QWidget {
 public:
  // Takes the three widgets as its children, so they live and die with the area. The frame size is
  // fixed here and does not follow later resizes.
  CameraArea(QWidget* preview, QWidget* frame, QWidget* torch, QSize frameSize)
      : preview_(preview), frame_(frame), torch_(torch), frameSize_(frameSize) {
    preview_->setParent(this);
    frame_->setParent(this);
    torch_->setParent(this);
  }

 protected:
  // Places the children by hand, as there is no layout. An area of 300 by 245 with a frame of 220
  // by 125 puts the frame at (40, 60).
  void resizeEvent(QResizeEvent*) override {
    preview_->setGeometry(rect());
    frame_->setGeometry(
        QRect(QPoint((width() - frameSize_.width()) / 2, (height() - frameSize_.height()) / 2), frameSize_));
    // The button must have its size before x is worked out, since its width decides where it
    // starts in left to right languages.
    torch_->adjustSize();
    const int m = ui::space::s;
    const int x = layoutDirection() == Qt::RightToLeft ? m : width() - m - torch_->width();
    torch_->move(x, m);
    // The preview fills the whole area, so the frame and then the torch button are raised above
    // it; otherwise the picture could cover them.
    frame_->raise();
    torch_->raise();
  }

 private:
  QWidget* preview_;
  QWidget* frame_;
  QWidget* torch_;
  QSize frameSize_;
};

// The wide outlined "Cancel" with its close sign.
class OutlinedButton : public ui::TapSurface {
 public:
  OutlinedButton(ui::Action action, QWidget* parent = nullptr)
      : ui::TapSurface(ui::ColorStyle::text200, parent) {
    setAction(std::move(action));
    setFixedHeight(ui::metrics::formButton - 4);
    setCursor(Qt::PointingHandCursor);
  }
  // Looked up at each call, so the next painting shows the word in the language then set.
  QString label() const { return ui::translate(QStringLiteral("Cancel")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    p.setPen(QPen(ui::Palette::divider, 1.5));
    p.drawPath(shape);
    // Painted after the outline and before the sign and words, which therefore stay on top of the
    // ripple.
    paintRipple(p, shape);
    const QFont font = ui::type::button.font();
    const int text = QFontMetrics(font).horizontalAdvance(label());
    const int icon = 20, gap = ui::space::s;
    // Centres sign, gap and word as one group; the word's measured width is part of the sum, so a
    // longer translation shifts the sign too.
    const int x = (width() - icon - gap - text) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect sign(x, (height() - icon) / 2, icon, icon);
    QRect words(x + icon + gap, 0, text, height());
    if (rtl) {
      // Mirrors the rectangle about the button's middle. QRect::right() is left + width - 1, hence
      // the extra 1: in a button 300 wide, a sign at 100 to 119 moves to 300 - 119 - 1 = 180 and
      // covers 180 to 199.
      sign.moveLeft(width() - sign.right() - 1);
      words.moveLeft(width() - words.right() - 1);
    }
    p.setPen(QPen(ui::ColorStyle::text200, 2, Qt::SolidLine, Qt::RoundCap));
    // The cross keeps 5 pixels from each side of its square: in a square of 20 at the origin the
    // strokes run from (5, 5) to (14, 14) and from (14, 5) to (5, 14).
    p.drawLine(sign.topLeft() + QPoint(5, 5), sign.bottomRight() - QPoint(5, 5));
    p.drawLine(sign.topRight() + QPoint(-5, 5), sign.bottomLeft() + QPoint(5, -5));
    p.setFont(font);
    p.drawText(words, Qt::AlignCenter, label());
  }
};

}  // namespace

ProductBarcodeScannerPopup::ProductBarcodeScannerPopup(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ProductBarcodeScannerPopup"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // The window has to be see-through for the rounded corners of the card drawn in paintEvent() to
  // show as such.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  const bool compact = compactFor(screenWidth());
  // Leaves a margin on both sides, but does not go below 280 on a narrow window; kMaxWidth is
  // applied last and so wins over both.
  setFixedWidth(std::min(kMaxWidth, std::max(280, screenWidth() - 2 * ui::space::l)));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, ui::space::l);
  column->setSpacing(ui::space::m);

  // The green header.
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  header->setFixedHeight(ui::metrics::barHeight);
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(ui::space::l, 0, ui::space::s, 0);
  auto* sign = new QLabel;
  sign->setPixmap(capture::signPixmap(capture::Sign::barcodeReader, ui::ColorStyle::background100, 24));
  hr->addWidget(sign);
  title_ = new ui::Text(QStringLiteral("Scan Barcode"));
  title_->setTextStyle(ui::type::title.font(), ui::ColorStyle::background100);
  hr->addWidget(title_, 1);
  close_ = new QToolButton;
  close_->setObjectName(QStringLiteral("close"));
  close_->setAutoRaise(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::background100));
  close_->setToolTip(ui::translate(QStringLiteral("Close")));
  close_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  connect(close_, &QToolButton::clicked, this, [this] { reject(); });
  hr->addWidget(close_);
  column->addWidget(header);

  // The camera area.
  preview_ = new ui::CameraPreview;
  preview_->setCrop(true);
  frame_ = new AimingFrame(nullptr);
  torchButton_ = new QToolButton;
  torchButton_->setObjectName(QStringLiteral("torch"));
  torchButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  torchButton_->setCursor(Qt::PointingHandCursor);
  torchButton_->setAutoRaise(true);
  QPalette light = torchButton_->palette();
  light.setColor(QPalette::ButtonText, ui::ColorStyle::background100);
  light.setColor(QPalette::WindowText, ui::ColorStyle::background100);
  torchButton_->setPalette(light);
  connect(torchButton_, &QToolButton::clicked, this, [this] { toggleFlash(); });
  // The area becomes the parent of the three widgets, which were made without one.
  area_ = new CameraArea(preview_, frame_, torchButton_, aimingFrameSize());
  area_->setObjectName(QStringLiteral("cameraArea"));
  area_->setFixedHeight(compact ? 245 : 300);
  auto* areaRow = new QHBoxLayout;
  areaRow->setContentsMargins(ui::space::l, 0, ui::space::l, 0);
  areaRow->addWidget(area_);
  column->addLayout(areaRow);

  // The hint.
  auto* hintRow = new QHBoxLayout;
  hintRow->addStretch();
  auto* focus = new QLabel;
  focus->setPixmap(capture::signPixmap(capture::Sign::barcodeReader, ui::ColorStyle::text200, 18));
  hintRow->addWidget(focus);
  hint_ = new ui::Text(QStringLiteral("Align the barcode inside the frame"));
  hint_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  hint_->setAlignment(Qt::AlignCenter);
  hintRow->addWidget(hint_);
  hintRow->addStretch();
  column->addLayout(hintRow);

  cancel_ = new OutlinedButton([this] { reject(); });
  cancel_->setObjectName(QStringLiteral("cancel"));
  auto* cancelRow = new QHBoxLayout;
  cancelRow->setContentsMargins(ui::space::l, 0, ui::space::l, 0);
  cancelRow->addWidget(cancel_);
  column->addLayout(cancelRow);

  scanner_ = new capture::BarcodeScanner(this);
  connect(scanner_, &capture::BarcodeScanner::detected, this,
          [this](const QStringList& codes) { onDetection(codes); });
  connect(scanner_, &capture::BarcodeScanner::frame, preview_, &ui::CameraPreview::showFrame);
  // Changes of the torch reported by the scanner itself also reach the button this way, not only
  // those asked for by a tap.
  connect(scanner_, &capture::BarcodeScanner::torchChanged, this, [this](bool on) {
    torch_ = on;
    applyTorchLook();
  });
  // Gives the button its first text and icon before the dialog is shown, because the camera area
  // measures the button when it is laid out.
  applyTorchLook();
}

// The scanner goes with the popup: its camera stops.
ProductBarcodeScannerPopup::~ProductBarcodeScannerPopup() = default;

// Measures the parent's window rather than the screen, so the popup fits an application window
// smaller than the display. The screen's free width is used without a parent or while its window
// has no width, and 1280 if there is no screen either.
int ProductBarcodeScannerPopup::screenWidth() const {
  const QWidget* w = parentWidget() ? parentWidget()->window() : nullptr;
  if (w && w->width() > 0) return w->width();
  return screen() ? screen()->availableSize().width() : 1280;
}

QSize ProductBarcodeScannerPopup::cameraAreaSize() const { return area_->size(); }

// Depends on the screen width alone, so the constructor can call it before the camera area exists.
QSize ProductBarcodeScannerPopup::aimingFrameSize() const {
  return {compactFor(screenWidth()) ? 220 : 270, 125};
}

QString ProductBarcodeScannerPopup::torchLabel() const {
  return ui::translate(torch_ ? QStringLiteral("Flash On") : QStringLiteral("Flash Off"));
}

void ProductBarcodeScannerPopup::applyTorchLook() {
  torchButton_->setText(torchLabel());
  torchButton_->setIcon(
      QIcon(capture::signPixmap(torch_ ? capture::Sign::flashOn : capture::Sign::flashOff,
                                torch_ ? ui::Palette::scannerGuide : ui::ColorStyle::background100, 20)));
}

// Builds the torch label anew from torch_, so a change of language keeps the on or off state.
void ProductBarcodeScannerPopup::retranslate() { applyTorchLook(); }

void ProductBarcodeScannerPopup::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QDialog::changeEvent(event);
}

void ProductBarcodeScannerPopup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can get more than one show event; the flag lets only the first one start the camera.
  // The returned task need not be kept, as a QCoro task starts at once and runs on without its
  // handle.
  if (!started_) {
    started_ = true;
    startCamera();
  }
}

QCoro::Task<> ProductBarcodeScannerPopup::startCamera() {
  // Without a camera service the box stays black: nothing to start.
  if (!capture::BarcodeScanner::hasCameraService()) co_return;
  // The popup may be closed and deleted while the start is awaited, so the code after the wait
  // checks this guarded pointer before going on.
  QPointer<ProductBarcodeScannerPopup> self(this);
  QPointer<capture::BarcodeScanner> scanner = scanner_;
  try {
    auto starting = scanner->start();
    co_await starting;
  } catch (const std::exception& e) {
    // A failed start is only logged: the popup stays open with its buttons working, and the user
    // leaves by cancelling.
    if (self) qInfo().noquote() << "Barcode popup: the camera did not start:" << e.what();
  }
}

// Takes the first code that is not blank after trimming: from "  " and " 12345 " it keeps "12345".
// If all are blank, handled_ stays false and scanning goes on.
void ProductBarcodeScannerPopup::onDetection(const QStringList& codes) {
  if (handled_) return;
  for (const QString& c : codes) {
    const QString code = c.trimmed();
    if (code.isEmpty()) continue;
    // Set before accept(), so that detections still arriving while the dialog closes cannot
    // replace the code. code_ must also be in place by then, because scan() fetches the result
    // while accepted is being emitted.
    handled_ = true;
    code_ = code;
    accept();
    return;
  }
}

// Judges success by comparing the torch state before and after the request. If the scanner is not
// running, no request is made, both readings agree and the message appears.
void ProductBarcodeScannerPopup::toggleFlash() {
  const bool before = scanner_ && scanner_->torchOn();
  if (scanner_ && scanner_->running()) scanner_->toggleTorch();
  const bool after = scanner_ && scanner_->torchOn();
  if (after == before) {
    // No torch to switch (or no camera running): the label stays.
    ui::showSnackBar(this, ui::translate(QStringLiteral("Flashlight unavailable on this device")), true);
    return;
  }
  torch_ = after;
  applyTorchLook();
}

void ProductBarcodeScannerPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), ui::radius::card, ui::radius::card);
  p.fillPath(card, ui::ColorStyle::background100);
  // Clips the green band to the card, so its upper corners are rounded as well. The band lies
  // behind the header widget, which has the same height and sits at the very top because the
  // column has no top margin.
  p.setClipPath(card);
  p.fillRect(QRect(0, 0, width(), ui::metrics::barHeight), ui::Palette::scannerBand);
}

QCoro::Task<std::optional<QString>> ProductBarcodeScannerPopup::scan(QWidget* from) {
  auto* popup = new ProductBarcodeScannerPopup(from ? from->window() : nullptr);
  QPointer<ProductBarcodeScannerPopup> watch(popup);
  std::optional<QString> out;
  // Only an accept fills the result, so a rejected dialog leaves it empty. The code is copied
  // while the popup surely exists, and the reference to out holds because the coroutine's frame
  // lives on during the wait below.
  QObject::connect(popup, &QDialog::accepted, popup, [popup, &out] { out = popup->code(); });
  auto asking = ui::Navigator::showDialog(popup, from);
  co_await asking;
  co_return out;
}

}  // namespace catalog
