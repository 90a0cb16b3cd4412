/*
 * Shows a full-page camera and completes with the path of the picture taken, or with nothing when
 * the page is closed. open() pushes the page and waits for the navigator's result; the first show
 * lists the cameras and opens one, and setReady() then swaps the waiting ring for the picture and
 * its controls. Flash and shutter act only while ready_ is set and a camera exists. leave() ends
 * the page once, releasing the camera before the result goes out. Coroutines test a QPointer to
 * the page after an await before they touch its members, as the page may be gone by then.
 */
#include <app/capture_pages/camera_page.h>

#include <app/capture/capture_signs.h>
#include <app/platform/tasks.h>
#include <app/ui/camera_preview.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <exception>
#include <functional>

namespace capture {
namespace {
constexpr int kControl = 48;
constexpr int kShutter = 76;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

// A round control on the camera's picture: a sign, or the shutter's disc in
// its ring.
class CameraControl : public ui::TapSurface {
 public:
  enum class Kind { close, flash, shutter, switchCamera };
  CameraControl(Kind kind, ui::Action action, QWidget* parent)
      : TapSurface(ui::withOpacity(ui::ColorStyle::background100, 0.3), parent), kind_(kind) {
    setAction(std::move(action));
    const int size = kind == Kind::shutter ? kShutter : kControl;
    setFixedSize(size, size);
  }
  // Changes only the sign that is drawn; the camera's own mode is set by CameraPage.
  void setFlash(FlashMode mode) {
    flash_ = mode;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addEllipse(QRectF(rect()));
    // An inset of 12 on each side leaves a sign of 24 by 24 in a 48 control.
    const QRectF icon = QRectF(rect()).adjusted(12, 12, -12, -12);
    const QColor white = ui::ColorStyle::background100;
    switch (kind_) {
      case Kind::close:
        ui::paintIcon(p, ui::IconKind::close, icon, white);
        break;
      case Kind::flash:
        // The amber or white tint tells the modes apart beyond the sign: only `always` takes the
        // special colour, while off and automatic stay white.
        paintSign(p,
                  flash_ == FlashMode::off         ? Sign::flashOff
                  : flash_ == FlashMode::automatic ? Sign::flashAuto
                                                   : Sign::flashOn,
                  icon, flash_ == FlashMode::always ? ui::Palette::cameraFlashOn : white);
        break;
      case Kind::switchCamera:
        p.fillPath(shape, ui::withOpacity(white, 0.15));
        paintSign(p, Sign::switchCamera, icon, white);
        break;
      case Kind::shutter: {
        // The pen is centred on its path, so an inset of 2 with a width of 4 puts the ring's outer
        // edge exactly on the widget's edge. In a 76 shutter the disc is 56 wide, with a gap of 6
        // to the ring.
        p.setPen(QPen(ui::withOpacity(white, 0.5), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QRectF(rect()).adjusted(10, 10, -10, -10));
        break;
      }
    }
    paintFocusMark(p, shape, ui::withOpacity(white, 0.2));
    paintRipple(p, shape);
  }

 private:
  Kind kind_;
  FlashMode flash_ = FlashMode::off;
};

// The black stage over the whole page: a camera picture has no bars and no
// margins. Controls are placed by hand and mirror in right to left.
class CameraStage : public QWidget {
 public:
  explicit CameraStage(CameraPage* page) : QWidget(page) {
    setObjectName(QStringLiteral("cameraStage"));
    // The preview is created first, so the ring and the controls made after it are stacked above
    // the picture.
    preview_ = new ui::CameraPreview(this);
    preview_->setObjectName(QStringLiteral("cameraPreview"));
    ring_ = new ui::ProgressRing(this);
    ring_->setObjectName(QStringLiteral("cameraWaiting"));
    close_ = new CameraControl(
        CameraControl::Kind::close, [page] { page->closePage(); }, this);
    close_->setObjectName(QStringLiteral("cameraClose"));
    close_->setToolTip(ui::translate(QStringLiteral("Close")));
    flash_ = new CameraControl(
        CameraControl::Kind::flash, [page] { (void)page->toggleFlash(); }, this);
    flash_->setObjectName(QStringLiteral("cameraFlash"));
    shutter_ = new CameraControl(
        CameraControl::Kind::shutter, [page] { (void)page->takePicture(); }, this);
    shutter_->setObjectName(QStringLiteral("cameraShutter"));
    switch_ = new CameraControl(
        CameraControl::Kind::switchCamera, [page] { (void)page->switchCamera(); }, this);
    switch_->setObjectName(QStringLiteral("cameraSwitch"));
  }

  // Takes the page's state and decides what is visible; within this class the name hides
  // QWidget::show(). The close control is left alone, so the page can be left while no camera is
  // ready. Flash needs a camera facing back, and switching needs at least two cameras.
  void show(bool ready, bool backCamera, int cameras, FlashMode flash) {
    ring_->setVisible(!ready);
    preview_->setVisible(ready);
    flash_->setVisible(ready && backCamera);
    flash_->setFlash(flash);
    shutter_->setVisible(ready);
    switch_->setVisible(ready && cameras >= 2);
    place();
  }

  void place() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors a left-based position for right to left: in a width of 400, a 48 control at 16 moves
    // to 400 - 16 - 48 = 336. The centred widgets are moved without it.
    auto at = [&](int x, int y, QWidget* w) { w->move(rtl ? width() - x - w->width() : x, y); };
    // Upright proportions (3 wide to 4 high), as large as the page allows.
    QSize portrait(3, 4);
    // A page of 400 by 800 gives a picture of 400 by 533 placed 133 down; one of 800 by 400 gives
    // 300 by 400 placed 250 in.
    portrait.scale(size(), Qt::KeepAspectRatio);
    preview_->setGeometry(
        QRect(QPoint((width() - portrait.width()) / 2, (height() - portrait.height()) / 2), portrait));
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
    at(ui::space::l, ui::space::l, close_);
    at(width() - ui::space::l - flash_->width(), ui::space::l, flash_);
    const int shutterY = height() - ui::space::huge - shutter_->height();
    shutter_->move((width() - shutter_->width()) / 2, shutterY);
    // Measured from the page's centre past the shutter's edge. The switch is centred on the
    // shutter's height, so with 76 and 48 it sits 14 lower than the shutter's top.
    const int switchX = width() / 2 + shutter_->width() / 2 + ui::space::xxxl;
    at(switchX, shutterY + (shutter_->height() - switch_->height()) / 2, switch_);
    close_->raise();
    flash_->raise();
  }

  ui::CameraPreview* preview_ = nullptr;
  ui::ProgressRing* ring_ = nullptr;
  CameraControl* close_ = nullptr;
  CameraControl* flash_ = nullptr;
  CameraControl* shutter_ = nullptr;
  CameraControl* switch_ = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::Palette::cameraBackdrop);
  }
  void resizeEvent(QResizeEvent*) override { place(); }
  void changeEvent(QEvent* event) override {
    // A change of direction brings no resize, so the mirrored positions have to be worked out
    // here.
    if (event->type() == QEvent::LayoutDirectionChange) place();
    QWidget::changeEvent(event);
  }
};

CameraPage::CameraPage(QWidget* parent) : PageScaffold(QString(), parent) {
  setObjectName(QStringLiteral("CameraPage"));
  setTopBarVisible(false);
  setBodyColor(ui::Palette::cameraBackdrop);
  // The page must be able to take the focus, which showEvent() gives it, for Escape to reach
  // keyPressEvent().
  setFocusPolicy(Qt::StrongFocus);
  stage_ = new CameraStage(this);
  // Starts in the waiting state, with only the ring and the close control on show.
  stage_->show(false, false, 0, flash_);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { onApplicationState(state); });
}

// Leaving releases the camera without waiting for it.
CameraPage::~CameraPage() = default;

QCoro::Task<std::optional<QString>> CameraPage::open(QWidget* from) {
  ui::Navigator* nav = from ? ui::Navigator::of(from) : ui::Navigator::root();
  if (!nav) {
    qWarning() << "Camera page: no navigator to open the page on";
    co_return std::nullopt;
  }
  auto* page = new CameraPage;
  auto pushed = nav->push(page);
  const QVariant result = co_await pushed;
  // closePage() hands over an invalid QVariant, so any result that is not a string means that no
  // picture was taken.
  if (result.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return result.toString();
}

// The range test makes this false until the cameras have been listed.
bool CameraPage::isBackCamera() const {
  return !cameras_.isEmpty() && current_ < cameras_.size() && cameras_[current_].facing == LensFacing::back;
}

ui::TapSurface* CameraPage::closeButton() const { return stage_->close_; }
ui::TapSurface* CameraPage::flashButton() const { return stage_->flash_; }
ui::TapSurface* CameraPage::shutterButton() const { return stage_->shutter_; }
ui::TapSurface* CameraPage::switchButton() const { return stage_->switch_; }
QWidget* CameraPage::waitingRing() const { return stage_->ring_; }

void CameraPage::showEvent(QShowEvent* event) {
  PageScaffold::showEvent(event);
  setFocus();
  // A page can be shown more than once; the focus is taken each time, the cameras are listed only
  // the first time.
  if (listed_) return;
  listed_ = true;
  platform::fireAndForget(listCameras(), "camera listing");
}

// The stage is laid over the whole page after the scaffold has arranged itself, and raised so that
// nothing of the scaffold covers it.
void CameraPage::resizeEvent(QResizeEvent* event) {
  PageScaffold::resizeEvent(event);
  stage_->setGeometry(rect());
  stage_->raise();
}

QCoro::Task<> CameraPage::listCameras() {
  QPointer<CameraPage> self(this);
  try {
    cameras_ = availableCameras();
    if (cameras_.isEmpty()) {
      // No camera service: the waiting screen stays, with its close control.
      qDebug().noquote() << "Error fetching cameras: no camera available";
      co_return;
    }
    // The first camera facing back is chosen, or the first of the list if none does: front, back,
    // back gives 1.
    current_ = 0;
    for (int i = 0; i < cameras_.size(); ++i)
      if (cameras_[i].facing == LensFacing::back) {
        current_ = i;
        break;
      }
    auto opening = openCamera(current_);
    // openCamera() reports a failed opening itself; the catch below is for the listing and for
    // what is thrown outside openCamera()'s own try.
    co_await opening;
  } catch (const std::exception& e) {
    if (self) qDebug().noquote() << "Error fetching cameras: " + errorText(e);
  }
}

QCoro::Task<> CameraPage::openCamera(int n) {
  if (cameras_.isEmpty() || n < 0 || n >= cameras_.size()) co_return;
  QPointer<CameraPage> self(this);
  // The old camera is destroyed before the new one is made. The assignment alone would build the
  // new one first, and both would exist at once.
  camera_.reset();
  camera_ = std::make_unique<Camera>(cameras_[n]);
  connect(camera_.get(), &Camera::frame, stage_->preview_, &ui::CameraPreview::showFrame);
  Camera* opened = camera_.get();
  try {
    auto opening = opened->open();
    co_await opening;
    // While this waits, leave() may drop the camera or another openCamera() may replace it. The
    // pointer kept in `opened` shows whether this opening still counts; if not, it ends without
    // changing the page.
    if (!self || camera_.get() != opened) co_return;
    // A new camera does not know the mode chosen earlier, so it is handed on before the controls
    // appear.
    opened->setFlashMode(flash_);
    if (!self || left_) co_return;
    setReady(true);
  } catch (const std::exception& e) {
    // ready_ stays false after a failure, so the ring and the close control remain.
    qDebug().noquote() << "Camera initialization error: " + errorText(e);
  }
}

// Also serves as a refresh: toggleFlash() passes the current value just to have the stage redrawn
// with the new mode.
void CameraPage::setReady(bool ready) {
  ready_ = ready;
  stage_->show(ready_, isBackCamera(), static_cast<int>(cameras_.size()), flash_);
}

QCoro::Task<> CameraPage::switchCamera() {
  if (cameras_.size() < 2) co_return;
  // Comes first so that the shutter and flash are hidden and refused until the other camera is
  // open.
  setReady(false);
  // Index 0 goes to 1 and any other index to 0, so a start at 2 runs 2, 0, 1, 0.
  current_ = current_ == 0 ? 1 : 0;
  auto opening = openCamera(current_);
  co_await opening;
}

QCoro::Task<> CameraPage::toggleFlash() {
  if (!ready_ || !camera_) co_return;
  // Each tap moves on in the round off, automatic, always, off.
  const FlashMode next = flash_ == FlashMode::off         ? FlashMode::automatic
                         : flash_ == FlashMode::automatic ? FlashMode::always
                                                          : FlashMode::off;
  try {
    // The camera is set before flash_ is, so if it throws, the page keeps the old mode and sign.
    camera_->setFlashMode(next);
    flash_ = next;
    setReady(ready_);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error toggling flash: " + errorText(e);
  }
  co_return;
}

QCoro::Task<> CameraPage::takePicture() {
  if (!ready_ || !camera_) co_return;
  QPointer<CameraPage> self(this);
  try {
    auto taking = camera_->takePicture();
    const QString path = co_await taking;
    // The path is a local of the coroutine, so the picture's file can be removed even when the
    // page no longer exists. If taking the picture throws instead, the page stays open for another
    // try.
    if (!self || left_) {
      QFile::remove(path);  // nobody takes it in
      co_return;
    }
    leave(path);
  } catch (const std::exception& e) {
    if (self) qDebug().noquote() << "Error taking picture: " + errorText(e);
  }
}

void CameraPage::closePage() { leave(QVariant()); }

// left_ is set first, so that a call made from a receiver of finished() returns at once. The
// camera is released before anyone hears of the result, and a page outside a navigator still
// reports through the signal.
void CameraPage::leave(const QVariant& result) {
  if (left_) return;
  left_ = true;
  camera_.reset();
  Q_EMIT finished(result);
  if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this, result);
}

// Stopping keeps the camera object and ready_, so the controls stay as they were and becoming
// active only has to start it again.
void CameraPage::onApplicationState(Qt::ApplicationState state) {
  if (!camera_ || left_) return;
  if (state == Qt::ApplicationActive)
    camera_->start();
  else
    camera_->stop();
}

void CameraPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    closePage();
    return;
  }
  PageScaffold::keyPressEvent(event);
}

}  // namespace capture
