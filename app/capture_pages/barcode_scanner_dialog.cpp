/*
 * Runs one camera scan inside a modal card. The first show starts the scanner, its frames go
 * straight to the preview, and its detections, failures and torch changes come back to the dialog
 * as signals. A failed start or a later failure puts up the wait display and a timed retry, which
 * repeats until a start succeeds or the dialog is finished. Accepting a code and cancelling take
 * the same way out: stop the scanner, wait for it, release it, then call done(). Coroutines and
 * timers can resume after the dialog has closed or been destroyed, so they test handled_, closed_,
 * scanner_ and a QPointer to the dialog before going on.
 */
#include <app/capture_pages/barcode_scanner_dialog.h>

#include <app/platform/tasks.h>
#include <app/ui/controls_paint.h>
#include <app/ui/camera_preview.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace capture {
namespace {
constexpr int kRadius = 24;
constexpr int kGuideWidth = 210;
constexpr int kGuideHeight = 80;
constexpr int kPad = 16;
}  // namespace

// The green band atop the card: rounded where the card is.
class HeaderBand : public QWidget {
 public:
  explicit HeaderBand(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    // Rounding the whole rectangle and then uniting it with its lower half squares off the bottom
    // corners, so that the band meets the content below in a straight edge.
    const QRectF r(rect());
    band.addRoundedRect(r, kRadius, kRadius);
    QPainterPath lower;
    lower.addRect(r.adjusted(0, r.height() / 2, 0, 0));
    p.fillPath(band.united(lower), ui::Palette::scannerBand);
  }
};

// The black camera box: the live picture, the amber guide frame over it,
// and the "Requesting camera permission..." display while the camera errs.
class CameraBox : public QWidget {
 public:
  explicit CameraBox(QWidget* parent) : QWidget(parent) {
    // Creation order is stacking order here: the guide lies over the picture, and the wait display
    // over both.
    preview_ = new ui::CameraPreview(this);
    preview_->setCornerRadius(ui::radius::card);
    guide_ = new Guide(this);
    wait_ = new QWidget(this);
    wait_->setObjectName(QStringLiteral("permissionWait"));
    auto* column = new QVBoxLayout(wait_);
    column->setSpacing(ui::space::m);
    column->addStretch(1);
    column->addWidget(new ui::ProgressRing(wait_), 0, Qt::AlignHCenter);
    auto* text = new ui::Text(QStringLiteral("Requesting camera permission..."), wait_);
    text->setTextStyle(ui::type::body.font(), ui::ColorStyle::background100);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    wait_->hide();
  }
  ui::CameraPreview* preview() const { return preview_; }
  QWidget* waitDisplay() const { return wait_; }
  // The guide and the wait display exclude each other; the preview is not hidden and stays
  // underneath either of them.
  void setWaiting(bool waiting) {
    wait_->setVisible(waiting);
    guide_->setVisible(!waiting);
  }

 protected:
  // The three children share no layout, so each is stretched over the full box by hand whenever
  // its size changes.
  void resizeEvent(QResizeEvent*) override {
    preview_->setGeometry(rect());
    guide_->setGeometry(rect());
    wait_->setGeometry(rect());
  }

 private:
  // The frame marks where to hold the code; a code anywhere is read.
  class Guide : public QWidget {
   public:
    // The guide covers the whole preview, so without this attribute it would take the mouse events
    // meant for what lies below.
    explicit Guide(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      p.setPen(QPen(ui::withOpacity(ui::Palette::scannerBand, 0.35), ui::metrics::hairline));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, ui::radius::card, ui::radius::card);
      // The frame shrinks with the box to keep kPad free on both sides: a box 308 wide gets the
      // full 210, one 200 wide gets 168.
      QRectF frame(0, 0, std::min<qreal>(kGuideWidth, width() - 2 * kPad), kGuideHeight);
      frame.moveCenter(QRectF(rect()).center());
      // The glow spreads outwards only: the picture inside stays clear.
      QPainterPath outside;
      outside.addRect(QRectF(rect()));
      QPainterPath inside;
      inside.addRoundedRect(frame, ui::radius::l, ui::radius::l);
      p.save();
      // The clip is the box minus the frame and is lifted again before the amber outline is drawn,
      // since that outline straddles the frame's edge and would lose its inner half.
      p.setClipPath(outside.subtracted(inside));
      ui::paintSoftShadow(p, frame, ui::radius::l, 12, QPointF(0, 0),
                          ui::withOpacity(ui::Palette::scannerGuide, 0.45));
      p.restore();
      p.setPen(QPen(ui::Palette::scannerGuide, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(frame, ui::radius::l, ui::radius::l);
    }
  };

  ui::CameraPreview* preview_ = nullptr;
  Guide* guide_ = nullptr;
  QWidget* wait_ = nullptr;
};

// ---- PillButton

PillButton::PillButton(const QString& label, ui::Action action, QWidget* parent)
    : TapSurface(ui::withOpacity(ui::Palette::ink, 0.12), parent) {
  setAction(std::move(action));
  setFixedHeight(44);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(ui::space::l, 0, ui::space::l, ui::space::xxs);
  row->setSpacing(ui::space::s);
  sign_ = new QLabel(this);
  sign_->hide();
  row->addWidget(sign_);
  label_ = new ui::Text(label, this);
  label_->setFont(ui::type::bodyStrong.font());
  // Inside a button a label would draw in the button-text role, which its
  // colour does not set.
  label_->setForegroundRole(QPalette::WindowText);
  row->addWidget(label_);
}

// The width follows the layout, and so the current label and sign, while the height repeats the
// fixed 44 from the constructor.
QSize PillButton::sizeHint() const { return {layout()->sizeHint().width(), 44}; }

// Sets everything the button shows in one go. Without a sign the pixmap label is hidden and keeps
// its old pixmap; with one, the pixmap is drawn anew in the ink colour so that it matches the
// text.
void PillButton::setLook(const QString& label, std::optional<Sign> sign, const QColor& fill,
                         const QColor& ink, bool raised) {
  label_->setText(label);
  label_->setColor(ink);
  sign_->setVisible(sign.has_value());
  if (sign) sign_->setPixmap(signPixmap(*sign, ink, 20));
  fill_ = fill;
  ink_ = ink;
  raised_ = raised;
  // The new label or sign may change the width in sizeHint(), so the surrounding layout has to ask
  // again; a repaint alone would keep the old width.
  updateGeometry();
  update();
}

void PillButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the shadow inside the widget, more at the bottom because the shadow
  // is shifted down by 2. At a height of 44 the visible pill is 36 high.
  const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -5);
  if (raised_)
    ui::paintSoftShadow(p, r, ui::radius::xl, 6, QPointF(0, 2), ui::withOpacity(ui::Palette::ink, 0.3));
  QPainterPath shape;
  shape.addRoundedRect(r, ui::radius::xl, ui::radius::xl);
  p.fillPath(shape, fill_);
  paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.06));
  paintRipple(p, shape);
}

// ---- BarcodeScannerDialog

BarcodeScannerDialog::BarcodeScannerDialog(Callback onScanned, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), onScanned_(std::move(onScanned)) {
  setObjectName(QStringLiteral("BarcodeScannerDialog"));
  // The dialog paints its own dimming and rounded card, so the rest of its surface has to be
  // see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setWindowTitle(ui::translate(QStringLiteral("Scan your Barcode")));

  // Registered for the application's life cycle, with the scanner made
  // (duplicate suppression is the scanner's own).
  appState_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                      [this](Qt::ApplicationState state) { onApplicationState(state); });
  scanner_ = new BarcodeScanner(this);

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("scannerCard"));
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(card_);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content takes the viewport's width, and with the horizontal bar off it can only scroll
  // vertically, which happens when placeCard() makes the card shorter than the content.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  cardColumn->addWidget(scroll_);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, ui::space::l);
  column->setSpacing(0);

  auto* band = new HeaderBand(content);
  auto* bandColumn = new QVBoxLayout(band);
  bandColumn->setContentsMargins(ui::space::xl, ui::space::xl, ui::space::xl, ui::space::xl);
  bandColumn->setSpacing(ui::space::xs);
  auto* sign = new QLabel(band);
  sign->setPixmap(signPixmap(Sign::barcodeReader, ui::ColorStyle::background100, 40));
  bandColumn->addWidget(sign, 0, Qt::AlignHCenter);
  bandColumn->addSpacing(ui::space::xs);
  auto* title = new ui::Text(QStringLiteral("Scan your Barcode"), band);
  title->setObjectName(QStringLiteral("scannerTitle"));
  title->setTextStyle(ui::type::title.font(), ui::ColorStyle::background100);
  title->setAlignment(Qt::AlignCenter);
  bandColumn->addWidget(title);
  auto* subtitle = new ui::Text(QStringLiteral("Align code inside frame"), band);
  subtitle->setTextStyle(ui::type::body.font(), ui::withOpacity(ui::ColorStyle::background100, 0.85));
  subtitle->setAlignment(Qt::AlignCenter);
  bandColumn->addWidget(subtitle);
  column->addWidget(band);
  column->addSpacing(ui::space::l);

  box_ = new CameraBox(content);
  box_->setObjectName(QStringLiteral("cameraBox"));
  auto* boxRow = new QHBoxLayout;
  boxRow->setContentsMargins(kPad, 0, kPad, 0);
  boxRow->addWidget(box_);
  column->addLayout(boxRow);
  column->addSpacing(ui::space::l);

  // A tap only asks the scanner to switch. The button's look changes when torchChanged arrives, so
  // it shows the reported state and not the wish. Both buttons are made without a parent and get
  // one when their row is added to the column.
  flash_ = new PillButton(QStringLiteral("Flash Off"), [this] {
    if (scanner_) scanner_->toggleTorch();
  });
  flash_->setObjectName(QStringLiteral("scannerFlash"));
  // The task is dropped on purpose: a QCoro task starts at once and runs on without its Task
  // object.
  cancel_ = new PillButton(QStringLiteral("Cancel"), [this] { (void)cancel(); });
  cancel_->setObjectName(QStringLiteral("scannerCancel"));
  cancel_->setLook(QStringLiteral("Cancel"), std::nullopt, ui::Palette::scannerCancelFill,
                   ui::Palette::scannerCancel, false);
  // Gives the flash button its first look, as no torchChanged has arrived yet.
  showTorch(false);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(kPad, 0, kPad, 0);
  buttons->addWidget(flash_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  column->addLayout(buttons);
  scroll_->setWidget(content);
  // QScrollArea::setWidget() turns auto-fill on for its widget, so the setting made earlier has to
  // be repeated after it.
  content->setAutoFillBackground(false);  // the dialog paints the card

  connect(scanner_, &BarcodeScanner::detected, this,
          [this](const QStringList& codes) { (void)onDetection(codes); });
  connect(scanner_, &BarcodeScanner::frame, box_->preview(), &ui::CameraPreview::showFrame);
  connect(scanner_, &BarcodeScanner::torchChanged, this, &BarcodeScannerDialog::showTorch);
  // A failure reported after a code was accepted or the dialog closed must not bring up the wait
  // display or arm another retry.
  connect(scanner_, &BarcodeScanner::failed, this, [this] {
    if (stillShown() && !handled_) enterErrorState();
  });
}

// After done() both steps find nothing left to do; they matter when the dialog is destroyed
// without having been closed.
BarcodeScannerDialog::~BarcodeScannerDialog() {
  disconnect(appState_);
  releaseScanner();
}

QCoro::Task<std::optional<QString>> BarcodeScannerDialog::scan(QWidget* from, bool dismissible) {
  // The callback writes the code and this coroutine reads it after the await. Shared ownership
  // keeps the value alive for whichever of the two lasts longer. If the callback never runs, it
  // stays empty, and that is the answer for a cancelled scan.
  auto code = std::make_shared<std::optional<QString>>();
  QWidget* host = from ? from->window() : (ui::Navigator::root() ? ui::Navigator::root()->window() : nullptr);
  auto* dialog = new BarcodeScannerDialog([code](const QString& text) { *code = text; }, host);
  dialog->setDismissible(dismissible);
  auto shown = ui::Navigator::showDialog(dialog, from);
  co_await shown;
  co_return *code;
}

QWidget* BarcodeScannerDialog::cameraBox() const { return box_; }
// isVisible() also depends on the parents, so this is false while the dialog itself is hidden,
// even in the error state.
bool BarcodeScannerDialog::showsPermissionWait() const { return box_->waitDisplay()->isVisible(); }

void BarcodeScannerDialog::showTorch(bool on) {
  if (on)
    flash_->setLook(QStringLiteral("Flash On"), Sign::torchOn, ui::Palette::scannerGuide,
                    ui::ColorStyle::text100, true);
  else
    flash_->setLook(QStringLiteral("Flash Off"), Sign::torchOff, ui::Palette::hover, ui::ColorStyle::text200,
                    false);
}

// Used for the first start and for each retry. Success clears the wait display; an exception leads
// to enterErrorState(), whose timer comes back here.
QCoro::Task<> BarcodeScannerDialog::startScanner() {
  QPointer<BarcodeScannerDialog> self(this);
  if (!scanner_ || handled_) co_return;
  // No camera service: the scanner never becomes initialised and the box
  // stays black; nothing to tell the user, nothing to retry.
  if (!BarcodeScanner::hasCameraService()) {
    qDebug().noquote() << "Barcode scanner: no camera service";
    co_return;
  }
  try {
    auto starting = scanner_->start();
    co_await starting;
    // The dialog may have been destroyed during the await, so no member may be touched before this
    // test; the catch block needs the same one.
    if (!self) co_return;
    errorState_ = false;
    box_->setWaiting(false);
  } catch (const std::exception& e) {
    if (!self) co_return;
    qDebug().noquote() << "Barcode scanner: " + QString::fromUtf8(e.what());
    if (stillShown() && !handled_) enterErrorState();
  }
}

void BarcodeScannerDialog::enterErrorState() {
  errorState_ = true;
  box_->setWaiting(true);
  retryLater(500);
}

// The conditions are tested when the timer fires, not when it is armed, because the dialog can
// close or accept a code in between. With `this` as context the timer is dropped if the dialog is
// destroyed first.
void BarcodeScannerDialog::retryLater(int ms) {
  QPointer<BarcodeScannerDialog> self(this);
  QTimer::singleShot(ms, this, [self] {
    if (self && self->stillShown() && !self->handled_)
      platform::fireAndForget(self->startScanner(), "scanner start");
  });
}

// Any state other than active stops the camera. Coming back goes through retryLater(), so a
// restart that fails ends in the usual retry loop.
void BarcodeScannerDialog::onApplicationState(Qt::ApplicationState state) {
  if (!scanner_ || handled_) return;
  if (state == Qt::ApplicationActive) {
    retryLater(300);
  } else {
    (void)scanner_->stop();
  }
}

QCoro::Task<> BarcodeScannerDialog::onDetection(QStringList codes) {
  if (handled_) co_return;
  QString text;
  // The first non-empty code wins: from "", "123", "456" the text is "123". A picture with only
  // empty codes is ignored and scanning goes on.
  for (const QString& code : codes)
    if (!code.isEmpty()) {
      text = code;
      break;
    }
  if (text.isEmpty()) co_return;
  // Set before the first await, so that further detections arriving while the scanner stops return
  // at the top and one code at most is accepted.
  handled_ = true;
  QPointer<BarcodeScannerDialog> self(this);
  if (scanner_) {
    auto stopping = scanner_->stop();
    co_await stopping;
    if (!self) co_return;
  }
  releaseScanner();
  // Closed meanwhile: nobody is called.
  if (!stillShown()) co_return;
  // Closing or the callback may destroy the dialog, so the callback is copied out first, and the
  // signal is emitted only if the dialog still exists.
  Callback callback = onScanned_;
  done(QDialog::Accepted);
  if (callback) callback(text);
  if (self) Q_EMIT scanned(text);
}

// Does not look at closed_ before stopping, so a second call may overlap the first; stillShown()
// then lets only one of them close the dialog.
QCoro::Task<> BarcodeScannerDialog::cancel() {
  QPointer<BarcodeScannerDialog> self(this);
  if (scanner_) {
    auto stopping = scanner_->stop();
    co_await stopping;
    if (!self) co_return;
  }
  releaseScanner();
  if (stillShown()) done(QDialog::Rejected);
}

// The single point of closing; QDialog's own reject() arrives here too. closed_ is set before the
// base call because that call hides the dialog, and hideEvent() and stillShown() must already see
// it as closed.
void BarcodeScannerDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  disconnect(appState_);
  releaseScanner();
  QDialog::done(result);
}

// Deletion is deferred because a release can be reached from a slot of the scanner's own signals.
// Clearing the pointer makes a second call do nothing and tells the other methods that the scanner
// is gone.
void BarcodeScannerDialog::releaseScanner() {
  if (scanner_) scanner_->deleteLater();
  scanner_ = nullptr;
}

// Judged by the host window, or by the primary screen when there is no host or its size is empty.
// A square area counts as portrait.
bool BarcodeScannerDialog::landscape() const {
  const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  QSize area = host ? host->size() : QSize();
  if (area.isEmpty() && QGuiApplication::primaryScreen()) area = QGuiApplication::primaryScreen()->size();
  return area.width() > area.height();
}

QRect BarcodeScannerDialog::cardRect() const { return card_->geometry(); }

void BarcodeScannerDialog::placeCard() {
  const bool wide = landscape();
  // The box height has to be set before the content's natural height is read below, since it is
  // part of it.
  box_->setFixedHeight(wide ? 160 : 240);
  const int width = wide ? 420 : 340;
  card_->setFixedWidth(width);
  const int natural = scroll_->widget()->sizeHint().height();
  // The card takes its natural height but no more than the dialog leaves free, with 200 as the
  // least limit. A content of 500 in a room of 360 gives a card of 360 that scrolls.
  const int room = std::max(200, height() - 2 * ui::space::xxl);
  card_->setFixedHeight(std::min(natural, room));
  card_->move((this->width() - width) / 2, (height() - card_->height()) / 2);
}

void BarcodeScannerDialog::showEvent(QShowEvent* event) {
  // Over a window the dialog covers it: the dimmed window is the dialog's
  // own, so a tap outside the card reaches it.
  if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
    setGeometry(QRect(host->mapToGlobal(QPoint(0, 0)), host->size()));
  } else {
    box_->setFixedHeight(landscape() ? 160 : 240);
    const int natural = scroll_->widget()->sizeHint().height();
    resize((landscape() ? 420 : 340) + 2 * ui::space::xxl, natural + 2 * ui::space::xxl);
  }
  // Called directly because setting an unchanged size brings no resize event.
  placeCard();
  QDialog::showEvent(event);
  if (!started_) {
    // The scanner view starts the camera when it is first shown.
    started_ = true;
    platform::fireAndForget(startScanner(), "scanner start");
  }
}

void BarcodeScannerDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A hide without done() only stops the scanner; it is kept, and released when the dialog closes
  // or is destroyed.
  if (!closed_ && scanner_) (void)scanner_->stop();
}

void BarcodeScannerDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeCard();
}

void BarcodeScannerDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The dimming is drawn only over a parent window; a dialog without one shows just the card and
  // its shadow.
  if (parentWidget()) p.fillRect(rect(), ui::withOpacity(ui::Palette::ink, 0.54));
  const QRectF card(cardRect());
  ui::paintSoftShadow(p, card, kRadius, 16, QPointF(0, 6), ui::withOpacity(ui::Palette::ink, 0.24));
  p.setPen(Qt::NoPen);
  p.setBrush(ui::ColorStyle::background100);
  p.drawRoundedRect(card, kRadius, kRadius);
}

void BarcodeScannerDialog::mousePressEvent(QMouseEvent* event) {
  // Goes through cancel() and not straight to done(), so that the scanner has stopped before the
  // dialog closes.
  if (dismissible_ && !cardRect().contains(event->position().toPoint())) {
    (void)cancel();
    return;
  }
  QDialog::mousePressEvent(event);
}

void BarcodeScannerDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is "Cancel": the scanner stops and is released first.
  if (event->key() == Qt::Key_Escape) {
    // QDialog's own handling of Escape would reject at once, without waiting for the scanner to
    // stop.
    event->accept();
    (void)cancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace capture
