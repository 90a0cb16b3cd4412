/*
 * Asks whether a product is sold by the piece or by the box. One function builds the dialog, in
 * which each choice closes it with its own result code; the other shows it, waits for the code and
 * turns it into an optional bool. A caller that opens the dialog itself has to read the codes
 * directly.
 */
#include <app/pos_pages/retail_pack_dialog.h>

#include <app/pos/pos_icons.h>
#include <app/pos/retail_pack_sales.h>
#include <app/pos_pages/pos_widgets.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace pos {

namespace {

// One choice of the unit dialog: a sign, the unit and its price.
class UnitChoice : public ui::TapSurface {
 public:
  UnitChoice(const QPixmap& sign, const QString& unit, const QString& price, QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent) {
    setObjectName(QStringLiteral("unitChoice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
    row->setSpacing(ui::space::m);
    auto* icon = new QLabel;
    icon->setPixmap(sign);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::space::xxs);
    // The unit and price arrive as finished text and go into plain data labels, so nothing here
    // formats or translates them.
    auto* u = dataLabel(unit, ui::type::bodyLarge, ui::ColorStyle::text100);
    u->setObjectName(QStringLiteral("unitText"));
    auto* p = dataLabel(price, ui::type::body, ui::ColorStyle::text200);
    p->setObjectName(QStringLiteral("unitPrice"));
    texts->addWidget(u);
    texts->addWidget(p);
    row->addLayout(texts, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
    p.fillPath(shape, ui::Palette::choiceWash);
    p.setPen(QPen(ui::Palette::cardBorder, ui::metrics::hairline));
    p.drawPath(shape);
    // Drawn after the fill and outline, which would otherwise cover the focus mark and the ripple.
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }
};

}  // namespace

// Returns the dialog unopened. Nothing is reported back except through the result code passed to
// done() or reject().
ui::DialogBox* RetailPackDialog::makeChoiceDialog(const store::Record& product, QWidget* parent) {
  // The names and prices are data: shown as written, never looked up.
  auto* dialog = new ui::DialogBox(QString(), QString(), {}, parent);
  dialog->setObjectName(QStringLiteral("unitDialog"));
  dialog->setDismissible(true);
  dialog->setCardWidth(400);
  // The title is the product's name, data: the dialog's own lines stay empty.
  if (dialog->titleText()) dialog->titleText()->hide();
  if (dialog->contentText()) dialog->contentText()->hide();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::m);
  // A product named "Tea" gives the title "Tea — Select selling unit"; long names wrap.
  auto* title = dataLabel(store::text(product, "name") + QStringLiteral(" — Select selling unit"),
                          ui::type::title, ui::ColorStyle::text100);
  title->setObjectName(QStringLiteral("unitTitle"));
  title->setWordWrap(true);
  column->addWidget(title);
  // The actions below hold this guarded pointer rather than a raw one, so they do nothing once the
  // dialog has been destroyed.
  QPointer<ui::DialogBox> d(dialog);
  auto* piece = new UnitChoice(posIconPixmap(PosIcon::basket, ui::ColorStyle::primary, 28),
                               QStringLiteral("Piece / Unit"), RetailPackSales::piecePriceText(product));
  piece->setObjectName(QStringLiteral("pieceChoice"));
  piece->setAction([d] {
    // The codes 10 and 11 differ from QDialog's Rejected (0) and Accepted (1), so neither a cancel
    // nor a plain accept can be taken for a choice.
    if (d) d->done(kPieceChosen);
  });
  auto* box = new UnitChoice(ui::iconPixmap(ui::IconKind::inventory, ui::ColorStyle::primary, 28),
                             RetailPackSales::boxText(product), RetailPackSales::boxPriceText(product));
  box->setObjectName(QStringLiteral("boxChoice"));
  box->setAction([d] {
    if (d) d->done(kBoxChosen);
  });
  column->addWidget(piece);
  column->addWidget(box);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("unitCancel"));
  cancel->setFlat(true);
  cancel->setFont(ui::type::bodyStrong.font());
  cancel->setMinimumHeight(40);
  ui::setVariant(cancel, "textAction", "primary");
  QObject::connect(cancel, &QPushButton::clicked, dialog, [d] {
    if (d) d->reject();
  });
  column->addWidget(cancel, 0, Qt::AlignRight);
  dialog->addBody(body);
  return dialog;
}

// The product is a reference and is read only while the dialog is built, before the wait. Code
// added after the co_await must not use it unless the caller keeps it alive that long.
QCoro::Task<std::optional<bool>> RetailPackDialog::choose(QWidget* context, const store::Record& product) {
  QPointer<QWidget> screen(context);
  auto asking = ui::Navigator::showDialog(makeChoiceDialog(product, context), context);
  const int answer = co_await asking;
  // The screen may be destroyed while the question is open; in that case the answer is dropped,
  // even if a unit was picked.
  if (!screen) co_return std::nullopt;
  if (answer == kBoxChosen) co_return true;
  // A piece is an optional that holds false, which is not the same as an empty one. Callers must
  // test has_value() first and then the value, since a bare test of the optional is also true for
  // a piece.
  if (answer == kPieceChosen) co_return false;
  co_return std::nullopt;
}

}  // namespace pos
