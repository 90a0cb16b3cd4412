/*
 * Builds the customer's view of a bill from a CustomerDisplayData that is moved in once and not
 * changed afterwards. The constructor sets up the frame and calls arrange(), which builds an items
 * panel and a summary panel from data_ and puts them side by side, or one above the other in a
 * narrow window. resizeEvent() calls arrange() again only when the width class changes. addLine()
 * finds the pricing of a cart line under the line's own cart key, so cart and linePrices must
 * share their keys. Leaving goes through returnToCheckout(), from the back button as well as from
 * the keyboard.
 */
#include <app/pos_pages/customer_display.h>

#include <app/core/number_text.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/pos/pos_icons.h>
#include <app/pos_pages/pos_widgets.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace pos {

namespace {

using store::Record;

// The divider is a plain frame whose Window colour is painted through autoFillBackground. Without
// that flag the palette entry would have no visible effect.
QFrame* rule(int thickness) {
  auto* line = new QFrame;
  line->setFixedHeight(thickness);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, ui::Palette::divider);
  line->setPalette(pal);
  return line;
}

ui::Text* caption(const QString& key, const ui::TextStyle& style, const QColor& color) {
  auto* t = new ui::Text(key);
  t->setTextStyle(style.font(), color);
  return t;
}

// The returned area owns the content widget, so a caller adds the area to its layout and keeps no
// separate hold on the content.
QScrollArea* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget() switches autoFillBackground on for the widget it takes, so this has
  // to come after that call for the card or page colour to show through.
  content->setAutoFillBackground(false);
  return area;
}

// One label-value line of the summary.
QWidget* summaryLine(ui::Text* label, const QString& value, const QColor& color = ui::ColorStyle::text100,
                     const ui::TextStyle& style = ui::type::body) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, ui::space::xs, 0, ui::space::xs);
  // The label takes all the spare width, which pushes the value to the trailing edge and lines up
  // the values of successive rows.
  h->addWidget(label, 1);
  auto* v = dataLabel(value, style, color);
  v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  h->addWidget(v);
  return row;
}

}  // namespace

CustomerDisplayScreen::CustomerDisplayScreen(CustomerDisplayData data, QWidget* parent)
    : PageScaffold(QString(), parent), data_(std::move(data)) {
  // The order below matters: panels_ must exist and narrow_ must be set before arrange() reads
  // them, and the back button must exist before follow() sets its visibility.
  setObjectName(QStringLiteral("CustomerDisplayScreen"));
  setTone(Tone::colored, ui::Palette::displayBar);
  setTitle(ui::orbayPosDisplayTitle());
  setTitleCentred(true);
  title()->setTextStyle(ui::type::title.weighted(QFont::Bold).font(), ui::ColorStyle::background100);
  setBodyColor(ui::ColorStyle::background200);
  setBodyFillsPage(true);
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  panels_ = new QBoxLayout(QBoxLayout::LeftToRight);
  panels_->setSpacing(ui::space::l);
  outer->addLayout(panels_, 1);
  setBody(page);
  // Taken from the width the widget has now. If the first real size falls in the other class,
  // resizeEvent() sees the difference and rebuilds the panels.
  narrow_ = width() < kNarrowBelow;
  arrange();

  QToolButton* back = addBackButton([this] { returnToCheckout(); });
  back->setObjectName(QStringLiteral("displayBack"));
  setFocusPolicy(Qt::StrongFocus);
  // One rule serves the start and later screen changes: fewer than two screens means the
  // customer's window is also the cashier's, so the back button shows. Passing this as the context
  // ends both connections with the page.
  auto follow = [this] { setSingleScreen(QGuiApplication::screens().size() < 2); };
  connect(qApp, &QGuiApplication::screenAdded, this, follow);
  connect(qApp, &QGuiApplication::screenRemoved, this, follow);
  follow();
}

void CustomerDisplayScreen::setSingleScreen(bool single) {
  singleScreen_ = single;
  // The state is stored even when there is no button, so isSingleScreen() answers the same either
  // way.
  if (QToolButton* b = backButton()) b->setVisible(single);
}

void CustomerDisplayScreen::returnToCheckout() {
  // Popping only while this page is the current one keeps a repeated key press or click from also
  // removing the checkout beneath it.
  if (auto* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->pop();
}

void CustomerDisplayScreen::keyPressEvent(QKeyEvent* event) {
  // Works whether or not the back button is visible. Accepting the event keeps it from travelling
  // on to parent widgets, and other keys go to the base class.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    returnToCheckout();
    return;
  }
  PageScaffold::keyPressEvent(event);
}

// The fallback covers a missing or null entry only. A symbol stored as an empty text is returned
// as it is, and amounts then carry no sign.
QString CustomerDisplayScreen::currencySymbol() const {
  const Record* v = store::find(data_.account, "currencySymbol");
  if (!v || v->is_null()) return QStringLiteral("₹");
  return store::text(data_.account, "currencySymbol");
}

QString CustomerDisplayScreen::taxName() const {
  const QString name = store::text(data_.account, "taxName");
  // Trimming is used for the blank test alone; a name with surrounding spaces is returned with
  // them.
  return name.trimmed().isEmpty() ? QStringLiteral("Tax") : name;
}

QString CustomerDisplayScreen::quantityText(double q) {
  // The isfinite test is needed because infinity equals its own floor and would pass as a whole
  // number. So 2 gives "x2" and 1.5 gives "x1.50".
  return QStringLiteral("x") + (q == std::floor(q) && std::isfinite(q) ? core::fixed(q, 0) : core::fixed2(q));
}

QString CustomerDisplayScreen::rateText(double rate) {
  QString t = core::fixed2(rate);
  // Only a full ".00" is cut: 5 becomes "5.00" and then "5", while 2.5 stays "2.50".
  if (t.endsWith(QLatin1String(".00"))) t.chop(3);
  return t;
}

QStringList CustomerDisplayScreen::detailLines(const Record& line, const Record& pricing,
                                               const QString& tax) {
  // The customer sees the description the sale will store.
  return rebuildDescription(line, pricing, tax).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void CustomerDisplayScreen::resizeEvent(QResizeEvent* event) {
  PageScaffold::resizeEvent(event);
  // Only crossing the limit causes a rebuild. Going from 800 to 700 pixels changes nothing here,
  // 599 switches to the narrow form, and exactly 600 counts as wide.
  const bool narrow = event->size().width() < kNarrowBelow;
  if (narrow != narrow_) {
    narrow_ = narrow;
    arrange();
  }
}

void CustomerDisplayScreen::arrange() {
  // The rows differ between the two arrangements (thumbnails only when
  // wide), so both panels are built again.
  if (items_) items_->deleteLater();
  // deleteLater() postpones the destruction to the event loop, so a rebuild started from within an
  // event does not destroy widgets that are still in use. A deleted widget leaves its layout by
  // itself.
  if (summary_) summary_->deleteLater();
  items_ = buildItems();
  summary_ = buildSummary();
  panels_->setDirection(narrow_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // The stretch factors 12 and 8 share a wide window 3 : 2, so 1000 free pixels split into about
  // 600 for the items and 400 for the summary. Stacked, both get equal weight.
  panels_->addWidget(items_, narrow_ ? 1 : 12);
  panels_->addWidget(summary_, narrow_ ? 1 : 8);
  arranged_ = true;
}

void CustomerDisplayScreen::addLine(QGridLayout* grid, int row, int number, const std::string& key,
                                    const Record& line) {
  const Record* found = store::find(data_.linePrices, key);
  // A line without an entry in linePrices is still shown, with an empty record in place of its
  // pricing.
  const Record pricing = found ? *found : Record::object();
  const QString symbol = currencySymbol();
  const double q = valueOf(line, "quantity");
  const double price = valueOf(pricing, "discountedBasePrice");

  auto* item = new QWidget;
  item->setObjectName(QStringLiteral("displayLine"));
  auto* itemRow = new QHBoxLayout(item);
  itemRow->setContentsMargins(0, ui::space::s, 0, ui::space::s);
  itemRow->setSpacing(ui::space::s);
  if (!narrow_) {
    auto* thumb = new QLabel;
    thumb->setObjectName(QStringLiteral("thumbnail"));
    thumb->setFixedSize(40, 40);
    thumb->setAlignment(Qt::AlignCenter);
    const QString image = store::text(line, "image");
    QImage picture;
    // The picture is read only from an existing regular file. A file that cannot be decoded leaves
    // picture null, which leads to the food icon below.
    if (!image.isEmpty() && QFileInfo(image).isFile()) picture = QImageReader(image).read();
    // The two scalings fit the whole picture into the 40 pixel square without cropping: 400 x 200
    // first becomes 160 x 80 and then 40 x 20.
    if (!picture.isNull())
      thumb->setPixmap(
          QPixmap::fromImage(picture.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation))
              .scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
      thumb->setPixmap(posIconPixmap(PosIcon::food, ui::Palette::textMuted, 28));
    itemRow->addWidget(thumb, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xxs);
  // A label takes its start and end from its own text's direction, so a
  // Latin name or a currency sign before digits on an Arabic display would
  // stand at the other side of its column than its heading: the edges are
  // named.
  const bool rtl = QGuiApplication::isRightToLeft();
  const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
  const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop;
  auto* name = dataLabel(QString::number(number) + QStringLiteral(". ") + store::text(line, "name"),
                         ui::type::bodyStrong, ui::ColorStyle::text100);
  name->setObjectName(QStringLiteral("lineName"));
  name->setWordWrap(true);
  // At most two lines: a longer name shows its start, and whole as the tip.
  name->setAlignment(start);
  // The limit comes from the label's font at this moment, so a later font change would need a new
  // limit.
  name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2);
  name->setToolTip(store::text(line, "name"));
  texts->addWidget(name);
  const QStringList details = detailLines(line, pricing, taxName());
  if (!details.isEmpty()) {
    auto* d = dataLabel(details.join(QLatin1Char('\n')), ui::type::caption, ui::Palette::textMuted);
    d->setObjectName(QStringLiteral("lineDetails"));
    d->setWordWrap(true);
    d->setAlignment(start);
    texts->addWidget(d);
  }
  itemRow->addLayout(texts, 1);

  auto* qty = dataLabel(quantityText(q), ui::type::body, ui::ColorStyle::text100);
  qty->setObjectName(QStringLiteral("lineQuantity"));
  qty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  auto* unit = dataLabel(symbol + core::fixed2(price), ui::type::body, ui::ColorStyle::text100);
  unit->setObjectName(QStringLiteral("linePrice"));
  unit->setAlignment(end);
  // The amount multiplies the unrounded price, so it can differ from the printed unit price times
  // the quantity: 3 at 33.333 is 99.999, not 3 x 33.33 = 99.99.
  auto* amount = dataLabel(symbol + core::fixed2(price * q), ui::type::bodyStrong, ui::ColorStyle::text100);
  amount->setObjectName(QStringLiteral("lineAmount"));
  amount->setAlignment(end);
  grid->addWidget(item, row, 0);
  int column = 1;
  for (QLabel* value : {qty, unit, amount}) {
    // The same top margin as the item cell puts quantity, price and amount level with the first
    // line of the name.
    value->setContentsMargins(0, ui::space::s, 0, ui::space::s);
    grid->addWidget(value, row, column++);
  }
}

QWidget* CustomerDisplayScreen::buildItems() {
  auto* card = new Card;
  card->setObjectName(QStringLiteral("itemsPanel"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::s);

  // The header and the lines are one grid, so every value stands under its
  // heading whatever takes width from the lines (the scroll bar).
  auto* table = new QWidget;
  table->setObjectName(QStringLiteral("itemsTable"));
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(ui::space::s);
  grid->setVerticalSpacing(0);
  const ui::TextStyle headStyle = ui::type::caption.weighted(QFont::Bold);
  struct Head {
    const char* key;
    Qt::Alignment align;
    int stretch;
  };
  const Head heads[] = {{"ITEM DETAILS", Qt::AlignLeading, 5},
                        {"QTY", Qt::AlignHCenter, 2},
                        {"PRICE", Qt::AlignTrailing, 2},
                        {"AMOUNT", Qt::AlignTrailing, 3}};
  for (int c = 0; c < 4; ++c) {
    auto* t = caption(QString::fromLatin1(heads[c].key), headStyle, ui::Palette::textMuted);
    t->setObjectName(QStringLiteral("itemsHeading"));
    t->setTextAlign(heads[c].align | Qt::AlignVCenter);
    t->setContentsMargins(0, 0, 0, ui::space::s);
    grid->addWidget(t, 0, c);
    // The columns share the width 5 : 2 : 2 : 3, whatever their texts would
    // ask for.
    grid->setColumnStretch(c, heads[c].stretch);
  }
  grid->addWidget(rule(1), 1, 0, 1, 4);

  // Rows 0 and 1 hold the headings and their rule. Three cart lines then take rows 2, 4 and 6 with
  // rules in 3 and 5, which leaves row at 7.
  int row = 2;
  int n = 0;
  for (const auto& [key, line] : data_.cart.items()) {
    if (n > 0) grid->addWidget(rule(1), row++, 0, 1, 4);
    addLine(grid, row++, ++n, key, line);
  }
  // An ignored horizontal size hint lets the column stretches alone decide the widths, so a long
  // name cannot widen its column. The vertical policy is kept because the rows still need their
  // height.
  for (int i = 0; i < grid->count(); ++i)
    if (QWidget* w = grid->itemAt(i)->widget())
      w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
  // The first unused row takes the spare height, which keeps a short bill at the top instead of
  // spreading its lines apart.
  grid->setRowStretch(row, 1);

  // Without lines the table holds only its headings, so it is placed directly and the basket
  // notice fills the rest of the card, with no scroll area.
  if (data_.cart.empty()) {
    column->addWidget(table);
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyCart"));
    auto* v = new QVBoxLayout(empty);
    v->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(posIconPixmap(PosIcon::basket, ui::Palette::text400, 64));
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* t = caption(QStringLiteral("Cart is empty"), ui::type::lead, ui::Palette::textMuted);
    t->setTextAlign(Qt::AlignCenter);
    v->addWidget(t);
    v->addStretch(1);
    column->addWidget(empty, 1);
    return card;
  }
  column->addWidget(scrolling(table), 1);
  return card;
}

QWidget* CustomerDisplayScreen::buildSummary() {
  const QString symbol = currencySymbol();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::m);

  auto* card = new Card;
  card->setObjectName(QStringLiteral("summaryPanel"));
  auto* lines = new QVBoxLayout(card);
  lines->setContentsMargins(ui::space::xl, ui::space::l, ui::space::xl, ui::space::l);
  lines->setSpacing(ui::space::xs);
  lines->addWidget(caption(QStringLiteral("Order Summary"), ui::type::title, ui::ColorStyle::text100));
  auto* count = summaryLine(caption(QStringLiteral("Total Items"), ui::type::body, ui::ColorStyle::text200),
                            QString::number(data_.cart.is_object() ? data_.cart.size() : 0),
                            ui::ColorStyle::text100, ui::type::bodyStrong);
  count->setObjectName(QStringLiteral("totalItems"));
  lines->addWidget(count);
  lines->addWidget(rule(1));
  auto* taxable =
      summaryLine(caption(QStringLiteral("Taxable Amount"), ui::type::body, ui::ColorStyle::text200),
                  symbol + core::fixed2(data_.taxableTotal));
  taxable->setObjectName(QStringLiteral("taxable"));
  lines->addWidget(taxable);
  // Tax, service charge and write-off get a row only when above zero, so the customer is not shown
  // lines of 0.00.
  if (data_.taxTotal > 0) {
    auto* label = new ui::Text(QStringLiteral("@arg0 Amount"), {{QStringLiteral("arg0"), taxName()}});
    label->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
    auto* row = summaryLine(label, QStringLiteral("+ ") + symbol + core::fixed2(data_.taxTotal));
    row->setObjectName(QStringLiteral("tax"));
    lines->addWidget(row);
  }
  if (data_.serviceCharge > 0) {
    auto* row =
        summaryLine(caption(QStringLiteral("Service Charge"), ui::type::body, ui::ColorStyle::text200),
                    QStringLiteral("+ ") + symbol + core::fixed2(data_.serviceCharge));
    row->setObjectName(QStringLiteral("serviceCharge"));
    lines->addWidget(row);
  }
  if (data_.writeOffAmount > 0) {
    auto* row = summaryLine(
        caption(QStringLiteral("Write-off"), ui::type::body, ui::Palette::checkoutPending),
        QStringLiteral("- ") + symbol + core::fixed2(data_.writeOffAmount), ui::Palette::checkoutPending);
    row->setObjectName(QStringLiteral("writeOff"));
    lines->addWidget(row);
  }
  // Rounding may go either way, so the sign is written separately and the number without one: -0.4
  // reads as a minus, the symbol and 0.40.
  if (data_.roundOff != 0) {
    auto* row = summaryLine(caption(QStringLiteral("Round Off"), ui::type::body, ui::ColorStyle::text200),
                            (data_.roundOff >= 0 ? QStringLiteral("+ ") : QStringLiteral("- ")) + symbol +
                                core::fixed2(std::abs(data_.roundOff)));
    row->setObjectName(QStringLiteral("roundOff"));
    lines->addWidget(row);
  }
  lines->addSpacing(ui::space::xs);
  lines->addWidget(rule(2));
  auto* grand =
      summaryLine(caption(QStringLiteral("Grand Total"), ui::type::headline, ui::ColorStyle::text100),
                  symbol + QString::number(data_.finalTotal), ui::ColorStyle::text100, ui::type::display);
  grand->setObjectName(QStringLiteral("grandTotal"));
  lines->addWidget(grand);
  column->addWidget(card);

  auto* waiting = new Card(nullptr, ui::Palette::displayWaitingFill, ui::Palette::displayWaitingFill);
  waiting->setObjectName(QStringLiteral("awaitingPayment"));
  auto* w = new QHBoxLayout(waiting);
  w->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  w->setSpacing(ui::space::m);
  auto* icon = new QLabel;
  icon->setPixmap(posIconPixmap(PosIcon::info, ui::Palette::displayWaitingText, 28));
  w->addWidget(icon);
  w->addWidget(
      caption(QStringLiteral("Awaiting Payment"), ui::type::bodyLarge, ui::Palette::displayWaitingText), 1);
  column->addWidget(waiting);
  column->addStretch(1);
  return scrolling(content);
}

}  // namespace pos
