/*
 * Draws a header button that shows how many cloud orders are pending and leads from a QR scan to
 * the order list. A repeating timer drives refresh(), which reads the user's rights, samples the
 * count and resizes or repaints the widget; without the rights its size is zero. A left click,
 * Space or Return starts open(), which reads the rights afresh, pushes the scanner route, then the
 * orders route. Both are coroutines that can outlive the widget, so they check that it still
 * exists before touching members after a wait, and each has a busy flag against overlapping runs.
 */
#include <app/pos_pages/cloud_badge.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/platform/preferences.h>
#include <app/platform/tasks.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/translate.h>
#include <app/users/user_rights.h>

#include <QCoroFuture>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>

namespace pos {

namespace {

int g_periodMs = 3000;
constexpr int kSide = 46;
constexpr int kTile = 40;
const char kLiveMarker[] = "__orbaypos_live_cloud_orders__";

void showBar(QWidget* on, const QString& text) {
  ui::MessageBarOptions options;
  options.durationMs = 4000;
  ui::MessageBar::show(on, text, options);
}

}  // namespace

OrbayPosCloudBadge::OrbayPosCloudBadge(store::Record user, std::function<void()> onFlowEnd, QWidget* parent)
    : QWidget(parent),
      user_(std::move(user)),
      onFlowEnd_(std::move(onFlowEnd)),
      alive_(std::make_shared<bool>(true)) {
  setObjectName(QStringLiteral("cloudBadge"));
  setToolTip(QStringLiteral("Scan Cash Order QR / مسح طلب نقدي"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // Nothing shows, and no room is taken, until a refresh says the user may.
  setFixedSize(0, 0);
  timer_ = new QTimer(this);
  timer_->setInterval(g_periodMs);
  connect(timer_, &QTimer::timeout, this,
          [this] { platform::fireAndForget(refresh(), QStringLiteral("POS cloud badge")); });
  timer_->start();
  // Runs the first refresh once the event loop turns, so the badge need not wait a whole timer
  // period to appear.
  QTimer::singleShot(0, this,
                     [this] { platform::fireAndForget(refresh(), QStringLiteral("POS cloud badge")); });
}

OrbayPosCloudBadge::~OrbayPosCloudBadge() { *alive_ = false; }

// The constructor reads the period, so a change reaches badges created afterwards; timers already
// running keep theirs.
void OrbayPosCloudBadge::setPeriodForTesting(int ms) { g_periodMs = ms; }

// Whitespace alone counts as not configured. The slug's form is not tested here; open() does that.
bool OrbayPosCloudBadge::linkConfigured() {
  return !platform::Preferences::getString(QStringLiteral("orbay_retail_cloud_slug"), QString())
              .trimmed()
              .isEmpty();
}

// A count of 99 shows as "99" and 100 as "99+"; zero or missing rights give an empty string, which
// paintEvent takes as no pill.
QString OrbayPosCloudBadge::pillText() const {
  if (!permitted_ || count_ <= 0) return {};
  return count_ >= 100 ? QStringLiteral("99+") : QString::number(count_);
}

QSize OrbayPosCloudBadge::sizeHint() const { return permitted_ ? QSize(kSide, kSide) : QSize(0, 0); }

QCoro::Task<bool> OrbayPosCloudBadge::isPermitted() {
  const store::Record user = user_;
  // Users who are not staff pass without a rights read, so rightsReads_ stays unchanged for them.
  if (!users::RetailUserRights::isStaff(user)) co_return true;
  auto it = user.find("id");
  // The id may be stored as text or as a number: the number 7 becomes "7" through dump(). A
  // missing or null id stays an empty string.
  QString id;
  if (it != user.end() && !it->is_null())
    id =
        it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  ++rightsReads_;
  // The staff record is read again each time, so a change of rights takes
  // effect within one tick.
  auto reading = ui::runInBackground([id] { return users::RetailUserRights::readStaff(id); });
  const store::StoreResult<store::Record> rights = co_await reading;
  // A failed read is thrown, not reported as "not permitted": refresh() then keeps the badge as it
  // was, and open() shows the error.
  if (rights.failed) throw std::runtime_error(rights.error.toStdString());
  co_return users::RetailUserRights::allowed(rights.value, "retail_cloud_scan_cash") &&
      users::RetailUserRights::allowed(rights.value, "retail_cloud_4");
}

QCoro::Task<> OrbayPosCloudBadge::refresh() {
  // A tick that arrives while an earlier rights read is still pending is dropped, not queued.
  if (refreshing_) co_return;
  refreshing_ = true;
  QPointer<OrbayPosCloudBadge> self(this);
  // The coroutine holds its own share of the flag, so it can still read it after the destructor
  // has set it to false.
  std::shared_ptr<bool> alive = alive_;
  try {
    auto asking = isPermitted();
    const bool permitted = co_await asking;
    if (!*alive) co_return;
    const int count = permitted ? cloud::RetailCloudSync::pendingOrderCount().value() : 0;
    // Layout and painting are touched just when something changed, as most ticks may find the same
    // values.
    if (permitted != permitted_ || count != count_) {
      permitted_ = permitted;
      count_ = count;
      setFixedSize(sizeHint());
      updateGeometry();
      update();
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("POS cloud badge: ") + QString::fromUtf8(e.what());
  }
  if (*alive) refreshing_ = false;
}

// Clears opening_ before the callback, so the callback already sees the flow as ended and a new
// press is accepted.
void OrbayPosCloudBadge::finishFlow() {
  opening_ = false;
  platform::fireAndForget(refresh(), QStringLiteral("POS cloud badge"));
  if (onFlowEnd_) onFlowEnd_();
}

QCoro::Task<> OrbayPosCloudBadge::open() {
  if (opening_) co_return;
  opening_ = true;
  QPointer<OrbayPosCloudBadge> self(this);
  try {
    auto asking = isPermitted();
    const bool permitted = co_await asking;
    ui::Navigator* nav = self ? ui::Navigator::of(self) : nullptr;
    if (self && permitted && nav) {
      static const QRegularExpression kStoreSlug(QStringLiteral("^retail-[a-z0-9-]+$"));
      const QString slug = cloud::storeSlug();
      // "retail-shop-1" passes; "retail-" and "Retail-shop" do not, since at least one lowercase
      // letter, digit or hyphen must follow the prefix.
      if (!kStoreSlug.match(slug).hasMatch()) {
        showBar(this, ui::translate(QStringLiteral("Configure Cloud Settings first.")));
      } else {
        QPointer<ui::Navigator> navigator(nav);
        auto scanning = navigator->push(ui::makeRouteOrPlaceholder(
            ui::routes::kCloudCashOrderQrScanner, QStringLiteral("Scan Cash Order QR"), slug.toStdString()));
        const QVariant result = co_await scanning;
        // An invalid or empty result means no order was chosen, so the list is not opened.
        if (self && navigator && result.isValid() && !result.toString().isEmpty()) {
          // The scanner may have been open for long, so the rights are read again before the list
          // is shown.
          auto again = isPermitted();
          const bool still = co_await again;
          if (self && navigator && still) {
            const QString id = result.toString();
            // The marker stands for the list without a particular order and becomes a null record;
            // other text is passed on as the order's id.
            const store::Record which =
                id == QLatin1String(kLiveMarker) ? store::Record(nullptr) : store::Record(id.toStdString());
            auto listing = navigator->push(ui::makeRouteOrPlaceholder(
                ui::routes::kRetailCloudOrders, QStringLiteral("Live Cloud Orders"), which));
            (void)co_await listing;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    if (self)
      showBar(this,
              ui::translate(QStringLiteral("Cloud orders: @arg0"), {{"arg0", QString::fromUtf8(e.what())}}));
  }
  // Reached after refusals and errors too, so opening_ cannot stay set while the badge exists.
  if (self) finishFlow();
}

void OrbayPosCloudBadge::paintEvent(QPaintEvent*) {
  if (!permitted_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centres the tile with a margin of (46 - 40) / 2 = 3 on each side; the 9 inset below leaves a
  // 22 pixel icon.
  const QRectF tile((kSide - kTile) / 2.0, (kSide - kTile) / 2.0, kTile, kTile);
  QPainterPath shape;
  shape.addRoundedRect(tile, ui::radius::m, ui::radius::m);
  p.fillPath(shape, ui::Palette::cloudBadgeTile);
  ui::paintIcon(p, ui::IconKind::globe, tile.adjusted(9, 9, -9, -9), ui::ColorStyle::background100);
  const QString pill = pillText();
  if (pill.isEmpty()) return;
  QFont font = ui::type::micro.weighted(QFont::Bold).font();
  p.setFont(font);
  const QFontMetricsF m(font);
  const double h = m.height() + 2;
  // The width never falls below the height, so a single digit sits in a circle. With a text height
  // of 12 and a text width of 20, h is 14, w is 28 and the pill starts at x = 18, flush with the
  // right edge.
  const double w = std::max(h, m.horizontalAdvance(pill) + 8);
  const QRectF box(kSide - w, 0, w, h);
  QPainterPath round;
  round.addRoundedRect(box, h / 2, h / 2);
  p.fillPath(round, ui::Palette::cloudBadgePill);
  p.setPen(ui::ColorStyle::background100);
  p.drawText(box, Qt::AlignCenter, pill);
}

void OrbayPosCloudBadge::mousePressEvent(QMouseEvent* event) {
  // The pill is drawn on the tile: a tap anywhere on the square is the button.
  if (permitted_ && event->button() == Qt::LeftButton)
    platform::fireAndForget(open(), QStringLiteral("Cloud orders"));
}

// Other keys, and all keys while the rights are missing, go to the base class so normal key
// handling continues.
void OrbayPosCloudBadge::keyPressEvent(QKeyEvent* event) {
  if (permitted_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
    platform::fireAndForget(open(), QStringLiteral("Cloud orders"));
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace pos
