/*
 * Shows stock movements as a searchable, sortable, date-filtered list of painted cards with three
 * totals, and writes them to a PDF for sharing. Rows are loaded once on a worker; each later
 * change of search, order or dates edits one filter and starts another worker pass that builds a
 * new view over the same rows. Results come back to the UI thread, where a single redraw brings
 * the buttons, the totals and the list in line with the page's state. Coroutines check that the
 * page still exists after each wait before they touch it.
 */
#include <app/reports_pages/report_page_parts.h>
#include <app/reports_pages/stock_ledger_page.h>

#include <app/core/time_util.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/reports_pages/tax_report_glyphs.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_filter.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QAbstractListModel>
#include <QCoroFuture>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

// ---------------------------------------------------------------- the list

class StockLedgerListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Swaps both pointers inside one model reset, because the view holds row numbers into the data:
  // a new view over old data, or the reverse, would pick wrong or missing rows. Either pointer may
  // be null before the first load ends.
  void show(std::shared_ptr<const StockLedgerData> data, std::shared_ptr<const StockLedgerView> view) {
    beginResetModel();
    data_ = std::move(data);
    view_ = std::move(view);
    endResetModel();
  }
  // The list is flat, so a valid parent has no children, and without a view there are no rows at
  // all.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !view_ ? 0 : int(view_->rows.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !view_) return {};
    const StockRow& r = row(index.row());
    if (role == Qt::DisplayRole)
      return r.item < 0 ? ui::translate(QStringLiteral("Unknown Item")) : data_->text(r.item);
    if (role == Qt::ToolTipRole) return ledgerDateText(r.moment);
    return {};
  }
  // Two steps: the list position gives a row number in the view, and that number gives the
  // movement in the data. With view rows {4, 0}, position 1 reads data row 0. There is no range
  // check, so the position must come from the current model and a view must be set.
  const StockRow& row(int i) const { return data_->rows[std::size_t(view_->rows[std::size_t(i)])]; }
  const StockLedgerData& ledger() const { return *data_; }

 private:
  std::shared_ptr<const StockLedgerData> data_;
  std::shared_ptr<const StockLedgerView> view_;
};

namespace {

// One movement: the direction badge, the item, its time and narration, and
// the quantity's pill.
class StockLedgerDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A fixed height for all cards, so the texts must fit what is given here; long ones are cut in
  // paint() rather than making the card grow.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, 84}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast is unchecked, so this delegate may only serve a list that shows
    // StockLedgerListModel directly; a proxy model in between would break it.
    const auto* model = static_cast<const StockLedgerListModel*>(index.model());
    const StockRow& r = model->row(index.row());
    // The painter works in plain left-to-right coordinates, so the card is mirrored by hand: right
    // to left puts the badge at the right edge, the pill at the left and the texts between them.
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(option.rect).adjusted(ui::space::m, ui::space::xs, -ui::space::m, -ui::space::xs);
    p->setPen(QPen(ui::Palette::cardBorder, 1));
    p->setBrush(ui::ColorStyle::background100);
    p->drawRoundedRect(card, ui::radius::m, ui::radius::m);
    const QColor tone = r.in() ? ui::Palette::ledgerCredit : ui::Palette::ledgerDebit;
    // The badge: an arrow into stock (down) or out of it (up).
    const double badge = 36;
    const QRectF b(rtl ? card.right() - ui::space::m - badge : card.left() + ui::space::m,
                   card.center().y() - badge / 2, badge, badge);
    QColor wash = tone;
    wash.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(wash);
    p->drawEllipse(b);
    p->setPen(QPen(tone, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = b.center();
    // The sign turns one arrow into two. Inward, dir is 1: the shaft runs from 9 above the centre
    // to a tip 9 below it, with wings ending 3 below. Outward, dir is -1, and the same offsets put
    // the tip 9 above.
    const double dir = r.in() ? 1 : -1;
    p->drawLine(c - QPointF(0, 9 * dir), c + QPointF(0, 9 * dir));
    p->drawLine(c + QPointF(0, 9 * dir), c + QPointF(-6, 3 * dir));
    p->drawLine(c + QPointF(0, 9 * dir), c + QPointF(6, 3 * dir));
    // The pill.
    QFont pillFont = ui::type::bodyStrong.font();
    // U+2066 and U+2069 isolate the text as left to right, so a sign or unit beside the digits
    // keeps its place in a right-to-left layout. The width is measured with the marks included, on
    // the very string that is drawn.
    const QString pill = QChar(0x2066) + stockPillText(r) + QChar(0x2069);
    const QFontMetricsF pm(pillFont);
    const double pillW = pm.horizontalAdvance(pill) + 2 * ui::space::m, pillH = pm.height() + ui::space::s;
    const QRectF pr(rtl ? card.left() + ui::space::m : card.right() - ui::space::m - pillW,
                    card.center().y() - pillH / 2, pillW, pillH);
    p->setPen(Qt::NoPen);
    p->setBrush(tone);
    p->drawRoundedRect(pr, pillH / 2, pillH / 2);
    p->setFont(pillFont);
    p->setPen(ui::ColorStyle::background100);
    p->drawText(pr, Qt::AlignCenter, pill);
    // The texts between them.
    const double left = rtl ? pr.right() + ui::space::m : b.right() + ui::space::m;
    const double right = rtl ? b.left() - ui::space::m : pr.left() - ui::space::m;
    // A wide pill on a narrow card could leave no room or a negative width, so at least 10 pixels
    // are kept for the elision and the text rectangles.
    const double w = std::max(10.0, right - left);
    // AlignAbsolute stops Qt from swapping left and right for the layout direction a second time,
    // as rtl has already chosen the side.
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    double y = card.top() + ui::space::s;
    QFont name = ui::type::bodyStrong.font();
    p->setFont(name);
    p->setPen(ui::ColorStyle::text100);
    const QFontMetricsF nm(name);
    p->drawText(QRectF(left, y, w, nm.height()), int(align),
                nm.elidedText(index.data().toString(), Qt::ElideRight, w));
    y += nm.height() + 2;
    QFont small = ui::type::caption.font();
    const QFontMetricsF sm(small);
    const QIcon clock = reportGlyph(ReportGlyph::clock, ui::ColorStyle::text200, 14);
    const double iconX = rtl ? left + w - 14 : left;
    clock.paint(p, QRect(int(iconX), int(y + (sm.height() - 14) / 2), 14, 14));
    p->setFont(small);
    p->setPen(ui::ColorStyle::text200);
    const QString date = QChar(0x2066) + ledgerDateText(r.moment) + QChar(0x2069);
    // The 18 pixels are the 14 pixel clock plus a gap of 4. Right to left, the clock sits at the
    // right end, so the text keeps its left edge and only loses width.
    p->drawText(QRectF(rtl ? left : left + 18, y, w - 18, sm.height()), int(align), date);
    y += sm.height() + 2;
    const QString narration = model->ledger().text(r.narration);
    if (!narration.isEmpty()) {
      p->setPen(ui::Palette::textMuted);
      const QRectF nr(left, y, w, card.bottom() - y - 2);
      QString shown = narration;
      // Word wrap gives the narration about two lines, so it is cut by total width before drawing.
      // With w at 200, a text of 450 is elided to 396, while one of 390 is left whole.
      if (sm.horizontalAdvance(shown) > w * 2) shown = sm.elidedText(shown, Qt::ElideRight, w * 2 - 4);
      p->drawText(
          nr,
          int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextWordWrap),
          shown);
    }
    p->restore();
  }
};

// Wraps a card's figure in the same isolating marks as the pill; plainShownTexts() takes them off
// again for cardTexts().
QString stockLedgerQtyCard(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

}  // namespace

// ---------------------------------------------------------------- the page

StockLedgerPage::StockLedgerPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(ui::translate(QStringLiteral("Inventory Stock Ledger")), parent),
      account_(std::move(account)) {
  setObjectName(QStringLiteral("StockLedgerPage"));
  // Anything but an object is replaced by an empty one, so later readers of the account can count
  // on an object.
  if (!account_.is_object()) account_ = store::Record::object();
  addBackButton();
  share_ = reportBarButton(ReportGlyph::pdf, QStringLiteral("Share as PDF"), "sharePdf");
  shareBusy_ = ui::makeLedgerBusyRing();
  sort_ = reportBarButton(ReportGlyph::sortDown, QStringLiteral("Sort: Newest First"), "sortOrder");
  reset_ = reportBarButton(ReportGlyph::reset, QStringLiteral("Reset Date Filter"), "resetFilter");
  calendar_ = reportBarButton(ReportGlyph::calendar, QStringLiteral("Filter by Date"), "dateFilter");
  addTrailing(share_);
  addTrailing(shareBusy_);
  for (QToolButton* b : {sort_, reset_, calendar_}) addTrailing(b);
  connect(share_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_sharePdf(), QStringLiteral("Stock ledger PDF")); });
  connect(sort_, &QToolButton::clicked, this, [this] {
    filter_.oldestFirst = !filter_.oldestFirst;
    _applyFilters();
  });
  connect(reset_, &QToolButton::clicked, this, [this] {
    // With signals blocked, clear() does not reach the textChanged handler, which would start a
    // filter pass of its own while the date fields are still set. The search text in the filter
    // therefore has to be cleared by hand, and one pass runs at the end. The sort order is kept.
    const QSignalBlocker quiet(search_);
    search_->clear();
    filter_.search.clear();
    filter_.mode = StockDateMode::allTime;
    filter_.day.reset();
    filter_.range.reset();
    _applyFilters();
  });
  connect(calendar_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_showCalendarMenu(), QStringLiteral("Stock ledger dates")); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  column->setSpacing(ui::space::s);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("itemSearch"));
  search_->setPlaceholderText(ui::translate(QStringLiteral("Search by Item Name...")));
  search_->setClearButtonEnabled(true);
  search_->addAction(reportGlyph(ReportGlyph::filter, ui::ColorStyle::text200, 18),
                     QLineEdit::LeadingPosition);
  ui::alignLineEdit(search_);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    filter_.search = t;
    _applyFilters();
  });
  column->addWidget(search_);
  filterLine_ = new ui::Text;
  filterLine_->setObjectName(QStringLiteral("filterLine"));
  filterLine_->setTextStyle(ui::type::bodyStrong.font(), ui::Palette::ledgerFilter);
  column->addWidget(filterLine_);

  auto* cards = new QHBoxLayout;
  const std::pair<const char*, QColor> titles[] = {{"Total IN", ui::Palette::ledgerCredit},
                                                   {"Total OUT", ui::Palette::ledgerDebit},
                                                   {"Current Stock", ui::Palette::ledgerFilter}};
  const char* names[] = {"totalIn", "totalOut", "currentStock"};
  // The cards' order is fixed as in, out, current: redraw() fills them by position from
  // stockCardTexts(), so titles, names and texts must move together.
  for (int i = 0; i < 3; ++i)
    cards->addWidget(ui::ledgerPeriodCard(ui::translate(QString::fromLatin1(titles[i].first)), &cards_[i],
                                          titles[i].second, names[i], true),
                     1);
  column->addLayout(cards);

  stack_ = new QStackedWidget;
  QWidget* holder = makeLoadingPage();
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("ledgerList"));
  model_ = new StockLedgerListModel(list_);
  ui::setUpCardListView(list_, model_, new StockLedgerDelegate(list_), false);
  // The order added here is the page number redraw() uses: 0 while loading, 1 for the list, 2 for
  // the empty picture.
  stack_->addWidget(holder);
  stack_->addWidget(list_);
  stack_->addWidget(ui::makeEmptyPicture(QStringLiteral("assets/images/2748558.png"), QSize(240, 240)));
  column->addWidget(stack_, 1);
  setBody(body);
  setBodyFillsPage(true);
  // Must follow the building of the widgets, since redraw() uses the sort and share buttons, the
  // filter line, the cards, the stack and the model without null checks.
  redraw();
  platform::fireAndForget(_loadLedgerData(), QStringLiteral("Stock ledger load"));
}

StockLedgerPage::~StockLedgerPage() = default;

QStringList StockLedgerPage::cardTexts() const { return plainShownTexts(cards_); }

void StockLedgerPage::setDateFilterForTesting(StockDateMode mode, std::optional<QDate> day,
                                              std::optional<std::pair<QDate, QDate>> range) {
  filter_.mode = mode;
  filter_.day = day;
  filter_.range = range;
  _applyFilters();
}

// Reads the whole ledger on a worker and then hands over to _applyFilters(). The loading flag
// stays set past the end of the load, and is cleared only when a filter pass delivers a view, so
// the list never appears between the two steps.
QCoro::Task<> StockLedgerPage::_loadLedgerData() {
  // The page can be closed while the worker runs. The guarded pointer turns null then, and the
  // coroutine ends without touching members.
  QPointer<StockLedgerPage> self(this);
  loading_ = true;
  redraw();
  auto work = ui::runInBackground([] { return std::make_shared<const StockLedgerData>(loadStockLedger()); });
  auto loaded = co_await work;
  if (!self) co_return;
  if (loaded.failed) {
    qWarning().noquote() << "SQLite Invstock GetAll Error: " + loaded.error;
    // A failed load leaves an empty ledger rather than a null one, as _applyFilters() returns at
    // once on null and the busy page would stay up. The user sees the empty picture and the error
    // goes to the log.
    data_ = std::make_shared<const StockLedgerData>();
  } else {
    data_ = loaded.value;
  }
  _applyFilters();
}

void StockLedgerPage::_applyFilters() {
  // Changes made before the load ends are not lost: they stay in filter_, and _loadLedgerData()
  // calls this again once the data is there.
  if (!data_) return;
  // Numbers each pass so that only the newest may change the page. If passes 5 and 6 overlap while
  // the user types and 5 ends last, its number no longer equals generation_ and its result is
  // dropped.
  const std::uint64_t generation = ++generation_;
  // The lambda captures nothing on purpose to the coroutine's life: it is a local that is gone
  // when this method returns, while the coroutine goes on. What is passed as parameters is copied
  // into the coroutine's own frame and outlives it.
  auto run = [](QPointer<StockLedgerPage> page, std::uint64_t gen,
                std::shared_ptr<const StockLedgerData> data, StockLedgerFilter filter) -> QCoro::Task<> {
    const QDateTime now = QDateTime::currentDateTime();
    // The worker gets copies of the filter and the time plus a shared hold on the data, so it
    // reads no page members and the user can go on changing the filter meanwhile.
    auto work = ui::runInBackground([data, filter, now] {
      return std::make_shared<const StockLedgerView>(filterStockLedger(*data, filter, now));
    });
    auto done = co_await work;
    if (!page || gen != page->generation_ || done.failed) co_return;
    page->view_ = done.value;
    page->loading_ = false;
    page->redraw();
    Q_EMIT page->redrawn();
  };
  platform::fireAndForget(run(QPointer<StockLedgerPage>(this), generation, data_, filter_),
                          QStringLiteral("Stock ledger filter"));
}

// Brings the widgets in line with the members and starts no work itself. It is called for changes
// of state as well as for new results, so it has to cope with a missing view, missing data and
// missing dates.
void StockLedgerPage::redraw() {
  sort_->setIcon(reportGlyph(filter_.oldestFirst ? ReportGlyph::sortUp : ReportGlyph::sortDown,
                             ui::ColorStyle::text100));
  sort_->setToolTip(ui::translate(filter_.oldestFirst ? QStringLiteral("Sort: Oldest First")
                                                      : QStringLiteral("Sort: Newest First")));
  share_->setEnabled(!loading_);
  share_->setVisible(!sharing_);
  shareBusy_->setVisible(sharing_);
  const QDate today = QDate::currentDate();
  // The mode alone decides which dates are shown, since a day and a range may both be remembered.
  // A mode whose date is missing shows today.
  if (filter_.mode == StockDateMode::specificDate)
    filterLine_->setText(QStringLiteral("Filtered Date: @arg0"),
                         {{QStringLiteral("arg0"), ledgerShortDate(filter_.day.value_or(today))}});
  else if (filter_.mode == StockDateMode::dateRange)
    filterLine_->setText(
        QStringLiteral("Filtered Range: @arg0 - @arg1"),
        {{QStringLiteral("arg0"), ledgerShortDate(filter_.range ? filter_.range->first : today)},
         {QStringLiteral("arg1"), ledgerShortDate(filter_.range ? filter_.range->second : today)}});
  filterLine_->setVisible(filter_.mode != StockDateMode::allTime);
  // Before the first view, a default one supplies the card texts, so the cards are filled from the
  // start.
  const StockLedgerView empty;
  const QStringList cards = stockCardTexts(view_ ? *view_ : empty);
  for (int i = 0; i < 3; ++i) cards_[i]->setText(stockLedgerQtyCard(cards[i]));
  const bool rows = view_ && !view_->rows.empty();
  stack_->setCurrentIndex(loading_ ? 0 : rows ? 1 : 2);
  model_->show(data_, view_);
}

// Asks for a kind of date filter, then for the dates, and changes filter_ only after a picker
// returns a value. Cancelling at either step leaves the filter and the list as they were.
QCoro::Task<> StockLedgerPage::_showCalendarMenu() {
  QPointer<StockLedgerPage> self(this);
  const ui::DateFilterSettings& settings = ui::dateFilterSettings(ui::DateFilterScreen::stockLedger);
  auto* specific = ui::DialogBox::textAction(ui::translate(QStringLiteral("Specific Date")), 1);
  specific->setObjectName(QStringLiteral("specificDate"));
  auto* range =
      ui::DialogBox::textAction(ui::translate(QStringLiteral("Date Range")), 2, ui::Palette::liveOn);
  range->setObjectName(QStringLiteral("dateRange"));
  QList<QWidget*> actions{specific, range};
  // Goes by the remembered dates rather than the mode. Choosing a range keeps the earlier day, and
  // the other way round, so each picker can open on its own last choice.
  if (filter_.day || filter_.range) {
    auto* clear = ui::DialogBox::textAction(ui::translate(QStringLiteral("Clear Date Filter")), 3,
                                            ui::Palette::messageError);
    clear->setObjectName(QStringLiteral("clearDateFilter"));
    actions << clear;
  }
  auto* box = new ui::DialogBox(ui::translate(QStringLiteral("Filter by Date")), QString(), actions, this);
  box->setObjectName(QStringLiteral("dateFilterSheet"));
  box->setDismissible(true);
  auto shown = ui::Navigator::showDialog(box, this);
  // The result is the number given to the chosen action: 1 for a day, 2 for a range, 3 to clear.
  // Any other value falls to the last branch and changes nothing.
  const int choice = co_await shown;
  if (!self) co_return;
  if (choice == 1) {
    // The one-day picker starts on the last chosen day, else today.
    ui::DateFilter current;
    if (filter_.day) {
      current.mode = ui::DateFilterMode::singleDay;
      current.startDate = QDateTime(*filter_.day, QTime(0, 0));
    }
    auto picking = ui::pickFilterDay(this, settings, current, ui::translate(QStringLiteral("Specific Date")));
    const std::optional<ui::DateFilter> day = co_await picking;
    if (!self || !day) co_return;
    filter_.mode = StockDateMode::specificDate;
    filter_.day = day->firstDay();
  } else if (choice == 2) {
    // The range picker starts on the last chosen range, else the week up to now.
    auto picking =
        ui::pickFilterRange(this, settings, {}, ui::translate(QStringLiteral("Date Range")), filter_.range);
    const std::optional<ui::DateFilter> days = co_await picking;
    if (!self || !days) co_return;
    filter_.mode = StockDateMode::dateRange;
    filter_.range = std::pair{days->firstDay(), days->lastDay()};
  } else if (choice == 3) {
    filter_.mode = StockDateMode::allTime;
    filter_.day.reset();
    filter_.range.reset();
  } else {
    co_return;
  }
  // Updates the filter line at once; the list and totals keep the old view until the pass started
  // next delivers its own.
  redraw();
  _applyFilters();
}

// Writes the current view to a PDF on a worker, then hands the file to the share plugin and waits
// for its outcome. sharing_ is set for the whole run and must be cleared on each path where the
// page still lives, or the share button stays hidden.
QCoro::Task<> StockLedgerPage::_sharePdf() {
  if (sharing_ || loading_ || !data_ || !view_) co_return;
  QPointer<StockLedgerPage> self(this);
  if (view_->rows.empty()) {
    ui::Toast::show(this, ui::translate(QStringLiteral("No records available to generate PDF.")));
    // Signalled here too, so a listener waiting for the end of a share is not left waiting when
    // there was nothing to write.
    Q_EMIT shareEnded();
    co_return;
  }
  sharing_ = true;
  redraw();
  // Takes its own hold on the data and view, as a filter pass may put a new view in the page while
  // the PDF is being written. The totals and the rows thus come from the same view.
  const auto data = data_;
  const auto view = view_;
  const StockLedgerFilter filter = filter_;
  const store::Record account = account_;
  const QDate today = QDate::currentDate();
  // The texts are looked up here, on the UI thread; the document is laid
  // out and written on a worker.
  auto arg = [](const char* key, const QString& v) {
    return ui::translate(QString::fromLatin1(key), {{QStringLiteral("arg0"), v}});
  };
  StockLedgerPdfTexts texts;
  texts.date = arg("Date: @arg0", ledgerShortDate(today));
  texts.order = arg("Order: @arg0",
                    filter.oldestFirst ? QStringLiteral("Oldest First") : QStringLiteral("Newest First"));
  if (filter.mode == StockDateMode::allTime)
    texts.period = ui::translate(QStringLiteral("STATEMENT PERIOD: All Time"));
  else if (filter.mode == StockDateMode::specificDate)
    texts.period = arg("STATEMENT PERIOD: @arg0", ledgerShortDate(filter.day.value_or(today)));
  else
    texts.period = ui::translate(
        QStringLiteral("STATEMENT PERIOD: @arg0 To @arg1"),
        {{QStringLiteral("arg0"), ledgerShortDate(filter.range ? filter.range->first : today)},
         {QStringLiteral("arg1"), ledgerShortDate(filter.range ? filter.range->second : today)}});
  texts.totalIn = arg("Total IN: +@arg0", ledgerQtyText(view->totalIn));
  texts.totalOut = arg("Total OUT: -@arg0", ledgerQtyText(view->totalOut));
  texts.current = arg("Current Stock: @arg0", ledgerQtyText(view->current()));
  // The phone and email are known only after the worker reads the company, so these two texts are
  // translated here with @arg0 left in place, and the worker puts the values in.
  const QString contactKey = QStringLiteral("Contact: @arg0"), emailKey = QStringLiteral("Email: @arg0");
  const QString contactText = ui::translate(contactKey), emailText = ui::translate(emailKey);
  auto work = ui::runInBackground([data, view, account, texts, contactText, emailText] {
    const StockLedgerCompany company = stockLedgerCompany(account);
    StockLedgerPdfTexts filled = texts;
    filled.contact = QString(contactText).replace(QStringLiteral("@arg0"), company.phone);
    filled.email = QString(emailText).replace(QStringLiteral("@arg0"), company.email);
    return writeStockLedgerPdf(stockLedgerPdf(*data, *view, company, filled), platform::privateTempFolder());
  });
  auto written = co_await work;
  // Made before the page check, so the written path is taken over even if the page has closed. It
  // stays in the coroutine's frame until the share outcome has arrived.
  const platform::WorkFile workFile(written.value);  // shared or not
  if (!self) co_return;
  auto failed = [this](const QString& why) {
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to generate PDF: @arg0"), {{QStringLiteral("arg0"), why}}),
        true);
  };
  if (written.failed) {
    qWarning().noquote() << "Error sharing PDF: " + written.error;
    failed(ui::failureText(written.error));
  } else if (auto* share = engine::plugins().get<engine::SharePlugin>("share")) {
    const QString path = written.value;
    const QString text = ui::translate(QStringLiteral("Stock Ledger Statement"));
    // Turns the plugin's callback into something the coroutine can wait on. The path and text are
    // captured by value, and the wait ends when the plugin calls done.
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    if (!self) co_return;
    if (!outcome.error.isEmpty()) {
      qWarning().noquote() << "Error sharing PDF: " + outcome.error;
      failed(ui::failureText(outcome.error));
    }
  } else {
    failed(ui::translate(QStringLiteral("sharing is not available on this computer")));
  }
  // Success, a failed write, a failed share and a missing plugin all meet here, so the button
  // returns and the end is signalled once.
  sharing_ = false;
  redraw();
  Q_EMIT shareEnded();
}

}  // namespace reports
