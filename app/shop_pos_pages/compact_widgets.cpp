/*
 * Draws and wires the parts the compact selling pages share: a product list, invoice rows,
 * stroke-drawn icons, a search box and field dialogs. ProductListModel hands product texts to
 * ProductRowDelegate through item roles, and the delegate paints them without child widgets. A
 * CartRowView is filled by bind and reports clicks through its Actions with the key it shows at
 * that moment. Language changes reach a row through retranslate, after which the next bind redraws
 * it in full. The picture cache in pictureOr is shared by all rows and belongs to the UI thread.
 */
#include <app/shop_pos_pages/compact_widgets.h>

#include <app/platform/asset_bundle.h>
#include <app/shop_pos/compact_sale.h>
#include <app/shop_pos/shop_texts.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace shop_pos {

namespace {

using store::Record;

// Tooltips that stay English in every language.
const QString kDeleteTip = QStringLiteral("Delete");

// A frameless button for icon actions; its frame appears only while the pointer is over it.
QToolButton* flatButton(QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- list

ProductListModel::ProductListModel(Labeler labeler, QObject* parent)
    : QAbstractListModel(parent), labeler_(std::move(labeler)) {}

// The model shares ownership of the catalogue list, and `rows` holds positions into it, so no
// product is copied. The two must belong together: positions from another list would point at the
// wrong products or past the end. The reset tells views to drop their indexes and selection.
void ProductListModel::setRows(std::shared_ptr<const store::RecordList> list,
                               std::vector<std::uint32_t> rows) {
  beginResetModel();
  list_ = std::move(list);
  rows_ = std::move(rows);
  endResetModel();
}

void ProductListModel::clear() { setRows(nullptr, {}); }

int ProductListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent has no children. Without a list the count is 0, which keeps data
  // from reaching product.
  return parent.isValid() || !list_ ? 0 : static_cast<int>(rows_.size());
}

// Does not check its argument: the row must be from 0 to rowCount() - 1. The reference stays valid
// while the model holds the same list, so it must not be kept across setRows or clear.
const Record& ProductListModel::product(int row) const {
  return (*list_)[rows_[static_cast<std::size_t>(row)]];
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Record& p = product(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return store::text(p, "name");
    case barcodeRole:
      return store::text(p, "barcode");
    case labelRole:
      // Without a labeler the row simply has an empty label.
      return labeler_ ? labeler_(p) : QString();
    default:
      return {};
  }
}

QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // As wide as the view gives: rows never scroll sideways.
  return {1, kRowHeight};
}

// Positions are worked out as for a left-to-right row, with the tile at the left and the add sign
// at the right, and `place` mirrors each rectangle for right-to-left layouts. The label and sign
// take their space first, and the name and barcode share what is left.
void ProductRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  // The matching restore at the end hands the painter on to the next row without this row's pen,
  // font and hints.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect.adjusted(0, ui::space::xxs, 0, -ui::space::xxs);
  const auto place = [&](const QRect& r) { return QStyle::visualRect(option.direction, row, r); };
  const bool hover = option.state & QStyle::State_MouseOver;
  painter->setPen(QPen(ui::Palette::cardBorder, ui::metrics::hairline));
  painter->setBrush(hover ? ui::Palette::hover : ui::ColorStyle::background100);
  // The half-pixel inset centres the one-pixel outline on whole pixels; on the bare edge,
  // antialiasing would smear it over two.
  painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);

  const int tile = row.height() - 2 * ui::space::s;
  const QRect tileRect = place(QRect(row.left() + ui::space::s, row.top() + ui::space::s, tile, tile));
  painter->setPen(Qt::NoPen);
  painter->setBrush(ui::Palette::chipFill);
  painter->drawRoundedRect(tileRect, ui::radius::m, ui::radius::m);
  ui::paintIcon(*painter, ui::IconKind::inventory, QRectF(tileRect).adjusted(10, 10, -10, -10),
                ui::Palette::chipText);

  // The add sign is only painted, as a circle with two crossing strokes; it is not a button, so
  // clicks on it arrive as clicks on the row.
  const int addSize = ui::metrics::icon;
  const QRect addRect =
      place(QRect(row.right() - ui::space::m - addSize, row.center().y() - addSize / 2, addSize, addSize));
  painter->setPen(QPen(ui::ColorStyle::primary, 2.0, Qt::SolidLine, Qt::RoundCap));
  painter->setBrush(Qt::NoBrush);
  painter->drawEllipse(QRectF(addRect).adjusted(2, 2, -2, -2));
  const QPointF c = QRectF(addRect).center();
  painter->drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
  painter->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));

  const QString label = index.data(ProductListModel::labelRole).toString();
  QFont labelFont = ui::type::bodyStrong.font();
  // The label is measured before the name is laid out, because its width decides how much room the
  // name gets. The extra space keeps the text clear of the rectangle's edge.
  const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(label) + ui::space::s;
  const QRect labelRect = place(QRect(row.right() - ui::space::m - addSize - ui::space::s - labelWidth,
                                      row.top(), labelWidth, row.height()));
  painter->setFont(labelFont);
  painter->setPen(ui::Palette::cardPrice);
  // Left and right turn with the painter's direction, as the rectangles do.
  painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignRight, label);

  const int textLeft = row.left() + ui::space::s + tile + ui::space::m;
  const int textWidth =
      std::max(0, row.right() - ui::space::m - addSize - ui::space::s - labelWidth - textLeft);
  const QString name = index.data(Qt::DisplayRole).toString();
  const QString barcode = index.data(ProductListModel::barcodeRole).toString();
  const QFont nameFont = ui::type::bodyStrong.font();
  const QFont codeFont = ui::type::caption.font();
  const int nameHeight = QFontMetrics(nameFont).height();
  const int codeHeight = barcode.isEmpty() ? 0 : QFontMetrics(codeFont).height();
  // Centres the name and barcode as one block. In a row 60 high with a name of 20 and a barcode of
  // 16, the block starts 12 below the top; without a barcode, the name alone starts at 20.
  const int top = row.top() + (row.height() - nameHeight - codeHeight) / 2;
  const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignLeft;
  painter->setFont(nameFont);
  painter->setPen(ui::ColorStyle::text100);
  const QRect nameRect = place(QRect(textLeft, top, textWidth, nameHeight));
  painter->drawText(nameRect, start, QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, textWidth));
  if (!barcode.isEmpty()) {
    painter->setFont(codeFont);
    painter->setPen(ui::ColorStyle::text200);
    painter->drawText(place(QRect(textLeft, top + nameHeight, textWidth, codeHeight)), start,
                      QFontMetrics(codeFont).elidedText(barcode, Qt::ElideRight, textWidth));
  }
  painter->restore();
}

// ---------------------------------------------------------------- cart row

CartRowView::CartRowView(Actions actions, QWidget* parent) : QFrame(parent), actions_(std::move(actions)) {
  // Builds three layers: name with price and delete buttons, the note button with its text, and
  // the quantity controls with the total. The widgets start without line data; bind fills them in.
  // retranslate comes last because it writes to buttons that must exist by then.
  ui::setVariant(this, "card");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  column->setSpacing(ui::space::xs);

  auto* first = new QHBoxLayout;
  name_ = plainLabel(QString(), this);
  name_->setFont(ui::type::bodyStrong.font());
  name_->setWordWrap(true);
  // The limit is computed from the label's font, so the font has to be set before it.
  name_->setMaximumHeight(2 * QFontMetrics(name_->font()).lineSpacing());  // at most two lines
  name_->setObjectName(QStringLiteral("cartRowName"));
  price_ = flatButton(this);
  price_->setIcon(signIcon(Sign::pencil, ui::ColorStyle::primary));
  price_->setObjectName(QStringLiteral("cartRowPrice"));
  delete_ = flatButton(this);
  delete_->setIcon(
      pictureOr(pictures::kDelete, ui::makeIcon(ui::IconKind::close, ui::ColorStyle::error), {40, 40}));
  delete_->setIconSize({40, 40});
  delete_->setToolTip(kDeleteTip);
  delete_->setObjectName(QStringLiteral("cartRowDelete"));
  first->addWidget(name_, 1);
  first->addWidget(price_);
  first->addWidget(delete_);
  column->addLayout(first);

  noteButton_ = new QPushButton(this);
  ui::setVariant(noteButton_, "textAction");
  noteButton_->setIcon(signIcon(Sign::note, ui::ColorStyle::primary, 18));
  noteButton_->setCursor(Qt::PointingHandCursor);
  noteButton_->setObjectName(QStringLiteral("cartRowNote"));
  auto* noteRow = new QHBoxLayout;
  noteRow->addWidget(noteButton_);
  noteRow->addStretch(1);
  column->addLayout(noteRow);
  note_ = plainLabel(QString(), this);
  note_->setWordWrap(true);
  note_->setFont(ui::type::caption.font());
  note_->setMaximumHeight(3 * QFontMetrics(note_->font()).lineSpacing());  // at most three lines
  note_->setObjectName(QStringLiteral("cartRowNoteText"));
  column->addWidget(note_);

  auto* last = new QHBoxLayout;
  // The stretch pushes the quantity controls and the total to the end side of the row.
  last->addStretch(1);
  minus_ = flatButton(this);
  minus_->setIcon(pictureOr(pictures::kMinus, signIcon(Sign::back, ui::ColorStyle::text100), {30, 30}));
  minus_->setObjectName(QStringLiteral("cartRowMinus"));
  quantity_ = new QPushButton(this);
  ui::setVariant(quantity_, "textAction");
  quantity_->setCursor(Qt::PointingHandCursor);
  quantity_->setObjectName(QStringLiteral("cartRowQuantity"));
  plus_ = flatButton(this);
  plus_->setIcon(pictureOr(pictures::kPlus, signIcon(Sign::boxAdd, ui::ColorStyle::text100), {30, 30}));
  plus_->setObjectName(QStringLiteral("cartRowPlus"));
  total_ = plainLabel(QString(), this);
  total_->setFont(ui::type::bodyStrong.font());
  total_->setObjectName(QStringLiteral("cartRowTotal"));
  last->addWidget(minus_);
  last->addWidget(quantity_);
  last->addWidget(plus_);
  last->addSpacing(ui::space::s);
  last->addWidget(total_);
  column->addLayout(last);

  // `a` names a member of Actions, so one lambda can wire each button to its own callback. Both
  // the callback and key_ are read at click time: an unset action does nothing, and a row bound to
  // another line reports the new key.
  const auto relay = [this](QAbstractButton* b,
                            std::function<void(const QString&)> CartRowView::Actions::*a) {
    connect(b, &QAbstractButton::clicked, this, [this, a] {
      if (actions_.*a) (actions_.*a)(key_);
    });
  };
  relay(price_, &Actions::editPrice);
  relay(delete_, &Actions::remove);
  relay(noteButton_, &Actions::editNote);
  relay(minus_, &Actions::minus);
  relay(plus_, &Actions::plus);
  relay(quantity_, &Actions::editQuantity);
  retranslate();
}

// Sets only the texts that depend on the language. It does not redraw the line itself: clearing
// shownTotal_ makes the next bind see a difference and pass its early return.
void CartRowView::retranslate() {
  shownTotal_.clear();  // drawn again at the next redraw
  noteButton_->setText(t(QStringLiteral("Note")));
  price_->setToolTip(t(QStringLiteral("Change item price")));
}

// Shows a line in the row, and can be called on every redraw because equal input returns at once.
// Every argument that affects the display has to be part of that comparison, or a change to it
// would not appear.
void CartRowView::bind(const QString& key, const Record& line, const QString& totalText, bool quantityFixed,
                       bool narrowWindow) {
  if (key == key_ && line == shownLine_ && totalText == shownTotal_ && quantityFixed == shownFixed_ &&
      narrowWindow == shownNarrow_)
    return;
  key_ = key;
  shownLine_ = line;
  shownTotal_ = totalText;
  shownFixed_ = quantityFixed;
  shownNarrow_ = narrowWindow;
  name_->setText(store::text(line, "name"));
  // The trimmed note only decides whether there is something to show; the text itself appears with
  // its own spacing. A note of blanks hides the label, so it takes no room in the row.
  const QString note = store::text(line, "note").trimmed();
  note_->setText(note.isEmpty() ? QString() : store::text(line, "note"));
  note_->setVisible(!note.isEmpty());
  quantity_->setText(quantityShown(numAt(line, "quantity")));
  total_->setText(totalText);
  // The casts give the list one common element type, which the loop needs. A fixed quantity
  // disables these three buttons, while price, note and delete stay usable.
  for (QWidget* w :
       {static_cast<QWidget*>(minus_), static_cast<QWidget*>(quantity_), static_cast<QWidget*>(plus_)})
    w->setEnabled(!quantityFixed);
  // Only the width shrinks in a narrow window. QIcon fits its picture into the given size and
  // keeps its proportions, so the signs become smaller rather than squeezed.
  const QSize step(narrowWindow ? 25 : 30, 30);
  minus_->setIconSize(step);
  plus_->setIconSize(step);
}

// ---------------------------------------------------------------- signs

QIcon signIcon(Sign sign, const QColor& color, int size) {
  // Twice the pixels with a device pixel ratio of 2 keep the strokes sharp on dense screens while
  // the icon still counts as `size` wide.
  QPixmap pm(QSize(size, size) * 2);
  pm.setDevicePixelRatio(2.0);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // All signs are drawn on a 24 by 24 grid and scaled to the wanted size. At size 18 the factor is
  // 0.75, so the 2.0 pen becomes 1.5 wide, and the pixmap behind it is 36 by 36 pixels.
  const qreal u = size / 24.0;
  p.scale(u, u);
  p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (sign) {
    case Sign::personAdd:
      p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
      // QPainter counts angles in sixteenths of a degree, hence the factor 16. From 0 over 180
      // degrees is the upper half of the ellipse, drawn as shoulders below the head.
      p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
      p.drawLine(QPointF(19, 7), QPointF(19, 15));
      p.drawLine(QPointF(15, 11), QPointF(23, 11));
      break;
    case Sign::boxAdd:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      p.drawLine(QPointF(12, 8), QPointF(12, 16));
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      break;
    case Sign::document:
      ui::paintIcon(p, ui::IconKind::document, QRectF(0, 0, 24, 24), color);
      break;
    case Sign::history:
      p.drawEllipse(QPointF(12, 12), 8, 8);
      p.drawLine(QPointF(12, 12), QPointF(12, 7));
      p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
      break;
    case Sign::restart:
      // Starts at 60 degrees and runs 300 counter-clockwise, which leaves a gap at the upper right
      // for the arrowhead drawn by the next two lines.
      p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
      p.drawLine(QPointF(16, 3), QPointF(16.5, 7.5));
      p.drawLine(QPointF(16.5, 7.5), QPointF(12, 8));
      break;
    case Sign::back:
      ui::paintIcon(p, ui::IconKind::arrowBack, QRectF(0, 0, 24, 24), color);
      break;
    case Sign::scanner:
      for (qreal x : {5.0, 8.0, 10.0, 13.0, 16.0, 19.0}) p.drawLine(QPointF(x, 7), QPointF(x, 17));
      p.drawLine(QPointF(2, 4), QPointF(2, 20));
      p.drawLine(QPointF(22, 4), QPointF(22, 20));
      break;
    case Sign::search:
      ui::paintIcon(p, ui::IconKind::search, QRectF(0, 0, 24, 24), color);
      break;
    case Sign::pencil:
      p.drawLine(QPointF(5, 19), QPointF(17, 7));
      p.drawLine(QPointF(15, 5), QPointF(19, 9));
      p.drawLine(QPointF(5, 19), QPointF(4, 20));
      break;
    case Sign::note:
      p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
      p.drawLine(QPointF(8, 9), QPointF(16, 9));
      p.drawLine(QPointF(8, 13), QPointF(16, 13));
      p.drawLine(QPointF(8, 17), QPointF(13, 17));
      break;
    case Sign::receipt:
      p.drawLine(QPointF(6, 3), QPointF(6, 21));
      p.drawLine(QPointF(18, 3), QPointF(18, 21));
      p.drawLine(QPointF(9, 8), QPointF(15, 8));
      p.drawLine(QPointF(9, 12), QPointF(15, 12));
      p.drawLine(QPointF(9, 16), QPointF(13, 16));
      break;
    case Sign::minusCircle:
    case Sign::plusCircle:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      // Both signs share the circle and the horizontal stroke; the plus adds the vertical one.
      if (sign == Sign::plusCircle) p.drawLine(QPointF(12, 8), QPointF(12, 16));
      break;
    case Sign::bin:
      p.drawLine(QPointF(4, 6), QPointF(20, 6));
      p.drawLine(QPointF(10, 3), QPointF(14, 3));
      p.drawRoundedRect(QRectF(6, 6, 12, 15), 2, 2);
      p.drawLine(QPointF(10, 10), QPointF(10, 17));
      p.drawLine(QPointF(14, 10), QPointF(14, 17));
      break;
    case Sign::card:
      p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
      p.drawLine(QPointF(3, 10), QPointF(21, 10));
      p.drawLine(QPointF(6, 15), QPointF(10, 15));
      break;
    case Sign::money:
      p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    case Sign::cart:
      p.drawPolyline(QPolygonF(
          {QPointF(2, 4), QPointF(5, 4), QPointF(8, 15), QPointF(19, 15), QPointF(21, 7), QPointF(6, 7)}));
      p.drawEllipse(QPointF(9, 19), 1.5, 1.5);
      p.drawEllipse(QPointF(18, 19), 1.5, 1.5);
      break;
  }
  return QIcon(pm);
}

QIcon pictureOr(const QString& asset, const QIcon& fallback, const QSize& size) {
  // Every invoice row shows the same few pictures: each is read once (a
  // missing one too), not once per row. UI thread only.
  static QHash<QString, QIcon> kept;
  // The size is part of the key because one asset may be wanted at several sizes: asset "a" at 30
  // by 30 is kept as "a@30x30".
  const QString key = asset + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height());
  auto it = kept.constFind(key);
  if (it == kept.constEnd()) {
    const QImage image = platform::assetImage(asset, size * 2);
    // A failed load is kept as a null icon, which marks it as already tried. The fallback itself
    // is not kept, so callers sharing an asset and size can each pass their own.
    it = kept.insert(key, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
  }
  return it->isNull() ? fallback : *it;
}

// Hands back the frame, the field and the scan button. Nothing is connected here, so typing and
// scanning do nothing until the caller connects them. The field has the stretch and takes the
// width the two icons leave.
SearchBox makeSearchBox(QWidget* parent) {
  auto* box = new QFrame(parent);
  ui::setVariant(box, "searchBox");
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(ui::space::s, ui::space::xxs, ui::space::xxs, ui::space::xxs);
  auto* glass = new QLabel(box);
  glass->setPixmap(signIcon(Sign::search, ui::ColorStyle::text200, 22).pixmap(22, 22));
  auto* field = new ui::CustomTextFromField(QString(), false, box);
  auto* scan = new QToolButton(box);
  scan->setAutoRaise(true);
  scan->setCursor(Qt::PointingHandCursor);
  scan->setIcon(signIcon(Sign::scanner, ui::ColorStyle::primary));
  scan->setIconSize({24, 24});
  boxRow->addWidget(glass);
  boxRow->addWidget(field, 1);
  boxRow->addWidget(scan);
  return {box, field, scan};
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  // Product names and notes are shown exactly as written; QLabel would otherwise guess the format
  // and could treat text with tags as markup.
  l->setTextFormat(Qt::PlainText);
  // At the start side of the interface, whatever script the text is in (an
  // English label in an Arabic dialog stands at the right).
  l->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                  (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  l->setText(text);
  return l;
}

// ---------------------------------------------------------------- dialogs

FieldDialog makeFieldDialog(const QString& title, const QString& cancelText, const QString& confirmText,
                            QWidget* parent) {
  FieldDialog out;
  // Cancel closes the dialog with Rejected, while confirm uses the default result of textAction.
  // Both buttons are returned beside the dialog so that the caller can reach them, for example to
  // disable confirm.
  out.cancel = ui::DialogBox::textAction(cancelText, QDialog::Rejected);
  out.confirm = ui::DialogBox::textAction(confirmText);
  out.dialog = new ui::DialogBox(title, QString(), {out.cancel, out.confirm}, parent);
  return out;
}

// Adds one labelled field to the dialog's body and returns it, so that the caller can read or
// watch its text. Calls stack fields in the order they are made. An empty label adds no label
// widget and so leaves no gap above the field.
ui::CustomTextFromField* addField(ui::DialogBox* dialog, const QString& label, const QString& text,
                                  bool decimal) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::xs);
  if (!label.isEmpty()) {
    QLabel* l = plainLabel(label, box);
    l->setFont(ui::type::label.font());
    column->addWidget(l);
  }
  auto* field = new ui::CustomTextFromField(QString(), false, box);
  field->setText(text);
  // This chooses the keyboard type only; whether the text reads as a number is for the code that
  // uses it to check.
  if (decimal) field->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  column->addWidget(field);
  dialog->addBody(box);
  return field;
}

}  // namespace shop_pos
