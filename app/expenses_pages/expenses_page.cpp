/*
 * Runs the expense register's page: the list of a period with its total, and the recording,
 * deleting and sharing of expenses. The period, the sort order, the loaded view, the symbol and
 * the two busy flags are the page's state, and redraw() carries them into the widgets. A new
 * period or order, a save and a delete all end in _fetchExpenses, which reads on a worker and
 * replaces the view. The coroutines hold the page through a QPointer and test it after a wait
 * before they touch a member, since the page may close meanwhile. Both documents finish in
 * shareDocument.
 */
#include <app/expenses_pages/expenses_page.h>

#include <app/core/time_util.h>
#include <app/expenses/expense_documents.h>
#include <app/expenses/expense_texts.h>
#include <app/expenses/expense_writes.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/store/party_models.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <app/users/pin.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace expenses {

using store::Record;

// ---------------------------------------------------------------- the list

void ExpenseListModel::setExpenses(store::RecordList expenses, QString symbol) {
  // The records and the symbol change inside one reset, because the cards print both: a view never
  // paints new amounts with the old symbol. The reset also makes earlier indexes invalid, so a row
  // number must not be kept across a call.
  beginResetModel();
  expenses_ = std::move(expenses);
  symbol_ = std::move(symbol);
  endResetModel();
}

// A valid parent is a row of this flat list, and rows have no children, so the count there is 0.
int ExpenseListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(expenses_.size());
}

// Only the voucher id is offered as text. The delegate takes the whole record through expenseAt
// instead of asking for roles.
QVariant ExpenseListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return store::text(expenseAt(index.row()), "id");
  return {};
}

namespace {

constexpr int kCardHeight = 96;
constexpr int kCardButton = 32;
constexpr int kBadge = 44;

struct CardGeometry {
  QRect card, share, remove;
};

// Places the card and its two buttons within a row. Painting and hit testing both call it, so a
// click lands on the button that is seen; a change of the layout belongs here and not in either
// caller.
CardGeometry cardGeometry(const QRect& rect, bool rtl) {
  CardGeometry g;
  g.card = rect.adjusted(ui::space::m, ui::space::xs, -ui::space::m, -ui::space::xs);
  const int y = g.card.center().y() - kCardButton / 2;
  const int last = rtl ? g.card.left() + ui::space::s : g.card.right() - ui::space::s - kCardButton;
  // The delete button sits at the card's trailing edge and the share button one step further in.
  // The step is therefore negative from left to right and positive from right to left.
  const int step = rtl ? kCardButton + ui::space::xs : -(kCardButton + ui::space::xs);
  g.remove = QRect(last, y, kCardButton, kCardButton);
  g.share = QRect(last + step, y, kCardButton, kCardButton);
  return g;
}

// The list symbol of a category: one of the kit's painted signs, or a sign
// of the interface face.
struct CategorySign {
  // When a painted sign is set it is the one drawn, and the glyph is used only without it.
  std::optional<ui::IconKind> icon;
  QString glyph;
};

CategorySign signOf(CategoryIcon icon) {
  using K = ui::IconKind;
  // Rows are found by their enum value, so their order here is free. A category icon without a row
  // falls through to the scroll at the end, which is how longReceipt gets its sign.
  struct Row {
    CategoryIcon icon;
    std::optional<K> kind;
    const char* glyph;
  };
  // clang-format off
  static const Row kRows[] = {
      {CategoryIcon::house, std::nullopt, "⌂"},
      {CategoryIcon::lightningBolt, std::nullopt, "⚡"},
      {CategoryIcon::waterDrop, std::nullopt, "💧"},
      {CategoryIcon::telephone, std::nullopt, "☎"},
      {CategoryIcon::wirelessSignal, K::wifi, ""},
      {CategoryIcon::people, std::nullopt, "👥"},
      {CategoryIcon::knifeAndFork, std::nullopt, "🍴"},
      {CategoryIcon::shoppingBasket, std::nullopt, "🧺"},
      {CategoryIcon::takeAwayBox, K::inventory, ""},
      {CategoryIcon::kitchenAppliance, std::nullopt, "♨"},
      {CategoryIcon::cleaningSpray, K::broom, ""},
      {CategoryIcon::wrench, std::nullopt, "🔧"},
      {CategoryIcon::fuelPump, std::nullopt, "⛽"},
      {CategoryIcon::aeroplane, std::nullopt, "✈"},
      {CategoryIcon::printer, K::printer, ""},
      {CategoryIcon::megaphone, std::nullopt, "📣"},
      {CategoryIcon::computer, K::monitor, ""},
      {CategoryIcon::clipboard, K::document, ""},
      {CategoryIcon::gavel, std::nullopt, "⚖"},
      {CategoryIcon::shield, std::nullopt, "⛨"},
      {CategoryIcon::bank, K::building, ""},
      {CategoryIcon::priceDocument, std::nullopt, "％"},
      {CategoryIcon::wasteBin, std::nullopt, "🗑"},
      {CategoryIcon::receipt, std::nullopt, "🧾"},
  };
  // clang-format on
  for (const Row& r : kRows)
    if (r.icon == icon) return {r.kind, QString::fromUtf8(r.glyph)};
  return {std::nullopt, QStringLiteral("📜")};  // the long receipt, and any other
}

// The stored moment is in milliseconds and the formatter takes microseconds, hence the factor of
// 1000.
QString cardDate(const Record& e) {
  return core::formatMicros(expenseMillis(e) * 1000, QStringLiteral("dd MMM yyyy, hh:mm a"));
}

// Paints a whole card by hand; the two buttons are pictures, not widgets. Their clicks are
// recognised in ExpensesPage::eventFilter, which works out the same rectangles again. The model
// pointer is borrowed: the page owns the model.
class ExpenseCardDelegate : public QStyledItemDelegate {
 public:
  ExpenseCardDelegate(ExpenseListModel* model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}
  // The height is the same with or without a note, so the note's line is reserved on each card.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {320, kCardHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const Record& e = model_->expenseAt(index.row());
    const bool rtl = option.direction == Qt::RightToLeft;
    const CardGeometry g = cardGeometry(option.rect, rtl);
    // The view uses one painter for many rows. Font, pen, brush and layout direction are changed
    // below, and without the matching restore they would leak into the next card.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(g.card, ui::radius::xl, ui::radius::xl);
    p->fillPath(shape, ui::ColorStyle::background100);
    p->setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p->drawPath(shape);

    // Laid out from the left, then mirrored as a whole in right to left.
    const QRect inner = g.card.adjusted(ui::space::m, ui::space::s, -ui::space::m, -ui::space::s);
    // Mirrors a rectangle inside the card's inner area and keeps its size. With inner running from
    // 0 to 99, a box at 10 that is 20 wide has its right edge at 29, so it moves to 0 + 99 - 29 =
    // 70 and ends at 89, again 10 from its edge.
    auto place = [&](const QRect& r) {
      return rtl ? QRect(inner.left() + inner.right() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    // AlignAbsolute keeps Qt from swapping left and right by the painter's layout direction. The
    // side is already chosen here, and the direction is switched to left to right for some of the
    // texts below.
    const Qt::Alignment startSide =
        (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
    const Qt::Alignment endSide =
        (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::AlignAbsolute;

    const QString category = store::text(e, "category");
    const QRect badge = place(QRect(inner.left(), inner.center().y() - kBadge / 2, kBadge, kBadge));
    p->setPen(Qt::NoPen);
    p->setBrush(ui::withOpacity(ui::ColorStyle::error, 0.12));
    p->drawEllipse(badge);
    const CategorySign sign = signOf(_getCategoryIcon(category));
    if (sign.icon) {
      // The inset of 11 on each side leaves a sign of 22 in the badge of 44.
      ui::paintIcon(*p, *sign.icon, QRectF(badge).adjusted(11, 11, -11, -11), ui::ColorStyle::error);
    } else {
      p->setFont(ui::type::bodyLarge.font());
      p->setPen(ui::ColorStyle::error);
      p->drawText(badge, Qt::AlignCenter, sign.glyph);
    }

    const int textLeft = inner.left() + kBadge + ui::space::m;
    // Room kept free at the trailing end for the two buttons, so that neither the amount nor the
    // text runs under them. The text column gets what is left: of an inner width of 500, 500 - 44
    // - 120 - 64 = 272 less the gaps.
    const int buttons = 2 * kCardButton + ui::space::xs + ui::space::s;
    const int amountWidth = 120;
    const int textWidth = inner.width() - kBadge - ui::space::m - amountWidth - buttons;
    const QFont strong = ui::type::bodyStrong.font();
    const QFont small = ui::type::caption.font();
    const QString id = store::text(e, "id");
    // One rectangle is moved down for each line of text: the id at 0, the category at 20, the date
    // at 37 and the note at 54 from the inner top. It stays in unmirrored coordinates and goes
    // through place() only when drawn.
    QRect line(textLeft, inner.top(), textWidth, 20);
    p->setFont(strong);
    p->setPen(ui::ColorStyle::text100);
    // Isolated, so a right-to-left line keeps the number as written.
    p->setLayoutDirection(Qt::LeftToRight);
    p->drawText(place(line), startSide, id.isEmpty() ? QStringLiteral("N/A") : id);
    p->setLayoutDirection(option.direction);
    line.translate(0, 20);
    p->setFont(small);
    p->setPen(ui::ColorStyle::text200);
    p->drawText(place(line), startSide,
                QFontMetrics(small).elidedText(category.isEmpty() ? QStringLiteral("Other") : category,
                                               Qt::ElideRight, textWidth));
    line.translate(0, 17);
    p->setLayoutDirection(Qt::LeftToRight);
    p->drawText(place(line), startSide, cardDate(e));
    p->setLayoutDirection(option.direction);
    const QString note = store::text(e, "note").trimmed();
    if (!note.isEmpty()) {
      line.translate(0, 17);
      QFont italic = small;
      italic.setItalic(true);
      p->setFont(italic);
      p->drawText(place(line), startSide, QFontMetrics(italic).elidedText(note, Qt::ElideRight, textWidth));
    }

    const QRect amount(textLeft + textWidth, inner.top() + ui::space::s, amountWidth, 22);
    p->setFont(strong);
    p->setPen(ui::ColorStyle::error);
    // The amount reads "- ₹12.50" in either direction.
    p->setLayoutDirection(Qt::LeftToRight);
    p->drawText(place(amount), endSide, QStringLiteral("- ") + model_->symbol() + money(expenseAmount(e)));
    p->setLayoutDirection(option.direction);
    QString method = store::text(e, "paymentMethod");
    // A record without a payment method is tagged as cash for display only; the record is not
    // changed.
    if (method.isEmpty()) method = _t(QStringLiteral("Cash"));
    // The tag is as wide as its text plus padding, but never wider than the amount's column. It is
    // measured with the font it is drawn in and shares the amount's trailing edge.
    const int tagWidth =
        std::min(amountWidth, QFontMetrics(small).horizontalAdvance(method) + 2 * ui::space::s);
    const QRect tag = place(QRect(amount.right() - tagWidth, amount.bottom() + ui::space::xs, tagWidth, 20));
    QPainterPath pill;
    pill.addRoundedRect(tag, 10, 10);
    p->fillPath(pill, ui::ColorStyle::background200);
    p->setFont(small);
    p->setPen(ui::ColorStyle::text200);
    p->drawText(tag, Qt::AlignCenter, method);

    // These two rectangles were already mirrored by cardGeometry, so they must not go through
    // place() a second time.
    ui::paintIcon(*p, ui::IconKind::document, QRectF(g.share).adjusted(5, 5, -5, -5),
                  ui::ColorStyle::primary);
    ui::paintIcon(*p, ui::IconKind::close, QRectF(g.remove).adjusted(6, 6, -6, -6), ui::ColorStyle::error);
    p->restore();
  }

 private:
  ExpenseListModel* model_;
};

// The label is made without a parent; the layout it is added to hands it to the widget it belongs
// to.
ui::Text* styledText(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* t = new ui::Text(text);
  t->setTextStyle(style.font(), color);
  return t;
}

QToolButton* barButton(const QString& tip, const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setToolTip(tip);
  return b;
}

// The days given to the date pickers, both for filtering the list and for dating a new expense.
const ui::DayBounds kExpenseDays{QDate(2000, 1, 1), QDate(2101, 1, 1)};

// A value shown as written (a date, an amount) inside a right-to-left line.
QString asWritten(const QString& value) { return QChar(0x202A) + value + QChar(0x202C); }

}  // namespace

// ---------------------------------------------------------------- the page

ExpensesPage::ExpensesPage(Record user, QWidget* parent)
    : ui::PageScaffold(_t(QStringLiteral("Expenses")), parent),
      user_(user.is_object() ? std::move(user) : Record::object()),
      period_(ExpensePeriod::day(QDate::currentDate())) {
  // From here on user_ is an object, since any other value was replaced by an empty record above.
  // The page opens on today's expenses.
  setObjectName(QStringLiteral("ExpensesPage"));
  addBackButton();
  setTitleCentred(true);

  report_ = barButton(_t(QStringLiteral("Share Report as PDF")), "shareReport");
  report_->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text100));
  connect(report_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_shareExpensesReportPdf(), QStringLiteral("Expense report")); });
  addTrailing(report_);
  auto* ring = new QProgressBar;
  ring->setObjectName(QStringLiteral("documentBusy"));
  // An equal minimum and maximum make the bar show a running animation instead of a percentage. It
  // is as wide as the report button it replaces while a document is being made.
  ring->setRange(0, 0);
  ring->setTextVisible(false);
  ring->setFixedSize(ui::metrics::barButton, 6);
  ring->setVisible(false);
  reportBusy_ = ring;
  addTrailing(ring);
  // No tooltip or icon yet: both depend on the sort order and are set by redraw().
  sort_ = barButton(QString(), "sort");
  connect(sort_, &QToolButton::clicked, this, [this] { toggleSort(); });
  addTrailing(sort_);
  QToolButton* calendar = barButton(_t(QStringLiteral("Filter by Date")), "calendar");
  calendar->setIcon(ui::makeIcon(ui::IconKind::calendar, ui::ColorStyle::text100));
  connect(calendar, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Expense filter")); });
  addTrailing(calendar);
  QToolButton* today = barButton(_t(QStringLiteral("Reset to Today")), "resetToday");
  today->setText(QStringLiteral("⟳"));
  today->setFont(ui::type::title.font());
  connect(today, &QToolButton::clicked, this, [this] { resetToToday(); });
  addTrailing(today);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::m);

  auto* strip = new QHBoxLayout;
  auto* periodColumn = new QVBoxLayout;
  periodColumn->addWidget(
      styledText(_t(QStringLiteral("Selected Period")), ui::type::caption, ui::ColorStyle::text200));
  period_text_ = styledText(QString(), ui::type::bodyLarge, ui::ColorStyle::text100);
  period_text_->setObjectName(QStringLiteral("periodText"));
  periodColumn->addWidget(period_text_);
  strip->addLayout(periodColumn, 1);
  auto* filter = new QToolButton;
  filter->setObjectName(QStringLiteral("filter"));
  filter->setText(_t(QStringLiteral("Filter")));
  filter->setIcon(ui::makeIcon(ui::IconKind::search, ui::ColorStyle::primary));
  filter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  filter->setAutoRaise(true);
  filter->setCursor(Qt::PointingHandCursor);
  connect(filter, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Expense filter")); });
  strip->addWidget(filter);
  column->addLayout(strip);

  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("totalCard"));
  // Without this the widget would not paint the Window colour that is set in its palette below.
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, ui::withOpacity(ui::ColorStyle::error, 0.1));
  card->setPalette(pal);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  auto* cardTitle =
      styledText(_t(QStringLiteral("Total Expenses for Period")), ui::type::label, ui::ColorStyle::error);
  cardTitle->setTextAlign(Qt::AlignCenter);
  cardColumn->addWidget(cardTitle);
  total_text_ = styledText(QString(), ui::type::display, ui::ColorStyle::error);
  total_text_->setObjectName(QStringLiteral("periodTotal"));
  total_text_->setTextAlign(Qt::AlignCenter);
  cardColumn->addWidget(total_text_);
  column->addWidget(card);

  // The page owns the model and the list owns the delegate, so both live as long as the list that
  // uses them.
  model_ = new ExpenseListModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("expenseList"));
  ui::setUpCardListView(list_, model_, new ExpenseCardDelegate(model_, list_), false);
  // A scroll area receives its mouse events on the viewport, so the filter has to sit there and
  // not on the list itself.
  list_->viewport()->installEventFilter(this);
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("loading"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedHeight(6);
  auto* loadingBox = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loadingBox);
  loadingColumn->addWidget(progress, 0, Qt::AlignTop);
  auto* empty = new QLabel;
  empty->setObjectName(QStringLiteral("noExpenses"));
  empty->setAlignment(Qt::AlignCenter);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Two fifths of the screen's shorter side, so the picture fits in either orientation: 432 on a
  // screen of 1920 by 1080. Without a screen it is 240.
  const int side = screen ? std::min(screen->size().width(), screen->size().height()) * 2 / 5 : 240;
  empty->setPixmap(platform::assetPixmap(QStringLiteral("assets/images/2748558.png"), QSize(side, side)));
  states_ = new QStackedWidget;
  // The order of these three calls matters, as redraw() picks a state by its index: 0 loading, 1
  // the list, 2 no expenses.
  states_->addWidget(loadingBox);
  states_->addWidget(list_);
  states_->addWidget(empty);
  states_->setMinimumHeight(240);
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  ui::PrimaryButton* add = setBottomButton(_t(QStringLiteral("Add Expense")), [this] {
    platform::fireAndForget(_showAddExpenseSheet(), QStringLiteral("Add expense"));
  });
  add->setObjectName(QStringLiteral("addExpense"));
  add->setBackgroundColor(ui::ColorStyle::error);

  // Must come after the widgets are made, because redraw() uses them without testing for null. The
  // two reads then run independently: whichever ends first is shown, and the symbol redraws the
  // amounts when it arrives.
  redraw();
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Expense currency"));
  platform::fireAndForget(_fetchExpenses(), QStringLiteral("Expense list"));
}

// stripText is empty for all time, so the translated words are supplied here.
QString ExpensesPage::periodText() const {
  return period_.allTime() ? _t(QStringLiteral("All Time")) : period_.stripText();
}

QString ExpensesPage::totalText() const { return symbol_ + money(view_.total); }

// The one place where the page's state reaches its widgets. Code that changes the period, the
// view, the symbol, the order or a busy flag has to lead here, or the screen keeps the old values.
void ExpensesPage::redraw() {
  // Dates and amounts are wrapped to read from left to right. The words for all time are not,
  // since in Arabic or Urdu they run the other way.
  period_text_->setText(period_.allTime() ? periodText() : asWritten(periodText()));
  total_text_->setText(asWritten(totalText()));
  model_->setExpenses(view_.shown, symbol_);
  // Loading is tested first, so an empty view is not shown as "no expenses" while its records are
  // still being read.
  states_->setCurrentIndex(loading_ ? 0 : view_.shown.empty() ? 2 : 1);
  sort_->setToolTip(_t(oldestFirst_ ? QStringLiteral("Sort ASC (Oldest First)")
                                    : QStringLiteral("Sort DESC (Newest First)")));
  sort_->setIcon(ui::makeIcon(oldestFirst_ ? ui::IconKind::expandLess : ui::IconKind::expandMore,
                              ui::ColorStyle::text100));
  // The button and the ring take turns. Hiding the button is also what keeps a second report from
  // being started while a document is in the making.
  report_->setVisible(!documentBusy_);
  reportBusy_->setVisible(documentBusy_);
}

void ExpensesPage::setDocumentBusy(bool busy) {
  documentBusy_ = busy;
  redraw();
}

// Turns a release of the mouse over a card's painted button into its action. Such a release is
// consumed, so the list does not handle it as well; other events take the base class's way.
bool ExpensesPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    int row = -1;
    const RowAction action = actionAt(mouse->position().toPoint(), &row);
    if (action != RowAction::none) {
      // A copy, not a reference: the coroutines started below outlast this call, and a reload may
      // replace the model's records while they wait.
      const Record expense = model_->expenseAt(row);
      if (action == RowAction::share)
        platform::fireAndForget(_shareExpenseVoucherPdf(expense), QStringLiteral("Expense voucher"));
      else
        platform::fireAndForget(_confirmAndDeleteExpense(expense), QStringLiteral("Delete expense"));
      return true;
    }
  }
  return ui::PageScaffold::eventFilter(watched, event);
}

// The point and visualRect are both in viewport coordinates, so they can be compared directly. The
// row is filled in for any card that is hit, even when the answer is none because the point lies
// beside the buttons.
ExpensesPage::RowAction ExpensesPage::actionAt(const QPoint& point, int* row) const {
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid()) return RowAction::none;
  if (row) *row = index.row();
  const CardGeometry g = cardGeometry(list_->visualRect(index), layoutDirection() == Qt::RightToLeft);
  if (g.share.contains(point)) return RowAction::share;
  if (g.remove.contains(point)) return RowAction::remove;
  return RowAction::none;
}

// ---------------------------------------------------------------- loading and the period

QCoro::Task<> ExpensesPage::_fetchAccountDetails() {
  QPointer<ExpensesPage> self(this);
  auto work = ui::runInBackground([] { return readCurrencySymbol(); });
  auto out = co_await work;
  // When the read failed or there is no account, the symbol stays what it was.
  if (!self || out.failed || !out.value) co_return;
  symbol_ = *out.value;
  redraw();
}

QCoro::Task<> ExpensesPage::_fetchExpenses() {
  QPointer<ExpensesPage> self(this);
  // Numbers this load so that a late answer can be told from the current one. If the period
  // changes while load 1 runs, load 2 raises loads_ to 2; the answer of load 1 is then dropped,
  // and load 2 is left to end the loading state.
  const int load = ++loads_;
  loading_ = true;
  redraw();
  // The worker gets copies, as the page's members belong to the UI thread and may change during
  // the read.
  const ExpensePeriod period = period_;
  const bool oldest = oldestFirst_;
  auto work = ui::runInBackground([period, oldest] { return loadExpenses(period, oldest); });
  auto out = co_await work;
  if (!self || load != loads_) co_return;
  loading_ = false;
  // Two kinds of failure: out.failed means the background call itself broke off, out.value.failed
  // that the store reported an error in its answer.
  if (out.failed || out.value.failed) {
    qWarning().noquote() << QStringLiteral("Expense Error: ") + (out.failed ? out.error : out.value.error);
    redraw();
    co_return;
  }
  // The records were already limited to the period by loadExpenses; this pass adds up the total.
  // period_ is still the period that was read, because setPeriod starts a new load and an outdated
  // one has returned above.
  view_ = filterExpenses(out.value.value, period_);
  redraw();
}

// The way to change the period: the new value is stored first, since _fetchExpenses copies it
// before its first wait.
void ExpensesPage::setPeriod(ExpensePeriod period) {
  period_ = period;
  platform::fireAndForget(_fetchExpenses(), QStringLiteral("Expense list"));
}

void ExpensesPage::resetToToday() { setPeriod(ExpensePeriod::day(QDate::currentDate())); }

// The order is made by loadExpenses on the worker, so switching it reads the period again instead
// of turning the shown list round.
void ExpensesPage::toggleSort() {
  oldestFirst_ = !oldestFirst_;
  platform::fireAndForget(_fetchExpenses(), QStringLiteral("Expense list"));
}

QCoro::Task<> ExpensesPage::_showCalendarMenu() {
  QPointer<ExpensesPage> self(this);
  // The number given to each action is what the dialog answers below: 1 a day, 2 a range, 3 all
  // time. Any other answer leaves the period alone.
  QList<QWidget*> actions = {
      ui::DialogBox::textAction(_t(QStringLiteral("Specific Date")), 1, ui::ColorStyle::text100),
      ui::DialogBox::textAction(_t(QStringLiteral("Date Range")), 2, ui::ColorStyle::text100)};
  actions[0]->setObjectName(QStringLiteral("specificDate"));
  actions[1]->setObjectName(QStringLiteral("dateRange"));
  // Clearing is offered only while a day or a range is set, so the list of actions may have two or
  // three entries.
  if (!period_.allTime()) {
    actions << ui::DialogBox::textAction(_t(QStringLiteral("Clear Date Filter (Show All)")), 3,
                                         ui::ColorStyle::error);
    actions.back()->setObjectName(QStringLiteral("clearFilter"));
  }
  auto* menu = new ui::DialogBox(_t(QStringLiteral("Filter by Date")), QString(), actions, this);
  menu->setObjectName(QString::fromLatin1(kFilterMenuName));
  menu->setDismissible(true);
  auto shown = ui::Navigator::showDialog(menu, this);
  const int chosen = co_await shown;
  if (!self) co_return;
  if (chosen == 1) {
    auto picking = _pickSingleDate();
    co_await picking;
  } else if (chosen == 2) {
    auto picking = _pickDateRange();
    co_await picking;
  } else if (chosen == 3) {
    // An empty period has no start, which is how all time is written.
    setPeriod({});
  }
}

QCoro::Task<> ExpensesPage::_pickSingleDate() {
  QPointer<ExpensesPage> self(this);
  // Opens on the shown day, or on the first day of a shown range; for all time it opens on today.
  const QDate initial = period_.start.value_or(QDate::currentDate());
  auto picking = ui::pickDay(this, _t(QStringLiteral("Specific Date")), initial, kExpenseDays);
  const std::optional<QDate> day = co_await picking;
  if (!self || !day) co_return;
  setPeriod(ExpensePeriod::day(*day));
}

QCoro::Task<> ExpensesPage::_pickDateRange() {
  QPointer<ExpensesPage> self(this);
  // Only a full range is offered as the starting choice. A single day or all time hands over two
  // null dates.
  const bool both = period_.start && period_.end;
  auto picking = ui::pickDayRange(this, _t(QStringLiteral("Date Range")), both ? *period_.start : QDate(),
                                  both ? *period_.end : QDate(), kExpenseDays);
  const auto days = co_await picking;
  if (!self || !days) co_return;
  setPeriod(ExpensePeriod::range(days->first, days->second));
}

// ---------------------------------------------------------------- recording an expense

namespace {

// What the sheet's click handlers and their coroutines share, kept alive by a shared_ptr for as
// long as one of them needs it. The widgets are held as QPointers because the sheet can be closed
// while a date is picked or a save runs, which destroys them and turns the pointers null.
struct AddSheetState {
  QPointer<ui::DialogBox> sheet;
  QPointer<ui::CustomTextFromField> amount;
  QPointer<ui::FormDropDown> category;
  QPointer<ui::FormDropDown> method;
  QPointer<QPushButton> date;
  QPointer<ui::CustomTextFromField> note;
  QPointer<QPushButton> save;
  // Starts as the moment the sheet is opened, so an expense whose date is not touched carries that
  // time and not the time of saving.
  QDateTime when = QDateTime::currentDateTime();
  bool saving = false;
};

// U+2068 and U+2069 isolate the date, so its digits and month keep their order inside a
// right-to-left sentence. They travel with the value, and a translation can place it anywhere.
QString sheetDateText(const QDateTime& when) {
  return _tp(QStringLiteral("Date: @arg0"),
             {{QStringLiteral("arg0"),
               QChar(0x2068) + core::formatDate(when, QStringLiteral("dd MMM yyyy")) + QChar(0x2069)}});
}

}  // namespace

QCoro::Task<> ExpensesPage::_showAddExpenseSheet() {
  QPointer<ExpensesPage> self(this);
  auto st = std::make_shared<AddSheetState>();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);
  st->amount =
      new ui::CustomTextFromField(_tp(QStringLiteral("Amount (@arg0) *"), {{"arg0", symbol_}}), false);
  st->amount->setObjectName(QStringLiteral("amount"));
  st->amount->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  column->addWidget(st->amount);
  column->addWidget(
      styledText(_t(QStringLiteral("Expense Category *")), ui::type::label, ui::ColorStyle::text100));
  st->category = new ui::FormDropDown;
  st->category->setObjectName(QStringLiteral("category"));
  st->category->setMinimumHeight(ui::metrics::fieldHeight);
  // The label is translated, while the item's data keeps the English name. The data is what gets
  // saved, so a record made in one language still finds its icon through the exact comparison in
  // _getCategoryIcon.
  for (const char* c : kCategories) st->category->addItem(_t(QString::fromLatin1(c)), QString::fromLatin1(c));
  column->addWidget(st->category);
  column->addWidget(
      styledText(_t(QStringLiteral("Payment Method *")), ui::type::label, ui::ColorStyle::text100));
  st->method = new ui::FormDropDown;
  st->method->setObjectName(QStringLiteral("paymentMethod"));
  st->method->setMinimumHeight(ui::metrics::fieldHeight);
  for (const char* m : kPaymentMethods)
    st->method->addItem(_t(QString::fromLatin1(m)), QString::fromLatin1(m));
  column->addWidget(st->method);
  st->date = ui::DialogBox::textAction(sheetDateText(st->when), -1, ui::ColorStyle::text100);
  st->date->setObjectName(QStringLiteral("expenseDate"));
  st->date->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text200));
  column->addWidget(st->date);
  st->note = new ui::CustomTextFromField(_t(QStringLiteral("Narration / Note (Optional)")), false);
  st->note->setObjectName(QStringLiteral("note"));
  st->note->setMaxLines(2);
  column->addWidget(st->note);

  QPushButton* save =
      ui::DialogBox::textAction(_t(QStringLiteral("Save Expense")), -1, ui::ColorStyle::error);
  save->setObjectName(QStringLiteral("saveExpense"));
  st->save = save;
  auto* sheet = new ui::DialogBox(_t(QStringLiteral("Record Expense")), QString(), {save}, this);
  sheet->setObjectName(QString::fromLatin1(kAddSheetName));
  sheet->setCardWidth(440);
  sheet->setDismissible(true);
  sheet->addBody(body);
  st->sheet = sheet;

  connect(st->date, &QPushButton::clicked, sheet, [st] {
    // The state is passed to the coroutine as a parameter and not captured. Parameters are copied
    // into the coroutine's frame, whereas the captures of this temporary lambda would be gone
    // after the first wait.
    platform::fireAndForget(
        [](std::shared_ptr<AddSheetState> s) -> QCoro::Task<> {
          auto picking =
              ui::pickDay(s->sheet, _t(QStringLiteral("Specific Date")), s->when.date(), kExpenseDays);
          const std::optional<QDate> day = co_await picking;
          // A cancelled choice, or a sheet closed meanwhile, leaves the date as it was.
          if (!day || !s->sheet) co_return;
          // The picked day at the time of picking, to the second.
          const QTime now = QTime::currentTime();
          s->when = QDateTime(*day, QTime(now.hour(), now.minute(), now.second()));
          if (s->date) s->date->setText(sheetDateText(s->when));
        }(st),
        QStringLiteral("Expense date"));
  });

  const QString enteredBy = enteredByOf(user_);
  // With the sheet as its context the connection ends when the sheet is destroyed.
  connect(save, &QPushButton::clicked, sheet, [self, st, enteredBy] {
    // A second press while the save runs does nothing.
    if (st->saving || !st->amount || !self) return;
    // Checked before the saving flag is set, so a refused amount leaves the button ready for
    // another try. "0" and "-5" are refused like an empty field.
    const std::optional<double> amount = parseExpenseAmount(st->amount->text());
    if (!amount) {
      ui::Toast::show(self, _t(QStringLiteral("* Please enter a valid amount")), true);
      return;
    }
    // The fields are read here on the UI thread; the worker later sees only this plain copy and no
    // widget.
    ExpenseEntry entry;
    entry.amount = *amount;
    entry.category = st->category->currentData().toString();
    entry.paymentMethod = st->method->currentData().toString();
    entry.date = st->when;
    entry.note = st->note ? st->note->text() : QString();
    entry.enteredBy = enteredBy;
    // Set before the coroutine starts and cleared once the worker has answered, so one press makes
    // at most one voucher.
    st->saving = true;
    st->save->setEnabled(false);
    platform::fireAndForget(
        [](QPointer<ExpensesPage> page, std::shared_ptr<AddSheetState> s, ExpenseEntry e) -> QCoro::Task<> {
          auto work = ui::runInBackground([e] { return saveExpense(e); });
          auto out = co_await work;
          // Undone whatever the outcome and before the page is tested, so the sheet accepts
          // another press after a failed save.
          s->saving = false;
          if (s->save) s->save->setEnabled(true);
          if (!page) co_return;
          // saveExpense reports its failures in saved, and out.failed covers a background call
          // that broke off. The sheet stays open in both cases with what was typed.
          if (out.failed || !out.value.saved) {
            ui::Toast::show(
                page, ui::translate(QStringLiteral("Expense could not be saved. Please try again.")), true);
            co_return;
          }
          // The sheet may have been dismissed during the save. The expense is stored all the same,
          // so the list is still reloaded and the message shown.
          if (s->sheet) s->sheet->done(1);
          // Read again instead of adding the record to the view: its date may lie outside the
          // shown period, and its place depends on the sort order.
          platform::fireAndForget(page->_fetchExpenses(), QStringLiteral("Expense list"));
          ui::Toast::show(page, _tp(QStringLiteral("Expense @arg0 saved successfully"),
                                    {{QStringLiteral("arg0"), store::text(out.value.expense, "id")}}));
        }(self, st, entry),
        QStringLiteral("Expense save"));
  });

  // Nothing follows the wait, as the handlers above do the work; the coroutine just lasts until
  // the sheet closes.
  auto shown = ui::Navigator::showDialog(sheet, this);
  co_await shown;
}

// ---------------------------------------------------------------- deleting an expense

QCoro::Task<> ExpensesPage::_confirmAndDeleteExpense(Record expense) {
  QPointer<ExpensesPage> self(this);
  // The id is all the worker needs to delete, so the record itself is not passed on.
  const QString id = store::text(expense, "id");
  auto* pin = new ui::CustomTextFromField(_t(QStringLiteral("PIN Code")), true);
  pin->setObjectName(QStringLiteral("pin"));
  pin->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  // Cancel answers 0. The delete button has its own handler below, which answers 1 only after the
  // PIN is confirmed.
  QPushButton* cancel = ui::DialogBox::textAction(_t(QStringLiteral("Cancel")), 0, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* remove = ui::DialogBox::textAction(_t(QStringLiteral("Delete")), -1, ui::ColorStyle::error);
  remove->setObjectName(QStringLiteral("delete"));
  auto* dialog =
      new ui::DialogBox(_t(QStringLiteral("Enter PIN to Delete")),
                        _tp(QStringLiteral("Deleting @arg0\nPlease enter your security PIN to confirm:"),
                            {{QStringLiteral("arg0"), QChar(0x2068) + id + QChar(0x2069)}}),
                        {cancel, remove}, this);
  dialog->setObjectName(QString::fromLatin1(kPinDialogName));
  dialog->addBody(pin);
  QPointer<ui::DialogBox> box(dialog);
  QPointer<ui::CustomTextFromField> field(pin);
  // A copy for the handler, so the PIN is compared with the user this page was opened for.
  const Record user = user_;
  connect(remove, &QPushButton::clicked, dialog, [self, box, field, user] {
    if (!field || !box) return;
    if (!users::pinConfirms(user, field->text())) {
      // Refused: the dialog stays as it was, and nothing is deleted.
      ui::Toast::show(self ? static_cast<QWidget*>(self) : box, _t(QStringLiteral("* Invalid PIN code")),
                      true);
      return;
    }
    box->done(1);
  });
  auto shown = ui::Navigator::showDialog(dialog, this);
  const int result = co_await shown;
  // Only an answer of 1 goes on to the deletion; cancelling or dismissing the dialog ends here.
  if (!self || result != 1) co_return;
  auto work = ui::runInBackground([id] { return store::Expense::removeChecked(id); });
  auto out = co_await work;
  if (!self) co_return;
  // The reason is taken from the level that failed: the background call first, else the store's
  // own answer.
  if (out.failed || out.value.failed) {
    const QString reason = out.failed ? ui::failureText(out.error, out.problem)
                                      : ui::failureText(out.value.error, out.value.problem);
    ui::Toast::show(this, _tp(QStringLiteral("Failed to delete: @arg0"), {{QStringLiteral("arg0"), reason}}),
                    true);
    co_return;
  }
  // The list and the total come from a fresh read, not from removing the row here.
  platform::fireAndForget(_fetchExpenses(), QStringLiteral("Expense list"));
  ui::Toast::show(this, _t(QStringLiteral("Expense deleted successfully")));
}

// ---------------------------------------------------------------- documents

QCoro::Task<> ExpensesPage::shareDocument(QFuture<WrittenDocument> writing) {
  // The common end of both documents: waits for the written file, offers it to the share plugin
  // and ends the busy state that the caller began.
  QPointer<ExpensesPage> self(this);
  const WrittenDocument built = co_await writing;
  // Made before the page is tested, so the file is in its care on each way out below, and held
  // until the share has answered.
  const platform::WorkFile workFile(built.value.first);  // shared or not
  if (!self) co_return;
  // One text collects the failure of any step: the build, a missing plugin or the share. A later
  // step runs only while it is empty, and a single message at the end reports it.
  QString error = built.failed ? built.error : QString();
  if (error.isEmpty()) {
    const QString path = built.value.first, shareText = built.value.second;
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) {
      error = ui::translate(QStringLiteral("Sharing is not available on this computer"));
    } else {
      // Makes the plugin's callback something to wait for. The path and the text are captured by
      // value for the call.
      auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
          [share, path, shareText](auto done) { share->shareFile(path, shareText, std::move(done)); });
      const engine::SharePlugin::Outcome outcome = co_await sharing;
      // The page closed during the share, and its busy state went with it, so there is nothing to
      // reset.
      if (!self) co_return;
      error = outcome.error;
    }
  }
  if (!error.isEmpty())
    ui::Toast::show(
        this, _tp(QStringLiteral("Failed to generate PDF: @arg0"), {{QStringLiteral("arg0"), error}}), true);
  // Reached after success and failure alike; otherwise the ring would keep running and the report
  // button would stay hidden.
  setDocumentBusy(false);
}

// Makes the voucher of one card. The busy state is set before the worker starts and is ended by
// shareDocument.
QCoro::Task<> ExpensesPage::_shareExpenseVoucherPdf(Record expense) {
  setDocumentBusy(true);
  // Taken on the UI thread at the moment of the press, so the document keeps this symbol and
  // language even if they change while it is built.
  const QString symbol = symbol_, language = textLanguage();
  // Built and written on a worker; the file is written even when the page
  // closes meanwhile, and shared only while it is open.
  auto work = ui::runInBackground([expense, symbol, language] {
    // companyHeading raises when the accounts cannot be read, and so does writeDocument when the
    // file cannot be written. shareDocument then finds the result marked as failed and shows its
    // error.
    const VoucherFacts facts = voucherFacts(expense, companyHeading(), symbol, language);
    const QString path = writeDocument(voucherPdf(facts), facts.fileName, platform::privateTempFolder());
    // The order matters: shareDocument takes the first as the path and the second as the text to
    // share.
    return std::make_pair(path, facts.shareText);
  });
  auto sharing = shareDocument(std::move(work));
  co_await sharing;
}

// Reports what is on the screen: the shown records, their total and the period are copied from the
// page, not read from the store again, so rows and total agree with the list at the time of the
// press.
QCoro::Task<> ExpensesPage::_shareExpensesReportPdf() {
  setDocumentBusy(true);
  const QString symbol = symbol_, language = textLanguage();
  const store::RecordList shown = view_.shown;
  const double total = view_.total;
  const ExpensePeriod period = period_;
  auto work = ui::runInBackground([shown, total, period, symbol, language] {
    const ReportFacts facts =
        reportFacts(shown, total, period, companyHeading(), symbol, language, core::nowMillis());
    const QString path = writeDocument(reportPdf(facts), facts.fileName, platform::privateTempFolder());
    return std::make_pair(path, facts.shareText);
  });
  auto sharing = shareDocument(std::move(work));
  co_await sharing;
}

}  // namespace expenses
