/*
 * Builds the page that lists parties with an open or advance balance, for debtors or creditors,
 * and lets the user filter by date, search, share a PDF and open a party's ledger. A background
 * load fills parties_, the search turns that into visible_, a list of indexes, and showState draws
 * the totals, banner and rows from these fields. The model carries just a row count, while the
 * delegate reads the cards through pointers to the page's vectors. Slow work is written as
 * coroutines that check, on resuming, that the page still exists, and a generation counter lets
 * the latest load win.
 */
#include <app/accounting_pages/sundry_pages.h>

#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/store/models.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <app/users/account_record.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QAbstractListModel>
#include <QFile>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace accounting {

namespace {

// What the creditors' screen says where the debtors' says another thing.
struct SundryTexts {
  const char* title;
  const char* openTotal;
  const char* advanceTotal;
  const char* netLabel;
  const char* emptyList;
  const char* openRow;
  const char* advanceRow;
  // Heading of the party's action sheet when the record has no name.
  const char* sheetFallback;
  const char* ledgerRoute;
  const char* ledgerTitle;
};

// Both sets are static, so the returned reference stays valid for good; showActionSheet relies on
// this when it uses its texts again after several waits.
const SundryTexts& sundryTextsOf(SundrySide side) {
  static const SundryTexts debtors{"Sundry Debtors",
                                   "TOTAL DUE (Dr.)",
                                   "TOTAL ADVANCE (Cr.)",
                                   "NET OUTSTANDING BALANCE",
                                   "No Pending Dues or Advances!",
                                   "Amount Due",
                                   "Advance",
                                   "Customer",
                                   ui::routes::kCustomerLedger,
                                   "Customer Ledger"};
  static const SundryTexts creditors{"Sundry Creditors",
                                     "TOTAL PAYABLE (Cr.)",
                                     "TOTAL ADVANCE (Dr.)",
                                     "NET OUTSTANDING PAYABLE",
                                     "No Pending Payables or Advances!",
                                     "Payable (Cr.)",
                                     "Advance (Dr.)",
                                     "Supplier",
                                     ui::routes::kSupplierLedger,
                                     "Supplier Ledger"};
  return side == SundrySide::debtors ? debtors : creditors;
}

// Gives a text key, not finished text: @arg0 stands for the currency and @arg1 for the amount, and
// redrawTotals supplies both.
QString sundryValueKey(SundrySide side, bool open) {
  return QStringLiteral("@arg0@arg1 ") + sundryMark(side, open);
}

QToolButton* sundryBarAction(const QString& glyph, const QString& tip, const char* name) {
  auto* b = new QToolButton;
  b->setText(glyph);
  b->setToolTip(tip);
  b->setObjectName(QLatin1String(name));
  b->setFont(ui::type::title.font());
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  ui::setVariant(b, "barButton");
  return b;
}

ui::Text* sundryText(const QString& key, const ui::TextStyle& style, const QColor& ink) {
  auto* t = new ui::Text(key);
  t->setTextStyle(style.font(), ink);
  t->setAlignment(Qt::AlignCenter);
  return t;
}

// Height that sizeHint asks for before it adds the spacing between cards; paint insets the card
// within that taller row.
constexpr int kSundryCardHeight = 76;

}  // namespace

// The visible rows by count: the delegate reads them from the page.
class SundryModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A flat list: no row has children, so a valid parent reports none.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  void setCount(int count) {
    // A full reset even when the count is unchanged, because the parties behind the same row
    // numbers may be different ones and the view has to paint them anew.
    beginResetModel();
    count_ = count;
    endResetModel();
  }

 private:
  int count_ = 0;
};

namespace {

// Paints a party's card from the page's live data. The pointers are to members of the page, whose
// addresses stay the same when a load or a search assigns new contents, so the delegate needs no
// update of its own.
class SundryDelegate : public QStyledItemDelegate {
 public:
  SundryDelegate(const SundryBalancesPage* page, const std::vector<SundryParty>* parties,
                 const std::vector<int>* visible, const QString* currency, QObject* parent)
      : QStyledItemDelegate(parent), page_(page), parties_(parties), visible_(visible), currency_(currency) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kSundryCardHeight + ui::space::s};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // visible_ is replaced before the model learns the new count, so a row past its end is skipped
    // here.
    if (index.row() >= int(visible_->size())) return;
    // Two lookups: with visible_ holding {4, 7}, row 1 paints parties_[7].
    const SundryParty& party = (*parties_)[size_t((*visible_)[size_t(index.row())])];
    const SundrySide side = page_->side();
    const SundryTexts& texts = sundryTextsOf(side);
    // The sign alone picks the kind: zero or more is an open amount, below zero an advance. Wash,
    // ink, label and mark all follow from this.
    const bool open = !party.balance.negative();
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(option.rect).adjusted(ui::space::l, ui::space::xs, -ui::space::l, -ui::space::xs);
    p->setPen(QPen(ui::Palette::cardBorder, 1));
    p->setBrush(ui::ColorStyle::background100);
    p->drawRoundedRect(card, ui::radius::xl, ui::radius::xl);
    const QRectF inner = card.adjusted(ui::space::m, ui::space::s, -ui::space::m, -ui::space::s);

    const qreal badge = 44;
    // The badge sits at the reading start: the left edge, or the right one in a right-to-left
    // layout.
    const QRectF circle(rtl ? inner.right() - badge : inner.left(), inner.center().y() - badge / 2, badge,
                        badge);
    p->setPen(Qt::NoPen);
    p->setBrush(open ? ui::Palette::sundryOpenWash : ui::Palette::sundryAdvanceWash);
    p->drawEllipse(circle);
    p->setPen(open ? ui::Palette::sundryOpen : ui::Palette::sundryAdvance);
    p->setFont(ui::type::title.font());
    // A crossed-out coin for an open amount, a wallet for an advance.
    p->drawText(circle, Qt::AlignCenter, open ? QStringLiteral("\u00A2") : QStringLiteral("\u25A3"));

    const QString label = ui::translate(QString::fromLatin1(open ? texts.openRow : texts.advanceRow));
    // The mark already tells the direction, so the sign is dropped: a balance of -250 is written
    // as 250 with the advance mark. U+2066 and U+2069 isolate the run left to right, which keeps
    // currency, number and mark in order inside right-to-left text.
    const QString amount = QChar(0x2066) + *currency_ + amountText(std::abs(party.balance.toDouble())) +
                           QLatin1Char(' ') + ui::translate(sundryMark(side, open)) + QChar(0x2069);
    const QFont amountFont = ui::type::bodyLarge.font(), small = ui::type::caption.font();
    // The end block is as wide as the longer of amount and label, so neither is cut; the name and
    // phone get what remains and are elided instead.
    const qreal endWidth = std::max(QFontMetricsF(amountFont).horizontalAdvance(amount),
                                    QFontMetricsF(small).horizontalAdvance(label)) +
                           ui::space::s;
    const QRectF end(rtl ? inner.left() : inner.right() - endWidth, inner.top(), endWidth, inner.height());
    // Physical sides: the painter of a right-to-left list would mirror a
    // plain left or right once more, putting each block against the other.
    const Qt::Alignment endAlign = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    p->setFont(small);
    p->setPen(open ? ui::ColorStyle::text200 : ui::Palette::sundryAdvance);
    p->drawText(QRectF(end.left(), end.top(), end.width(), end.height() / 2), int(endAlign | Qt::AlignBottom),
                label);
    p->setFont(amountFont);
    p->setPen(open ? ui::Palette::sundryOpen : ui::Palette::sundryAdvance);
    p->drawText(QRectF(end.left(), end.center().y(), end.width(), end.height() / 2),
                int(endAlign | Qt::AlignTop), amount);

    const qreal from = rtl ? end.right() + ui::space::s : circle.right() + ui::space::m;
    const qreal to = rtl ? circle.left() - ui::space::m : end.left() - ui::space::s;
    // On a narrow card the badge and the amount can meet or overlap, which makes to - from
    // negative; the width then stops at zero.
    const QRectF middle(from, inner.top(), std::max<qreal>(0, to - from), inner.height());
    const Qt::Alignment startAlign = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // The fallback is chosen by the record's field, not by party.name being empty.
    const QString name =
        store::isNullOrMissing(party.record, "name") ? ui::translate(QStringLiteral("Unknown")) : party.name;
    const QString phone = ui::translate(
        QStringLiteral("Phone: @arg0"),
        {{"arg0", store::isNullOrMissing(party.record, "phone") ? ui::translate(QStringLiteral("N/A"))
                                                                : party.phone}});
    const QFont nameFont = ui::type::bodyStrong.font();
    p->setFont(nameFont);
    p->setPen(ui::ColorStyle::text100);
    const QRectF top(middle.left(), middle.top(), middle.width(), middle.height() / 2);
    // Elided to the block's width, since a long name would otherwise run into the amount.
    p->drawText(top, int(startAlign | Qt::AlignBottom),
                QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, int(top.width())));
    p->setFont(small);
    p->setPen(ui::ColorStyle::text200);
    const QRectF bottom(middle.left(), middle.center().y(), middle.width(), middle.height() / 2);
    p->drawText(bottom, int(startAlign | Qt::AlignTop),
                QFontMetrics(small).elidedText(phone, Qt::ElideRight, int(bottom.width())));
    p->restore();
  }

 private:
  const SundryBalancesPage* page_;
  const std::vector<SundryParty>* parties_;
  const std::vector<int>* visible_;
  const QString* currency_;
};

}  // namespace

SundryBalancesPage::SundryBalancesPage(SundrySide side, QWidget* parent)
    : ui::PageScaffold(QString::fromLatin1(sundryTextsOf(side).title), parent), side_(side) {
  const SundryTexts& texts = sundryTextsOf(side);
  setTitleCentred(true);
  addBackButton();
  filterButton_ = sundryBarAction(QString(), ui::translate(QStringLiteral("Filter by Date")), "dateFilter");
  connect(filterButton_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(openDateFilterMenu(), QStringLiteral("Sundry date menu")); });
  addTrailing(filterButton_);
  auto* pdf = sundryBarAction(QStringLiteral("\u2397"), ui::translate(QStringLiteral("Share PDF Report")),
                              "sharePdf");
  connect(pdf, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(shareReport(), QStringLiteral("Sundry report")); });
  addTrailing(pdf);
  auto* again =
      sundryBarAction(QStringLiteral("\u21BB"), ui::translate(QStringLiteral("Refresh Ledger")), "refresh");
  connect(again, &QToolButton::clicked, this, [this] { refresh(); });
  addTrailing(again);

  // The order of insertion matters: showState picks page 0 while loading and page 1 for the
  // content.
  stage_ = new QStackedWidget;
  auto* loadingPage = new QWidget;
  auto* loadingBox = new QVBoxLayout(loadingPage);
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("loading"));
  // An empty range makes the bar a busy indicator, as the load reports no progress.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(240);
  loadingBox->addWidget(bar, 0, Qt::AlignCenter);
  stage_->addWidget(loadingPage);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);

  // The totals: due and advance side by side, the net under them.
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("totalsPanel"));
  panel->setAutoFillBackground(true);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  auto* halves = new QHBoxLayout;
  // Builds one captioned total and appends its value to totals_. redrawTotals addresses them by
  // position, so the open half has to be made before the advance half.
  auto half = [&](const char* caption, const QColor& ink) {
    auto* box = new QVBoxLayout;
    box->addWidget(sundryText(QString::fromLatin1(caption), ui::type::caption, ui::ColorStyle::text200));
    auto* value = sundryText(QString(), ui::type::bodyLarge, ink);
    box->addWidget(value);
    totals_.push_back(value);
    return box;
  };
  halves->addLayout(half(texts.openTotal, ui::Palette::sundryOpen), 1);
  auto* divider = new QWidget;
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPal = divider->palette();
  dividerPal.setColor(QPalette::Window, ui::Palette::cardBorder);
  divider->setPalette(dividerPal);
  halves->addWidget(divider);
  halves->addLayout(half(texts.advanceTotal, ui::Palette::sundryAdvance), 1);
  panelColumn->addLayout(halves);
  auto* rule = new QWidget;
  rule->setFixedHeight(1);
  rule->setAutoFillBackground(true);
  rule->setPalette(dividerPal);
  panelColumn->addWidget(rule);
  panelColumn->addWidget(
      sundryText(QString::fromLatin1(texts.netLabel), ui::type::caption, ui::ColorStyle::text200));
  auto* net = sundryText(QString(), ui::type::display, ui::Palette::sundryOpen);
  net->setObjectName(QStringLiteral("netOutstanding"));
  panelColumn->addWidget(net);
  // Third in totals_, after open and advance; redrawTotals writes the net to index 2.
  totals_.push_back(net);
  column->addWidget(panel);

  banner_ = new QWidget;
  banner_->setObjectName(QStringLiteral("filterBanner"));
  banner_->setAutoFillBackground(true);
  QPalette bannerPal = banner_->palette();
  bannerPal.setColor(QPalette::Window, ui::withOpacity(ui::Palette::sundryFilterOn, 0.12));
  banner_->setPalette(bannerPal);
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(ui::space::l, ui::space::xs, ui::space::s, ui::space::xs);
  auto* glyph = sundryText(QStringLiteral("\u23F7"), ui::type::bodyStrong, ui::Palette::sundryFilterOn);
  bannerRow->addWidget(glyph);
  bannerText_ = new ui::Text;
  bannerText_->setObjectName(QStringLiteral("bannerText"));
  bannerText_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  bannerRow->addWidget(bannerText_, 1);
  auto* close = sundryBarAction(QStringLiteral("\u2715"), QString(), "clearBanner");
  close->setFont(ui::type::bodyStrong.font());
  // Clears the date filter and loads again; the search text stays.
  connect(close, &QToolButton::clicked, this, [this] { setFilter({}); });
  bannerRow->addWidget(close);
  banner_->hide();
  column->addWidget(banner_);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(ui::space::l, 0, ui::space::l, 0);
  search_ = ui::makeSearchField(QStringLiteral("Search by name or phone..."));
  search_->setObjectName(QStringLiteral("search"));
  // Typing filters the parties already loaded, with no new load.
  connect(search_, &ui::CustomTextFromField::textChanged, this,
          [this](const QString& text) { setSearch(text); });
  searchRow->addWidget(search_);
  column->addLayout(searchRow);

  model_ = new SundryModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("sundryList"));
  // The delegate gets the addresses of the page's members, not copies, so later loads, searches
  // and a changed currency show at the next paint.
  ui::setUpCardListView(list_, model_, new SundryDelegate(this, &parties_, &visible_, &currency_, this),
                        true);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid())
      platform::fireAndForget(showActionSheet(index.row()), QStringLiteral("Sundry party actions"));
  });
  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("emptyList"));
  auto* emptyBox = new QVBoxLayout(empty_);
  emptyBox->addStretch(1);
  emptyBox->addWidget(sundryText(QStringLiteral("\u2714"), ui::type::keypad, ui::Palette::sundryAdvance));
  auto* emptyText = sundryText(QString::fromLatin1(texts.emptyList), ui::type::lead, ui::ColorStyle::text200);
  emptyText->setObjectName(QStringLiteral("emptyText"));
  emptyBox->addWidget(emptyText);
  emptyBox->addStretch(1);
  // Holds the list and the empty notice in one place; showState shows one or the other by whether
  // visible_ is empty.
  rows_ = new QStackedWidget;
  rows_->setObjectName(QStringLiteral("rows"));
  rows_->addWidget(list_);
  rows_->addWidget(empty_);
  column->addWidget(rows_, 1);
  stage_->addWidget(content);

  setBody(stage_);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);
  // Comes after all widgets are made, because it touches the stage, the filter button, the banner,
  // the totals, the model and the rows.
  showState();
  // Company details and balances are fetched independently and may finish in either order. Both
  // end in showState, so the currency reaches the totals whichever comes last.
  platform::fireAndForget(fetchAccountDetails(), QStringLiteral("Sundry account"));
  reload();
}

std::vector<SundryParty> SundryBalancesPage::visibleRows() const {
  std::vector<SundryParty> rows;
  rows.reserve(visible_.size());
  // Copies the parties in shown order, which lets shareReport hand them to a background thread.
  for (int i : visible_) rows.push_back(parties_[size_t(i)]);
  return rows;
}

// Works from the visible indexes, so a search narrows the totals along with the list.
SundryTotals SundryBalancesPage::totals() const { return sundryTotals(parties_, visible_); }

QStringList SundryBalancesPage::shownTotals() const {
  QStringList out;
  for (const ui::Text* t : totals_) out << t->shownText();
  return out;
}

QString SundryBalancesPage::bannerText() const {
  // The label keeps its last words after the filter is cleared, as showState rewrites it only
  // while a filter is on; hence the check on filter_.
  return filter_.isSet() ? bannerText_->shownText() : QString();
}

// An empty list says nothing until the load is done, so this stays false while loading.
bool SundryBalancesPage::showsEmptyList() const { return !loading_ && rows_->currentWidget() == empty_; }

bool SundryBalancesPage::filterMarkOn() const { return filterButton_->property("on").toBool(); }

void SundryBalancesPage::setFilter(const SundryFilter& filter) {
  // Stored before the reload, since load takes its copy of filter_ as it starts.
  filter_ = filter;
  reload();
}

void SundryBalancesPage::setSearch(const QString& text) {
  // Calls from the field itself arrive with equal text and skip this. For calls from code the
  // field is brought in line with its signals blocked, so that textChanged does not call back into
  // this method.
  if (search_->text() != text) {
    const QSignalBlocker quiet(search_);
    search_->setText(text);
  }
  // Trimmed for matching only: typing " ann " searches for "ann" while the field keeps its spaces.
  searchText_ = text.trimmed();
  visible_ = sundryVisible(parties_, searchText_);
  showState();
}

void SundryBalancesPage::refresh() {
  // Clearing a field that holds text already leads to setSearch through textChanged; the direct
  // call below covers a field that was empty. setFilter then loads again even if no filter was
  // set.
  search_->clear();
  setSearch(QString());
  setFilter({});
}

void SundryBalancesPage::reload() { platform::fireAndForget(load(), QStringLiteral("Sundry balances")); }

// Loads the parties for the present side and filter. Calls may overlap: if a second starts while
// the first is waiting, generation_ is 2, the first resumes with mine at 1 and leaves without
// touching the page. loading_ therefore stays true until the newest load is in.
QCoro::Task<> SundryBalancesPage::load() {
  QPointer<SundryBalancesPage> self(this);
  const quint64 mine = ++generation_;
  loading_ = true;
  showState();
  const SundrySide side = side_;
  // Side and filter are copied on this thread, so the background work reads nothing from the page.
  const SundryFilter filter = filter_;
  auto loading = ui::runInBackground([side, filter] { return loadSundryParties(side, filter); });
  auto out = co_await loading;
  if (!self || mine != generation_) co_return;  // a later load owns the page
  parties_ = out.failed ? std::vector<SundryParty>{} : std::move(out.value);
  // Uses the search text as it is now, which may have changed during the wait.
  visible_ = sundryVisible(parties_, searchText_);
  loading_ = false;
  showState();
}

QCoro::Task<> SundryBalancesPage::fetchAccountDetails() {
  // The page can be destroyed during the wait; self then turns null and must be tested before any
  // member is used.
  QPointer<SundryBalancesPage> self(this);
  auto reading = ui::runInBackground([] { return users::companyProfile(); });
  const auto out = co_await reading;
  if (!self) co_return;
  // The reading may fail as background work, fail as a profile read, or find no profile. In all
  // three cases company_ and currency_ stay as they were.
  if (out.failed || out.value.failed || !out.value.value) co_return;
  company_ = companyFrom(*out.value.value);
  // A profile without a symbol falls back to the rupee sign.
  currency_ = company_->currencySymbol.isEmpty() ? QStringLiteral("\u20B9") : company_->currencySymbol;
  showState();
}

void SundryBalancesPage::redrawTotals() {
  const SundryTotals t = totals();
  totals_[0]->setText(sundryValueKey(side_, true), {{"arg0", currency_}, {"arg1", amountText(t.open)}});
  totals_[1]->setText(sundryValueKey(side_, false), {{"arg0", currency_}, {"arg1", amountText(t.advance)}});
  // A net of zero counts as open, matching the rule for single parties in the delegate.
  const bool nonNegative = t.net >= 0;
  // Written without its sign, the mark and the colour telling the direction: a net of -40 reads 40
  // with the advance mark. The isolate characters keep its parts in order in right-to-left text.
  totals_[2]->setText(QChar(0x2066) + currency_ + amountText(std::abs(t.net)) + QLatin1Char(' ') +
                      ui::translate(sundryMark(side_, nonNegative)) + QChar(0x2069));
  totals_[2]->setColor(nonNegative ? ui::Palette::sundryOpen : ui::Palette::sundryAdvance);
}

// Brings the widgets in line with loading_, filter_, parties_ and visible_. It changes none of
// these itself, so whoever alters them calls it afterwards.
void SundryBalancesPage::showState() {
  stage_->setCurrentIndex(loading_ ? 0 : 1);
  const bool on = filter_.isSet();
  // Kept as a property as well, where filterMarkOn reads it back.
  filterButton_->setProperty("on", on);
  filterButton_->setText(on ? QStringLiteral("\u23F7") : QStringLiteral("\u25A6"));
  QPalette pal = filterButton_->palette();
  pal.setColor(QPalette::ButtonText, on ? ui::Palette::sundryFilterOn : ui::ColorStyle::text100);
  filterButton_->setPalette(pal);
  if (on) {
    QString shown;
    // A day takes precedence; without one the range is read unchecked, so a filter that counts as
    // set must hold one of the two.
    if (filter_.day) {
      shown = QLocale::c().toString(*filter_.day, QStringLiteral("dd MMM yyyy"));
    } else {
      shown = QLocale::c().toString(filter_.range->first, QStringLiteral("dd MMM")) + QStringLiteral(" - ") +
              QLocale::c().toString(filter_.range->second, QStringLiteral("dd MMM"));
    }
    // The date is isolated left to right so that its day, month and year keep their order after a
    // right-to-left prefix.
    bannerText_->setText(ui::translate(QStringLiteral("Filtered: ")) + QChar(0x2066) + shown + QChar(0x2069));
  }
  banner_->setVisible(on);
  redrawTotals();
  // Must follow the change of visible_, as the delegate looks up the new row numbers there at the
  // next paint.
  model_->setCount(int(visible_.size()));
  rows_->setCurrentWidget(visible_.empty() ? empty_ : static_cast<QWidget*>(list_));
}

// Offers the date choices and applies the one taken. The actions carry the numbers 1, 2 and 3,
// tested below; any other result leaves the filter alone.
QCoro::Task<> SundryBalancesPage::openDateFilterMenu() {
  QPointer<SundryBalancesPage> self(this);
  auto* specific = ui::DialogBox::textAction(ui::translate(QStringLiteral("Specific Date")), 1);
  specific->setObjectName(QStringLiteral("specificDate"));
  auto* range = ui::DialogBox::textAction(ui::translate(QStringLiteral("Date Range")), 2);
  range->setObjectName(QStringLiteral("dateRange"));
  QList<QWidget*> actions{specific, range};
  // Clearing is offered only when there is a filter to clear.
  if (filter_.isSet()) {
    auto* clear = ui::DialogBox::textAction(ui::translate(QStringLiteral("Clear Date Filter (Show All)")), 3,
                                            ui::Palette::messageError);
    clear->setObjectName(QStringLiteral("clearDateFilter"));
    actions << clear;
  }
  auto* box = new ui::DialogBox(ui::translate(QStringLiteral("Filter by Date")), QString(), actions, this);
  box->setObjectName(QStringLiteral("dateFilterSheet"));
  box->setDismissible(true);
  auto shown = ui::Navigator::showDialog(box, this);
  const int choice = co_await shown;
  if (!self) co_return;
  const QDate today = QDate::currentDate();
  // Days can be picked from 1 January 2020 up to today.
  const ui::DayBounds bounds{QDate(2020, 1, 1), today};
  if (choice == 1) {
    auto picking = ui::pickDay(this, ui::translate(QStringLiteral("Specific Date")),
                               filter_.day.value_or(today), bounds);
    const std::optional<QDate> day = co_await picking;
    if (!self || !day) co_return;
    // Day and range exclude each other: setting one empties the other, here and in the range
    // branch.
    setFilter({.day = *day, .range = std::nullopt});
  } else if (choice == 2) {
    // The picker opens on the range in force, or on today alone if there is none.
    const auto preset = filter_.range.value_or(std::pair{today, today});
    auto picking = ui::pickDayRange(this, ui::translate(QStringLiteral("Date Range")), preset.first,
                                    preset.second, bounds);
    const auto chosen = co_await picking;
    if (!self || !chosen) co_return;
    setFilter({.day = std::nullopt, .range = *chosen});
  } else if (choice == 3) {
    setFilter({});
  }
}

// Writes the visible rows to a PDF in the background and passes the file to the share plugin.
// Failures on the way are gathered in failure and shown once at the end; an empty failure shows
// nothing.
QCoro::Task<> SundryBalancesPage::shareReport() {
  QPointer<SundryBalancesPage> self(this);
  if (visible_.empty()) {
    ui::showSnackBar(this, ui::translate(QStringLiteral("No data to generate PDF.")));
    co_return;
  }
  // Copied whole before the first wait, so a search or reload during the writing cannot mix two
  // states in one report.
  SundryReport report{side_, visibleRows(), totals(), company_, filter_, QDate::currentDate()};
  QString failure;
  try {
    auto writing = ui::runInBackground([report] {
      const QByteArray bytes = sundryReportPdf(report);
      const QString path =
          platform::privateTempFolder() + QLatin1Char('/') + sundryReportFileName(report.side);
      // QSaveFile puts the file in place only on commit, so a failed or short write leaves no
      // partial PDF under this name.
      QSaveFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
      return path;
    });
    const auto written = co_await writing;
    // Made ahead of the checks below, so it holds the path on each way out: the early return, the
    // throws and the normal end.
    const platform::WorkFile workFile(written.value);  // shared or not
    if (!self) co_return;
    if (written.failed) throw std::runtime_error(written.error.toStdString());
    // The plugin may be missing, in which case the throw turns into the message at the end.
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share) throw std::runtime_error("sharing is not available on this computer");
    const QString path = written.value;
    // Turns the plugin's completion callback into something to wait on, so the file is still held
    // by workFile until sharing reports back.
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path](auto done) { share->shareFile(path, QString(), std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    failure = outcome.error;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Reached after success, failure or an exception alike, and the page may have gone during the
  // sharing, so self is tested before the snack bar uses it.
  if (!self || failure.isEmpty()) co_return;
  ui::showSnackBar(this, ui::translate(QStringLiteral("Failed to generate PDF: @arg0"), {{"arg0", failure}}));
}

// Opens the sheet for a tapped row and, if chosen, the party's ledger. visibleRow counts in
// visible_, not in parties_, and a row out of range is ignored.
QCoro::Task<> SundryBalancesPage::showActionSheet(int visibleRow) {
  if (visibleRow < 0 || visibleRow >= int(visible_.size())) co_return;
  QPointer<SundryBalancesPage> self(this);
  // A copy, because a load that ends while the sheet is open replaces parties_ and would leave a
  // reference dangling.
  const SundryParty party = parties_[size_t(visible_[size_t(visibleRow)])];
  const SundryTexts& texts = sundryTextsOf(side_);
  const QString book = QStringLiteral("\u2637 ");  // the ledger's sign
  auto* view = ui::DialogBox::textAction(book + ui::translate(QStringLiteral("View Ledger & Settle")), 1);
  view->setObjectName(QStringLiteral("viewLedger"));
  const QString heading = store::isNullOrMissing(party.record, "name")
                              ? ui::translate(QString::fromLatin1(texts.sheetFallback))
                              : party.name;
  auto* sheet = new ui::DialogBox(heading, QString(), {view}, this);
  sheet->setObjectName(QStringLiteral("partySheet"));
  // Names are stored data: as plain text, one containing "<b>" is shown as typed and not read as
  // markup.
  sheet->titleText()->setTextFormat(Qt::PlainText);
  sheet->setDismissible(true);
  auto shown = ui::Navigator::showDialog(sheet, this);
  const int choice = co_await shown;
  // Dismissing the sheet gives another result than 1 and ends here.
  if (!self || choice != 1) co_return;
  // The ledger takes the record whole, as stored now.
  const QString id = store::text(party.record, "id");
  const bool debtors = side_ == SundrySide::debtors;
  auto reading = ui::runInBackground(
      [id, debtors] { return debtors ? store::Customer::getChecked(id) : store::Supplier::getChecked(id); });
  auto read = co_await reading;
  if (!self) co_return;
  // The record from the list serves as a fallback when the fresh read fails or finds nothing, so
  // the ledger still opens.
  store::Record whole = party.record;
  if (!read.failed && !read.value.failed && read.value.value) whole = *read.value.value;
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  QWidget* page = ui::makeRouteOrPlaceholder(QString::fromLatin1(texts.ledgerRoute),
                                             ui::translate(QString::fromLatin1(texts.ledgerTitle)), whole);
  auto pushed = nav->push(page);
  co_await pushed;
  if (!self) co_return;
  reload();  // settled parties drop out, with the filter and search kept
}

// Fixes the side to debtors; all behaviour comes from the base page, and the object name tells the
// two pages apart.
SundryDebtorsPage::SundryDebtorsPage(QWidget* parent) : SundryBalancesPage(SundrySide::debtors, parent) {
  setObjectName(QStringLiteral("SundryDebtorsPage"));
}

SundryCreditorsPage::SundryCreditorsPage(QWidget* parent)
    : SundryBalancesPage(SundrySide::creditors, parent) {
  setObjectName(QStringLiteral("SundryCreditorsPage"));
}

}  // namespace accounting
