/*
 * Shows stored sales or credit notes as a filtered list, read one page at a time; the sales list
 * also mixes in rows from the invoice exchange. _fetchOrders reads the profile, the exchange rows
 * and the waiter names and calls relist for the first page and the totals; a filter change calls
 * relist alone, and showPage swaps in another page. Store reads run in the background and are
 * checked against loadSeq_ and listGeneration_ when they return, so a late answer cannot replace a
 * newer list. redraw paints from the members, so code that changes them calls it afterwards. The
 * body and the table are built late, and their widget pointers are null until then.
 */
#include <app/records_pages/records_page.h>

#include <app/cloud/invoice_exchange.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/records/records_csv.h>
#include <app/records/records_icons.h>
#include <app/records/records_texts.h>
#include <app/records_pages/invoice_send.h>
#include <app/records_pages/records_table.h>
#include <app/records_pages/reprint_dialog.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_filter.h>
#include <app/ui/device_routes.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/users/account_record.h>
#include <app/users/user_rights.h>
#include <app/zatca/zatca_submission_queue.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroFuture>

#include <stdexcept>
#include <utility>

namespace records {

using store::Record;
using store::RecordList;

namespace {

// Page width in pixels from which the long titles and the extra bar buttons are used: at 649 the
// actions sit in the More menu, at 650 they stand in the bar.
constexpr int kWideFrom = 650;
// The entries of these three lists are filter values as well as text keys. fillDropDown stores the
// untranslated string as the item's data and shows its translation, so renaming an entry also
// changes what currentFilters passes to the reads.
const QString kStatuses[] = {QStringLiteral("All"), QStringLiteral("Paid"), QStringLiteral("Unpaid"),
                             QStringLiteral("Credit")};
const QString kMethods[] = {QStringLiteral("All"), QStringLiteral("Cash"), QStringLiteral("UPI"),
                            QStringLiteral("Card"), QStringLiteral("Split")};
const QString kTaxes[] = {QStringLiteral("All"), QStringLiteral("Tax"), QStringLiteral("No Tax")};

// An empty tip is fine here: the buttons created with one get their tooltip from retranslate,
// which sets it again whenever the language changes.
QToolButton* barIcon(Glyph glyph, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  ui::setVariant(b, "barButton");
  b->setIcon(glyphIcon(glyph, ui::ColorStyle::text100, ui::metrics::icon));
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The total bar: the whole band takes the tap.
class TotalBar : public ui::TapSurface {
 public:
  explicit TotalBar(QWidget* parent) : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    (void)event;
    QPainter p(this);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    // Painted from back to front: the band, the one pixel line along its top, then the focus mark
    // and the ripple. Drawn earlier, the last two would lie under the fill.
    p.fillPath(shape, ui::Palette::divider);
    p.fillRect(QRect(0, 0, width(), 1), ui::withOpacity(ui::Palette::ink, 0.08));
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }
};

}  // namespace

RecordsPage::RecordsPage(Record account, bool isCreditNotes, QWidget* parent)
    : PageScaffold(QString(), parent), account_(std::move(account)), isCreditNotes_(isCreditNotes) {
  setObjectName(QStringLiteral("RecordsPage"));
  // Until the company profile is read with the first load.
  currency_ = store::text(account_, "currencySymbol");
  companyTaxName_ = store::text(account_, "taxName");
  // The page opens on today's records. A first date without a second one means a single day, and
  // it has to be set before startFirstReads copies the filters.
  _fromDate = QDate::currentDate();
  setBodyColor(ui::ColorStyle::background200);
  setBodyFillsPage(true);
  // The bar has to exist before the body: building the body ends in retranslate and redraw, which
  // use the bar's buttons without a null test.
  buildBar();

  // The counter's value is not used. Any change of it means that a stored document may have a new
  // submission state, so the whole list is loaded again.
  connect(&zatca::ZatcaSubmissionQueue::events(), &zatca::ZatcaQueueSignals::changeCounter, this,
          [this](int) { _refreshZatca(); });
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { retranslate(); });
  // Credit notes have no exchange rows, so only the sales list polls. A tick that finds a load or
  // an earlier refresh still running ends at once in _refreshExchange, so ticks do not pile up.
  if (!isCreditNotes_) {
    exchangeTimer_ = new QTimer(this);
    exchangeTimer_->setInterval(10'000);
    connect(exchangeTimer_, &QTimer::timeout, this, [this] {
      platform::fireAndForget(_refreshExchange(), QStringLiteral("Records exchange refresh"));
    });
    exchangeTimer_->start();
  }
  QPointer<RecordsPage> self(this);
  auto loadPicture = [self]() -> QCoro::Task<> {
    auto loading = platform::orbayProtectedAssets().load(QStringLiteral("assets/images/2748558.png"));
    QByteArray bytes;
    try {
      bytes = co_await loading;
    } catch (const std::exception&) {
      co_return;
    }
    if (!self) co_return;
    self->emptyPicture_.loadFromData(bytes);
    self->emptyShownSide_ = 0;
    self->redraw();
  };
  platform::fireAndForget(loadPicture(), QStringLiteral("Records picture"));
  // Opened by route, the page has no parent yet: its body is built once it
  // is placed (see event()), so that the many widgets of the body take the
  // style sheet once, not again for each parent they are moved under.
  if (parentWidget()) buildBody();
  // Must run before _fetchOrders. A QCoro task starts at the call and runs up to its first wait,
  // so _fetchOrders looks for firstReads_ right away; if it were not set yet, the profile would be
  // read on its own and the early page and totals would go unused.
  startFirstReads();
  platform::fireAndForget(_fetchOrders(), QStringLiteral("Records load"));
}

namespace {

// What ui::runInBackground answers for `work`, run on this thread.
template <class F>
auto captured(F work) -> store::StoreResult<std::invoke_result_t<const F&>> {
  store::StoreResult<std::invoke_result_t<const F&>> out;
  // Several reads share one background job. Each failure is kept in its own result instead of
  // being thrown out of the job, so that a failed total, for instance, does not cost the profile
  // or the page read beside it.
  try {
    out.value = work();
  } catch (const std::exception& e) {
    out.failed = true;
    out.error = QString::fromUtf8(e.what());
    out.problem = store::problemOf(e);
  }
  return out;
}

}  // namespace

// Reads the profile, the first page and the totals in one background job while the page is still
// being put together. The filters are copied to firstFilters_ so that relist can tell whether they
// have changed since. The page is read with an empty remote list, as the exchange has not been
// asked yet, so the result is of use only if no remote row passes the filters.
void RecordsPage::startFirstReads() {
  const Filters f = firstFilters_ = currentFilters();
  firstReads_ = ui::runInBackground([f] {
    auto out = std::make_shared<FirstReads>();
    // The profile's read may be the process's first: it opens the connection
    // and reads the schema that the list's reads then use.
    out->profile = captured([] { return users::companyProfile(); });
    out->page = captured([&f] { return std::make_shared<ListPage>(readPage(f, {}, kPageSize, {})); });
    out->totals = captured([&f] { return readLocalTotals(f); });
    return out;
  });
}

RecordsPage::~RecordsPage() = default;

// May be called any number of times: content_ marks the body as built, and retranslate and redraw
// test the same pointer. The constructor calls this when a parent is given; otherwise the first
// parent, the first showing, setSearchText or _resetFilters does, whichever comes first.
void RecordsPage::buildBody() {
  if (content_) return;
  // The body goes under the page first and is filled there: each widget is
  // made under its parent and styled once.
  auto* body = new QWidget(this);
  setBody(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!isCreditNotes_) column->addWidget(buildDeviceBar(body));
  column->addWidget(buildFilterPanel(body));

  content_ = new QStackedWidget(body);
  loadingText_ = new ui::Text(QStringLiteral("loading"), content_);
  loadingText_->setAlignment(Qt::AlignCenter);
  loadingText_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  emptyImage_ = new QLabel(content_);
  emptyImage_->setAlignment(Qt::AlignCenter);
  emptyImage_->setObjectName(QStringLiteral("recordsEmptyPicture"));
  content_->addWidget(loadingText_);
  content_->addWidget(emptyImage_);
  column->addWidget(content_, 1);
  column->addWidget(buildPager(body));

  totalBar_ = new TotalBar(body);
  totalBar_->setObjectName(QStringLiteral("recordsTotalBar"));
  totalBar_->setAction([this] { _openSummarySheet(); });
  auto* totalRow = new QHBoxLayout(totalBar_);
  totalRow->setContentsMargins(ui::space::l, ui::space::s, ui::space::l, ui::space::s);
  auto* totalIcon = new QLabel(totalBar_);
  totalIcon->setPixmap(glyphIcon(Glyph::analytics, ui::ColorStyle::text100).pixmap(ui::metrics::icon));
  totalText_ = new ui::Text(totalBar_);
  totalText_->setTextStyle(ui::type::title.weighted(QFont::Bold).font(), ui::ColorStyle::text100);
  totalText_->setOverflow(ui::TextOverflow::ellipsis);
  previewText_ = new ui::Text(totalBar_);
  QFont italic = ui::type::title.font();
  italic.setItalic(true);
  previewText_->setTextStyle(italic, ui::ColorStyle::text100);
  auto* chevron = new QLabel(totalBar_);
  chevron->setPixmap(glyphIcon(Glyph::chevronRight, ui::ColorStyle::text100, 16).pixmap(16));
  totalRow->addWidget(totalIcon);
  totalRow->addWidget(totalText_, 1);
  totalRow->addWidget(previewText_);
  totalRow->addWidget(chevron);
  column->addWidget(totalBar_);
  // Has to stay behind the last widget made above. It fills the texts and the drop-downs and ends
  // in redraw, and both use the pager and the total bar without testing them for null.
  retranslate();
  // The table shows no row before the first are read (the loading line is
  // on show): it is made a frame later, off the first frame's turn of the
  // event loop, or when rows come first.
  QTimer::singleShot(16, this, [this] {
    if (buildTable()) redraw();
  });
}

// Returns true only if this very call made the table. The timer and table() then redraw, so that
// the new model gets its rows. redraw also calls this before showing rows and can ignore the
// answer, because it goes on to fill the model itself.
bool RecordsPage::buildTable() {
  if (table_ || !content_) return false;
  table_ = new QTableView(content_);
  table_->setObjectName(QStringLiteral("recordsTable"));
  model_ = new RecordsTableModel(this);
  table_->setModel(model_);
  table_->setHorizontalHeader(new RecordsHeader(table_));
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Room for two lines of text with a margin above and below: a line height of 15 and a margin of
  // 10 would give 15 * 2 + 2 * 10 = 50. With the fixed mode set above, the view uses this height
  // for the rows and does not measure their contents.
  table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(ui::type::smallButton.font()).height() * 2 +
                                                  2 * ui::space::m);
  table_->setShowGrid(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setMouseTracking(true);
  // The delegate gets the address of the page's _sendingIds, not a copy. A change there shows at
  // the next repaint of the viewport, without a reset of the model.
  actions_ = new ActionsDelegate(isCreditNotes_, &_sendingIds, this);
  // Columns count from 0 in the order of setup.headers in redraw: 1 is Actions and 3 is Bill No.
  // If a header moves, these two numbers have to move with it.
  table_->setItemDelegateForColumn(1, actions_);
  table_->setItemDelegateForColumn(3, new BillDelegate(this));
  connect(actions_, &ActionsDelegate::triggered, this,
          [this](int row, RowAction action) { onRowAction(row, int(action)); });
  content_->addWidget(table_);
  shownRowsVersion_ = -1;  // the next redraw gives the new model the rows
  return true;
}

// A getter that may have to build the table first, hence the const_cast. A caller need not wait
// for the timer in buildBody, but still gets null while the body itself is not built.
QTableView* RecordsPage::table() const {
  auto* self = const_cast<RecordsPage*>(this);
  if (self->buildTable()) self->redraw();
  return table_;
}

// Called for its effect: it makes the table, and model_ with it, if the body is there.
RecordsTableModel* RecordsPage::tableModel() const {
  (void)table();
  return model_;
}

bool RecordsPage::event(QEvent* event) {
  // ParentChange also arrives when the page is taken out of its parent; the test for a parent
  // leaves that case out.
  if (event->type() == QEvent::ParentChange && parentWidget()) buildBody();
  return PageScaffold::event(event);
}

void RecordsPage::setVisible(bool visible) {
  // Before the children are shown: a page shown with no parent has its body.
  if (visible) buildBody();
  PageScaffold::setVisible(visible);
}

QString RecordsPage::_recordsText(const QString& key) const { return recordsText(key); }

QString RecordsPage::taxName() const { return taxLabel(companyTaxName_); }

bool RecordsPage::isWide() const { return width() >= kWideFrom; }

// ---------------------------------------------------------------- building

void RecordsPage::buildBar() {
  addBackButton();
  workPeriodButton_ = new QToolButton;
  ui::setVariant(workPeriodButton_, "barButton");
  workPeriodButton_->setIcon(glyphIcon(Glyph::workHistory, ui::ColorStyle::text100));
  workPeriodButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  workPeriodButton_->setCursor(Qt::PointingHandCursor);
  connect(workPeriodButton_, &QToolButton::clicked, this, [this] {
    platform::fireAndForget(_openWorkPeriodsReport(), QStringLiteral("Work period report"));
  });
  addTrailing(workPeriodButton_);

  summaryButton_ = barIcon(Glyph::analytics, QString(), this);
  connect(summaryButton_, &QToolButton::clicked, this, [this] { _openSummary(); });
  addTrailing(summaryButton_);

  moreButton_ = barIcon(Glyph::more, QStringLiteral("More options"), this);
  connect(moreButton_, &QToolButton::clicked, this, [this] { showMoreMenu(); });
  addTrailing(moreButton_);

  // On the credit notes page creditButton_ stays null, which is why retranslate tests it.
  if (!isCreditNotes_) {
    creditButton_ = barIcon(Glyph::returnDoc, QString(), this);
    connect(creditButton_, &QToolButton::clicked, this, [this] { openCreditNotes(); });
    wideButtons_ << creditButton_;
  }
  sortButton_ = barIcon(Glyph::sortDown, QString(), this);
  connect(sortButton_, &QToolButton::clicked, this, [this] {
    _oldestFirst = !_oldestFirst;
    _applyFilters();
  });
  shareButton_ = barIcon(Glyph::share, QString(), this);
  connect(shareButton_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_shareExcel(), QStringLiteral("Records CSV")); });
  calendarButton_ = barIcon(Glyph::calendar, QString(), this);
  connect(calendarButton_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(showCalendarMenu(), QStringLiteral("Records date filter")); });
  resetButton_ = barIcon(Glyph::reset, QString(), this);
  connect(resetButton_, &QToolButton::clicked, this, [this] { _resetFilters(); });
  // These buttons and moreButton_ replace each other: redraw shows the one or the other by
  // isWide(). showMoreMenu offers the same actions, so an action added here needs an entry there
  // to be reachable on a narrow page.
  wideButtons_ << sortButton_ << shareButton_ << calendarButton_ << resetButton_;
  for (QToolButton* b : wideButtons_) addTrailing(b);
}

QWidget* RecordsPage::buildDeviceBar(QWidget* parent) {
  deviceBar_ = new QWidget(parent);
  deviceBar_->setObjectName(QStringLiteral("recordsDeviceBar"));
  auto* column = new QVBoxLayout(deviceBar_);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::xs);
  column->setSpacing(ui::space::xs);
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::s);
  for (const QString& value : deviceScopes()) {
    auto* chip = new QToolButton(deviceBar_);
    ui::setVariant(chip, "barButton");
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    // The untranslated scope travels with the chip. retranslate looks up the chip's text by it,
    // and redraw compares it with _deviceScope to set the check mark, so the toggle that the click
    // itself made is overruled at the next redraw.
    chip->setProperty("scope", value);
    connect(chip, &QToolButton::clicked, this, [this, value] { setDeviceScope(value); });
    chips_ << chip;
    row->addWidget(chip);
  }
  summaryOverview_ = new ui::PrimaryButton(ui::ColorStyle::primary, 36, deviceBar_);
  summaryOverview_->setAction([this] { _openSummary(); });
  // The row wraps: the two actions go under the chips.
  row->addStretch(1);
  column->addLayout(row);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(ui::space::s);
  actions->addWidget(summaryOverview_);
  refreshExchange_ = new QToolButton(deviceBar_);
  ui::setVariant(refreshExchange_, "barButton");
  refreshExchange_->setIcon(glyphIcon(Glyph::reset, ui::ColorStyle::primary));
  refreshExchange_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  refreshExchange_->setCursor(Qt::PointingHandCursor);
  connect(refreshExchange_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(refreshByHand(), QStringLiteral("Records exchange sync")); });
  actions->addWidget(refreshExchange_);
  actions->addStretch(1);
  column->addLayout(actions);
  remoteNote_ = new ui::Text(deviceBar_);
  remoteNote_->setSoftWrap(true);
  remoteNote_->setTextStyle(ui::type::micro.font(), ui::Palette::textMuted);
  column->addWidget(remoteNote_);
  remoteUnavailable_ = new ui::Text(deviceBar_);
  remoteUnavailable_->setObjectName(QStringLiteral("recordsRemoteUnavailable"));
  remoteUnavailable_->setTextStyle(ui::type::caption.font(), ui::Palette::messageError);
  column->addWidget(remoteUnavailable_);
  return deviceBar_;
}

QWidget* RecordsPage::buildFilterPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, ui::ColorStyle::background100);
  panel->setPalette(pal);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  column->setSpacing(ui::space::s);
  dateLine_ = new ui::Text(panel);
  dateLine_->setObjectName(QStringLiteral("recordsDateLine"));
  dateLine_->setTextStyle(ui::type::body.weighted(QFont::Bold).font(), ui::Palette::statusLoggedIn);
  column->addWidget(dateLine_);

  search_ = new QLineEdit(panel);
  search_->setObjectName(QStringLiteral("recordsSearch"));
  search_->setFixedHeight(40);
  ui::alignLineEdit(search_);
  search_->addAction(glyphIcon(Glyph::search, ui::ColorStyle::text200), QLineEdit::LeadingPosition);
  clearAction_ =
      search_->addAction(glyphIcon(Glyph::clear, ui::Palette::textDisabled), QLineEdit::TrailingPosition);
  clearAction_->setVisible(false);
  connect(clearAction_, &QAction::triggered, this, [this] { setSearchText(QString()); });
  QAction* scan =
      search_->addAction(glyphIcon(Glyph::barcode, ui::Palette::liveOn), QLineEdit::TrailingPosition);
  scan->setToolTip(ui::translate(QStringLiteral("Scan Barcode")));
  connect(scan, &QAction::triggered, this, [this] { openBarcodeScanner(); });
  // Typing, the clear mark, the scanner and setSearchText all end here when the text changes. Each
  // keystroke starts a listing of its own; relist drops the answers of those overtaken by a later
  // one.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clearAction_->setVisible(!text.isEmpty());
    _applyFilters();
  });
  column->addWidget(search_);

  auto* boxes = new QHBoxLayout;
  boxes->setSpacing(ui::space::s);
  // Each box is tied to the filter member it writes. The inner handler copies box and field,
  // because makeBox's own variables are gone when it runs; field points into the page, which is
  // also the receiver of the connection.
  auto makeBox = [&](QString* field) {
    auto* box = new ui::FormDropDown(panel);
    box->setFixedHeight(40);
    // Four equal shares of the row, whatever their options hold.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    box->setMinimumWidth(60);
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, field](int) {
      // fillDropDown clears and refills a box, which moves its index. Without this test each
      // refill would overwrite the filter and start a listing. An index of -1 means that nothing
      // is selected, so there is no data to take.
      if (filling_ || box->currentIndex() < 0) return;
      *field = box->currentData().toString();
      _applyFilters();
    });
    boxes->addWidget(box, 1);
    return box;
  };
  statusBox_ = makeBox(&_statusFilter);
  methodBox_ = makeBox(&_methodFilter);
  waiterBox_ = makeBox(&_waiterFilter);
  taxBox_ = makeBox(&_taxFilter);
  column->addLayout(boxes);
  return panel;
}

QWidget* RecordsPage::buildPager(QWidget* parent) {
  pager_ = new QWidget(parent);
  pager_->setObjectName(QStringLiteral("recordsPager"));
  pager_->setAutoFillBackground(true);
  QPalette pal = pager_->palette();
  pal.setColor(QPalette::Window, ui::ColorStyle::background100);
  pager_->setPalette(pal);
  auto* row = new QHBoxLayout(pager_);
  row->setContentsMargins(ui::space::m, ui::space::xs, ui::space::m, ui::space::xs);
  prev_ = new QToolButton(pager_);
  next_ = new QToolButton(pager_);
  for (QToolButton* b : {prev_, next_}) {
    ui::setVariant(b, "barButton");
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFont(ui::type::caption.font());
    b->setCursor(Qt::PointingHandCursor);
  }
  // Running the button against the page's direction puts its icon after the text, so the arrow of
  // Next stands on the outer side. retranslate sets it again when the direction changes.
  next_->setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
  connect(prev_, &QToolButton::clicked, this, [this] { goToPage(_currentPage - 1); });
  connect(next_, &QToolButton::clicked, this, [this] { goToPage(_currentPage + 1); });
  pageText_ = new ui::Text(pager_);
  pageText_->setObjectName(QStringLiteral("recordsPageText"));
  pageText_->setAlignment(Qt::AlignCenter);
  pageText_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  row->addWidget(prev_);
  row->addWidget(pageText_, 1);
  row->addWidget(next_);
  return pager_;
}

// Replaces a box's entries without triggering its handler, which filling_ holds back. box is null
// while the body is not built, and a load can finish before that.
void RecordsPage::fillDropDown(ui::FormDropDown* box, const QStringList& values, const QString& current) {
  if (!box) return;
  filling_ = true;
  box->clear();
  for (const QString& v : values) {
    // The value stays UPI for the filter; only its label reads Transfer, as the table's column
    // does.
    const QString label = box == methodBox_ && v == QLatin1String("UPI")
                              ? _recordsText(QStringLiteral("Transfer"))
                              : _recordsText(v);
    box->addItem(label, v);
  }
  // A value that is not in the list gives -1, which max turns into 0, the first entry. Only the
  // box changes then: the filter member keeps its old value, so a caller that drops an option has
  // to reset the member itself, as _fetchOrders does for the waiter.
  box->setCurrentIndex(std::max(0, int(values.indexOf(current))));
  filling_ = false;
}

// Writes the texts that depend on the language, the width or the reading direction, and so runs
// after a change of any of the three. The boxes are refilled with the current filter values, which
// keeps their selection across a change of language.
void RecordsPage::retranslate() {
  if (!content_) return;  // the body, when built, translates itself
  const bool wide = isWide();
  setTitle(wide ? (isCreditNotes_ ? QStringLiteral("credit_notes") : QStringLiteral("Order Records"))
                : (isCreditNotes_ ? _recordsText(QStringLiteral("Credit")) : QStringLiteral("Records")));
  workPeriodButton_->setToolTip(ui::translate(QStringLiteral("wp_reports_title")));
  workPeriodButton_->setText(wide ? ui::translate(QStringLiteral("wp_reports_title")) : QString());
  workPeriodButton_->setToolButtonStyle(wide ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  summaryButton_->setToolTip(_recordsText(QStringLiteral("Summary Overview")));
  moreButton_->setToolTip(QStringLiteral("More options"));
  if (creditButton_) creditButton_->setToolTip(ui::translate(QStringLiteral("credit_notes")));
  // The tooltip names what a click will do, not the present order: while the oldest rows come
  // first, it offers the newest first.
  sortButton_->setToolTip(ui::translate(_oldestFirst ? QStringLiteral("Sort DESC (Newest First)")
                                                     : QStringLiteral("Sort ASC (Oldest First)")));
  shareButton_->setToolTip(ui::translate(QStringLiteral("Share Excel (CSV)")));
  calendarButton_->setToolTip(ui::translate(QStringLiteral("Filter by Date")));
  resetButton_->setToolTip(ui::translate(QStringLiteral("Reset Filters")));
  for (QToolButton* chip : chips_) chip->setText(_recordsText(chip->property("scope").toString()));
  if (summaryOverview_) summaryOverview_->setLabel(_recordsText(QStringLiteral("Summary Overview")));
  if (refreshExchange_) refreshExchange_->setText(_recordsText(QStringLiteral("Refresh exchange")));
  if (remoteNote_)
    remoteNote_->setText(
        _recordsText(QStringLiteral("Includes read-only remote paid snapshots. Remote returns, "
                                    "cancellations, online orders and other excluded "
                                    "sales may be missing. Not a fiscal or cash-drawer report.")));
  if (remoteUnavailable_)
    remoteUnavailable_->setText(QStringLiteral("Remote cache unavailable — showing local records only."));
  search_->setPlaceholderText(_recordsText(QStringLiteral("Search By Bill No, Name, Contact")));
  fillDropDown(statusBox_, {std::begin(kStatuses), std::end(kStatuses)}, _statusFilter);
  fillDropDown(methodBox_, {std::begin(kMethods), std::end(kMethods)}, _methodFilter);
  fillDropDown(waiterBox_, _waiterOptions, _waiterFilter);
  fillDropDown(taxBox_, {std::begin(kTaxes), std::end(kTaxes)}, _taxFilter);
  prev_->setText(_recordsText(QStringLiteral("Prev")));
  next_->setText(_recordsText(QStringLiteral("Next")));
  // Reading from right to left, the previous page lies to the right, so the two arrows are
  // exchanged and the Next button's own direction is turned round.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  prev_->setIcon(glyphIcon(rtl ? Glyph::chevronRight : Glyph::chevronLeft, ui::ColorStyle::text100, 16));
  next_->setIcon(glyphIcon(rtl ? Glyph::chevronLeft : Glyph::chevronRight, ui::ColorStyle::text100, 16));
  next_->setLayoutDirection(rtl ? Qt::LeftToRight : Qt::RightToLeft);
  previewText_->setText(_recordsText(QStringLiteral("Preview Report")));
  redraw();
}

// ---------------------------------------------------------------- drawing

QString RecordsPage::pagerText() const { return pageText_ ? pageText_->shownText() : QString(); }

int RecordsPage::pageCount() const { return records::pageCount(int(_filteredCount)); }

// Draws the page from its members and may be called at any time; before the body exists it does
// nothing. It starts no reads, and the costly reset of the table is held back to the cases that
// need it.
void RecordsPage::redraw() {
  if (!content_) return;  // the body, when built, draws the state
  const bool wide = isWide();
  // Page 1 is empty exactly when nothing passes; the count may still be
  // being summed.
  const bool any = !_filteredOrders.empty();
  const int n = int(_filteredCount);
  summaryButton_->setVisible(!_isLoading && (!isCreditNotes_ || any));
  moreButton_->setVisible(!wide);
  for (QToolButton* b : wideButtons_) b->setVisible(wide);
  sortButton_->setIcon(glyphIcon(_oldestFirst ? Glyph::sortUp : Glyph::sortDown, ui::ColorStyle::text100));
  if (deviceBar_) {
    for (QToolButton* chip : chips_) {
      const bool on = chip->property("scope").toString() == _deviceScope;
      chip->setChecked(on);
      chip->setIcon(on ? glyphIcon(Glyph::verified, ui::ColorStyle::primary, 16) : QIcon());
      chip->setToolButtonStyle(on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
    summaryOverview_->setEnabled(!_isLoading);
    refreshExchange_->setEnabled(!_isLoading);
    remoteNote_->setVisible(_deviceScope != scope::kThis);
    remoteUnavailable_->setVisible(_remoteUnavailable);
  }
  dateLine_->setVisible(bool(_fromDate));
  if (_fromDate) {
    // Each date isolated: in a right-to-left line its day number would
    // otherwise part from its month.
    const auto day = [](const QDate& d, const char* pattern) {
      return core::leftToRight(core::formatDate(d.startOfDay(), QString::fromLatin1(pattern)));
    };
    if (_toDate)
      dateLine_->setText(QStringLiteral("Range: @arg0 - @arg1"),
                         {{QStringLiteral("arg0"), day(*_fromDate, "dd MMM")},
                          {QStringLiteral("arg1"), day(*_toDate, "dd MMM")}});
    else
      dateLine_->setText(QStringLiteral("Date: @arg0"),
                         {{QStringLiteral("arg0"), day(*_fromDate, "dd MMM yyyy")}});
  }

  if (_isLoading) {
    content_->setCurrentWidget(loadingText_);
  } else if (!any) {
    const QSize screen = this->screen() ? this->screen()->size() : QSize(800, 600);
    // The picture takes 40 percent of the screen's shorter edge: on a screen of 1920 by 1080 that
    // is 0.4 * 1080 = 432 pixels.
    const int side = int(0.4 * std::min(screen.width(), screen.height()));
    // Scaling smoothly is too costly for each redraw, so it is done once per size. The loader sets
    // emptyShownSide_ to 0 when the picture arrives, which forces the first scaling.
    if (!emptyPicture_.isNull() && emptyShownSide_ != side) {
      emptyShownSide_ = side;
      emptyImage_->setPixmap(emptyPicture_.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    content_->setCurrentWidget(emptyImage_);
  } else {
    // Rows can arrive before the timer in buildBody has made the table, so it is made here at the
    // latest.
    buildTable();
    content_->setCurrentWidget(table_);
  }

  const int pages = pageCount();
  _currentPage = std::clamp(_currentPage, 1, pages);
  RecordsTableModel::Setup setup;
  // This is the address of the page's own list, and it stays the same when the contents are
  // replaced. Comparing setups can therefore not reveal new rows; rowsVersion_ is there for that.
  setup.rows = &_filteredOrders;
  // _filteredOrders holds only the page on show, so the model takes it from the first entry to the
  // last, whatever the page number is.
  setup.first = 0;
  setup.last = int(_filteredOrders.size());
  // The serial numbers continue from the pages before. The count may still be that of an earlier
  // list, so it is raised to at least the first row of the current page: with 50 rows to a page,
  // page 3 needs a count of 2 * 50 + 1 = 101 or more.
  setup.numberFrom = pageSlice(std::max(n, (_currentPage - 1) * kPageSize + 1), _currentPage).first;
  setup.creditNotes = isCreditNotes_;
  setup.currency = currency_;
  setup.referenceText = ui::translate(QStringLiteral("reference_value"));
  setup.unknownText = _recordsText(QStringLiteral("Unknown"));
  setup.headers = {_recordsText(QStringLiteral("S.No")),
                   _recordsText(QStringLiteral("Actions")),
                   _recordsText(QStringLiteral("Date")),
                   _recordsText(QStringLiteral("Bill No.")),
                   _recordsText(QStringLiteral("Customer Name")),
                   _recordsText(QStringLiteral("Contact")),
                   _recordsText(QStringLiteral("Tax Series")),
                   _recordsText(QStringLiteral("Taxable Amt")),
                   _recordsText(QStringLiteral("Tax Amount")) + QStringLiteral(" (") + taxName() + u')',
                   _recordsText(QStringLiteral("Service Charge")),
                   _recordsText(QStringLiteral("Write-off")),
                   _recordsText(QStringLiteral("Round Off")),
                   _recordsText(QStringLiteral("Final Total")),
                   _recordsText(QStringLiteral("Status")),
                   _recordsText(QStringLiteral("Cash")),
                   _recordsText(QStringLiteral("Transfer")),
                   _recordsText(QStringLiteral("Card")),
                   _recordsText(QStringLiteral("User"))};
  // A reset lays out and paints the whole table again: only for other rows
  // or other texts, not for each redraw of a load (the count and total come
  // after the rows); a send's state is repainted in place.
  // Until the table is made (the first rows, or a frame after the page)
  // there is nothing to reset; it takes the rows when it is made.
  if (model_) {
    const RecordsTableModel::Setup& shown = model_->setup();
    // Code that replaces _filteredOrders must also raise rowsVersion_. Two pages of the same
    // length with the same texts differ in nothing else that is compared here, except the first
    // number, and the table would be repainted without a reset.
    if (rowsVersion_ != shownRowsVersion_ || shown.numberFrom != setup.numberFrom ||
        shown.last != setup.last || shown.creditNotes != setup.creditNotes ||
        shown.currency != setup.currency || shown.headers != setup.headers ||
        shown.referenceText != setup.referenceText || shown.unknownText != setup.unknownText) {
      shownRowsVersion_ = rowsVersion_;
      model_->reset(std::move(setup));
      for (int c = 0; c < RecordsTableModel::kColumns; ++c)
        table_->horizontalHeader()->resizeSection(c, columnWidths()[std::size_t(c)]);
    } else {
      table_->viewport()->update();
    }
  }

  // relist clears totalsKnown_ when it brings a new first page and sets it once the count is
  // there. In between the pager and the total bar are hidden, so that figures of the previous
  // filters do not stand beside the new rows.
  const bool listed = !_isLoading && any && totalsKnown_;
  // While the count and total of listed rows are summed, the pager and the
  // total bar keep their place: shown then, they lay out and paint
  // themselves, not the table again.
  for (QWidget* band : {pager_, static_cast<QWidget*>(totalBar_)}) {
    QSizePolicy policy = band->sizePolicy();
    policy.setRetainSizeWhenHidden(!_isLoading && any);
    band->setSizePolicy(policy);
    band->setVisible(listed);
  }
  prev_->setEnabled(_currentPage >= 2);
  next_->setEnabled(_currentPage < pages);
  pageText_->setText(_recordsText(QStringLiteral("Page @arg0/@arg1 (@arg2 items)"))
                         .replace(QLatin1String("@arg0"), QString::number(_currentPage))
                         .replace(QLatin1String("@arg1"), QString::number(pages))
                         .replace(QLatin1String("@arg2"), QString::number(n)));
  totalText_->setText(_recordsText(QStringLiteral("Total Sales: @arg0@arg1"))
                          .replace(QLatin1String("@arg0"), currency_)
                          .replace(QLatin1String("@arg1"), core::fixed2(_filteredTotal)));
}

void RecordsPage::resizeEvent(QResizeEvent* event) {
  // The layout last used is kept in a dynamic property. It is invalid before the first resize, and
  // a page that starts narrow would compare false with false, hence the second test below: the
  // first resize always sets the texts. Later only crossing the limit does, for instance from 640
  // to 660, not from 700 to 800.
  const bool wasWide = property("wideLayout").toBool();
  PageScaffold::resizeEvent(event);
  if (wasWide != isWide() || !property("wideLayout").isValid()) {
    setProperty("wideLayout", isWide());
    retranslate();
  }
}

void RecordsPage::changeEvent(QEvent* event) {
  PageScaffold::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange && prev_) retranslate();
}

// ---------------------------------------------------------------- data

QCoro::Task<RecordList> RecordsPage::_remoteForReport() {
  // The page can be destroyed while a coroutine waits, and a plain this would then dangle. A
  // QPointer becomes null instead, so it is tested after a wait before any member is used again.
  QPointer<RecordsPage> self(this);
  RecordList received;
  bool failed = false;
  try {
    auto reading = cloud::InvoiceExchangeService::received();
    received = co_await reading;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Records: the invoice exchange could not be read: ") + e.what();
    // Only a local is set in the handler. The members are written further down, after the test
    // that the page still exists.
    failed = true;
  }
  if (!self) co_return RecordList{};
  if (failed) {
    _remoteUnavailable = true;
    co_return RecordList{};
  }
  RemoteRows remote = remoteRows(received);
  if (!remote.available) {
    _remoteUnavailable = true;
    co_return RecordList{};
  }
  // Kept for _refreshExchange, which compares it with the next answer and reloads only if the two
  // differ. After a failure the old text stays, but _remoteUnavailable then forces the reload.
  _lastExchangeJson = QString::fromStdString(remote.json);
  _remoteUnavailable = false;
  co_return std::move(remote.rows);
}

// The full load, in steps: the profile on the first run, the exchange rows, the first page with
// its totals through relist, then the waiter names. Except when the page is destroyed, each way
// out emits loaded, also for a load that failed or was overtaken, so a listener is not left
// waiting.
QCoro::Task<> RecordsPage::_fetchOrders() {
  QPointer<RecordsPage> self(this);
  // Each load takes the next number. If load 4 starts while load 3 waits for the exchange, load 3
  // later finds 3 != 4 and leaves the rows and the loading flag to load 4.
  const int seq = ++loadSeq_;
  _isLoading = true;
  redraw();
  const bool notes = isCreditNotes_;
  if (!profileRead_) {
    // Off the UI thread: the profile's read may be the process's first, which
    // opens a connection and reads the schema.
    auto reading = firstReads_.isValid() ? std::exchange(firstReads_, {}) : ui::runInBackground([] {
      // Reached when the reads begun by the constructor have already been taken. Only the profile
      // is read then; the page stays empty, so firstList_ is not set and relist reads the rows
      // itself.
      auto out = std::make_shared<FirstReads>();
      out->profile = captured([] { return users::companyProfile(); });
      return out;
    });
    store::StoreResult<std::shared_ptr<FirstReads>> first = co_await reading;
    if (!self) co_return;
    // A first read that failed is read again by the list.
    if (!first.failed && first.value->page.value && !first.value->page.failed && !first.value->totals.failed)
      firstList_ = first.value;
    const auto* profile = first.failed ? nullptr : &first.value->profile;
    // Without a readable profile the currency and tax name taken from the account stay.
    // profileRead_ is tested again because another load may have finished this step during the
    // wait.
    if (!profileRead_ && profile && !profile->failed && profile->value.ok() && profile->value.value) {
      currency_ = store::text(*profile->value.value, "currencySymbol");
      companyTaxName_ = store::text(*profile->value.value, "taxName");
    }
    // Set after a failed read too, so later loads do not ask for the profile again.
    profileRead_ = true;
  }
  RecordList remote;
  if (!notes) {
    auto reading = _remoteForReport();
    remote = co_await reading;
    if (!self) co_return;
  }
  if (seq != loadSeq_) {
    // A newer load started meanwhile: its rows, not these, are the list.
    Q_EMIT loaded();
    co_return;
  }
  try {
    // Sorting and building the keys can throw, so both work on locals. The two members then change
    // together, which keeps remoteKeys_ matching remoteRows_, and after a failure the previous
    // pair is still whole.
    sortNewestFirst(remote);
    std::vector<RowKeys> keys = rowKeys(remote);
    remoteRows_ = std::move(remote);
    remoteKeys_ = std::move(keys);
  } catch (const std::exception& e) {
    // A row the filters cannot read: the rows on show stay.
    qWarning().noquote() << QStringLiteral("Records: loading failed: ") + e.what();
    _isLoading = false;
    redraw();
    Q_EMIT loaded();
    co_return;
  }
  // Collected before the next waits, because a newer load may replace remoteRows_ while this one
  // is suspended.
  std::vector<std::pair<QString, std::int64_t>> remoteWaiters;
  for (const Record& r : remoteRows_)
    remoteWaiters.emplace_back(store::text(r, "waiter"), std::int64_t(store::num(r, "timestamp")));
  // Passing the load's number lets relist take down the loading flag as soon as the first page is
  // there, without waiting for the totals or the waiter names.
  auto listing = relist(seq);
  co_await listing;
  if (!self) co_return;

  // The staff names of the mode, newest use first, found through their index.
  auto naming = ui::runInBackground([notes] { return readWaiterUses(notes); });
  store::StoreResult<std::vector<std::pair<QString, std::int64_t>>> names = co_await naming;
  if (!self) co_return;
  if (seq == loadSeq_) {
    if (names.failed) qWarning().noquote() << QStringLiteral("Records: waiter names failed: ") + names.error;
    std::vector<std::pair<QString, std::int64_t>> all = std::move(names.value);
    all.insert(all.end(), remoteWaiters.begin(), remoteWaiters.end());
    _waiterOptions = waiterOptions(std::move(all));
    // A waiter who is no longer among the options cannot stay selected: the box would show its
    // first entry while the list was still filtered by the old name. The filter goes back to All
    // and the list is read once more.
    if (!_waiterOptions.contains(_waiterFilter)) {
      _waiterFilter = QStringLiteral("All");
      _applyFilters();
    }
    fillDropDown(waiterBox_, _waiterOptions, _waiterFilter);
  }
  Q_EMIT loaded();
}

// Lists the first page under the current filters, then adds the count and the total. seq is the
// number of the load it belongs to, or 0 for a mere change of filters. listGeneration_ grows with
// each call, and a call that finds a newer generation after a wait leaves rows and totals alone,
// but still lowers readsRunning_ and emits listed.
QCoro::Task<> RecordsPage::relist(int seq) {
  QPointer<RecordsPage> self(this);
  const int generation = ++listGeneration_;
  const Filters f = currentFilters();
  std::shared_ptr<const RecordList> remote;
  try {
    // The rows that pass are copied into a shared constant list. The background reads can use it
    // while a newer load replaces remoteRows_, and page, totals, further pages and CSV all work
    // with the same remote rows. If the filtering throws, the list goes on with the stored rows
    // alone.
    remote = std::make_shared<const RecordList>(passingRemote(remoteRows_, remoteKeys_, f));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Records: filtering failed: ") + e.what();
    remote = std::make_shared<const RecordList>();
  }
  ++readsRunning_;
  // The count and total take a pass over every row that passes; the first
  // page only as many rows as it shows, so it is drawn first.
  // Only the first list may take the reads begun with the page.
  std::shared_ptr<FirstReads> early = std::exchange(firstList_, nullptr);
  // The early page and totals were read with the opening filters and without remote rows. If the
  // filters have changed or a remote row passes, they would show a wrong list, so they are dropped
  // and both are read afresh.
  if (early && !(firstFilters_ == f && remote->empty())) early.reset();
  auto counting = early ? QtFuture::makeReadyFuture(std::move(early->totals))
                        : ui::runInBackground([f] { return readLocalTotals(f); });
  auto reading = early ? QtFuture::makeReadyFuture(std::move(early->page)) : ui::runInBackground([f, remote] {
    return std::make_shared<ListPage>(readPage(f, {}, kPageSize, *remote));
  });
  store::StoreResult<std::shared_ptr<ListPage>> page = co_await reading;
  if (!self) co_return;
  const bool current = generation == listGeneration_;
  if (current) {
    if (page.failed) {
      qWarning().noquote() << QStringLiteral("Records: loading failed: ") + page.error;
    } else {
      // What the rows on show were read with, kept apart from the controls' present values.
      // showPage and the CSV go by these two, so they continue the list the user sees even if a
      // newer filter is still being read.
      listFilters_ = f;
      shownRemote_ = remote;
      _filteredOrders = std::move(page.value->rows);
      ++rowsVersion_;
      // Entry k holds the position where page k + 1 starts. After this first read the starts of
      // pages 1 and 2 are known; showPage adds more as it goes.
      pageStarts_ = {ListPosition{}, page.value->next};
      _currentPage = 1;
      totalsKnown_ = false;
    }
  }
  // The load's own listing ends the loading state, whether its read worked or failed, and even if
  // a filter change has overtaken it: that newer listing runs with 0 and would leave the page on
  // its loading text. The test for 0 keeps a filter change from counting as a load.
  if (seq == loadSeq_ && seq != 0) _isLoading = false;
  if (current || seq == loadSeq_) {
    redraw();
    if (table_) table_->scrollToTop();
    if (current && !page.failed) Q_EMIT pageShown();
  }
  store::StoreResult<ListTotals> totals = co_await counting;
  if (!self) co_return;
  --readsRunning_;
  // The generation is compared again because the filters may have changed during the second wait.
  // After a failed page the old rows are still on show, so these totals would not belong to them.
  if (current && generation == listGeneration_ && !page.failed) {
    if (totals.failed) {
      qWarning().noquote() << QStringLiteral("Records: the totals failed: ") + totals.error;
      // Without totals, the count and the sum cover only the rows of the page in hand.
      _filteredCount = std::int64_t(_filteredOrders.size());
      _filteredTotal = 0;
      for (const Record& row : _filteredOrders) _filteredTotal += store::OrderView(row).finalTotal();
    } else {
      // The background read counts stored rows only, so the remote rows that pass are added here:
      // 120 stored and 3 remote ones give 123. The total is completed the same way.
      _filteredCount = totals.value.count + std::int64_t(remote->size());
      _filteredTotal = totals.value.finalTotal;
      for (const Record& row : *remote) _filteredTotal += store::OrderView(row).finalTotal();
    }
    totalsKnown_ = true;
    redraw();
  }
  Q_EMIT listed();
}

QCoro::Task<> RecordsPage::showPage(int target) {
  QPointer<RecordsPage> self(this);
  // The generation, the filters and the remote rows are taken together before the wait, so the
  // page is cut from the same list as the one on show. If a new list has begun by the time the
  // answer comes, the answer is dropped.
  const int generation = listGeneration_;
  const Filters f = listFilters_;
  const std::shared_ptr<const RecordList> remote =
      shownRemote_ ? shownRemote_ : std::make_shared<RecordList>();
  struct Read {
    RecordList rows;
    std::vector<ListPosition> starts;
  };
  ++readsRunning_;
  // The pages before it that were never shown are walked to find where it
  // starts.
  auto reading = ui::runInBackground([f, remote, starts = pageStarts_, target] {
    // The worker extends a copy of the page starts. They go back to the page together with the
    // rows, so a failed read leaves pageStarts_, the rows and the page number as they were.
    auto out = std::make_shared<Read>();
    out->starts = starts;
    // With the starts of pages 1 and 2 known and page 5 wanted, this reads pages 2, 3 and 4 only
    // for the position each ends at, which gives the starts of pages 3, 4 and 5.
    while (int(out->starts.size()) < target)
      out->starts.push_back(readPage(f, out->starts.back(), kPageSize, *remote).next);
    ListPage page = readPage(f, out->starts[std::size_t(target - 1)], kPageSize, *remote);
    // On reaching the last known start, the start of the following page is added, so that going on
    // needs a single read. On the way back the list is already longer and nothing is added.
    if (int(out->starts.size()) == target) out->starts.push_back(page.next);
    out->rows = std::move(page.rows);
    return out;
  });
  store::StoreResult<std::shared_ptr<Read>> read = co_await reading;
  if (!self) co_return;
  --readsRunning_;
  if (generation == listGeneration_) {
    if (read.failed) {
      qWarning().noquote() << QStringLiteral("Records: the page could not be read: ") + read.error;
    } else {
      _filteredOrders = std::move(read.value->rows);
      ++rowsVersion_;
      pageStarts_ = std::move(read.value->starts);
      _currentPage = target;
      redraw();
      if (table_) table_->scrollToTop();
      Q_EMIT pageShown();
    }
  }
  Q_EMIT listed();
}

Filters RecordsPage::currentFilters() const {
  Filters f;
  f.creditNotes = isCreditNotes_;
  f.deviceScope = _deviceScope;
  f.fromDate = _fromDate;
  f.toDate = _toDate;
  // The search field does not exist before the body; the reads begun in the constructor then go by
  // an empty search.
  f.search = search_ ? search_->text() : QString();
  f.status = _statusFilter;
  f.method = _methodFilter;
  f.waiter = _waiterFilter;
  f.tax = _taxFilter;
  f.oldestFirst = _oldestFirst;
  return f;
}

void RecordsPage::_applyFilters() {
  _currentPage = 1;
  sortButton_->setToolTip(ui::translate(_oldestFirst ? QStringLiteral("Sort DESC (Newest First)")
                                                     : QStringLiteral("Sort ASC (Oldest First)")));
  // The 0 marks a listing outside any load: _isLoading stays as it is, and the old rows remain on
  // show until the new page has been read. The exchange is not asked again; the remote rows
  // already held are filtered anew.
  platform::fireAndForget(relist(0), QStringLiteral("Records list"));
}

void RecordsPage::setDeviceScope(const QString& value) {
  _deviceScope = value;
  _applyFilters();
}

QString RecordsPage::searchText() const { return search_ ? search_->text() : QString(); }

void RecordsPage::setSearchText(const QString& text) {
  buildBody();
  // QLineEdit sends no textChanged when the text stays the same, so the filters have to be applied
  // directly in that case.
  if (search_->text() == text)
    _applyFilters();
  else
    search_->setText(text);  // its change applies the filters
}

void RecordsPage::setDateFilter(std::optional<QDate> from, std::optional<QDate> to) {
  _fromDate = from;
  // An end without a beginning is dropped. That leaves three states: no dates for no limit, the
  // first alone for one day, both for a range.
  _toDate = from ? to : std::nullopt;
  _applyFilters();
}

void RecordsPage::_resetFilters() {
  buildBody();
  filling_ = true;
  search_->clear();
  filling_ = false;
  _statusFilter = _methodFilter = _waiterFilter = _taxFilter = QStringLiteral("All");
  _deviceScope = scope::kThis;
  _oldestFirst = false;
  _currentPage = 1;
  fillDropDown(statusBox_, {std::begin(kStatuses), std::end(kStatuses)}, _statusFilter);
  fillDropDown(methodBox_, {std::begin(kMethods), std::end(kMethods)}, _methodFilter);
  fillDropDown(waiterBox_, _waiterOptions, _waiterFilter);
  fillDropDown(taxBox_, {std::begin(kTaxes), std::end(kTaxes)}, _taxFilter);
  // The boxes above were refilled without triggering their handlers, so it is this last call that
  // lists with the values just reset. The dates are cleared altogether and do not go back to
  // today, with which the page opened.
  setDateFilter(std::nullopt, std::nullopt);
}

void RecordsPage::goToPage(int page) {
  // pageCount goes by the last known count, so a page past the end is refused here, and a request
  // for the page on show costs no read.
  if (page < 1 || page > pageCount() || page == _currentPage) return;
  platform::fireAndForget(showPage(page), QStringLiteral("Records page"));
}

QCoro::Task<> RecordsPage::_refreshExchange() {
  // _exchangeBusy stays set across the waits below, so a timer tick that falls into a slow refresh
  // leaves at once.
  if (_isLoading || _exchangeBusy) co_return;
  QPointer<RecordsPage> self(this);
  _exchangeBusy = true;
  try {
    cloud::InvoiceExchangeService::tick();
    auto reading = cloud::InvoiceExchangeService::received();
    const RecordList list = co_await reading;
    // A load may have started during the wait, and it reads the exchange itself; starting another
    // would only overtake it.
    if (self && !_isLoading) {
      // An unchanged answer ends here, so the list is not reloaded and scrolled to the top every
      // ten seconds. After a failure the reload happens even for equal rows, because it is what
      // clears _remoteUnavailable.
      if (_remoteUnavailable || QString::fromStdString(Record(list).dump()) != _lastExchangeJson) {
        auto fetching = _fetchOrders();
        co_await fetching;
      }
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Records: exchange refresh failed: ") + e.what();
    if (self) {
      _remoteUnavailable = true;
      redraw();
    }
  }
  // Reached after success and failure alike; if the flag stayed set, no later tick would get
  // through.
  if (self) _exchangeBusy = false;
}

void RecordsPage::_refreshZatca() { platform::fireAndForget(_fetchOrders(), QStringLiteral("Records load")); }

QCoro::Task<> RecordsPage::refreshByHand() {
  if (_isLoading) co_return;
  QPointer<RecordsPage> self(this);
  // Unlike the timer's refresh, this one waits for a synchronisation first and then reloads
  // whether or not the rows have changed.
  auto syncing = cloud::InvoiceExchangeService::sync();
  co_await syncing;
  if (!self) co_return;
  auto fetching = _fetchOrders();
  co_await fetching;
}

// ---------------------------------------------------------------- actions

void RecordsPage::onRowAction(int filteredRow, int action) {
  // The row number comes from the table, which starts at the first entry of _filteredOrders, so it
  // can be used as an index as it is. The list may have become shorter since, hence the check.
  if (filteredRow < 0 || filteredRow >= int(_filteredOrders.size())) return;
  // A copy, since an action can lead to a reload, and that replaces _filteredOrders.
  const Record row = _filteredOrders[std::size_t(filteredRow)];
  switch (RowAction(action)) {
    case RowAction::sendNow:
      _sendToZatca(row);
      break;
    case RowAction::print:
      _reprintOrder(row);
      break;
    case RowAction::cancel:
      platform::fireAndForget(_deleteOrder(row), QStringLiteral("Sale cancellation"));
      break;
  }
}

QCoro::Task<> RecordsPage::_deleteOrder(Record row) {
  // Only a sale from this store can be cancelled here; credit notes and rows from the exchange are
  // left alone without a message.
  if (isCreditNotes_ || isRemote(row)) co_return;
  QPointer<RecordsPage> self(this);
  // The flow behind the route does the cancelling. This page only passes it the account, the
  // invoice and the label, and reloads if the answer is true.
  auto cancelling =
      ui::Routes::run(QString::fromLatin1(ui::flows::kCancelSale), this,
                      store::Record{{"account", account_},
                                    {"invoice", std::move(row)},
                                    {"action", _recordsText(QStringLiteral("Cancel")).toStdString()}});
  const bool cancelled = co_await cancelling;
  if (!self || !cancelled) co_return;
  auto fetching = _fetchOrders();
  co_await fetching;
}

SummaryHost RecordsPage::summaryHost() {
  SummaryHost host;
  host.page = this;
  host.account = account_;
  if (auto profile = users::companyProfile(); profile.ok() && profile.value) host.company = *profile.value;
  host.creditNotes = isCreditNotes_;
  QPointer<RecordsPage> self(this);
  // The summary can still be open when the page goes, so its callbacks hold the weak pointer.
  // Without the page they report loading, an empty scope, no figures and default filters. They
  // read the members at the time of the call and so follow changes made while the summary is open.
  host.isLoading = [self] { return !self || self->_isLoading; };
  host.deviceScope = [self] { return self ? self->_deviceScope : QString(); };
  host.setDeviceScope = [self](const QString& scope) {
    if (self) self->setDeviceScope(scope);
  };
  host.readFigures = [self]() -> QCoro::Task<std::optional<SummaryFigures>> {
    if (!self) co_return std::nullopt;
    auto reading = self->readFigures();
    co_return co_await reading;
  };
  host.filters = [self] {
    SummaryFilters f;
    if (!self) return f;
    f.status = self->_statusFilter;
    f.method = self->_methodFilter;
    f.waiter = self->_waiterFilter;
    f.tax = self->_taxFilter;
    f.search = self->searchText();
    f.from = self->_fromDate;
    f.to = self->_toDate;
    return f;
  };
  host.recordsText = [self](const QString& key) { return self ? self->_recordsText(key) : key; };
  return host;
}

QCoro::Task<std::optional<SummaryFigures>> RecordsPage::readFigures() {
  QPointer<RecordsPage> self(this);
  const Filters f = currentFilters();
  // The remote share is summed before the wait, while remoteRows_ and remoteKeys_ still belong to
  // the same moment as the filters in f. The stored share is read in the background with a copy of
  // those filters.
  SummaryFigures remote;
  try {
    remote = summaryFigures(passingRemote(remoteRows_, remoteKeys_, f));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Records: the summary failed: ") + e.what();
    co_return std::nullopt;
  }
  auto reading = ui::runInBackground([f] { return readLocalFigures(f); });
  store::StoreResult<SummaryFigures> local = co_await reading;
  if (!self) co_return std::nullopt;
  if (local.failed) {
    qWarning().noquote() << QStringLiteral("Records: the summary failed: ") + local.error;
    ui::Toast::show(this, ui::failureText(local.error, local.problem), true);
    co_return std::nullopt;
  }
  // Both sums cover separate rows under the same filters, so they can simply be added; the remote
  // figures go into the local ones.
  addFigures(local.value, remote);
  co_return local.value;
}

void RecordsPage::_openSummary() {
  if (_isLoading) return;
  platform::fireAndForget(chooseSummaryScope(summaryHost(), currencySymbol(), taxName()),
                          QStringLiteral("Records summary"));
}

void RecordsPage::_openSummarySheet() {
  if (_isLoading) return;
  platform::fireAndForget(showSummaryBottomSheet(summaryHost(), currencySymbol(), taxName()),
                          QStringLiteral("Records summary"));
}

void RecordsPage::_reprintOrder(const Record& row) {
  platform::fireAndForget(reprintOrder(QPointer<QWidget>(this), account_, row), QStringLiteral("Reprint"));
}

void RecordsPage::_sendToZatca(const Record& row) {
  QPointer<RecordsPage> self(this);
  InvoiceSendHost host;
  host.page = this;
  // The same _sendingIds that ActionsDelegate looks at, so after a change there host.redraw is
  // enough to show it. host.reload reads the list again.
  host.sendingIds = &_sendingIds;
  host.redraw = [self] {
    if (self) self->redraw();
  };
  host.reload = [self]() -> QCoro::Task<> {
    if (!self) co_return;
    auto fetching = self->_fetchOrders();
    co_await fetching;
  };
  platform::fireAndForget(sendInvoiceNow(std::move(host), row), QStringLiteral("ZATCA send"));
}

void RecordsPage::openCreditNotes() {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) return;
  QWidget* page =
      ui::makeRouteOrPlaceholder(ui::routes::kCreditNotes, QStringLiteral("credit_notes"), account_);
  // The navigator and the page are passed as parameters, because a coroutine keeps its parameters
  // in its own frame. Captures would belong to the temporary lambda and be gone after this
  // statement, while the push is still being awaited.
  platform::fireAndForget(
      [](QPointer<ui::Navigator> n, QWidget* p) -> QCoro::Task<> {
        if (!n) co_return;
        auto pushed = n->push(p);
        co_await pushed;
      }(nav, page),
      QStringLiteral("Credit notes page"));
}

QCoro::Task<> RecordsPage::_openWorkPeriodsReport() {
  QPointer<RecordsPage> self(this);
  const Record copy = account_;
  QString failure;
  // Accounts that are not staff go straight on. For staff the rights are read from the store at
  // each click, so a change applies without a new login. If that read fails, its error is shown
  // and the report stays closed.
  bool allowed = true;
  if (users::RetailUserRights::isStaff(copy)) {
    const QString id = store::text(copy, "id");
    auto work = ui::runInBackground([id] { return users::RetailUserRights::readStaff(id); });
    store::StoreResult<Record> rights = co_await work;
    if (!self) co_return;
    if (rights.failed)
      failure = rights.error;
    else
      allowed = users::RetailUserRights::allowed(rights.value, "reports_6");
  }
  if (!failure.isEmpty()) {
    ui::MessageBar::show(this, failure);
    co_return;
  }
  if (!allowed) {
    ui::MessageBar::show(this, QStringLiteral("Access denied"));
    co_return;
  }
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(
      ui::makeRouteOrPlaceholder(ui::routes::kWorkPeriodsReport, QStringLiteral("wp_reports_title"), copy));
  co_await pushed;
}

void RecordsPage::openBarcodeScanner() {
  platform::fireAndForget(
      [](QPointer<RecordsPage> page) -> QCoro::Task<> {
        auto scanning = ui::scanBarcode(page, false);
        const std::optional<QString> code = co_await scanning;
        // A cancelled scan brings no code and leaves the search as it was. Going through
        // setSearchText means that scanning the same code twice lists again, although the text
        // does not change.
        if (page && code) page->setSearchText(*code);
      }(this),
      QStringLiteral("Barcode scanner"));
}

void RecordsPage::showMoreMenu() {
  auto* menu = new QMenu(this);
  // The menu is built anew for each click, so its texts and the sort entry match the present
  // state, and it deletes itself when closed. popup returns at once, so nothing here may rely on
  // the choice having been made.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (!isCreditNotes_)
    menu->addAction(glyphIcon(Glyph::returnDoc, ui::ColorStyle::text100),
                    ui::translate(QStringLiteral("credit_notes")), this, [this] { openCreditNotes(); });
  menu->addAction(ui::translate(_oldestFirst ? QStringLiteral("Sort DESC (Newest First)")
                                             : QStringLiteral("Sort ASC (Oldest First)")),
                  this, [this] {
                    _oldestFirst = !_oldestFirst;
                    _applyFilters();
                  });
  menu->addAction(ui::translate(QStringLiteral("Share Excel (CSV)")), this,
                  [this] { platform::fireAndForget(_shareExcel(), QStringLiteral("Records CSV")); });
  menu->addAction(_recordsText(QStringLiteral("Filter by Date")), this, [this] {
    platform::fireAndForget(showCalendarMenu(), QStringLiteral("Records date filter"));
  });
  menu->addAction(_recordsText(QStringLiteral("Reset Filters")), this, [this] { _resetFilters(); });
  menu->popup(moreButton_->mapToGlobal(QPoint(0, moreButton_->height())));
}

// ---------------------------------------------------------------- dates

namespace {

const ui::DateFilterSettings& recordsDateFilter() {
  return ui::dateFilterSettings(ui::DateFilterScreen::salesRecords);
}

}  // namespace

// Puts the page's two dates into the form the date sheets use; adoptDateFilter is the way back.
// Without a first date the filter is unset, with the first alone it is a day, with both a range.
ui::DateFilter RecordsPage::dateFilter() const {
  if (!_fromDate) return {};
  const ui::DateFilterSettings& rules = recordsDateFilter();
  return _toDate ? ui::rangeChosen(rules, *_fromDate, *_toDate) : ui::dayChosen(rules, *_fromDate);
}

// A single day is stored without a last date, since that is how the date line and dateFilter()
// tell a day from a range of one day.
void RecordsPage::adoptDateFilter(const ui::DateFilter& filter) {
  if (!filter.isSet())
    setDateFilter(std::nullopt, std::nullopt);
  else if (filter.mode == ui::DateFilterMode::singleDay)
    setDateFilter(filter.firstDay(), std::nullopt);
  else
    setDateFilter(filter.firstDay(), filter.lastDay());
}

QCoro::Task<> RecordsPage::showCalendarMenu() {
  QPointer<RecordsPage> self(this);
  auto choosing = ui::showDateFilterSheet(this, recordsDateFilter(), dateFilter(),
                                          [this](const QString& key) { return _recordsText(key); });
  const std::optional<ui::DateFilter> chosen = co_await choosing;
  // Two answers look alike but differ: no value means that the sheet was left without a choice,
  // and the filter stays. A value that is not set is a choice, and adoptDateFilter clears the
  // dates.
  if (!self || !chosen) co_return;
  adoptDateFilter(*chosen);
}

QCoro::Task<> RecordsPage::pickSingleDate() {
  QPointer<RecordsPage> self(this);
  auto picking = ui::pickFilterDay(this, recordsDateFilter(), dateFilter(),
                                   _recordsText(QStringLiteral("Specific Date")));
  const std::optional<ui::DateFilter> chosen = co_await picking;
  if (!self || !chosen) co_return;
  adoptDateFilter(*chosen);
}

QCoro::Task<> RecordsPage::pickDateRange() {
  QPointer<RecordsPage> self(this);
  auto picking = ui::pickFilterRange(this, recordsDateFilter(), dateFilter(),
                                     _recordsText(QStringLiteral("Date Range")));
  const std::optional<ui::DateFilter> chosen = co_await picking;
  if (!self || !chosen) co_return;
  adoptDateFilter(*chosen);
}

// ---------------------------------------------------------------- CSV

QCoro::Task<std::optional<QString>> RecordsPage::_generateCsvFile() {
  if (_filteredOrders.empty()) {
    ui::Toast::show(this, QStringLiteral("No records to process"));
    co_return std::nullopt;
  }
  CsvOptions o;
  o.creditNotes = isCreditNotes_;
  // The scope of the rows on show, not of the chip last tapped: a listing for that one may still
  // be running.
  o.deviceScope = listFilters_.deviceScope;
  o.taxName = companyTaxName_;
  o.transferHeader = ui::translate(QStringLiteral("Bank Transfer"));
  o.cardHeader = ui::translate(QStringLiteral("Card"));
  // Milliseconds turned into microseconds: 1500 ms become 1500000.
  o.nowMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
  const QString name = csvFileName(isCreditNotes_, QDateTime::currentMSecsSinceEpoch());
  // The worker gets copies and a shared constant list and does not touch the page, which may
  // change its filters or be destroyed while the file is written.
  const Filters f = listFilters_;
  const std::shared_ptr<const RecordList> remote =
      shownRemote_ ? shownRemote_ : std::make_shared<RecordList>();
  // The rows are read and written a chunk at a time, in the order listed.
  auto work = ui::runInBackground([f, remote, o, name] {
    const QString path = QDir(platform::privateTempFolder()).filePath(name);
    // QSaveFile writes to a temporary file and puts it in place at commit, so an incomplete list
    // does not appear under the final name.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    CsvWriter csv(o);
    // Once opening or a write has failed, ok stays false and later calls write nothing; the single
    // check at the end then reports the failure.
    const auto put = [&](const QByteArray& bytes) { ok = ok && file.write(bytes) == bytes.size(); };
    put(csv.header());
    forEachListChunk(f, *remote, 500, [&](const RecordList& rows) { put(csv.rows(rows)); });
    put(csv.totals());
    if (!ok || !file.commit())
      throw std::runtime_error("the file could not be written: " + file.errorString().toStdString());
    // Comes after commit, because only then does the finished file exist at this path.
    platform::restrictToOwner(path);
    return path;
  });
  store::StoreResult<QString> written = co_await work;
  // Turns the stored failure back into an exception for _shareExcel to catch. Only locals are used
  // after the wait, so the page need not be tested here.
  if (written.failed) throw std::runtime_error(written.error.toStdString());
  co_return written.value;
}

QCoro::Task<> RecordsPage::_shareExcel() {
  QPointer<RecordsPage> self(this);
  // The loading state also serves as a lock: while the file is written and shared, the summary,
  // the manual refresh and the exchange timer hold back. It has to be taken down on the failure
  // path too, which is why exceptions are caught below.
  _isLoading = true;
  redraw();
  QString failure;
  try {
    auto generating = _generateCsvFile();
    const std::optional<QString> file = co_await generating;
    // Shared or not, the file leaves the temporary folder.
    const platform::WorkFile workFile(file.value_or(QString()));
    // The work file lives until the end of the try block, and so past the wait for the share's
    // outcome. Without rows there is no file: _generateCsvFile has already shown its message and
    // the sharing is skipped.
    if (self && file) {
      auto* share = engine::plugins().get<engine::SharePlugin>("share");
      if (!share) throw std::runtime_error("Sharing is not available on this computer");
      const QString title =
          ui::translate(QStringLiteral("Order Records - @arg0"),
                        {{QStringLiteral("arg0"),
                          core::formatDate(QDateTime::currentDateTime(), QStringLiteral("dd MMM yyyy"))}});
      const QString path = *file;
      // The plugin reports through a callback; awaitCallback turns that into something to wait
      // for. The lambda holds its own copies of the path and the title.
      auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
          [share, path, title](auto done) { share->shareFile(path, title, std::move(done)); });
      const engine::SharePlugin::Outcome outcome = co_await sharing;
      if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // If the page is gone there is nothing left to reset or to show the message on; the work file
  // has been released by then.
  if (!self) co_return;
  if (!failure.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Records CSV failed: ") + failure;
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to share: @arg0"), {{QStringLiteral("arg0"), failure}}),
        true);
  }
  // Success, failure and an empty list all come through here, so the rows return to view and
  // csvFinished is sent in each of these cases.
  _isLoading = false;
  redraw();
  Q_EMIT csvFinished();
}

}  // namespace records
