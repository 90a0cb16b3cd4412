/*
 * Shows the suppliers as searchable cards, either as a page of its own or as a picker that returns
 * one supplier. A worker reads and sorts the rows and builds their search texts; the model takes
 * both and the search field filters them without another read. A tapped card opens an action
 * dialog, whose answer leads to the pick, the ledger or the edit sheet. The list is read again
 * after a visit to the ledger and after a saved sheet. The page can be destroyed while a coroutine
 * waits, so each one that touches it afterwards tests a QPointer first.
 */
#include <app/purchasing_pages/suppliers_page.h>

#include <app/customers/customer_writes.h>
#include <app/platform/tasks.h>
#include <app/purchasing_pages/supplier_ledger_page.h>
#include <app/purchasing_pages/supplier_sheet.h>
#include <app/store/party_models.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QCoroFuture>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing {

using store::Record;

// ---------------------------------------------------------------- the model

void SupplierListModel::setSuppliers(std::vector<Record> sorted, std::vector<QString> texts) {
  // The vectors run in parallel: the text at position i belongs to the record at position i, so
  // both need the same length and order.
  setRecords(std::move(sorted), std::move(texts));
}

// Gives the delegate ready-made text; a null or missing value is replaced by a translated
// placeholder here, so painting needs no such check.
QVariant SupplierListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Record& s = shownAt(index.row());
  auto orNa = [](const Record& r, const char* key) {
    return store::isNullOrMissing(r, key) ? ui::translate(QStringLiteral("N/A")) : store::text(r, key);
  };
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return store::isNullOrMissing(s, "name") ? ui::translate(QStringLiteral("Unknown"))
                                               : store::text(s, "name");
    case LinesRole: {
      // The phone, and the symbol with the amount, isolated left to right:
      // a right-to-left line keeps them in the order they were written.
      const QChar lri(0x2066), pdi(0x2069);
      // The isolate opened before the symbol in arg2 is closed only after the amount in arg3, so
      // one isolate spans both. A translation has to keep these two in this order, and keep the
      // line breaks, at which the card splits the text.
      return ui::translate(QStringLiteral("Phone: @arg0\nState: @arg1\nBalance: @arg2 @arg3"),
                           {{QStringLiteral("arg0"), lri + orNa(s, "phone") + pdi},
                            {QStringLiteral("arg1"), orNa(s, "state")},
                            {QStringLiteral("arg2"), lri + symbol()},
                            {QStringLiteral("arg3"), customers::money(cardBalance(s)) + pdi}});
    }
    default:
      return {};
  }
}

namespace {

// One card: the business sign, the name and the three lines.
ui::PartyCardDelegate* supplierCardDelegate(QObject* parent) {
  return new ui::PartyCardDelegate(
      [](const QModelIndex& index) {
        // Splits at the line breaks of the LinesRole template, one card line for each part.
        return ui::PartyCardDelegate::Card{
            index.data(SupplierListModel::NameRole).toString(),
            index.data(SupplierListModel::LinesRole).toString().split(QLatin1Char('\n'))};
      },
      [](QPainter& p, const QRect& circle) {
        // The sign is inset by 10 on each side: a circle of 40 by 40 leaves it 20 by 20.
        ui::paintIcon(p, ui::IconKind::building, QRectF(circle).adjusted(10, 10, -10, -10),
                      ui::Palette::chipText);
      },
      parent);
}

}  // namespace

// ---------------------------------------------------------------- the page

SuppliersPage::SuppliersPage(bool isSelectionMode, QWidget* parent)
    : ui::PageScaffold(ui::translate(isSelectionMode ? QStringLiteral("Select Supplier")
                                                     : QStringLiteral("Supplier Info/Ledger")),
                       parent),
      selection_(isSelectionMode) {
  setObjectName(isSelectionMode ? QStringLiteral("SupplierPickerPage") : QStringLiteral("SuppliersPage"));
  addBackButton();
  auto* refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setAutoRaise(true);
  refresh->setCursor(Qt::PointingHandCursor);
  refresh->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  refresh->setIcon(ui::makeIcon(ui::IconKind::broom, ui::ColorStyle::text100));
  refresh->setToolTip(ui::translate(QStringLiteral("Refresh")));
  connect(refresh, &QToolButton::clicked, this, [this] {
    // Cleared before the reload, so that the new rows are not filtered by the old search.
    search_->clear();
    platform::fireAndForget(_fetchSuppliers(), QStringLiteral("Suppliers reload"));
  });
  addTrailing(refresh);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  // Room below the last card for the floating button.
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l,
                             ui::metrics::formButton + ui::space::xxl);
  column->setSpacing(ui::space::s);
  search_ = ui::makeSearchField(ui::translate(QStringLiteral("Search by name, phone, or state...")));
  search_->setObjectName(QStringLiteral("search"));
  column->addWidget(search_);

  model_ = new SupplierListModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("supplierList"));
  ui::setUpCardListView(list_, model_, supplierCardDelegate(list_), true);
  // The row counts among the shown cards, so the record is looked up with shownAt. The coroutine
  // takes its own copy, which a later reload can't change.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    platform::fireAndForget(_showSupplierActionSheet(model_->shownAt(index.row())),
                            QStringLiteral("Supplier actions"));
  });

  states_ = new ui::CardList(
      list_, ui::makeEmptyPicture(QStringLiteral("assets/images/2748558.png"), QSize(240, 240)));
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& text) {
    model_->setQuery(text);
    showState();
  });

  add_ = ui::makeCornerButton(
      this, ui::translate(QStringLiteral("Add Supplier")),
      [this] { platform::fireAndForget(_showAddSupplierSheet(), QStringLiteral("Add supplier")); },
      "addSupplier");

  // The reads come last: a QCoro task runs at once up to its first wait, and _fetchSuppliers uses
  // the model-backed list and `states_` before that point. The two reads don't depend on each
  // other and may finish in either order.
  showState();
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Suppliers account"));
  platform::fireAndForget(_fetchSuppliers(), QStringLiteral("Suppliers read"));
}

// Follows `loading_` alone, so it has to be called after each change of that flag.
void SuppliersPage::showState() {
  if (loading_)
    states_->showLoading();
  else
    states_->showRows();
}

// The corner button is placed by hand, so it needs a new position whenever the page changes size.
void SuppliersPage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  ui::placeCornerButton(this, add_, 180);
}

// Reads the currency symbol and the tax name. If the read fails or finds no profile, both keep
// their present values.
QCoro::Task<> SuppliersPage::_fetchAccountDetails() {
  QPointer<SuppliersPage> self(this);
  auto work = ui::runInBackground([] { return customers::companyProfile(); });
  auto out = co_await work;
  if (!self || out.failed || !out.value) co_return;
  model_->setCurrencySymbol(customers::pageCurrencySymbol(out.value));
  // A tax name of blanks only, such as "  ", trims to empty and counts as "GST".
  const QString tax = store::text(*out.value, "taxName").trimmed();
  taxName_ = tax.isEmpty() ? QStringLiteral("GST") : tax;
}

// Reads may overlap, and only the newest may fill the list. If a refresh starts read 5 while read
// 4 is running, read 4 finds `readSerial_` at 5 and leaves without touching the rows or
// `loading_`; the loading state then lasts until read 5 answers.
QCoro::Task<> SuppliersPage::_fetchSuppliers() {
  QPointer<SuppliersPage> self(this);
  loading_ = true;
  showState();
  const std::uint64_t serial = ++readSerial_;
  // The keys of the cards and the sheets, read and sorted on a worker; a
  // chosen supplier is read whole by its id.
  auto work = ui::runInBackground([] {
    // Comes before the select, which needs the table to exist.
    store::Supplier::ensureTable();
    auto rows = store::Supplier::selectKeysChecked(
        {"id", "name", "phone", "address", "state", "gstNo", "debit", "credit"});
    // Thrown so that a failed select arrives as `out.failed`, the same way as any other failure of
    // the job.
    if (rows.failed) throw store::DatabaseError(rows.error.toStdString(), rows.problem);
    customers::sortByName(rows.value);
    std::vector<QString> texts;
    texts.reserve(rows.value.size());
    // Built after the sort; earlier, the texts would no longer line up with their records.
    for (const Record& s : rows.value) texts.push_back(searchText(s));
    return std::make_pair(std::move(rows.value), std::move(texts));
  });
  auto out = co_await work;
  if (!self || serial != readSerial_) co_return;
  loading_ = false;
  if (out.failed)
    model_->setSuppliers({}, {});
  else
    model_->setSuppliers(std::move(out.value.first), std::move(out.value.second));
  // Applies what the search field holds now, including anything typed during the read.
  model_->setQuery(search_->text());
  showState();
}

// The sheet's answers. Kept outside the coroutine: GCC 12 crashes compiling a
// coroutine that declares its own enumeration when AddressSanitizer is on.
namespace supplier_actions {
// Any other result of the dialog counts as no choice.
constexpr int kSelect = 1, kLedger = 2, kEdit = 3;
}

// Offers select and ledger in the picker, ledger and edit otherwise, then acts on the answer. The
// page is tested after each wait because it may have gone in the meantime.
QCoro::Task<> SuppliersPage::_showSupplierActionSheet(Record supplier) {
  QPointer<SuppliersPage> self(this);
  const QString name = store::text(supplier, "name");
  QList<QWidget*> actions;
  using namespace supplier_actions;
  if (selection_) {
    auto* select = ui::DialogBox::textAction(ui::translate(QStringLiteral("Select for Purchase")), kSelect,
                                             ui::Palette::ledgerCredit);
    select->setObjectName(QStringLiteral("selectForPurchase"));
    actions << select;
  }
  auto* ledger = ui::DialogBox::textAction(ui::translate(QStringLiteral("View Ledger")), kLedger,
                                           ui::Palette::ledgerFilter);
  ledger->setObjectName(QStringLiteral("viewLedger"));
  actions << ledger;
  if (!selection_) {
    auto* edit = ui::DialogBox::textAction(ui::translate(QStringLiteral("Edit Supplier")), kEdit,
                                           ui::Palette::ledgerEdit);
    edit->setObjectName(QStringLiteral("editSupplier"));
    actions << edit;
  }
  auto* sheet = new ui::DialogBox(name.isEmpty() ? ui::translate(QStringLiteral("Supplier")) : name,
                                  QString(), actions, this);
  sheet->setObjectName(QStringLiteral("supplierActions"));
  // The supplier's name as it is: never rich text.
  sheet->titleText()->setTextFormat(Qt::PlainText);
  sheet->setDismissible(true);
  auto shown = ui::Navigator::showDialog(sheet, this);
  const int choice = co_await shown;
  if (!self) co_return;
  if (choice != kSelect && choice != kLedger && choice != kEdit) co_return;
  // The record whole, as stored now.
  const QString id = store::text(supplier, "id");
  // The card's record has only the eight keys the list reads, so the full one is fetched before it
  // is passed on.
  auto reading = ui::runInBackground([id] { return store::Supplier::getChecked(id); });
  auto read = co_await reading;
  if (!self) co_return;
  // The card's record stands in when the job fails, the read fails or no record has this id.
  Record whole = supplier;
  if (!read.failed && !read.value.failed && read.value.value) whole = *read.value.value;
  if (choice == kSelect) {
    // Takes this page off the navigator with the record as its result, so nothing after this line
    // may use the page.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this, QVariant::fromValue(whole));
  } else if (choice == kLedger) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) co_return;
    auto pushed = nav->push(new SupplierLedgerPage(whole));
    // Waits until the ledger is left. Payments made or deleted there can change the balance on the
    // card, hence the new read.
    co_await pushed;
    if (!self) co_return;
    auto again = _fetchSuppliers();
    co_await again;
  } else {
    auto editing = _showEditSupplierSheet(whole);
    co_await editing;
  }
}

// Runs the sheet for both cases, an empty `editing` being an add. A sheet that reports no save
// causes no new read.
QCoro::Task<> SuppliersPage::sheet(std::optional<Record> editing) {
  QPointer<SuppliersPage> self(this);
  auto running = runSupplierSheet(this, std::move(editing), model_->all(), taxName_);
  const bool saved = co_await running;
  if (!self || !saved) co_return;
  auto reading = _fetchSuppliers();
  co_await reading;
}

// Neither of these two is a coroutine itself: they pass on the task of sheet(), which owns the
// record by then.
QCoro::Task<> SuppliersPage::_showAddSupplierSheet() { return sheet(std::nullopt); }
QCoro::Task<> SuppliersPage::_showEditSupplierSheet(Record supplier) { return sheet(std::move(supplier)); }

}  // namespace purchasing
