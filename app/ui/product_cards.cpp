#include <app/ui/product_cards.h>

#include <app/core/calculations.h>
#include <app/core/number_text.h>
#include <app/platform/asset_bundle.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

QFont sized(double size, QFont::Weight weight) {
  QFont f = ui::TextStyle{int(std::lround(size)), weight}.font();
  f.setPixelSize(std::max(1, int(std::lround(size))));
  return f;
}

// A picture file that exists and loads; a null image otherwise.
QImage pictureFile(const std::optional<QString>& path) {
  if (!path || path->trimmed().isEmpty() || !QFileInfo::exists(*path)) return {};
  return QImage(*path);
}

// `image` cropped to fill `box`.
void drawFilled(QPainter& p, const QImage& image, const QRectF& box) {
  const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF source((scaled.width() - box.width()) / 2 * image.width() / scaled.width(),
                      (scaled.height() - box.height()) / 2 * image.height() / scaled.height(),
                      box.width() * image.width() / scaled.width(),
                      box.height() * image.height() / scaled.height());
  p.drawImage(box, image, source);
}

// Up to `lines` lines of `text` in `box`, the last one ending in "…" when
// cut.
void drawLines(QPainter& p, const QString& text, const QRectF& box, int lines, Qt::Alignment align) {
  const QFontMetricsF fm(p.font());
  // Lines 1.2 times the size apart: the text part is sized for two such
  // lines and the price.
  const double step = 1.2 * p.font().pixelSize();
  QTextLayout layout(text, p.font());
  layout.beginLayout();
  QStringList out;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    QString part = text.mid(line.textStart(), line.textLength());
    if (i == lines - 1 && line.textStart() + line.textLength() < text.size())
      part = fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
    out << part.trimmed();
  }
  layout.endLayout();
  double y = box.top();
  for (const QString& l : out) {
    p.drawText(QRectF(box.left(), y, box.width(), step), int(align | Qt::AlignVCenter), l);
    y += step;
  }
}

void drawSign(QPainter& p, const QRectF& r, bool plus, const QColor& color) {
  p.save();
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = r.center();
  const double h = r.width() * 0.32;
  p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
  if (plus) p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
  p.restore();
}

QRect mirrored(const QWidget* w, QRect r) {
  if (w->layoutDirection() == Qt::RightToLeft) r.moveLeft(w->width() - r.right() - 1);
  return r;
}

}  // namespace

ProductCardMetrics productCardMetrics(QSizeF window, bool showPicture) {
  ProductCardMetrics m;
  const double w = window.width(), h = window.height();
  m.landscape = w > h;
  m.base = (w - 320 - 90 - 16) / 5;
  m.textSize = m.landscape ? std::clamp(m.base / 12, 14.0, 18.0) : 14;
  m.columns = m.landscape ? 5 : (std::min(w, h) >= 600 ? 3 : 2);
  m.side = m.landscape ? 320 : 50;
  m.textBlock = 3.6 * m.textSize + 8;
  m.width = (w - m.side - 90 - 16) / m.columns;
  if (m.landscape)
    m.height = showPicture ? m.base * 0.54 + m.textBlock : m.textBlock;
  else
    m.height = showPicture ? m.width * 1.45 : m.width * 1.45 * 0.55;
  m.radius = m.landscape ? 10 : 13;
  return m;
}

// ------------------------------------------------------------ FoodTypeBadge

FoodTypeBadge::FoodTypeBadge(std::optional<QString> foodType, QWidget* parent)
    : QWidget(parent), type_(std::move(foodType)) {
  setFixedSize(18, 18);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool FoodTypeBadge::drawsMark() const {
  return type_ && (*type_ == QStringLiteral("veg") || *type_ == QStringLiteral("nonVeg") ||
                   *type_ == QStringLiteral("semiveg"));
}

void FoodTypeBadge::paintEvent(QPaintEvent*) {
  if (!drawsMark()) return;
  const QColor color = *type_ == QStringLiteral("veg")      ? ui::Palette::vegMark
                       : *type_ == QStringLiteral("nonVeg") ? ui::Palette::nonVegMark
                                                            : ui::Palette::semiVegMark;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(color, 2));
  p.setBrush(*type_ == QStringLiteral("semiveg") ? QBrush(Qt::NoBrush)
                                                 : QBrush(ui::ColorStyle::background100));
  p.drawRect(box);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRect(box.adjusted(4, 4, -4, -4));
}

// -------------------------------------------------------- LowQtyLabelWidget

LowQtyLabelWidget::LowQtyLabelWidget(double quantity, QWidget* parent)
    : QWidget(parent), quantity_(quantity) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(sizeHint());
}

QString LowQtyLabelWidget::quantityText(double quantity) {
  if (std::isfinite(quantity) && std::floor(quantity) == quantity)
    return QString::number(static_cast<long long>(std::llround(quantity)));
  return core::Calculations::compressDoubleToString(quantity);
}

QStringList LowQtyLabelWidget::texts() const {
  return {ui::translate(QStringLiteral("Only")), quantityText(quantity_),
          ui::translate(QStringLiteral("left"))};
}

QSize LowQtyLabelWidget::sizeHint() const {
  const QFontMetrics fm(ui::type::caption.font());
  return {fm.horizontalAdvance(texts().join(QLatin1Char(' '))) + 2 * ui::space::s,
          fm.height() + ui::space::xs + 4};
}

void LowQtyLabelWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
    resize(sizeHint());
    update();
  }
  QWidget::changeEvent(event);
}

void LowQtyLabelWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF tag(0, 0, width(), height() - 4);
  // Square at the card's edge, rounded at the other end.
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRoundedRect(tag, 6, 6);
  path.addRect(rtl ? tag.adjusted(tag.width() / 2, 0, 0, 0) : tag.adjusted(0, 0, -tag.width() / 2, 0));
  p.fillPath(path.simplified(), ui::Palette::lowStockTag);
  const QImage fold = platform::assetImage(QString::fromLatin1(kFoldAsset), QSize(9, 4));
  if (!fold.isNull()) {
    const QRectF at(rtl ? width() - 9 : 0, height() - 4, 9, 4);
    p.drawImage(at, rtl ? fold.mirrored(true, false) : fold);
  }
  p.setPen(ui::Palette::lowStockText);
  p.setFont(ui::type::caption.font());
  p.drawText(tag.adjusted(ui::space::s, 0, -ui::space::s, 0), Qt::AlignCenter,
             texts().join(QLatin1Char(' ')));
}

// -------------------------------------------------------------- ProductCard

ProductCard::ProductCard(ProductCardData data, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
  setCursor(Qt::PointingHandCursor);
  if (data_.showPicture) badge_ = new FoodTypeBadge(data_.foodType, this);
  if (data_.stock && data_.stockWarningLevel && *data_.stock <= *data_.stockWarningLevel)
    stock_ = new LowQtyLabelWidget(*data_.stock, this);
  place();
}

void ProductCard::setWindowSize(QSizeF window) {
  window_ = window;
  updateGeometry();
  place();
  update();
}

QSizeF ProductCard::windowSize() const {
  if (window_) return *window_;
  if (window() && window() != this) return window()->size();
  return screen() ? QSizeF(screen()->availableSize()) : QSizeF(1280, 800);
}

QSize ProductCard::sizeHint() const {
  const ProductCardMetrics m = metrics();
  return {int(std::lround(m.width)), int(std::lround(m.height))};
}

QString ProductCard::shownName() const {
  return data_.displayName && !data_.displayName->trimmed().isEmpty() ? *data_.displayName : data_.name;
}

QString ProductCard::priceText() const {
  if (!data_.price) return data_.currencySymbol.value_or(QString());
  return data_.currencySymbol.value_or(QString()) + core::shortestText(*data_.price);
}

bool ProductCard::showsStandIn() const {
  return data_.showPicture && pictureFile(data_.picturePath).isNull();
}

QRectF ProductCard::pictureRect() const {
  if (!data_.showPicture) return {};
  const ProductCardMetrics m = metrics();
  const double h = m.landscape ? std::max(0.0, height() - m.textBlock) : height() * 3.0 / 5.0;
  return {0, 0, double(width()), h};
}

QRectF ProductCard::textRect() const {
  const double top = data_.showPicture ? pictureRect().bottom() : 0;
  return QRectF(0, top, width(), height() - top)
      .adjusted(ui::space::s, ui::space::xs, -ui::space::s, -ui::space::xs);
}

bool ProductCard::hasStepper() const {
  return !metrics().landscape && data_.onIncrement && data_.onDecrement && data_.cartQuantity.has_value();
}

QRect ProductCard::incrementRect() const {
  if (!hasStepper()) return {};
  const QRectF t = textRect();
  return mirrored(this, QRect(int(t.right()) - 22, int(t.bottom()) - 24, 22, 22));
}

QRect ProductCard::decrementRect() const {
  if (!hasStepper() || *data_.cartQuantity <= 0) return {};
  const QRect plus = mirrored(this, incrementRect());
  const int qty = QFontMetrics(ui::type::body.font())
                      .horizontalAdvance(core::Calculations::compressDoubleToString(*data_.cartQuantity));
  return mirrored(this, QRect(plus.left() - qty - 8 - 22, plus.top(), 22, 22));
}

QRect ProductCard::editPriceRect() const {
  if (!metrics().landscape) return {};
  const QRectF t = textRect();
  return mirrored(this, QRect(int(t.right()) - 10, int(t.bottom()) - 14, 10, 10));
}

void ProductCard::place() {
  if (badge_) {
    const QRect at(width() - 12 - 18, 12, 18, 18);
    badge_->setGeometry(mirrored(this, at));
  }
  if (stock_) {
    stock_->resize(stock_->sizeHint());
    stock_->move(layoutDirection() == Qt::RightToLeft ? width() - stock_->width() : 0, 12);
    stock_->raise();
  }
}

void ProductCard::resizeEvent(QResizeEvent*) { place(); }

void ProductCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange) {
    place();
    update();
  }
  QWidget::changeEvent(event);
}

void ProductCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->pos())) return;
  const QPoint at = event->pos();
  auto run = [](const CardAction& a) {
    if (a) a();
  };
  if (decrementRect().contains(at)) return run(data_.onDecrement);
  if (incrementRect().contains(at)) return run(data_.onIncrement);
  if (editPriceRect().contains(at)) return run(data_.onEditPrice);
  run(data_.onTap);
}

void paintImageUnavailable(QPainter& p, const QRectF& box, bool landscape) {
  p.save();
  p.fillRect(box, ui::Palette::pictureStandIn);
  const double icon = landscape ? 16 : 20;
  const QFont font = (landscape ? ui::type::tiny : ui::type::micro).font();
  const double line = QFontMetricsF(font).height();
  const double top = box.center().y() - (icon + 4 + line) / 2;
  const QRectF sign(box.center().x() - icon / 2, top, icon, icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::Palette::textMuted, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(sign.adjusted(1, 2, -1, -2), 2, 2);
  p.drawLine(QPointF(sign.left() + 3, sign.bottom() - 5), QPointF(sign.center().x() - 1, sign.center().y()));
  p.drawLine(QPointF(sign.center().x() - 1, sign.center().y()), QPointF(sign.right() - 3, sign.bottom() - 5));
  p.drawLine(sign.topLeft(), sign.bottomRight());
  p.setFont(font);
  p.drawText(QRectF(box.left(), top + icon + 4, box.width(), line), Qt::AlignCenter,
             ui::translate(QStringLiteral("Image not available")));
  p.restore();
}

void ProductCard::paintEvent(QPaintEvent*) {
  const ProductCardMetrics m = metrics();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(card, m.radius, m.radius);
  p.fillPath(shape, ui::ColorStyle::background100);
  p.setClipPath(shape);
  if (data_.showPicture) {
    const QRectF pic = pictureRect();
    const QImage image = pictureFile(data_.picturePath);
    if (image.isNull())
      paintImageUnavailable(p, pic, m.landscape);
    else
      drawFilled(p, image, pic);
  }
  p.setClipping(false);
  p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);

  const QRectF t = textRect();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
  p.setPen(ui::ColorStyle::text200);
  p.setFont(sized(m.landscape ? m.textSize : 14, QFont::DemiBold));
  drawLines(p, shownName(), t, 2, start);

  const QFont priceFont = sized(m.landscape ? m.textSize : 14, QFont::DemiBold);
  const double priceLine = 1.2 * priceFont.pixelSize();
  QRectF priceRow(t.left(), t.bottom() - priceLine, t.width(), priceLine);
  if (hasStepper()) {
    const QRect plus = incrementRect(), minus = decrementRect();
    QRect box = plus;
    if (!minus.isEmpty()) box = box.united(minus);
    box = box.adjusted(-3, -1, 3, 1);
    p.setPen(QPen(ui::ColorStyle::primary, ui::metrics::hairline));
    p.drawRoundedRect(QRectF(box), ui::radius::s, ui::radius::s);
    drawSign(p, plus, true, ui::ColorStyle::primary);
    if (!minus.isEmpty()) {
      drawSign(p, minus, false, ui::ColorStyle::primary);
      p.setPen(ui::ColorStyle::text100);
      p.setFont(ui::type::body.font());
      const QRect qty(std::min(plus.left(), minus.left()) + 22, plus.top(),
                      std::abs(plus.left() - minus.left()) - 22, plus.height());
      p.drawText(qty, Qt::AlignCenter, core::Calculations::compressDoubleToString(*data_.cartQuantity));
    }
    priceRow.setWidth(std::max(0.0, t.width() - box.width() - ui::space::s));
    if (rtl) priceRow.moveRight(t.right());
  }
  p.setPen(ui::Palette::cardPrice);
  p.setFont(priceFont);
  p.drawText(priceRow, int(start | Qt::AlignVCenter),
             QFontMetricsF(priceFont).elidedText(priceText(), Qt::ElideRight, priceRow.width()));
}

// ---------------------------------------------------------- CartProductCard

CartProductCard::CartProductCard(QString name, std::optional<QString> picturePath, double quantity,
                                 CardAction onDecrement, CardAction onIncrement, CardAction onDelete,
                                 CardAction onEditQuantity, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      picture_(std::move(picturePath)),
      quantity_(quantity),
      dec_(std::move(onDecrement)),
      inc_(std::move(onIncrement)),
      del_(std::move(onDelete)),
      edit_(std::move(onEditQuantity)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize CartProductCard::sizeHint() const { return {420, heightForWidth(420)}; }

// The name's width on a card `width` wide: six tenths of the card, but never
// under the stepper's box (a narrow cart panel would otherwise draw the
// stepper over the name's first letters). Mirrors the geometry of the
// rectangles below, in left-to-right terms.
static int cartNameWidth(int width, double quantity) {
  const int plusLeft = width - 16 - 40 - ui::space::s - 34;
  int boxLeft = plusLeft;
  if (quantity > 0) {
    const int q =
        std::max(24, QFontMetrics(ui::type::bodyLarge.font())
                             .horizontalAdvance(core::Calculations::compressDoubleToString(quantity)) +
                         8);
    boxLeft = plusLeft - q - 34;
  }
  const int boxWidth = plusLeft + 34 - boxLeft;
  boxLeft -= std::max(0, 84 - boxWidth) / 2 + 4;
  const int right = std::min(width * 6 / 10, boxLeft) - ui::space::s;
  return std::max(40, right - 50 - ui::space::m);
}

QRect CartProductCard::nameRect() const {
  const int left = 50 + ui::space::m;
  return QRect(left, 0, cartNameWidth(width(), quantity_), height());
}

int CartProductCard::heightForWidth(int width) const {
  const QFontMetrics fm(ui::type::bodyLarge.font());
  const int nameWidth = cartNameWidth(width, quantity_);
  const int text = fm.boundingRect(QRect(0, 0, nameWidth, 10000), Qt::TextWordWrap, name_).height();
  return std::max(64, text + 2 * ui::space::s);
}

QRect CartProductCard::deleteRect() const {
  return mirrored(this, QRect(width() - 16 - 40, (height() - 40) / 2, 40, 40));
}
QRect CartProductCard::incrementRect() const {
  const QRect del = mirrored(this, deleteRect());
  return mirrored(this, QRect(del.left() - ui::space::s - 34, (height() - 34) / 2, 34, 34));
}
QRect CartProductCard::quantityRect() const {
  if (quantity_ <= 0) return {};
  const QRect plus = mirrored(this, incrementRect());
  const int w =
      std::max(24, QFontMetrics(ui::type::bodyLarge.font())
                           .horizontalAdvance(core::Calculations::compressDoubleToString(quantity_)) +
                       8);
  return mirrored(this, QRect(plus.left() - w, (height() - 34) / 2, w, 34));
}
QRect CartProductCard::decrementRect() const {
  if (quantity_ <= 0) return {};
  const QRect q = mirrored(this, quantityRect());
  return mirrored(this, QRect(q.left() - 34, (height() - 34) / 2, 34, 34));
}

void CartProductCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect pic = mirrored(this, QRect(0, (height() - 50) / 2, 50, 50));
  QImage image = pictureFile(picture_);
  if (image.isNull()) image = platform::assetImage(QString::fromLatin1(kNoImageAsset));
  QPainterPath round;
  round.addRoundedRect(QRectF(pic), ui::radius::m, ui::radius::m);
  p.save();
  p.setClipPath(round);
  if (!image.isNull())
    drawFilled(p, image, pic);
  else
    p.fillRect(pic, ui::Palette::pictureStandIn);
  p.restore();

  p.setPen(ui::ColorStyle::text200);
  p.setFont(ui::type::bodyLarge.font());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  p.drawText(mirrored(this, nameRect()),
             int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap), name_);

  // The stepper's box, at least 84 by 48.
  QRect stepper = mirrored(this, incrementRect());
  if (quantity_ > 0) stepper = stepper.united(mirrored(this, decrementRect()));
  const int grow = std::max(0, 84 - stepper.width()) / 2;
  stepper = mirrored(this, stepper.adjusted(-grow - 4, -7, grow + 4, 7));
  p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
  p.setBrush(ui::ColorStyle::background100);
  p.drawRoundedRect(QRectF(stepper), ui::radius::m, ui::radius::m);

  auto asset = [&](const char* key, const QRect& at) {
    const QImage img = platform::assetImage(QString::fromLatin1(key), at.size() * devicePixelRatioF());
    if (!img.isNull()) p.drawImage(QRectF(at), img);
    return !img.isNull();
  };
  if (quantity_ > 0) {
    asset(kMinusAsset, decrementRect());
    p.setPen(ui::ColorStyle::text100);
    p.setFont(ui::type::bodyLarge.font());
    p.drawText(quantityRect(), Qt::AlignCenter, core::Calculations::compressDoubleToString(quantity_));
  }
  asset(kPlusAsset, incrementRect());
  if (!asset(kDeleteAsset, deleteRect())) {
    // The red bin sign in place of a picture that fails to load.
    const QRect d = deleteRect().adjusted(10, 8, -10, -8);
    p.setPen(QPen(ui::ColorStyle::error, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(d.adjusted(2, 4, -2, 0));
    p.drawLine(d.topLeft() + QPoint(0, 2), d.topRight() + QPoint(0, 2));
  }
}

void CartProductCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->pos();
  auto run = [](const CardAction& a) {
    if (a) a();
  };
  if (decrementRect().contains(at)) return run(dec_);
  if (quantityRect().contains(at)) return run(edit_);
  if (incrementRect().contains(at)) return run(inc_);
  if (deleteRect().contains(at)) return run(del_);
}

// ------------------------------------------------------ ProductCategoryCard

ProductCategoryCard::ProductCategoryCard(QString name, std::optional<QString> picturePath, CardAction onTap,
                                         QWidget* parent)
    : QWidget(parent), name_(std::move(name)), picture_(std::move(picturePath)), tap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(name_);
}

QSizeF ProductCategoryCard::sizeFor(QSizeF window) {
  const double w = (std::min(window.width(), window.height()) - 48) / 2;
  return {w, w / 3};
}

void ProductCategoryCard::setWindowSize(QSizeF window) {
  window_ = window;
  updateGeometry();
}

QSize ProductCategoryCard::sizeHint() const {
  QSizeF window = window_.value_or(QSizeF());
  if (!window_)
    window = (this->window() && this->window() != this) ? QSizeF(this->window()->size()) : QSizeF(1280, 800);
  const QSizeF s = sizeFor(window);
  return {int(std::lround(s.width())), int(std::lround(s.height()))};
}

bool ProductCategoryCard::showsPictureFile() const { return !pictureFile(picture_).isNull(); }

void ProductCategoryCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -3);
  // A soft shadow under the card.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(ui::Palette::ink, 0.03 * (4 - i)));
    p.drawRoundedRect(card.translated(0, i), ui::radius::xl, ui::radius::xl);
  }
  QPainterPath shape;
  shape.addRoundedRect(card, ui::radius::xl, ui::radius::xl);
  p.fillPath(shape, ui::ColorStyle::background100);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double part = card.width() / 4;
  QRectF pic(rtl ? card.right() - part : card.left(), card.top(), part, card.height());
  QImage image = pictureFile(picture_);
  if (image.isNull()) image = platform::assetImage(QString::fromLatin1(kNoImageAsset));
  p.save();
  p.setClipPath(shape);
  if (!image.isNull())
    drawFilled(p, image, pic);
  else
    p.fillRect(pic, ui::Palette::pictureStandIn);
  p.restore();
  QRectF text(rtl ? card.left() : pic.right(), card.top(), card.width() - part, card.height());
  text.adjust(ui::space::m, 0, -ui::space::m, 0);
  p.setPen(ui::ColorStyle::text200);
  p.setFont(ui::type::bodyLarge.font());
  const QString shown = QFontMetricsF(p.font()).elidedText(name_, Qt::ElideRight, text.width());
  p.drawText(text, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter), shown);
}

void ProductCategoryCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && tap_) tap_();
}

// -------------------------------------------------------- PosCategoryWidget

PosCategoryWidget::PosCategoryWidget(bool selected, std::optional<QImage> picture, QString name,
                                     CardAction onTap, QWidget* parent)
    : QWidget(parent),
      selected_(selected),
      picture_(std::move(picture)),
      name_(std::move(name)),
      tap_(std::move(onTap)) {
  setFixedHeight(75);
  setCursor(Qt::PointingHandCursor);
  setToolTip(name_);
}

void PosCategoryWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(selected_ ? ui::Palette::chipSelectedBorder : ui::Palette::divider, ui::metrics::hairline));
  p.setBrush(selected_ ? ui::Palette::chipSelectedFill : ui::ColorStyle::background100);
  p.drawRoundedRect(chip, ui::radius::l, ui::radius::l);
  QFont font = ui::type::smallButton.weighted(selected_ ? QFont::Bold : QFont::Medium).font();
  const double line = QFontMetricsF(font).height();
  double top = (height() - line) / 2;
  if (picture_ && !picture_->isNull()) {
    const QSizeF fitted = QSizeF(picture_->size()).scaled(72, 36, Qt::KeepAspectRatio);
    top = (height() - fitted.height() - 4 - line) / 2;
    p.drawImage(QRectF((width() - fitted.width()) / 2, top, fitted.width(), fitted.height()), *picture_);
    top += fitted.height() + 4;
  }
  p.setPen(ui::ColorStyle::text100);
  p.setFont(font);
  const QRectF text(ui::space::xs, top, width() - 2 * ui::space::xs, line);
  p.drawText(text, Qt::AlignCenter, QFontMetricsF(font).elidedText(name_, Qt::ElideRight, text.width()));
}

void PosCategoryWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && tap_) tap_();
}

}  // namespace ui
