/*
 * Provides two dialogs: one asks for a price as text, the other lists a product's variants, each
 * with a stepper and a price editor. The cart is the only source of the quantities shown: plus()
 * and minus() call a hook, and rebuildRows() then reads the cart again and builds the rows anew.
 * Typed prices are held in typed_ by row index and win over the variant's own price. editPrice()
 * joins the two dialogs: it awaits the price and hands it to applyTypedPrice().
 */
#include <app/pos_pages/variant_dialogs.h>

#include <app/pos/cart_lines.h>
#include <app/pos_pages/pos_widgets.h>
#include <app/store/cart.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/layout_util.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pos {

namespace {

using store::Record;

enum class Sign { plus, minus, pencil };

// Draws in logical units on a pixmap with twice as many pixels each way, so a size of 20 has 40 by
// 40 pixels and stays sharp on high-density screens. The strokes keep 4 units from the edges: at
// size 20 they run from 4 to 16, with the middle at 10.
QIcon signIcon(Sign sign, const QColor& color, int size = 20) {
  QPixmap pm(QSize(size, size) * 2);
  pm.setDevicePixelRatio(2.0);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const qreal c = size / 2.0, e = 4;
  switch (sign) {
    case Sign::plus:
      p.drawLine(QPointF(c, e), QPointF(c, size - e));
      // A plus is the upright stroke above together with the level stroke of the minus.
      [[fallthrough]];
    case Sign::minus:
      p.drawLine(QPointF(e, c), QPointF(size - e, c));
      break;
    case Sign::pencil: {
      // At size 20 the corners are (4,16), (5,12), (13,4), (16,7) and (8,15): the tip at the lower
      // left, the blunt end at the upper right.
      p.drawPolygon(QPolygonF({QPointF(e, size - e), QPointF(e + 1, size - e - 4), QPointF(size - e - 3, e),
                               QPointF(size - e, e + 3), QPointF(e + 4, size - e - 1)}));
      break;
    }
  }
  return QIcon(pm);
}

QToolButton* roundButton(const char* name, Sign sign, const QColor& color) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(signIcon(sign, color));
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(36, 36);
  ui::setVariant(b, "barButton", "onLight");
  return b;
}

// One variant: its name and price, the price editor and the stepper; tinted
// while the cart holds at least one.
class VariantRow : public QWidget {
 public:
  // The state is fixed for the life of the row: when a quantity changes, rebuildRows() makes a new
  // row. Painting uses the member; the property only makes the state readable from outside.
  explicit VariantRow(bool chosen, QWidget* parent = nullptr) : QWidget(parent), chosen_(chosen) {
    setObjectName(QStringLiteral("variantRow"));
    setProperty("chosen", chosen);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps a one-pixel outline inside the widget, where its outer half would
    // otherwise be cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
    p.fillPath(shape, chosen_ ? ui::Palette::checkoutSelectedWash : ui::ColorStyle::background200);
    p.setPen(QPen(chosen_ ? ui::Palette::checkoutSelected : ui::Palette::divider, ui::metrics::hairline));
    p.drawPath(shape);
  }

 private:
  bool chosen_;
};

// The dialog's own title and message lines are hidden where the dialog
// draws its header itself: their gaps go with them.
void collapseHiddenHeader(ui::DialogBox* dialog) {
  // Has to be called after the two texts are hidden and the body is added: the walk ends at the
  // first widget that is not hidden, so the gaps below the body keep their size.
  QLayout* column = dialog->layout();
  for (int i = 0; column && i < column->count(); ++i) {
    QLayoutItem* item = column->itemAt(i);
    // isHidden() and not isVisible(): no child counts as visible before the dialog is shown, and
    // the walk would run on past the body.
    if (QWidget* w = item->widget(); w && !w->isHidden()) break;
    if (QSpacerItem* gap = item->spacerItem()) gap->changeSize(0, 0);
  }
  // A spacer's new size takes effect only once its layout is invalidated.
  if (column) column->invalidate();
}

}  // namespace

// Gives no value when the text cannot be read as a number, which PriceEntryDialog::apply() takes
// as a refusal.
std::optional<double> typedPrice(const QString& text) {
  // A point is the decimal mark here: "9,5" is no number.
  if (text.contains(QLatin1Char(','))) return std::nullopt;
  return store::parseNumber(text.toStdString());
}

QString plainDecimal(double value) {
  // Takes the fewest digits that read back as the same double, so 0.1 gives "0.1" without rounding
  // noise.
  QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // Whole numbers get a decimal part, 12 becoming "12.0". Text with an exponent, such as 1e+20, is
  // left as it is, and so are nan and inf, which the test for an n catches.
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')))
    s += QStringLiteral(".0");
  return s;
}

// ---------------------------------------------------------------- price entry

PriceEntryDialog::PriceEntryDialog(const QString& title, const QString& fieldLabel, const QString& prefix,
                                   const QString& start, const QString& cancelText, const QString& applyText,
                                   std::function<void()> onRefused, QWidget* parent)
    : ui::DialogBox(QString(), QString(), {}, parent), onRefused_(std::move(onRefused)) {
  setObjectName(QStringLiteral("priceEntryDialog"));
  // The title carries a product's name, data: shown as given.
  if (titleText()) titleText()->hide();
  if (contentText()) contentText()->hide();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);
  auto* heading = dataLabel(title, ui::type::title, ui::ColorStyle::text100);
  heading->setObjectName(QStringLiteral("priceEntryTitle"));
  heading->setWordWrap(true);
  alignLeading(heading);
  column->addWidget(heading);
  column->addSpacing(ui::space::s);
  auto* label = dataLabel(fieldLabel, ui::type::label, ui::ColorStyle::text200);
  label->setObjectName(QStringLiteral("priceEntryLabel"));
  column->addWidget(label);
  field_ = new ui::CustomTextFromField(QString(), false);
  field_->setObjectName(QStringLiteral("priceEntryField"));
  field_->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  // Keeps the number in its usual order when the interface runs from right to left.
  field_->setLayoutDirection(Qt::LeftToRight);
  if (!prefix.isEmpty()) field_->setPrefix(dataLabel(prefix, ui::type::body, ui::ColorStyle::text200));
  field_->setText(start);
  column->addWidget(field_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = DialogBox::textAction(cancelText, QDialog::Rejected, ui::ColorStyle::text200, this);
  cancel_->setObjectName(QStringLiteral("priceEntryCancel"));
  apply_ = DialogBox::textAction(applyText, -1, ui::ColorStyle::primary, this);
  apply_->setObjectName(QStringLiteral("priceEntryApply"));
  // The button and the field's submitted signal both go through apply(), so the text gets the same
  // check either way.
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  buttons->addWidget(cancel_);
  buttons->addWidget(apply_);
  column->addSpacing(ui::space::s);
  column->addLayout(buttons);
  addBody(body);
  connect(field_, &ui::CustomTextFromField::submitted, this, [this] { apply(); });
  collapseHiddenHeader(this);
  setCardWidth(380);
  // Sets the focus from the event loop, after the constructor has returned and the dialog can be
  // shown. With field_ as the context, the timer is dropped if the field is deleted first.
  QTimer::singleShot(0, field_, [f = field_] {
    if (QWidget* e = f->editor()) e->setFocus(Qt::OtherFocusReason);
  });
}

// Text that gives no price leaves the dialog open and the field unchanged. The callback for that
// case may be empty, as it is when editPrice() opens the dialog.
void PriceEntryDialog::apply() {
  const std::optional<double> v = typedPrice(field_->text());
  if (!v) {
    if (onRefused_) onRefused_();
    return;
  }
  // Set before accept(), because editPrice() reads value() in its handler for the accepted signal.
  value_ = v;
  if (QWidget* f = focusWidget()) f->clearFocus();
  accept();
}

// ---------------------------------------------------------------- variants

VariantSelectionDialog::VariantSelectionDialog(Record product, QString currency, Hooks hooks, QWidget* parent)
    : ui::DialogBox(QString(), QString(), {}, parent),
      product_(std::move(product)),
      currency_(std::move(currency)),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("variantDialog"));
  // The variants are copied in their order, and a row's index is its position in this copy. A
  // product without a variants array gives no rows.
  const Record* list = store::find(product_, "variants");
  if (list && list->is_array())
    for (const Record& v : *list) variants_.push_back(v);
  if (titleText()) titleText()->hide();
  if (contentText()) contentText()->hide();

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::m);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(ui::space::xxs);
  auto* title = new ui::Text(QStringLiteral("variant_selection"));
  title->setObjectName(QStringLiteral("variantTitle"));
  title->setFont(ui::type::title.font());
  title->setColor(ui::ColorStyle::text100);
  titles->addWidget(title);
  const QString name = store::text(product_, "name");
  QLabel* sub = nullptr;
  if (name.isEmpty()) {
    auto* t = new ui::Text(QStringLiteral("select_variant"));
    t->setFont(ui::type::body.font());
    t->setColor(ui::ColorStyle::text200);
    sub = t;
  } else {
    // One line, cut with an ellipsis.
    sub = dataLabel(name, ui::type::body, ui::ColorStyle::text200);
    // The cut at 400 pixels matches the maximum width set below, and the tooltip keeps the full
    // name.
    sub->setText(sub->fontMetrics().elidedText(name, Qt::ElideRight, 400));
    sub->setToolTip(name);
  }
  sub->setObjectName(QStringLiteral("variantProduct"));
  alignLeading(sub);
  sub->setMaximumWidth(400);
  titles->addWidget(sub);
  header->addLayout(titles, 1);
  close_ = new QPushButton;
  close_->setObjectName(QStringLiteral("variantClose"));
  close_->setFlat(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text200, 22));
  close_->setFixedSize(40, 40);
  ui::setVariant(close_, "barButton", "onLight");
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("variantRows"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  rows_ = new QVBoxLayout(holder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(ui::space::s);
  scroll->setWidget(holder);
  // Up to five rows without scrolling.
  scroll->setFixedHeight(std::min<int>(std::max<int>(rowCount(), 1), 5) * (64 + ui::space::s));
  column->addWidget(scroll);

  add_ = new QPushButton(ui::translate(QStringLiteral("add_to_cart")));
  add_->setObjectName(QStringLiteral("variantAdd"));
  add_->setCursor(Qt::PointingHandCursor);
  add_->setFont(ui::type::button.font());
  add_->setMinimumHeight(ui::metrics::formButton - 4);
  ui::setVariant(add_, "outlined", "primary");
  // The lines are in the cart already: closing changes nothing.
  connect(add_, &QPushButton::clicked, this, [this] { accept(); });
  column->addWidget(add_);
  addBody(body);
  collapseHiddenHeader(this);
  setCardWidth(480);
  // Comes last because it fills rows_, which has to exist by then.
  rebuildRows();
}

double VariantSelectionDialog::rowPrice(int index) const {
  // A typed price wins even when it is 0, since the index is looked up and not the value.
  if (typed_.contains(index)) return typed_.value(index);
  return variantActivePrice(variants_.at(static_cast<std::size_t>(index)), product_);
}

// With the id 17 and a variant named Large the key is "17_Large". The cart is searched by it, so
// the add hook has to store its line under the same key, or the row stays at 0.
std::string VariantSelectionDialog::lineKey(int index) const {
  return store::text(product_, "id").toStdString() + "_" +
         variantName(variants_.at(static_cast<std::size_t>(index))).toStdString();
}

// A line that is missing or has no readable quantity counts as 0. Fractions are cut: 2.7 shows as
// 2, and 0.5 as 0, which leaves the row untinted and its minus button off.
int VariantSelectionDialog::rowQuantity(int index) const {
  const Record* line = store::find(store::Cart::cart(), lineKey(index));
  if (!line) return 0;
  const std::optional<double> q = store::numberOf(line->value("quantity", Record()));
  return q ? static_cast<int>(std::trunc(*q)) : 0;
}

// Null for an index outside the rows built last.
QWidget* VariantSelectionDialog::row(int index) const {
  return index >= 0 && index < rowWidgets_.size() ? rowWidgets_.at(index) : nullptr;
}

// Passes rowPrice(), so a price typed before the first unit is added goes to the hook with it.
// Nothing is counted here; the rebuild takes the quantity from the cart after the hook has run.
void VariantSelectionDialog::plus(int index) {
  if (index < 0 || index >= rowCount()) return;
  if (hooks_.add) hooks_.add(variants_.at(static_cast<std::size_t>(index)), rowPrice(index));
  rebuildRows();
}

// Does nothing below a quantity of 1, so the hook is not called for a variant that has no line in
// the cart.
void VariantSelectionDialog::minus(int index) {
  if (index < 0 || index >= rowCount() || rowQuantity(index) < 1) return;
  if (hooks_.decrease) hooks_.decrease(lineKey(index));
  rebuildRows();
}

// The index must belong to a row; editPrice() has checked that before it calls.
void VariantSelectionDialog::applyTypedPrice(int index, double price) {
  typed_.insert(index, price);
  // A line already in the cart gets the new price at once. Otherwise the price waits in typed_
  // until plus() passes it on.
  if (store::Cart::cart().contains(lineKey(index)) && hooks_.setPrice) hooks_.setPrice(lineKey(index), price);
  rebuildRows();
}

QCoro::Task<> VariantSelectionDialog::editPrice(int index) {
  QPointer<VariantSelectionDialog> self(this);
  if (index < 0 || index >= rowCount()) co_return;
  const QString name = variantName(variants_.at(static_cast<std::size_t>(index)));
  // The field starts with the price in force, so a second edit opens with the price typed before.
  auto* dialog = new PriceEntryDialog(
      ui::translate(QStringLiteral("edit_price_for"), {{QStringLiteral("name"), name}}),
      ui::translate(QStringLiteral("new_price_order_only")), currency_, plainDecimal(rowPrice(index)),
      QStringLiteral("cancel"), QStringLiteral("apply"), {}, this);
  // The accepted handler copies the price into shared storage, so the code after the await does
  // not need the price dialog to exist any more.
  auto value = std::make_shared<std::optional<double>>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, value] { *value = dialog->value(); });
  auto asking = ui::Navigator::showDialog(dialog, parentWidget());
  co_await asking;
  // After a cancel the value is still empty, and neither typed_ nor the cart changes.
  if (!self || !*value) co_return;
  applyTypedPrice(index, **value);
}

void VariantSelectionDialog::rebuildRows() {
  ui::clearLayout(rows_);
  // Emptied together with the layout, so that row() does not hand out a widget that was taken
  // away.
  rowWidgets_.clear();
  QPointer<VariantSelectionDialog> self(this);
  for (int i = 0; i < rowCount(); ++i) {
    const int quantity = rowQuantity(i);
    auto* r = new VariantRow(quantity >= 1);
    // The constructor sizes the scroll area as 64 plus the gap for each row, for one to five rows:
    // three variants get the height of three rows, eight get that of five and scroll. The two
    // numbers have to change together.
    r->setFixedHeight(64);
    auto* line = new QHBoxLayout(r);
    line->setContentsMargins(ui::space::m, ui::space::xs, ui::space::s, ui::space::xs);
    line->setSpacing(ui::space::xs);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::space::xxs);
    auto* name = dataLabel(variantName(variants_.at(static_cast<std::size_t>(i))), ui::type::bodyLarge,
                           ui::ColorStyle::text100);
    name->setObjectName(QStringLiteral("variantName"));
    // Two decimals here, while the editor starts from plainDecimal(): a price of 9.5 reads 9.50 in
    // the row and 9.5 in the field.
    auto* price =
        dataLabel(currency_ + QString::number(rowPrice(i), 'f', 2), ui::type::body, ui::ColorStyle::text200);
    price->setObjectName(QStringLiteral("variantPrice"));
    alignLeading(name);
    alignLeading(price);
    texts->addWidget(name);
    texts->addWidget(price);
    line->addLayout(texts, 1);
    QToolButton* edit = roundButton("variantEdit", Sign::pencil, ui::ColorStyle::primary);
    connect(edit, &QToolButton::clicked, this, [self, i] {
      // The task is dropped on purpose: a QCoro coroutine runs on without it, and editPrice()
      // checks for itself whether this dialog still exists.
      if (self) (void)self->editPrice(i);
    });
    QToolButton* less = roundButton("variantMinus", Sign::minus,
                                    quantity >= 1 ? ui::ColorStyle::text100 : ui::ColorStyle::text400);
    // The same limit as in minus(), so the button is off exactly when a click would do nothing.
    less->setEnabled(quantity >= 1);
    connect(less, &QToolButton::clicked, this, [self, i] {
      if (self) self->minus(i);
    });
    auto* count = dataLabel(QString::number(quantity), ui::type::bodyLarge, ui::ColorStyle::text100);
    count->setObjectName(QStringLiteral("variantQuantity"));
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(28);
    QToolButton* more = roundButton("variantPlus", Sign::plus, ui::ColorStyle::primary);
    connect(more, &QToolButton::clicked, this, [self, i] {
      if (self) self->plus(i);
    });
    line->addWidget(edit);
    line->addSpacing(ui::space::s);
    line->addWidget(less);
    line->addWidget(count);
    line->addWidget(more);
    rows_->addWidget(r);
    rowWidgets_.append(r);
  }
  // Takes up the spare height, so that a short list stays together at the top.
  rows_->addStretch(1);
}

}  // namespace pos
