#include <app/dashboard_pages/dashboard_page.h>

#include <app/cloud/catalog_background_sync.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/dashboard/hub_labels.h>
#include <app/dashboard/hub_pictures.h>
#include <app/dashboard/pos_layout.h>
#include <app/dashboard_pages/alert_banners.h>
#include <app/dashboard_pages/language_rows.h>
#include <app/dashboard_pages/setting_page.h>
#include <app/finance/finance_labels.h>
#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/preferences.h>
#include <app/platform/retail_window.h>
#include <app/platform/tasks.h>
#include <app/sales/work_periods.h>
#include <app/store/account.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_menu.h>
#include <app/ui/layout_util.h>
#include <app/ui/looping_picture.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/translate.h>
#include <app/users/user_rights.h>

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <functional>

namespace dashboard {

// ---- the bar's button: a 60 x 60 picture above a label of two lines ----

class HubBarButton : public ui::TapSurface {
 public:
  HubBarButton(QString key, std::function<QString()> label, QString picture, ui::IconKind fallback,
               ui::Action action, QWidget* parent)
      : TapSurface(ui::ColorStyle::primary, parent),
        label_(std::move(label)),
        picture_(hubPicture(picture)),
        fallback_(fallback) {
    setObjectName(QStringLiteral("bar_") + key);
    setAccessibleName(label_());
    setAction(std::move(action));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kWidth, kHeight);
  }
  void setHighlighted(bool on) {
    highlighted_ = on;
    update();
  }
  bool highlighted() const { return highlighted_; }
  bool showsPicture() const { return !picture_.isNull(); }
  QString label() const { return label_(); }

  static constexpr int kWidth = 96;
  static constexpr int kHeight = 122;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), ui::radius::xl, ui::radius::xl);
    if (highlighted_) p.fillPath(card, ui::Palette::hubBarSelected);
    const QRectF badge((width() - 60) / 2.0, 6, 60, 60);
    QPainterPath round;
    round.addRoundedRect(badge, ui::radius::l, ui::radius::l);
    if (!picture_.isNull()) {
      p.save();
      p.setClipPath(round);
      p.drawImage(badge, picture_);
      p.restore();
      if (highlighted_) p.strokePath(round, QPen(ui::ColorStyle::primary, 2));
    } else {
      p.fillPath(round, highlighted_ ? ui::ColorStyle::primary : ui::Palette::hubBadge);
      ui::paintIcon(p, fallback_, badge.adjusted(14, 14, -14, -14),
                    highlighted_ ? ui::ColorStyle::background100 : ui::ColorStyle::primary);
    }
    p.setPen(highlighted_ ? ui::ColorStyle::primary : ui::Palette::tileTitle);
    const QFont f = ui::type::caption.weighted(QFont::DemiBold).font();
    p.setFont(f);
    // Scripts drawn from a fallback font run taller than the font's own
    // metrics: the label is not clipped to its box.
    p.drawText(QRectF(2, 70, width() - 4, height() - 72),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip, label_());
    paintFocusMark(p, card, ui::withOpacity(ui::ColorStyle::primary, 0.15));
    paintRipple(p, card);
  }

 private:
  std::function<QString()> label_;
  QImage picture_;
  ui::IconKind fallback_;
  bool highlighted_ = false;
};

namespace {

// ---- one home shortcut: a white card, its picture above its label ----

class HomeShortcut : public ui::TapSurface {
 public:
  HomeShortcut(int slot, QString label, ui::Action action, QWidget* parent)
      : TapSurface(ui::ColorStyle::primary, parent),
        label_(std::move(label)),
        picture_(shortcutPicture(homeShortcutCandidates(slot))) {
    setObjectName(QStringLiteral("home_") + QString::number(slot));
    setAccessibleName(label_);
    setAction(std::move(action));
    setCursor(Qt::PointingHandCursor);
  }
  QString label() const { return label_; }
  bool showsPicture() const { return !picture_.isNull(); }
  // Big screens get the bigger label and sign.
  void setSizeHintValue(int hint) {
    large_ = hint >= 500;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    card.addRoundedRect(outer, ui::radius::xl, ui::radius::xl);
    p.fillPath(card, ui::ColorStyle::background100);
    p.setPen(QPen(ui::Palette::tileBorder, ui::metrics::hairline));
    p.drawPath(card);

    QFont f = ui::type::body.weighted(QFont::Bold).font();
    f.setPointSizeF(large_ ? 13 : 11);
    const QFontMetricsF fm(f);
    const QStringList lines = twoLines(fm, width() - 12);
    const qreal labelHeight = lines.size() * fm.lineSpacing();
    const QRectF pictureBox = outer.adjusted(8, 8, -8, -(labelHeight + 12));
    if (pictureBox.height() > 8 && pictureBox.width() > 8) {
      if (!picture_.isNull()) {
        QSizeF fitted = QSizeF(picture_.size()).scaled(pictureBox.size(), Qt::KeepAspectRatio);
        const QRectF at(pictureBox.center().x() - fitted.width() / 2,
                        pictureBox.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
        QPainterPath round;
        round.addRoundedRect(at, ui::radius::m, ui::radius::m);
        p.save();
        p.setClipPath(round);
        p.drawImage(at, picture_);
        p.restore();
      } else {
        const qreal side =
            std::min<qreal>(large_ ? 38 : 28, std::min(pictureBox.width(), pictureBox.height()));
        ui::paintIcon(
            p, ui::IconKind::document,
            QRectF(pictureBox.center().x() - side / 2, pictureBox.center().y() - side / 2, side, side),
            ui::ColorStyle::primary);
      }
    }
    p.setPen(ui::Palette::tileTitle);
    p.setFont(f);
    qreal y = outer.bottom() - 6 - labelHeight;
    for (const QString& line : lines) {
      p.drawText(QRectF(6, y, width() - 12, fm.lineSpacing()), Qt::AlignCenter, line);
      y += fm.lineSpacing();
    }
    paintFocusMark(p, card, ui::withOpacity(ui::ColorStyle::primary, 0.15));
    paintRipple(p, card);
  }

 private:
  // The label wrapped to the card's width, at most two lines, the second
  // elided.
  QStringList twoLines(const QFontMetricsF& fm, qreal width) const {
    QStringList out;
    QString rest = label_;
    while (!rest.isEmpty() && out.size() < 2) {
      if (out.size() == 1 || fm.horizontalAdvance(rest) <= width) {
        out << fm.elidedText(rest, Qt::ElideRight, width);
        break;
      }
      int cut = rest.size();
      while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > width) {
        const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
        cut = space > 0 ? space : cut - 1;
      }
      if (cut <= 0) cut = 1;
      out << rest.left(cut).trimmed();
      rest = rest.mid(cut).trimmed();
    }
    return out;
  }

  QString label_;
  QImage picture_;
  bool large_ = false;
};

// ---- one block of eight shortcuts ----

class HomeBlock : public QScrollArea {
 public:
  HomeBlock(QList<HomeShortcut*> cells, QWidget* parent) : QScrollArea(parent), cells_(std::move(cells)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    inner_ = new QWidget;
    inner_->setLayoutDirection(Qt::LeftToRight);
    for (HomeShortcut* c : cells_) {
      c->setParent(inner_);
      c->show();
    }
    setWidget(inner_);
    ui::paintBackground(viewport(), ui::ColorStyle::background100);
    ui::setVariant(verticalScrollBar(), "thin");
  }

  // Places the cells for a block of `width` x `height`.
  void arrange(bool landscape, int width, int height) {
    constexpr int kMargin = 8;
    int innerHeight = 0;
    int hint = 0;
    if (landscape) {
      const bool scrolls = height < 350;
      setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      const int rowHeight = std::max((height - 46) / 4, 76);
      const int usable = width - (scrolls ? verticalScrollBar()->sizeHint().width() : 0);
      const int cellWidth = std::max(0, (usable - 2 * kMargin - 10) / 2);
      for (int i = 0; i < cells_.size(); ++i)
        cells_[i]->setGeometry(kMargin + (i % 2) * (cellWidth + 10), kMargin + (i / 2) * (rowHeight + 10),
                               cellWidth, rowHeight);
      innerHeight = 2 * kMargin + 4 * rowHeight + 30;
      hint = rowHeight >= 115 ? height : 0;
    } else {
      setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      const int usable = width - verticalScrollBar()->sizeHint().width();
      const int cellWidth = std::max(0, usable - 2 * kMargin);
      const int cellHeight = qRound(cellWidth / 1.2);
      for (int i = 0; i < cells_.size(); ++i)
        cells_[i]->setGeometry(kMargin, kMargin + i * (cellHeight + 7), cellWidth, cellHeight);
      innerHeight = 2 * kMargin + 8 * cellHeight + 7 * 7;
      hint = height;
    }
    for (HomeShortcut* c : cells_) c->setSizeHintValue(hint);
    inner_->resize(width, innerHeight);
  }

 private:
  QList<HomeShortcut*> cells_;
  QWidget* inner_ = nullptr;
};

// ---- the animation and the logo between the blocks ----

const QColor kHubColour = ui::ColorStyle::background100;

// The box the picture's frames are shown in, as large as a frame. It paints
// every pixel of its own, so a new frame draws only this box: nothing beneath
// it is painted again (the page's fill, the window's background), which is
// most of what a frame would cost otherwise. An opaque frame is all it draws.
class FrameView : public QWidget {
 public:
  FrameView(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setFrame(const QPixmap& frame) {
    frame_ = frame;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QSize s = frame_.deviceIndependentSize().toSize();
    if (frame_.isNull() || frame_.hasAlphaChannel() || s != size()) p.fillRect(rect(), fill_);
    // Whole pixels: the frame is copied as it is, never resampled.
    p.drawPixmap(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), frame_);
  }

 private:
  QColor fill_;
  QPixmap frame_;
};

class HomeMiddle : public QWidget {
 public:
  // `fill`: the page's colour behind the picture.
  HomeMiddle(const QColor& fill, QWidget* parent) : QWidget(parent), logo_(hubPicture(kLogo)) {
    setObjectName(QStringLiteral("homeLogo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QByteArray bytes;
    try {
      bytes = platform::orbayProtectedAssets().loadSync(kAnimation);
    } catch (const platform::AssetError& e) {
      qWarning().noquote() << "Image asset " + kAnimation + ": " + e.message();
    }
    auto* picture = new ui::LoopingPicture(bytes, this);
    if (picture->isValid()) {
      animation_ = picture;
      view_ = new FrameView(fill, this);
      // Only the picture's box is drawn again, not the tiles around it.
      connect(animation_, &ui::LoopingPicture::frameChanged, this, [this] { showFrame(); });
    } else {
      qWarning().noquote() << "Image asset " + kAnimation + ": not an animation";
      delete picture;
    }
  }
  void place(const QRectF& animation, const QRectF& logo) {
    animationArea_ = animation;
    logoBox_ = logo;
    if (view_) showFrame();
    update();
  }
  bool hasAnimation() const { return animation_ != nullptr; }
  bool isAnimating() const { return animation_ && animation_->isPlaying(); }

  static inline const QString kLogo = QStringLiteral("assets/images/logo com9.jpg");
  static inline const QString kAnimation = QStringLiteral("assets/images/splesh.gif");

 protected:
  // The picture plays only while someone can see it: the hub shown, its
  // window active, not minimised and on screen. A till left on the hub with
  // another window in front, or another page over the hub, rests.
  void showEvent(QShowEvent*) override {
    watchWindow();
    refreshPlaying();
  }
  void hideEvent(QHideEvent*) override { refreshPlaying(); }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) refreshPlaying();
    QWidget::changeEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::WindowStateChange:
      case QEvent::Expose:
      case QEvent::Hide:
      case QEvent::Show:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        // After the window has taken the change.
        QMetaObject::invokeMethod(
            this, [this] { refreshPlaying(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!logo_.isNull() && !logoBox_.isEmpty()) {
      const QSizeF s = QSizeF(logo_.size()).scaled(logoBox_.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(logoBox_.center().x() - s.width() / 2, logoBox_.center().y() - s.height() / 2,
                         s.width(), s.height()),
                  logo_);
    }
  }

 private:
  void showFrame() {
    const QPixmap frame = animation_->frameFitting(animationArea_.size().toSize(), devicePixelRatioF());
    const QSize s = frame.deviceIndependentSize().toSize();
    const QPoint c = animationArea_.center().toPoint();
    view_->setGeometry(QRect(QPoint(c.x() - s.width() / 2, c.y() - s.height() / 2), s));
    view_->setFrame(frame);
  }
  void watchWindow() {
    QWidget* w = window();
    if (w == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    if (watchedHandle_) watchedHandle_->removeEventFilter(this);
    watched_ = w;
    watchedHandle_ = w ? w->windowHandle() : nullptr;
    if (watched_) watched_->installEventFilter(this);
    if (watchedHandle_) watchedHandle_->installEventFilter(this);
  }
  void refreshPlaying() {
    if (!animation_) return;
    QWidget* w = window();
    const QWindow* handle = w ? w->windowHandle() : nullptr;
    const bool seen =
        isVisible() && w && w->isActiveWindow() && !w->isMinimized() && handle && handle->isExposed();
    animation_->setPlaying(seen);
  }

  QImage logo_;
  ui::LoopingPicture* animation_ = nullptr;
  FrameView* view_ = nullptr;
  QRectF animationArea_;
  QRectF logoBox_;
  QPointer<QWidget> watched_;
  QPointer<QWindow> watchedHandle_;
};

// ---- the home screen: two blocks at the edges, the middle between ----

class HomeGrid : public QWidget {
 public:
  HomeGrid(HomeBlock* left, HomeBlock* right, QWidget* parent)
      : QWidget(parent), left_(left), right_(right), middle_(new HomeMiddle(kHubColour, this)) {
    setObjectName(QStringLiteral("homeGrid"));
    setMinimumHeight(360);
    // The cells keep their order left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    left_->setParent(this);
    right_->setParent(this);
    left_->show();
    right_->show();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const qreal W = width();
    const qreal H = height();
    const QSize screen = window() ? window()->size() : size();
    const bool landscape = screen.width() > screen.height();
    const bool compact = !landscape && std::min(screen.width(), screen.height()) < 600;
    const qreal blockWidth = landscape ? std::clamp((H - 46) / 4 * 2.2 + 26, 0.0, std::max(0.0, 0.28 * W))
                                       : std::clamp(0.28 * W, 76.0, 190.0);
    const qreal inset = std::clamp(0.015 * H, 4.0, 14.0);
    const qreal blockHeight = std::clamp(H - inset - 8, 0.0, std::max(0.0, H));
    const int bw = qRound(blockWidth);
    const int bh = qRound(blockHeight);
    left_->setGeometry(6, qRound(inset), bw, bh);
    right_->setGeometry(width() - 6 - bw, qRound(inset), bw, bh);
    left_->arrange(landscape, bw, bh);
    right_->arrange(landscape, bw, bh);

    const qreal logoHeight = compact ? std::clamp(0.09 * H, 36.0, 64.0) : std::clamp(0.14 * H, 48.0, 100.0);
    const qreal logoWidth = landscape ? 0.3 * W : 0.35 * W;
    const qreal animHeight = compact ? std::clamp(0.3 * W, 64.0, 140.0) : std::clamp(0.27 * H, 80.0, 220.0);
    const qreal animWidth = landscape ? 0.28 * W : 0.3 * W;
    const qreal gapLeft = 6 + blockWidth;
    const qreal gapWidth = std::max(0.0, W - 2 * gapLeft);
    const qreal centre = gapLeft + gapWidth / 2;
    const qreal w1 = std::min(animWidth, gapWidth);
    const qreal w2 = std::min(logoWidth, gapWidth);
    const qreal top = std::max(0.0, (H - animHeight - logoHeight - ui::space::m) / 2);
    middle_->setGeometry(0, 0, width(), height());
    middle_->lower();
    middle_->place(QRectF(centre - w1 / 2, top, w1, animHeight),
                   QRectF(centre - w2 / 2, top + animHeight + ui::space::m, w2, logoHeight));
  }

 private:
  HomeBlock* left_;
  HomeBlock* right_;
  HomeMiddle* middle_;
};

struct Slot {
  const char* labelKey;
  const char* route;  // empty: opened by its own step
};

// Slots 1..16 of the home grid.
const Slot kSlots[16] = {
    {"home_pos", ""},
    {"home_menu", ui::routes::kItems},
    {"home_purchase_entry", ui::routes::kPurchaseEntry},
    {"home_recipe", ui::routes::kInventory},
    {"home_ai_menu", ui::routes::kBarcodePrinter},
    {"home_expense_entry", ui::routes::kExpenses},
    {"home_inventory", ui::routes::kReceivePayment},
    {"home_pos_record", ui::routes::kRecords},
    {"home_quotation", ui::routes::kQuotations},
    {"home_settings", ""},
    {"work_periods", ""},
    {"home_tables", ui::routes::kCustomers},
    {"home_kitchen_display", ui::routes::kStockLedger},
    {"home_waiters", ui::routes::kWaiters},
    {"home_sales_rerun", ui::routes::kCreditNotes},
    {"home_printer_settings", ui::routes::kRetailReportQr},
};

// The routes of the six selling layouts by code.
QString layoutRoute(const QString& code) { return code; }

// Over the whole hub while the catalogue publisher exports: it takes every
// press, drag, wheel turn and touch and draws nothing, so the hub looks as it
// did and answers no pointer until the export has ended. Keys still reach
// the hub.
class HubPointerShield : public QWidget {
 public:
  explicit HubPointerShield(QWidget* hub) : QWidget(hub) {
    setObjectName(QStringLiteral("hubPointerShield"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::NoFocus);
    hub->installEventFilter(this);
    setGeometry(hub->rect());
    hide();
  }
  void cover(bool on) {
    if (on) {
      setGeometry(parentWidget()->rect());
      raise();
    }
    setVisible(on);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::ContextMenu:
        event->accept();
        return true;
      default:
        return QWidget::event(event);
    }
  }
};

struct Tile {
  QString right;  // empty: always shown
  QString title;
  QString subtitle;
  std::function<void()> tap;
};

}  // namespace

DashboardPage::DashboardPage(store::Record account, QWidget* parent)
    : DashboardPage(std::move(account), DashboardWorkOptions{}, parent) {}

DashboardPage::DashboardPage(store::Record account, DashboardWorkOptions workOptions, QWidget* parent)
    : ui::PageScaffold(QString(), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("DashboardPage"));
  setTopBarVisible(false);
  setBodyColor(kHubColour);

  auto* root = new QWidget;
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* barHolder = new QWidget;
  barHolder->setObjectName(QStringLiteral("sectionBar"));
  bar_ = new QHBoxLayout(barHolder);
  bar_->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
  bar_->setSpacing(ui::space::xs);
  auto* barScroll = new QScrollArea;
  barScroll->setWidget(barHolder);
  barScroll->setWidgetResizable(true);
  barScroll->setFrameShape(QFrame::NoFrame);
  barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui::setVariant(barScroll->horizontalScrollBar(), "thin");
  barScroll->setFixedHeight(HubBarButton::kHeight + 2 * ui::space::s + 6);
  column->addWidget(barScroll);
  auto* rule = new QWidget;
  rule->setObjectName(QStringLiteral("sectionBarRule"));
  rule->setFixedHeight(1);
  ui::paintBackground(rule, ui::Palette::divider);
  column->addWidget(rule);
  auto* contentHolder = new QWidget;
  content_ = new QVBoxLayout(contentHolder);
  content_->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  column->addWidget(contentHolder, 1);
  setBodyFillsPage(true);
  setBody(root);

  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { rebuild(); });
  _loadMuteState();
  work_ = new DashboardWork(
      this, [this] { return posOpen_; }, [this] { return muted_; }, std::move(workOptions));
  // The banners stand atop an open section; the home grid shows none.
  connect(work_, &DashboardWork::alertsChanged, this, [this] {
    if (!selectedSection_.isEmpty()) rebuild();
  });
  rebuild();
  auto* shield = new HubPointerShield(this);
  pointerShield_ = shield;
  connect(&cloud::CatalogBackgroundSync::changes(), &cloud::CatalogSyncSignals::writingChanged, shield,
          [shield](bool writing) { shield->cover(writing); });
  shield->cover(cloud::CatalogBackgroundSync::writing());

  // The page's start: after the first frame the framed window, then the
  // rights and the work period, both read off the UI thread.
  QTimer::singleShot(0, this, [] { platform::RetailWindow::send(2); });
  QTimer::singleShot(0, this, [this] {
    (void)_loadUserRights();
    (void)_refreshWorkPeriod();
  });
  work_->start();
}

bool DashboardPage::isStaffUser() const { return users::RetailUserRights::isStaff(account_); }

bool DashboardPage::_allowed(const QString& right) const {
  if (!isStaffUser()) return true;
  return rightsLoaded_ && users::RetailUserRights::allowed(userRights_, right.toStdString());
}

bool DashboardPage::sectionAllowed(const QString& section) const {
  if (!isStaffUser()) return true;
  for (const users::RightGroup& group : users::kRightGroups) {
    if (section != QLatin1String(group.id)) continue;
    for (const users::RightKey& key : group.keys)
      if (_allowed(QString::fromUtf8(key.key))) return true;
    return false;
  }
  return true;
}

QCoro::Task<> DashboardPage::_loadUserRights() {
  QPointer<DashboardPage> self(this);
  if (!isStaffUser()) {
    rightsLoaded_ = true;
    rebuild();
    Q_EMIT rightsLoadFinished();
    co_return;
  }
  const QString id = store::text(account_, "id");
  auto work = ui::runInBackground([id] { return users::RetailUserRights::readStaff(id); });
  store::StoreResult<store::Record> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    qWarning().noquote() << "Cannot load user rights: " + out.error;
    userRights_ = store::Record::object();
  } else {
    userRights_ = out.value;
  }
  rightsLoaded_ = true;
  rebuild();
  Q_EMIT rightsLoadFinished();
}

QCoro::Task<> DashboardPage::rightsReady() {
  if (rightsLoaded_) co_return;
  co_await qCoro(this, &DashboardPage::rightsLoadFinished);
}

void DashboardPage::_loadMuteState() { muted_ = platform::Preferences::getBool(kMutePreference, false); }

void DashboardPage::_toggleMute() {
  muted_ = !platform::Preferences::getBool(kMutePreference, false);
  platform::Preferences::setBool(kMutePreference, muted_);
  rebuildBar();
  work_->muteChanged();
}

void DashboardPage::_denyAccess() {
  ui::MessageBarOptions options;
  options.durationMs = 4000;
  ui::MessageBar::show(this, kDenied, options);
}

void DashboardPage::onSectionTap(const QString& section) {
  if (!sectionAllowed(section)) {
    _denyAccess();
    return;
  }
  _selectCategory(section);
}

void DashboardPage::_selectCategory(const QString& section) {
  selectedSection_ = selectedSection_ == section ? QString() : section;
  animateNext_ = true;
  rebuild();
  Q_EMIT sectionChanged();
}

// ---- drawing ----

void DashboardPage::rebuild() {
  rebuildBar();
  if (shown_) {
    content_->removeWidget(shown_);
    shown_->hide();
    shown_->deleteLater();
  }
  const bool home = selectedSection_.isEmpty();
  // The home blocks keep their own small insets from the body's edges.
  const int margin = home ? 0 : ui::space::m;
  content_->setContentsMargins(margin, margin, margin, margin);
  shown_ = home ? buildHomeGrid() : buildSection(selectedSection_);
  content_->addWidget(shown_);
  if (!home && animateNext_) {
    // A newly opened section grows into place.
    auto* grow = new QPropertyAnimation(shown_, "maximumHeight", shown_);
    grow->setDuration(300);
    grow->setEasingCurve(QEasingCurve::InOutQuad);
    grow->setStartValue(0);
    grow->setEndValue(std::max(1, content_->parentWidget()->height()));
    connect(grow, &QPropertyAnimation::finished, shown_,
            [w = shown_] { w->setMaximumHeight(QWIDGETSIZE_MAX); });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
  }
  animateNext_ = false;
}

void DashboardPage::rebuildBar() {
  ui::clearLayout(bar_);
  using K = ui::IconKind;
  struct Def {
    QString key;
    std::function<QString()> label;
    QString picture;
    K icon;
    std::function<void()> tap;
  };
  auto section = [this](const QString& key) { return [this, key] { onSectionTap(key); }; };
  auto nav = [](const char* english) { return [e = QString::fromUtf8(english)] { return topNavLabel(e); }; };
  auto shortcut = [](const char* key) { return [k = QString::fromUtf8(key)] { return shortcutLabel(k); }; };
  auto pic = [](const char* name) { return QStringLiteral("assets/images/") + QString::fromUtf8(name); };
  const QList<Def> defs{
      {QStringLiteral("master"), nav("Master Entry"), pic("master.jpg"), K::inventory,
       section(QStringLiteral("master"))},
      {QStringLiteral("Pos Settting"), nav("Pos Settting"), pic("possetting.jpg"), K::expandMore,
       section(QStringLiteral("Pos Settting"))},
      {QStringLiteral("accounts"), nav("Accounts"), pic("acount.jpg"), K::checkCircleRounded,
       section(QStringLiteral("accounts"))},
      {QStringLiteral("reports"), nav("Report & Record"), pic("report.jpg"), K::document,
       section(QStringLiteral("reports"))},
      {QStringLiteral("transaction"), nav("Transaction"), pic("trensection.jpg"), K::arrowForwardIos,
       section(QStringLiteral("transaction"))},
      {QStringLiteral("customers"), nav("Customer & Supplier"), pic("cust.jpg"), K::image,
       section(QStringLiteral("customers"))},
      {QStringLiteral("translation"), nav("AI Tools"), pic("deshboard/ai tool.jpg"), K::searchOff,
       section(QStringLiteral("translation"))},
      {QStringLiteral("retail-cloud"), shortcut("cloud_menu"), pic("deshboard/tableqr.jpg"), K::cloudUpload,
       section(QStringLiteral("retail-cloud"))},
      {QStringLiteral("backup"), shortcut("backup"), pic("back.jpg"), K::cloudUpload,
       [this] {
         if (!_allowed(QStringLiteral("pos_settting_2"))) return _denyAccess();
         (void)openRoute(ui::routes::kBackupRestore, shortcutLabel(QStringLiteral("backup")), account_);
       }},
      {QStringLiteral("language"), shortcut("language"), pic("lang.jpg"), K::search,
       [this] { (void)_showLanguagePicker(); }},
      {QStringLiteral("sound"), muted_ ? shortcut("muted") : shortcut("sound"),
       muted_ ? pic("muted.png") : pic("sound.png"), muted_ ? K::close : K::warningRounded,
       [this] { _toggleMute(); }},
      {QStringLiteral("logout"), nav("Logout"), pic("images (86).jpg"), K::arrowBack,
       [this] { (void)_confirmLogout(); }},
  };
  for (const Def& d : defs) {
    auto* b = new HubBarButton(d.key, d.label, d.picture, d.icon, d.tap, bar_->parentWidget());
    b->setHighlighted(d.key == selectedSection_);
    bar_->addWidget(b);
  }
  bar_->addStretch(1);
}

QWidget* DashboardPage::buildHomeGrid() {
  auto block = [this](int first) {
    QList<HomeShortcut*> cells;
    for (int i = 0; i < 8; ++i) {
      int slot = first + i;
      if (slot == 8)
        slot = 15;  // slots 8 and 15 trade places
      else if (slot == 15)
        slot = 8;
      cells << new HomeShortcut(
          slot, shortcutLabel(QString::fromUtf8(kSlots[slot - 1].labelKey)),
          [this, slot] { (void)onHomeShortcutTap(slot); }, nullptr);
    }
    auto* b = new HomeBlock(cells, nullptr);
    b->setObjectName(first == 1 ? QStringLiteral("homeLeft") : QStringLiteral("homeRight"));
    return b;
  };
  return new HomeGrid(block(1), block(9), nullptr);
}

QWidget* DashboardPage::buildSection(const QString& section) {
  namespace r = ui::routes;
  const store::Record acct = account_;
  // A tap that opens a route's screen (or the plain page) with `arg`.
  auto open = [this](const char* route, QString title, store::Record arg = store::Record::object()) {
    return [this, route, title, arg] { (void)openRoute(QString::fromUtf8(route), title, arg); };
  };
  auto nav = [](const char* e) { return topNavLabel(QString::fromUtf8(e)); };
  auto sc = [](const char* k) { return shortcutLabel(QString::fromUtf8(k)); };
  auto S = [](const char* t) { return QString::fromUtf8(t); };
  const bool primary = !isStaffUser();
  const QString userId = store::text(acct, "id").isEmpty() ? S("primary") : store::text(acct, "id");
  QList<QList<Tile>> rows;
  QString heading;
  if (section == QLatin1String("transaction")) {
    rows = {{{S("transaction_1"), S("point_of_sale"), S("start_sale"), [this] { (void)_openPointOfSale(); }},
             {S("transaction_2"), S("Stock Ledger"), S("View stock movement"),
              open(r::kStockLedger, S("Stock Ledger"), acct)}},
            {{S("transaction_3"), S("purchase_entry"), S("start_purchase"),
              open(r::kPurchaseEntry, S("purchase_entry"), acct)},
             {S("transaction_4"), S("expense_entry"), S("start_expense"),
              open(r::kExpenses, S("expense_entry"), acct)}},
            {{S("transaction_5"), S("Inventory Management"), S("Stock levels and inventory"),
              open(r::kInventory, S("Inventory Management"), acct)}}};
  } else if (section == QLatin1String("master")) {
    rows = {{{S("master_1"), S("Inventory Management"), S("Manage stock"),
              open(r::kInventory, S("Inventory Management"), acct)}},
            {{S("master_2"), S("Product Categories"), S("Manage categories"),
              open(r::kProductCategories, S("Product Categories"))},
             {S("master_3"), S("Suppliers"), S("Manage suppliers"), open(r::kSuppliers, S("Suppliers"))}},
            {{S("master_4"), S("Products"), S("Manage products"), open(r::kItems, S("Products"), acct)},
             {S("master_5"), S("inventory"), S("manage_items"), open(r::kInventory, S("inventory"), acct)}}};
  } else if (section == QLatin1String("retail-cloud")) {
    heading = sc("cloud_menu");
    rows = {{{QString(), nav("Scan Cash Order QR"), nav("Scan customer QR and open checkout"),
              [this] {
                if (!_allowed(QStringLiteral("retail_cloud_scan_cash"))) return _denyAccess();
                (void)_scanRetailCashQr();
              }}},
            {{S("retail_cloud_1"), sc("retail_menu_qr"), nav("Open the Vendaro customer menu QR code"),
              open(r::kRetailOnlineQr, sc("retail_menu_qr"))}},
            {{S("retail_cloud_2"), sc("online_report_qr"), nav("Open secure online cloud reports QR code"),
              open(r::kRetailReportQr, sc("online_report_qr"))}},
            {{S("retail_cloud_3"), sc("link_report_login"),
              nav("Link or update your private Retail Reports Admin PIN"),
              open(r::kRetailReportLoginLink, sc("link_report_login"), acct)}},
            {{S("retail_cloud_4"), sc("cloud_order"), nav("View incoming Retail online orders"),
              open(r::kRetailCloudOrders, sc("cloud_order"))}},
            {{S("retail_cloud_5"), nav(cloudSyncing_ ? "Synchronizing..." : "Cloud Sync Now"),
              nav("Upload the next product image batch to cloud"), [this] { (void)_syncRetailCloudNow(); }}}};
    if (primary)
      rows.append(
          {{QStringLiteral("*primary"), S("Database Sync (Pilot)"), S("Android / Windows · Auto catalog V4"),
            open(r::kDeviceSyncPilot, S("Database Sync (Pilot)"))}});
    rows.append({{S("retail_cloud_6"), sc("cloud_menu_settings"),
                  nav("Configure store ID, cloud token and synchronization"),
                  open(r::kRetailCloud, sc("cloud_menu_settings"))}});
  } else if (section == QLatin1String("translation")) {
    rows = {{{S("translation_1"), nav("Bulk Item Translation"), S("Translate item names in bulk"),
              open(r::kBulkItemsTranslation, nav("Bulk Item Translation"))}},
            {{S("translation_2"), nav("Bulk Menu Scanner"), nav("Scan a menu image or PDF and add items"),
              open(r::kBulkMenuScanner, nav("Bulk Menu Scanner"), acct)}},
            {{S("translation_3"), nav("Barcode Printer"), nav("Create and print item barcodes"),
              open(r::kBarcodePrinter, nav("Barcode Printer"))}}};
  } else if (section == QLatin1String("customers")) {
    rows = {{{S("customers_1"), S("customer_info"), S("manage_customers_ledger"),
              open(r::kCustomers, S("customer_info"))}},
            {{S("customers_2"), S("supplier_info"), S("manage_suppliers_ledger"),
              open(r::kSuppliers, S("supplier_info"))}}};
  } else if (section == QLatin1String("reports")) {
    rows = {
        {{S("reports_1"), S("pos_record"), S("all_sales_records"), open(r::kRecords, S("pos_record"), acct)},
         {S("reports_2"), S("purchase_record"), S("all_purchases"),
          open(r::kPurchaseRecords, S("purchase_record"), acct)}},
        {{S("reports_3"), S("sale_tax"), S("sale_tax_report"), open(r::kBillItemsReport, S("sale_tax"))},
         {S("reports_4"), S("purchase_tax"), S("purchase_tax_report"),
          open(r::kPurchaseTaxReport, S("purchase_tax"))}},
        {{S("reports_5"), S("credit_notes"), S("cancelled_invoice_records"),
          open(r::kCreditNotes, S("credit_notes"), acct)},
         {S("reports_6"), S("wp_reports_title"), S("wp_reports_subtitle"),
          open(r::kWorkPeriodsReport, S("wp_reports_title"), acct)}},
        {{S("reports_7"), S("inventory_stock_ledger"), S("show_inventory_stock_ledger"),
          open(r::kStockLedger, S("inventory_stock_ledger"))},
         {S("reports_8"), S("raw_material_ledger"), S("show_raw_material_stock"),
          open(r::kRawMaterialRecord, S("raw_material_ledger"))}}};
  } else if (section == QLatin1String("accounts")) {
    if (primary) {
      store::Record financeArgument{{"userId", userId.toStdString()}, {"allowed", true}};
      store::Record advanced{{"userId", userId.toStdString()}, {"allowed", true}};
      const QString accounting = finance::financeLabel(QStringLiteral("Accounting Management"));
      rows.append({{QStringLiteral("*primary"), accounting,
                    finance::financeLabel(QStringLiteral("Chart of Accounts")),
                    open(r::kFinance, accounting, financeArgument)},
                   {QStringLiteral("*primary"), assetsTileTitle(),
                    finance::financeLabel(QStringLiteral("Bank Reconciliation")),
                    open(r::kFinanceAdvanced, assetsTileTitle(), advanced)}});
    }
    rows += {{{S("accounts_1"), S("sundry_debtors"), S("customer_outstanding_balances"),
               open(r::kSundryDebtors, S("sundry_debtors"))},
              {S("accounts_2"), S("sundry_creditors"), S("supplier_outstanding_balances"),
               open(r::kSundryCreditors, S("sundry_creditors"))}},
             {{S("accounts_3"), S("day_book"), S("show_day_book"), open(r::kDayBook, S("day_book"))},
              {S("accounts_4"), S("general_ledger"), S("show_all_ledgers"),
               open(r::kGeneralLedger, S("general_ledger"))}},
             {{S("accounts_5"), S("cash_bank"), S("cash_bank_book"), open(r::kCashBook, S("cash_bank"))},
              {S("accounts_6"), S("profit_loss"), S("profit_loss_report"),
               open(r::kProfitAndLoss, S("profit_loss"))}},
             {{S("accounts_7"), S("trial_balance"), S("view_trial_balance"),
               open(r::kTrialBalance, S("trial_balance"))},
              {S("accounts_8"), S("balance_sheet"), S("view_balance_sheet"),
               open(r::kBalanceSheet, S("balance_sheet"))}}};
  } else if (section == QLatin1String("Pos Settting")) {
    rows = {{{S("pos_settting_1"), S("settings"), S("manage_settings"), [this] { (void)openSettings(true); }},
             {S("pos_settting_2"), S("backup_restore"), S("secure_data_here"),
              open(r::kBackupRestore, S("backup_restore"), acct)}},
            {{S("pos_settting_3"), S("Barcode & Labels"), S("generate_item_barcode"),
              open(r::kBarcodePrinter, S("Barcode & Labels"))}}};
  }

  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("section_") + section);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::m);
  addBanners(column);
  if (!heading.isEmpty()) {
    auto* h = new ui::Text(heading);
    h->setObjectName(QStringLiteral("sectionHeading"));
    h->setTextStyle(ui::type::title.font(), ui::Palette::hubGold);
    column->addWidget(h);
  }
  for (const QList<Tile>& row : rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(ui::space::m);
    for (const Tile& t : row) {
      const bool shown = t.right.isEmpty() || t.right.startsWith(QLatin1Char('*')) || _allowed(t.right);
      if (!shown) {
        // A refused tile keeps its place empty; its neighbour keeps its half.
        line->addStretch(1);
        continue;
      }
      auto* tile = new ui::MenuWidget(t.title, t.subtitle, t.tap);
      tile->setObjectName(t.right.isEmpty() ? QStringLiteral("tile_scan_cash")
                                            : QStringLiteral("tile_") + t.right);
      line->addWidget(tile, 1);
    }
    column->addLayout(line);
  }
  column->addStretch(1);
  area->setWidget(inner);
  return area;
}

namespace {
QCoro::Task<> pollCloudOrdersOnce() {
  auto polling = cloud::RetailCloudSync::pollCloudOrders();
  co_await polling;
}
}  // namespace

void DashboardPage::addBanners(QVBoxLayout* column) {
  for (const WaiterCallEntry& call : work_->waiterCalls()) {
    QString name = call.tableName;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    auto* banner = new AlertBanner(AlertBanner::waiterLook(), QStringLiteral("waiter_called"), {},
                                   QStringLiteral("table_name"), {{QStringLiteral("name"), name}}, {});
    banner->setObjectName(QStringLiteral("waiterBanner"));
    auto* resolve =
        new ui::PrimaryButton(ui::Palette::noticeText, 40, QStringLiteral("resolve"),
                              [this, table = call.tableName] { work_->_resolveWaiterCall(table); });
    resolve->setObjectName(QStringLiteral("resolve"));
    resolve->setCornerRadius(ui::radius::m);
    resolve->setMinimumWidth(120);
    banner->setTrailing(resolve);
    column->addWidget(banner);
  }
  const int cloud = work_->pendingCloudCount();
  auto openCloudOrders = [this] {
    QPointer<DashboardPage> self(this);
    auto opening = [](QPointer<DashboardPage> hub) -> QCoro::Task<> {
      auto shown =
          hub->openRoute(ui::routes::kRetailCloudOrders, shortcutLabel(QStringLiteral("cloud_order")));
      co_await shown;
      if (hub && ui::Navigator::of(hub) && ui::Navigator::of(hub)->isCurrent(hub))
        platform::fireAndForget(pollCloudOrdersOnce(), QStringLiteral("Retail cloud order poll"));
    };
    (void)opening(self);
  };
  if (cloud > 0) {
    auto* banner = new AlertBanner(AlertBanner::cloudLook(), _retailCloudNotice() + QString::number(cloud),
                                   {}, _retailCloudAction(), {}, openCloudOrders);
    banner->setObjectName(QStringLiteral("cloudBanner"));
    column->addWidget(banner);
  }
  if (work_->pendingQrCount() > 0) {
    AlertBanner* banner = nullptr;
    if (cloud < 1) {
      banner = new AlertBanner(
          AlertBanner::qrLook(), QStringLiteral("pending_qr_orders"),
          {{QStringLiteral("count"), QString::number(work_->pendingQrCount())}},
          QStringLiteral("view_accept_orders"), {}, [this] {
            QPointer<DashboardPage> self(this);
            auto opening = [](QPointer<DashboardPage> hub) -> QCoro::Task<> {
              auto shown = hub->openRoute(ui::routes::kQrOrders, QStringLiteral("QR Orders"), hub->account_);
              co_await shown;
              if (hub && ui::Navigator::of(hub) && ui::Navigator::of(hub)->isCurrent(hub))
                hub->work_->_fetchPendingQrOrdersCount();
            };
            (void)opening(self);
          });
    } else {
      banner = new AlertBanner(AlertBanner::qrLook(), _retailCloudNotice() + QString::number(cloud), {},
                               _retailCloudAction(), {}, openCloudOrders);
    }
    banner->setObjectName(QStringLiteral("qrBanner"));
    column->addWidget(banner);
  }
}

// ---- opening screens ----

QCoro::Task<QVariant> DashboardPage::pushPage(QWidget* page) {
  auto* nav = ui::Navigator::of(this);
  if (!nav || !page) {
    delete page;
    co_return QVariant();
  }
  auto pushed = nav->push(page);
  QVariant result = co_await pushed;
  co_return result;
}

QCoro::Task<QVariant> DashboardPage::openRoute(const QString& route, const QString& title,
                                               const store::Record& argument) {
  QWidget* page = ui::makeRouteOrPlaceholder(route, title, argument);
  auto pushed = pushPage(page);
  QVariant result = co_await pushed;
  co_return result;
}

QCoro::Task<> DashboardPage::onHomeShortcutTap(int slot) {
  if (!_allowed(users::homeRightKey(slot))) {
    _denyAccess();
    co_return;
  }
  if (slot == 1) {
    auto opening = _openPointOfSale();
    co_await opening;
  } else if (slot == 11) {
    auto opening = _openWorkPeriods();
    co_await opening;
  } else if (slot == 10) {
    auto opening = openSettings(false);
    co_await opening;
  } else {
    const Slot& s = kSlots[slot - 1];
    auto opening =
        openRoute(QString::fromUtf8(s.route), shortcutLabel(QString::fromUtf8(s.labelKey)), account_);
    co_await opening;
  }
}

QCoro::Task<> DashboardPage::openSettings(bool reReadAccount) {
  QPointer<DashboardPage> self(this);
  auto opening = pushPage(new SettingPage(account_));
  co_await opening;
  if (!self || !reReadAccount || isStaffUser()) co_return;
  // Re-read by id: a PIN kept as a digest, or changed in the settings, no
  // longer matches a login with the PIN the hub holds.
  const QString id = store::text(account_, "id");
  if (id.isEmpty()) co_return;
  auto work = ui::runInBackground([id] { return store::Account::get(id); });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self || out.failed || !out.value) co_return;
  account_ = *out.value;
  rebuild();
}

QCoro::Task<> DashboardPage::_openPointOfSale() {
  if (posOpen_) co_return;
  posOpen_ = true;
  QPointer<DashboardPage> self(this);
  auto gate = ui::Routes::run(QString::fromLatin1(ui::flows::kActiveWorkPeriod), this, account_);
  const bool open = co_await gate;
  if (!self) co_return;
  auto refresh = _refreshWorkPeriod();
  co_await refresh;
  if (!self) co_return;
  if (!open) {
    posOpen_ = false;
    co_return;
  }
  const QString code = choosePosLayout(account_);
  const bool entered = platform::RetailWindow::enter();
  auto opening = openRoute(layoutRoute(code), QStringLiteral("point_of_sale"), account_);
  try {
    co_await opening;
  } catch (...) {
    // A selling screen that could not open must not leave the window in
    // selling mode nor the tile refusing every later tap.
    if (entered) platform::RetailWindow::leave();
    if (self) posOpen_ = false;
    throw;
  }
  if (entered) platform::RetailWindow::leave();
  if (!self) co_return;
  auto again = _refreshWorkPeriod();
  co_await again;
  if (self) posOpen_ = false;
}

bool isStoreSlug(const QString& slug) {
  static const QRegularExpression kSlug(QStringLiteral("^retail-[a-z0-9-]+$"));
  return kSlug.match(slug).hasMatch();
}

QCoro::Task<> DashboardPage::_scanRetailCashQr() {
  const QString slug = platform::Preferences::getString(QStringLiteral("orbay_retail_cloud_slug"))
                           .value_or(QString())
                           .trimmed();
  if (!isStoreSlug(slug)) {
    ui::MessageBarOptions options;
    options.durationMs = 4000;
    ui::MessageBar::show(this, QStringLiteral("Configure Retail Cloud Settings first."), options);
    co_return;
  }
  auto scanning =
      openRoute(ui::routes::kCloudCashOrderQrScanner, topNavLabel(QStringLiteral("Scan Cash Order QR")),
                store::Record{{"slug", slug.toStdString()}});
  co_await scanning;
}

QCoro::Task<> DashboardPage::_syncRetailCloudNow() {
  if (cloudSyncing_) co_return;
  QPointer<DashboardPage> self(this);
  cloudSyncing_ = true;
  rebuild();
  QString shown;
  bool failed = false;
  try {
    auto syncing = cloud::RetailCloudSync::syncAll();
    shown = ui::translate(co_await syncing);
  } catch (const core::Failure& f) {
    failed = true;
    shown = ui::translate(f.message());
  } catch (const std::exception& e) {
    failed = true;
    shown = ui::failureText(QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  ui::MessageBarOptions o;
  o.durationMs = failed ? 7000 : 5000;
  ui::MessageBar::show(this,
                       failed ? ui::translate(QStringLiteral("Retail cloud sync failed: @arg0"),
                                              {{QStringLiteral("arg0"), shown}})
                              : shown,
                       o);
  cloudSyncing_ = false;
  rebuild();
}

QCoro::Task<> DashboardPage::_openWorkPeriods() {
  QPointer<DashboardPage> self(this);
  auto opening = openRoute(ui::routes::kWorkPeriods, shortcutLabel(QStringLiteral("work_periods")), account_);
  co_await opening;
  if (!self) co_return;
  auto refresh = _refreshWorkPeriod();
  co_await refresh;
}

QCoro::Task<> DashboardPage::_refreshWorkPeriod() {
  QPointer<DashboardPage> self(this);
  // The hub keeps no work-period state: the open period, read by its index,
  // is all a redraw could show.
  auto work = ui::runInBackground([] { return sales::WorkPeriod::active().has_value(); });
  store::StoreResult<bool> out = co_await work;
  if (!self) co_return;
  if (out.failed) qWarning().noquote() << "Work period status: " + out.error;
}

namespace {

QPushButton* outlinedAction(const QString& text, int result, const char* tone) {
  QPushButton* b = ui::DialogBox::textAction(text, result);
  ui::setVariant(b, "loginOutline", tone);
  b->setMinimumWidth(120);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

QCoro::Task<> DashboardPage::_confirmLogout() {
  QPointer<DashboardPage> self(this);
  auto* no = outlinedAction(QStringLiteral("no"), QDialog::Rejected, "text");
  no->setObjectName(QStringLiteral("no"));
  auto* yes = outlinedAction(QStringLiteral("yes_logout"), QDialog::Accepted, "error");
  yes->setObjectName(QStringLiteral("yesLogout"));
  auto* dialog = new ui::DialogBox(QStringLiteral("logout_confirmation_title"),
                                   QStringLiteral("logout_confirmation_message"), {no, yes}, this);
  dialog->setObjectName(QStringLiteral("logoutDialog"));
  dialog->setLeading(roundPicture(QStringLiteral("assets/images/logout2.png"), ui::IconKind::arrowBack, 64,
                                  ui::ColorStyle::error));
  dialog->setCentred(true);
  dialog->setCardWidth(400);
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted) co_return;
  logout();
}

QCoro::Task<> DashboardPage::_showLanguagePicker() {
  struct Lang {
    const char* code;
    const char* label;
  };
  static const Lang kLangs[] = {{"en", "English"}, {"ar", "العربية"}, {"fr", "Français"},
                                {"ur", "اردو"},    {"bn", "বাংলা"},   {"tr", "Türkçe"}};
  QString current = i18n::AppLocale::languageCode();
  if (current.isEmpty()) current = QStringLiteral("en");
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("languageList"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  for (const Lang& l : kLangs) {
    const QString code = QString::fromUtf8(l.code);
    auto* row = new LanguageRow(code, languageFlag(code), QString::fromUtf8(l.label), QString(),
                                code == current, {}, {}, list);
    row->setAction([row, code] {
      // The choice is stored even when it is the language in use.
      i18n::AppLocale::change(code);
      platform::Preferences::setString(i18n::AppLocale::kPreferenceKey, code);
      for (QWidget* w = row->parentWidget(); w; w = w->parentWidget())
        if (auto* d = qobject_cast<QDialog*>(w)) return d->done(QDialog::Accepted);
    });
    rows->addWidget(row);
  }
  auto* close =
      ui::DialogBox::textAction(QStringLiteral("close"), QDialog::Rejected, ui::ColorStyle::text200);
  close->setObjectName(QStringLiteral("close"));
  auto* dialog =
      new ui::DialogBox(shortcutLabel(QStringLiteral("choose_language")), QString(), {close}, this);
  dialog->setObjectName(QStringLiteral("languagePicker"));
  dialog->addBody(list);
  dialog->setCardWidth(320 + 2 * 24);
  dialog->setDismissible(true);
  auto asking = ui::Navigator::showDialog(dialog, this);
  co_await asking;
}

void DashboardPage::logout() {
  auto* nav = ui::Navigator::of(this);
  if (!nav) return;
  // Nothing of the hub's background work outlives the session.
  work_->dispose();
  if (QWidget* login = ui::Routes::make(ui::routes::kLogin)) nav->replaceAll(login);
}

}  // namespace dashboard
