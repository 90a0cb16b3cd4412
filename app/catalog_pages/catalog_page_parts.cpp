/*
 * Provides the building blocks of the catalogue's list pages and the name sort behind them.
 * TileFlow computes its own geometry, with one routine serving both measuring and placing.
 * CategoryChipRow keeps its state in fields and builds a whole new strip of chips on each setter
 * call or tap, so no chip has to be updated in place. The floating button and the picture row rely
 * on event filters that watch another widget and let its events pass on.
 */
#include <app/catalog_pages/catalog_page_parts.h>

#include <app/platform/asset_bundle.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/controls_upload.h>
#include <app/ui/product_cards.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace catalog_pages {

// ------------------------------------------------------------------ tiles

TileFlow::TileFlow(QWidget* parent, int gap) : QWidget(parent), gap_(gap < 0 ? ui::space::m : gap) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The flow becomes the tile's parent and owner. Setting a parent hides a widget, so the tile
// appears only once layoutFor() places and shows it. That is done here at once, because a new tile
// that fits an existing row may leave the flow's size unchanged and then no resize event follows.
void TileFlow::add(QWidget* tile) {
  tile->setParent(this);
  tiles_.append(tile);
  updateGeometry();
  if (width() > 0) layoutFor(width(), true);
}

// The tiles leave the list at once but are destroyed only back in the event loop, so a tile whose
// own handler leads here is not deleted under that handler.
void TileFlow::clear() {
  for (QWidget* t : tiles_) t->deleteLater();
  tiles_.clear();
  updateGeometry();
}

QSize TileFlow::sizeHint() const { return {std::max(width(), 1), layoutFor(std::max(width(), 1), false)}; }

void TileFlow::resizeEvent(QResizeEvent*) { layoutFor(width(), true); }

// A turned reading direction mirrors the tiles without changing the size, so resizeEvent() would
// not catch it.
void TileFlow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) layoutFor(width(), true);
}

// Fills rows greedily and returns the total height; tiles are moved only when `place` is set. With
// a gap of 10 and a width of 300, 280 is usable: two tiles of 100 take 210, a third would need 320
// and starts the next row. The row is centred from x = (300 - 210) / 2 = 45. With no tiles the
// result is just one gap.
int TileFlow::layoutFor(int width, bool place) const {
  const int gap = gap_;
  int y = gap;
  int i = 0;
  while (i < tiles_.size()) {
    int rowWidth = 0, rowHeight = 0, j = i;
    while (j < tiles_.size()) {
      const QSize s = tiles_[j]->sizeHint();
      const int next = rowWidth + (j > i ? gap : 0) + s.width();
      // The first tile of a row is accepted whatever its width, so a tile wider than the flow gets
      // a row to itself and the outer loop still advances.
      if (j > i && next > width - 2 * gap) break;
      rowWidth = next;
      rowHeight = std::max(rowHeight, s.height());
      ++j;
    }
    if (place) {
      int x = (width - rowWidth) / 2;
      for (int k = i; k < j; ++k) {
        const QSize s = tiles_[k]->sizeHint();
        QRect r(x, y, s.width(), s.height());
        // QRect::right() is x + width - 1, hence the extra 1. In the example above the tile at 45
        // moves to 300 - 144 - 1 = 155, so the first tile ends up rightmost.
        if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width - r.right() - 1);
        tiles_[k]->setGeometry(r);
        tiles_[k]->show();
        x += s.width() + gap;
      }
    }
    y += rowHeight + gap;
    i = j;
  }
  return y;
}

void placeFloatingButton(QWidget* page, QWidget* button) {
  const int m = ui::space::xxl;
  const int x = page->layoutDirection() == Qt::RightToLeft ? m : page->width() - m - button->width();
  button->move(x, page->height() - m - button->height());
  button->raise();
}

namespace {

// The page is both parent and watched object. Its resize and direction events reposition the
// button, and the filter returns false so the page still handles them itself.
class FloatingAdd : public ui::TapSurface {
 public:
  FloatingAdd(QWidget* page, QColor fill) : ui::TapSurface(ui::ColorStyle::background100, page), fill_(fill) {
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    page->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parent() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutDirectionChange))
      placeFloatingButton(parentWidget(), this);
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // Leaves room for the shadow: in the 56 by 56 widget the circle spans 1 to 53 vertically, and
    // its copy shifted down by 2 ends at 55, still inside.
    circle.addEllipse(QRectF(rect()).adjusted(2, 1, -2, -3));
    p.fillPath(circle.translated(0, 2), ui::withOpacity(ui::Palette::ink, 0.15));
    p.fillPath(circle, fill_);
    paintRipple(p, circle);
    p.setPen(QPen(ui::ColorStyle::background100, 3, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = circle.boundingRect().center();
    p.drawLine(c - QPointF(10, 0), c + QPointF(10, 0));
    p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
  }

 private:
  QColor fill_;
};

}  // namespace

QWidget* makeFloatingAdd(QWidget* page, const QColor& fill, const QString& tooltip,
                         std::function<void()> action) {
  auto* button = new FloatingAdd(page, fill);
  if (!tooltip.isEmpty()) button->setToolTip(ui::translate(tooltip));
  button->setAction(std::move(action));
  placeFloatingButton(page, button);
  return button;
}

namespace {

// Belongs to the row as its child and so goes away with it. A release on the badge is ignored
// here, and no event is swallowed, so the row's own handling still runs.
class PictureRowFilter : public QObject {
 public:
  PictureRowFilter(ui::UploadButton* row, std::function<void()> tap)
      : QObject(row), row_(row), tap_(std::move(tap)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease &&
        !row_->badgeRect().contains(static_cast<QMouseEvent*>(e)->pos()))
      tap_();
    return false;
  }

 private:
  ui::UploadButton* row_;
  std::function<void()> tap_;
};

}  // namespace

void onPictureRowTap(ui::UploadButton* row, std::function<void()> tap) {
  row->installEventFilter(new PictureRowFilter(row, std::move(tap)));
}

// ------------------------------------------------------------------ chips

namespace {

std::optional<QImage> pictureOf(const store::Record& category) {
  const QString path = store::text(category, "image");
  if (path.isEmpty() || !QFileInfo::exists(path)) return std::nullopt;
  QImage image(path);
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace

CategoryChipRow::CategoryChipRow(QString allLabel, QWidget* parent)
    : QScrollArea(parent), allLabel_(std::move(allLabel)) {
  setObjectName(QStringLiteral("categoryChips"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFixedHeight(75 + 2 * ui::space::s + 8);
  viewport()->setAutoFillBackground(false);
  rebuild();
}

// Categories from an earlier load stay in place, so a reload shows the indicator together with the
// old chips until setCategories() replaces them.
void CategoryChipRow::setLoading() {
  loading_ = true;
  rebuild();
}

void CategoryChipRow::setCategories(store::RecordList categories) {
  loading_ = false;
  categories_ = std::move(categories);
  rebuild();
}

// A control set earlier is not carried over by rebuild(): it stays in the old strip and is deleted
// with it.
void CategoryChipRow::setLeading(QWidget* leading) {
  leading_ = leading;
  rebuild();
}

void CategoryChipRow::setFirstChipPicture(bool shown) {
  firstPicture_ = shown;
  rebuild();
}

void CategoryChipRow::setUnnamedLabel(QString label) {
  unnamed_ = std::move(label);
  rebuild();
}

void CategoryChipRow::setSelected(std::optional<QString> id) {
  selected_ = std::move(id);
  rebuild();
}

QStringList CategoryChipRow::names() const {
  QStringList out{allLabel_};
  for (const store::Record& c : categories_) out << chipName(c);
  return out;
}

// The choice is stored and drawn before the signal, so a slot reading selected() sees the new
// value. setSelected() makes the same change without emitting `chosen`.
void CategoryChipRow::tap(std::optional<QString> id) {
  selected_ = id;
  rebuild();
  Q_EMIT chosen(std::move(id));
}

// The substitute stands in only for a null or missing name; a name stored as empty text is
// returned as it is.
QString CategoryChipRow::chipName(const store::Record& category) const {
  if (!unnamed_.isEmpty() && store::isNullOrMissing(category, "name")) return unnamed_;
  return store::text(category, "name");
}

// setWidget() deletes the previous strip and everything left in it, so pointers to chips do not
// survive this call. The scroll position is read first and put back last, to keep the reader's
// place across the swap.
void CategoryChipRow::rebuild() {
  const int scrolled = horizontalScrollBar()->value();
  strip_ = new QWidget;
  strip_->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
  row->setSpacing(ui::space::s);
  if (leading_) {
    // The old strip goes with setWidget(): the control moves to the new one.
    leading_->setParent(strip_);
    row->addWidget(leading_, 0, Qt::AlignVCenter);
  }
  std::optional<QImage> allPicture;
  if (firstPicture_) allPicture = platform::assetImage(QStringLiteral("assets/images/all.png"));
  auto* all =
      new ui::PosCategoryWidget(!selected_, std::move(allPicture), allLabel_, [this] { tap(std::nullopt); });
  all->setObjectName(QStringLiteral("chipAll"));
  row->addWidget(all);
  if (loading_) {
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 4);
    row->addWidget(busy, 0, Qt::AlignVCenter);
  }
  for (const store::Record& c : categories_) {
    const QString id = store::text(c, "id");
    // A selected id that matches no category leaves every chip unmarked, "All" included, since
    // that one is marked only when nothing is selected.
    auto* chip = new ui::PosCategoryWidget(selected_ && *selected_ == id, pictureOf(c), chipName(c),
                                           [this, id] { tap(id); });
    chip->setObjectName(QStringLiteral("chip_") + id);
    row->addWidget(chip);
  }
  row->addStretch(1);
  setWidget(strip_);
  horizontalScrollBar()->setValue(scrolled);
}

// ------------------------------------------------------------------ bar pieces

QToolButton* makeBarAction(const QString& asset, const QString& tooltip, std::function<void()> action) {
  auto* b = new QToolButton;
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setIcon(QIcon(platform::assetPixmap(asset, QSize(96, 96))));
  b->setToolTip(tooltip);
  ui::setVariant(b, "barButton", "onColor");
  QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] {
    if (action) action();
  });
  return b;
}

QWidget* makeEmptyListPicture(QSize window) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("emptyList"));
  auto* column = new QVBoxLayout(box);
  // A window of 1280 by 800 gives 0.4 * 800 = 320 pixels. The lower bound of 1 keeps the scaling
  // width positive for a tiny or empty window.
  const int side = std::max(1, int(0.4 * std::min(window.width(), window.height())));
  if (window.height() > window.width()) column->addSpacing(window.width() / 2);
  auto* picture = new QLabel;
  const QImage image = platform::assetImage(QStringLiteral("assets/images/2748558.png"));
  if (!image.isNull())
    picture->setPixmap(QPixmap::fromImage(image.scaledToWidth(side, Qt::SmoothTransformation)));
  column->addWidget(picture, 0, Qt::AlignHCenter | Qt::AlignTop);
  column->addStretch(1);
  return box;
}

QSize windowSizeOf(const QWidget* w) {
  if (w->window() && !w->window()->size().isEmpty()) return w->window()->size();
  return w->screen() ? w->screen()->availableSize() : QSize(1280, 800);
}

// Names differing only in case compare equal, and the stable sort leaves such records in the order
// they came.
void sortByLowerName(store::RecordList& records) {
  std::stable_sort(records.begin(), records.end(), [](const store::Record& a, const store::Record& b) {
    return store::text(a, "name").toLower() < store::text(b, "name").toLower();
  });
}

store::RecordList categoriesByName() {
  store::RecordList all = store::ProductCategory::getAll();
  sortByLowerName(all);
  return all;
}

}  // namespace catalog_pages
