/*
 * Shows a searchable list of currencies on a sheet that slides over the lower part of a window,
 * and hands the chosen code to a waiting coroutine. All rows are built once in the constructor;
 * each change of the search text goes through query_ to refilter, which only shows or hides them.
 * Tapping a row records its code and accepts the dialog, while the close button, a tap on the
 * dimmed area or a downward drag rejects it, which leaves the answer empty. An event filter on the
 * window keeps the sheet at full size and on top.
 */
#include <app/users_pages/currency_picker.h>

#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace users {

// Finds the query as a part of the code, the symbol or the name, ignoring case and surrounding
// spaces: " SA " becomes "sa" and matches a row with the code SAR. A blank query returns the whole
// table. The order of the table is kept.
std::vector<CurrencyRow> filterCurrencies(const std::vector<CurrencyRow>& table, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return table;
  std::vector<CurrencyRow> out;
  for (const CurrencyRow& row : table)
    if (row.code.toLower().contains(q) || row.symbol.toLower().contains(q) || row.name.toLower().contains(q))
      out.push_back(row);
  return out;
}

namespace {

constexpr int kSheetRadius = 24;
constexpr int kEntryHeight = 64;
constexpr int kSymbolBox = 44;
constexpr int kHandleWidth = 40;
constexpr int kHandleHeight = 4;
// A press on the sheet's top that travels this far down closes it.
constexpr int kDragToClose = 80;

// The currency-exchange sign: two arrows chasing each other round a circle.
QIcon exchangeIcon(const QColor& color, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The sign is laid out on a grid of 24 units and scaled to `size`; at 26 the pixmap has 52
  // device pixels a side.
  p.scale(size / 24.0, size / 24.0);
  QPainterPath upper;
  // arcMoveTo puts the pen on the start of the arc; without it arcTo would draw a line from the
  // origin first. A negative sweep runs clockwise, so the upper arc goes from 160 degrees over the
  // top to 30, and the lower one from -20 under the bottom to -150.
  upper.arcMoveTo(QRectF(4, 4, 16, 16), 160);
  upper.arcTo(QRectF(4, 4, 16, 16), 160, -130);
  QPainterPath lower;
  lower.arcMoveTo(QRectF(4, 4, 16, 16), -20);
  lower.arcTo(QRectF(4, 4, 16, 16), -20, -130);
  QPainterPath sign = ui::strokedPath(upper, 2.2);
  sign.addPath(ui::strokedPath(lower, 2.2));
  // The triangles are the arrowheads, placed around the ends of the two arcs, near (18.9, 8) and
  // (5.1, 16) on the grid.
  sign.addPolygon(QPolygonF({QPointF(16.5, 3.5), QPointF(21.5, 7.5), QPointF(15.5, 10)}));
  sign.addPolygon(QPolygonF({QPointF(7.5, 20.5), QPointF(2.5, 16.5), QPointF(8.5, 14)}));
  p.fillPath(sign, color);
  return QIcon(pm);
}

// `icon` in the middle of a round, lightly tinted badge `size` across.
QPixmap signInCircle(const QIcon& icon, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(ui::ColorStyle::primary, 0.12));
  p.drawEllipse(QRectF(0, 0, size, size));
  // Keeps the icon in the proportion 26 to 44. A badge of 44 gets an icon of 26 with a margin of 9
  // on each side.
  const int inner = size * 26 / 44;
  p.drawPixmap((size - inner) / 2, (size - inner) / 2, icon.pixmap(inner, inner));
  return pm;
}

// The button is made without a parent; the caller has to put it into a layout or a field that
// takes it over. `name` becomes the object name.
QToolButton* roundButton(const QIcon& icon, const QString& tooltip, const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setIcon(icon);
  b->setToolTip(tooltip);
  b->setCursor(Qt::PointingHandCursor);
  ui::setVariant(b, "barButton", "onLight");
  return b;
}

}  // namespace

// One row of the list: the symbol in its box, the name over the code, and
// a check mark on the chosen row or a forward arrow on the others.
class CurrencyEntry : public ui::TapSurface {
 public:
  // Keeps its own copy of the row. `selected` is fixed for the life of the entry: a tap closes the
  // sheet, so the mark never has to move to another row.
  CurrencyEntry(const CurrencyRow& row, bool selected, ui::Action onTap)
      : TapSurface(ui::withOpacity(ui::ColorStyle::primary, 0.16)), row_(row), selected_(selected) {
    setObjectName(QStringLiteral("currency_") + row.code);
    setAction(std::move(onTap));
    setFixedHeight(kEntryHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(row.name);
  }
  const CurrencyRow& row() const { return row_; }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, ui::radius::xl, ui::radius::xl);
    p.fillPath(shape,
               selected_ ? ui::withOpacity(ui::ColorStyle::primary, 0.08) : ui::ColorStyle::background100);
    p.setPen(QPen(selected_ ? ui::withOpacity(ui::ColorStyle::primary, 0.5) : ui::Palette::divider,
                  ui::metrics::hairline));
    p.drawPath(shape);

    // Positions from the start side, mirrored for right to left.
    auto at = [&](qreal start, qreal width) {
      // Gives a rectangle with a horizontal place only; its height is zero and the caller sets the
      // top and height. In a box from 0.5 to 300.5, a start of 10 and a width of 44 give a left
      // edge of 10.5, or of 246.5 from right to left.
      return rtl ? QRectF(box.right() - start - width, 0, width, 0) : QRectF(box.left() + start, 0, width, 0);
    };
    const qreal pad = ui::space::m;
    QRectF symbolBox = at(pad, kSymbolBox);
    // setTop keeps the bottom edge and so changes the height, which is why setHeight has to come
    // after it. The box of 44 sits 10 below the top of the 64-high row.
    symbolBox.setTop((height() - kSymbolBox) / 2.0);
    symbolBox.setHeight(kSymbolBox);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? ui::ColorStyle::primary : ui::ColorStyle::background200);
    p.drawRoundedRect(symbolBox, ui::radius::l, ui::radius::l);
    paintSymbol(p, symbolBox.adjusted(ui::space::xs, 0, -ui::space::xs, 0));

    const qreal endSign = ui::metrics::icon;
    const qreal textStart = pad + kSymbolBox + ui::space::m;
    // What is left of the row after the symbol box, the sign at the end, the padding on both sides
    // and the gaps between them. The name is shortened to this width.
    const qreal textWidth = box.width() - textStart - pad - endSign - ui::space::s;
    QRectF texts = at(textStart, textWidth);
    QFont nameFont = (selected_ ? ui::type::bodyStrong : ui::type::body).font();
    QFont codeFont = ui::type::caption.font();
    const int nameH = QFontMetrics(nameFont).height();
    const int codeH = QFontMetrics(codeFont).height();
    // Centres the two lines and the gap between them as one block: with line heights of 20 and 16
    // and a gap of 2, the block starts at (64 - 38) / 2 = 13.
    const qreal top = (height() - nameH - codeH - ui::space::xxs) / 2.0;
    // The names are the table's own Latin texts: they read left to right in
    // every language, standing on the start side.
    QTextOption line(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    line.setTextDirection(Qt::LeftToRight);
    line.setWrapMode(QTextOption::NoWrap);
    p.setFont(nameFont);
    p.setPen(ui::ColorStyle::text100);
    const QString name = QFontMetrics(nameFont).elidedText(row_.name, Qt::ElideRight, int(textWidth));
    p.drawText(QRectF(texts.left(), top, texts.width(), nameH), name, line);
    p.setFont(codeFont);
    p.setPen(ui::ColorStyle::text200);
    p.drawText(QRectF(texts.left(), top + nameH + ui::space::xxs, texts.width(), codeH), row_.code, line);

    QRectF sign = at(box.width() - pad - endSign, endSign);
    sign.setTop((height() - endSign) / 2.0);
    sign.setHeight(endSign);
    if (selected_)
      ui::paintIcon(p, ui::IconKind::checkCircleRounded, sign, ui::ColorStyle::primary);
    else
      ui::paintIcon(p, ui::IconKind::arrowForwardIos, sign.adjusted(4, 4, -4, -4), ui::ColorStyle::text400,
                    rtl);
    // The focus mark and the ripple come last so that they lie over the row's content, within the
    // same rounded shape.
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }

 private:
  // The symbol on one line in the middle of its box; a symbol wider than
  // the box fades out towards its end instead of being cut hard.
  void paintSymbol(QPainter& p, const QRectF& area) const {
    const QFont font = ui::type::bodyStrong.font();
    const QColor ink = selected_ ? ui::ColorStyle::background100 : ui::ColorStyle::text100;
    const QFontMetricsF fm(font);
    const qreal wide = fm.horizontalAdvance(row_.symbol);
    if (wide <= area.width()) {
      p.setFont(font);
      p.setPen(ink);
      p.drawText(area, Qt::AlignCenter, row_.symbol);
      return;
    }
    const qreal dpr = devicePixelRatioF();
    // The fade needs a layer of its own, because the composition mode below would otherwise act on
    // the row already painted. The layer is sized in device pixels to stay sharp on dense screens.
    QImage img(QSize(int(area.width() * dpr), int(area.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
      // The inner block ends this painter before the image is drawn onto the row.
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.setFont(font);
      ip.setPen(ink);
      // The rectangle is far wider than the image, so the text keeps its start at the left edge
      // and simply runs out of the image at the right.
      ip.drawText(QRectF(0, 0, area.width() * 4, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                  row_.symbol);
      // DestinationIn keeps the text painted so far and multiplies its opacity by that of the
      // gradient, so only the gradient's alpha matters, not its colour. In an area 40 wide the
      // text is unchanged up to 24 and fades to nothing at 40.
      ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient fade(area.width() * 0.6, 0, area.width(), 0);
      fade.setColorAt(0, ui::ColorStyle::text100);
      fade.setColorAt(1, ui::withOpacity(ui::ColorStyle::text100, 0));
      ip.fillRect(QRectF(0, 0, area.width(), area.height()), fade);
    }
    p.drawImage(area.topLeft(), img);
  }

  CurrencyRow row_;
  bool selected_ = false;
};

// Builds the complete sheet. `say` turns text keys into shown texts and is called right here, so
// it must hold a callable function. `window` may be null; the sheet then has nothing to cover and
// follows no size.
CurrencyPickerSheet::CurrencyPickerSheet(std::vector<CurrencyRow> table, QString selectedCode,
                                         std::function<QString(const QString&)> say, QWidget* window)
    : QDialog(window),
      table_(std::move(table)),
      selected_(std::move(selectedCode)),
      say_(std::move(say)),
      window_(window) {
  setObjectName(QStringLiteral("currencyPicker"));
  // A layer inside the window rather than a window of its own: it dims the
  // window it covers and follows its size.
  setWindowFlags(Qt::Widget);
  // Mouse events the sheet does not accept must not travel on to the window beneath it.
  setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_TranslucentBackground);
  // Needed for eventFilter to learn of the window's size changes and of children added to it.
  if (window_) window_->installEventFilter(this);

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("currencySheet"));
  auto* column = new QVBoxLayout(panel_);
  // The top margin leaves room for the handle, which is not a widget but is painted by paintEvent:
  // the same gap above and below it, plus its own height.
  column->setContentsMargins(ui::space::xl, ui::space::m + kHandleHeight + ui::space::m, ui::space::xl, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(ui::space::m);
  auto* sign = new QLabel;
  sign->setObjectName(QStringLiteral("currencySign"));
  sign->setPixmap(signInCircle(exchangeIcon(ui::ColorStyle::primary, 26), 44));
  header->addWidget(sign, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(ui::space::xxs);
  auto* title = new ui::Text(say_(QStringLiteral("selectCurrency")));
  title->setObjectName(QStringLiteral("currencyTitle"));
  title->setTextStyle(ui::type::title.font(), ui::ColorStyle::text100);
  titles->addWidget(title);
  count_ = new ui::Text;
  count_->setObjectName(QStringLiteral("currencyCount"));
  count_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  titles->addWidget(count_);
  header->addLayout(titles, 1);
  close_ = roundButton(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text100),
                       say_(QStringLiteral("close")), "closeCurrencies");
  connect(close_, &QToolButton::clicked, this, [this] { reject(); });
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addSpacing(ui::space::l);

  search_ = new ui::CustomTextFromField(say_(QStringLiteral("searchCurrency")), false);
  search_->setObjectName(QStringLiteral("currencySearch"));
  auto* lens = new QLabel;
  lens->setPixmap(ui::iconPixmap(ui::IconKind::search, ui::ColorStyle::text200, 22));
  search_->setPrefix(lens);
  clear_ = roundButton(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text200, 20),
                       say_(QStringLiteral("clearSearch")), "clearCurrencySearch");
  clear_->setFixedSize(32, 32);
  clear_->hide();
  connect(clear_, &QToolButton::clicked, this, [this] { clearSearch(); });
  search_->setSuffix(clear_);
  // The one path from typing to the list: the text is stored in query_ as typed, and refilter
  // reads it from there.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& text) {
    query_ = text;
    refilter();
  });
  column->addWidget(search_);
  column->addSpacing(ui::space::m);
  auto* rule = new QFrame;
  rule->setObjectName(QStringLiteral("currencyDivider"));
  rule->setFrameShape(QFrame::NoFrame);
  ui::setVariant(rule, "divider");
  column->addWidget(rule);

  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("currencyRows"));
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, ui::space::s, 0, ui::space::l);
  list->setSpacing(ui::space::xs);
  for (const CurrencyRow& row : table_) {
    const QString code = row.code;
    // The lambda holds its own copy of the code, as `row` is only a reference of this loop.
    auto* entry = new CurrencyEntry(row, row.code == selected_, [this, code] { choose(code); });
    list->addWidget(entry);
    entries_.push_back(entry);
  }
  // Takes up the spare height, so that a few remaining rows stay together at the top.
  list->addStretch(1);
  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("currencyList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  list_->setWidget(rows);
  ui::setVariant(list_->verticalScrollBar(), "thin");
  // Moving the list puts the keyboard away, as dragging it would.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (search_->isFocused() && search_->editor()) search_->editor()->clearFocus();
  });
  column->addWidget(list_, 1);

  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("noCurrencies"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->addStretch(1);
  auto* off = new QLabel;
  off->setPixmap(ui::iconPixmap(ui::IconKind::searchOff, ui::ColorStyle::text400, 56));
  emptyColumn->addWidget(off, 0, Qt::AlignHCenter);
  emptyColumn->addSpacing(ui::space::m);
  auto* none = new ui::Text(say_(QStringLiteral("noCurrencies")));
  none->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  none->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(none);
  auto* hint = new ui::Text(say_(QStringLiteral("currencyTry")));
  hint->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  emptyColumn->addWidget(hint);
  emptyColumn->addStretch(2);
  column->addWidget(empty_, 1);

  // Comes after all widgets are made, since refilter uses the rows, the count, the list, the empty
  // notice and the clear button. It also sets the initial count and hides whichever of the list
  // and the notice does not apply.
  refilter();
  cover();
}

void CurrencyPickerSheet::setQuery(const QString& text) { search_->setText(text); }

void CurrencyPickerSheet::clearSearch() {
  // A new, empty field: the old text and its undo history go with it.
  ++fieldNumber_;
  // query_ and the rows are reset directly here instead of relying on the field's change signal.
  // The focus then goes to the editor, because refilter has just hidden the button that was
  // tapped.
  search_->clear();
  query_.clear();
  refilter();
  if (search_->editor()) search_->editor()->setFocus(Qt::OtherFocusReason);
}

// Asks isHidden, not isVisible: a row counts as invisible while the sheet itself is not shown,
// whereas isHidden reports only the row's own flag, the one refilter sets.
QStringList CurrencyPickerSheet::listedCodes() const {
  QStringList out;
  for (const CurrencyEntry* e : entries_)
    if (!e->isHidden()) out << e->row().code;
  return out;
}

// The code must be stored before accept(), because the handler of the accepted signal in
// showCurrencyPicker reads it through chosen().
void CurrencyPickerSheet::choose(const QString& code) {
  chosen_ = code;
  accept();
}

// Applies query_ to the rows by code, so rows that share a code appear and disappear together.
// Hiding instead of rebuilding keeps the entries and their connections in place.
void CurrencyPickerSheet::refilter() {
  const std::vector<CurrencyRow> listed = filterCurrencies(table_, query_);
  QSet<QString> shown;
  for (const CurrencyRow& r : listed) shown.insert(r.code);
  for (CurrencyEntry* e : entries_) e->setVisible(shown.contains(e->row().code));
  count_->setText(say_(QStringLiteral("currencyCount"))
                      .replace(QStringLiteral("{count}"), QString::number(listed.size())));
  // The list and the notice share the same place in the column; exactly one of them is meant to be
  // visible.
  list_->setVisible(!listed.empty());
  empty_->setVisible(listed.empty());
  // Looks at the raw text: a query of blanks lists the whole table but still offers the button to
  // clear it.
  clear_->setVisible(!query_.isEmpty());
}

// Lays the sheet over the whole window and the panel along its bottom edge. The panel's height is
// rounded down: a share of 0.5 in a window 601 high gives a panel of 300 starting at 301. Does
// nothing without a window or a panel.
void CurrencyPickerSheet::cover() {
  if (!window_ || !panel_) return;
  setGeometry(window_->rect());
  const int h = int(height() * kHeightShare);
  panel_->setGeometry(0, height() - h, width(), h);
  raise();
}

bool CurrencyPickerSheet::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) cover();
  return QDialog::event(e);
}

bool CurrencyPickerSheet::eventFilter(QObject* watched, QEvent* e) {
  // A new child of the window is stacked above its siblings, the sheet included, so the sheet
  // raises itself again while it is open. The event is only observed here; the base class decides
  // on the result.
  if (watched == window_ && (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded)) {
    if (e->type() == QEvent::Resize)
      cover();
    else if (isVisible())
      raise();
  }
  return QDialog::eventFilter(watched, e);
}

void CurrencyPickerSheet::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Repeated after the base class, since QDialog may place the dialog itself when it is shown.
  cover();
  if (search_->editor()) search_->editor()->setFocus(Qt::OtherFocusReason);
}

bool CurrencyPickerSheet::focusNextPrevChild(bool next) {
  // Tab stays inside the sheet: the page behind is out of reach while it
  // is open.
  QWidget* w = focusWidget() ? focusWidget() : this;
  // The limit ends the walk even if the chain never leads back to the sheet. Reaching the sheet
  // itself also ends it, with the focus left where it was.
  for (int i = 0; i < 400; ++i) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == this) break;
    if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // Returning true even when no target was found tells Qt the key is dealt with; false would let
  // the focus move on beyond the sheet.
  return true;
}

// Also receives presses on the plain parts of the panel, because these pass mouse events up to
// their parent. Only notes where the press began; the decision falls on release.
void CurrencyPickerSheet::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  pressedOutside_ = !panel_->geometry().contains(at);
  // The sheet's top (the handle and the header) can be dragged down.
  dragging_ = !pressedOutside_ && at.y() < panel_->y() + ui::metrics::barHeight + ui::space::xl;
  dragFrom_ = at;
  e->accept();
}

void CurrencyPickerSheet::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // A tap beside the panel counts only if it both starts and ends there, so sliding across the
  // edge in either direction does not close the sheet this way. A drag has to exceed the limit: 81
  // pixels down close the sheet, 80 do not.
  if (pressedOutside_ && !panel_->geometry().contains(at))
    reject();
  else if (dragging_ && at.y() - dragFrom_.y() > kDragToClose)
    reject();
  // Cleared after every release, so an earlier press cannot affect the next one.
  pressedOutside_ = dragging_ = false;
  e->accept();
}

void CurrencyPickerSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), ui::withOpacity(ui::Palette::ink, 0.54));
  const QRectF sheet(panel_->geometry());
  QPainterPath shape;
  // The shape reaches one radius below the panel and is then clipped to it, which cuts off the
  // lower round corners and leaves only the upper two. save and restore limit the clip to this one
  // fill.
  shape.addRoundedRect(sheet.adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
  p.save();
  p.setClipRect(sheet);
  p.fillPath(shape, ui::ColorStyle::background100);
  p.restore();
  p.setPen(Qt::NoPen);
  p.setBrush(ui::Palette::divider);
  const QRectF handle(sheet.center().x() - kHandleWidth / 2.0, sheet.top() + ui::space::m, kHandleWidth,
                      kHandleHeight);
  p.drawRoundedRect(handle, kHandleHeight / 2.0, kHandleHeight / 2.0);
}

// Shows the sheet over the window of `context` and waits until it closes. The result is the chosen
// code, or empty when the sheet was dismissed. `say` must be callable.
QCoro::Task<std::optional<QString>> showCurrencyPicker(QWidget* context, std::vector<CurrencyRow> table,
                                                       QString selectedCode,
                                                       std::function<QString(const QString&)> say) {
  QWidget* window = context ? context->window() : nullptr;
  auto* sheet = new CurrencyPickerSheet(std::move(table), std::move(selectedCode), std::move(say), window);
  // The answer lives apart from the sheet, shared by this coroutine and the handler, so it can
  // still be read after the dialog is gone. It is filled only on accept, and the handler is
  // connected before the dialog opens so that no choice is missed.
  auto answer = std::make_shared<std::optional<QString>>();
  QObject::connect(sheet, &QDialog::accepted, sheet, [sheet, answer] { *answer = sheet->chosen(); });
  auto asking = ui::Navigator::showDialog(sheet, context);
  co_await asking;
  co_return *answer;
}

}  // namespace users
