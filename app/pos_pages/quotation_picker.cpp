/*
 * Shows quotations as tappable rows under a search field and keeps the one picked. The constructor
 * builds the field, the list and the empty text, then runs the filter once to fill the list; each
 * later text change runs it again. A tap on a row stores that quotation and accepts the dialog,
 * while leaving it through Cancel stores nothing.
 */
#include <app/pos_pages/quotation_picker.h>

#include <app/pos_pages/pos_widgets.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/layout_util.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace pos {

namespace {

using store::Record;

// One quotation of the list: a document sign, the number over the customer,
// the total at the end.
class QuotationRow : public ui::TapSurface {
 public:
  QuotationRow(const Record& q, const QString& currency, QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent) {
    setObjectName(QStringLiteral("quotationRow"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::xs, ui::space::m, ui::space::xs);
    row->setSpacing(ui::space::m);
    auto* sign = new QLabel;
    sign->setPixmap(ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::primary, 26));
    row->addWidget(sign, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::space::xxs);
    const QString number = store::text(q, "number");
    // Only the fallback word is translated; a real number is shown as stored.
    QLabel* title = number.isEmpty() ? dataLabel(ui::translate(QStringLiteral("Quotation")),
                                                 ui::type::bodyLarge, ui::ColorStyle::text100)
                                     : dataLabel(number, ui::type::bodyLarge, ui::ColorStyle::text100);
    title->setObjectName(QStringLiteral("quotationNumber"));
    auto* customer = dataLabel(store::text(q, "customerName"), ui::type::body, ui::ColorStyle::text200);
    customer->setObjectName(QStringLiteral("quotationCustomer"));
    alignLeading(title);
    alignLeading(customer);
    texts->addWidget(title);
    texts->addWidget(customer);
    row->addLayout(texts, 1);
    // The total is read by way of its text. One that does not parse is shown as 0.00, and 12.5
    // becomes 12.50 after the currency sign.
    const std::optional<double> total = store::parseNumber(store::textOf(q.value("total", Record())));
    auto* amount = dataLabel(currency + QString::number(total.value_or(0), 'f', 2), ui::type::bodyStrong,
                             ui::ColorStyle::text100);
    amount->setObjectName(QStringLiteral("quotationTotal"));
    row->addWidget(amount, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
    // The order matters: the fill and outline come first, so that the focus mark and the ripple
    // stay visible on top of them.
    p.fillPath(shape, ui::ColorStyle::background200);
    p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p.drawPath(shape);
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }
};

// Text the filter looks in, lowercased to match the lowercased input. The blanks keep a typed word
// from matching across two fields: number "A1" and name "2 Go" do not match "a12".
QString searchTextOf(const Record& q) {
  return (store::text(q, "number") + QLatin1Char(' ') + store::text(q, "customerName") + QLatin1Char(' ') +
          store::text(q, "customerPhone"))
      .toLower();
}

}  // namespace

// ---------------------------------------------------------------- dialog

QuotationPickerDialog::QuotationPickerDialog(store::RecordList quotations, QString currency, QWidget* parent)
    : ui::DialogBox(QStringLiteral("Select Quotation"), QString(), {}, parent),
      quotations_(std::move(quotations)),
      currency_(std::move(currency)) {
  setObjectName(QStringLiteral("quotationPicker"));
  setDismissible(true);
  if (contentText()) contentText()->hide();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::m);
  search_ = new ui::CustomTextFromField(QStringLiteral("Search quotation number or customer"), false);
  search_->setObjectName(QStringLiteral("quotationSearch"));
  auto* lens = new QLabel;
  lens->setPixmap(ui::iconPixmap(ui::IconKind::search, ui::ColorStyle::text200, 20));
  search_->setPrefix(lens);
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) { filter(t); });
  column->addWidget(search_);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("quotationList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list and the empty text have the same fixed size, so the dialog does not jump when the
  // filter swaps one for the other.
  scroll_->setFixedSize(530, 430);
  auto* holder = new QWidget;
  rows_ = new QVBoxLayout(holder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(ui::space::s);
  scroll_->setWidget(holder);
  column->addWidget(scroll_);
  empty_ = new ui::Text(QStringLiteral("No quotations found"));
  empty_->setObjectName(QStringLiteral("noQuotations"));
  empty_->setFont(ui::type::lead.font());
  // The member is declared as a QLabel pointer, but the object made above is a ui::Text, which is
  // what makes this cast valid.
  static_cast<ui::Text*>(empty_)->setColor(ui::ColorStyle::text200);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFixedSize(530, 430);
  column->addWidget(empty_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel =
      DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected, ui::ColorStyle::text200, this);
  cancel->setObjectName(QStringLiteral("quotationCancel"));
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  addBody(body);
  // The list's 530 plus 24 twice gives a card 578 wide.
  setCardWidth(530 + 2 * 24);
  // An empty text matches every quotation, so this fills the list for the first time. It must come
  // after rows_, scroll_ and empty_ are created, because the filter uses all three.
  filter(QString());
  // Focus is set from the event loop, once the constructor has returned. With the field as the
  // timer's context, the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, search_, [f = search_] {
    if (QWidget* e = f->editor()) e->setFocus(Qt::OtherFocusReason);
  });
}

// Rebuilds the rows from the full list on each call, so shortening the text brings rows back and
// the order of quotations_ is kept.
void QuotationPickerDialog::filter(const QString& text) {
  ui::clearLayout(rows_);
  // Cleared along with the layout, so that no pointer to a row of the previous pass stays in the
  // list.
  shown_.clear();
  const QString wanted = text.trimmed().toLower();
  QPointer<QuotationPickerDialog> self(this);
  for (const Record& q : quotations_) {
    // The trimmed text is matched as one piece: " ANNA " finds "q-17 anna", but "anna q-17" does
    // not, since the number stands before the name.
    if (!searchTextOf(q).contains(wanted)) continue;
    auto* row = new QuotationRow(q, currency_);
    // The action holds its own copy of the quotation, and the guarded pointer makes a late tap
    // harmless once the dialog is gone.
    row->setAction([self, q] {
      if (self) self->choose(q);
    });
    rows_->addWidget(row);
    shown_.append(row);
  }
  // Takes up the spare height, so a few rows stay at the top instead of spreading out.
  rows_->addStretch(1);
  scroll_->setVisible(!shown_.isEmpty());
  empty_->setVisible(shown_.isEmpty());
}

void QuotationPickerDialog::choose(const Record& quotation) {
  // Stored before accept(), so whoever waits for the dialog's result finds the choice in chosen().
  // After a cancel it is still empty.
  chosen_ = quotation;
  accept();
}

}  // namespace pos
