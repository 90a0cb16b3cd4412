/*
 * Shows customers as a searchable list of cards and leads from a card to its ledger, its edit
 * sheet or, in selection mode, back to the caller with the chosen record. Rows are read, sorted
 * and folded on a worker, then handed to the model, whose roles give the delegate its card texts.
 * Dialogs and store reads run as coroutines that test a QPointer to the page after a wait.
 * loading_ picks the state on screen, and readSerial_ lets the newest read win. After a saved
 * sheet or a closed ledger the list is read again rather than patched.
 */
#include <app/customers_pages/customers_page.h>

#include <app/customers/customer_texts.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customer_page_parts.h>
#include <app/customers_pages/ledger_page.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/tasks.h>
#include <app/store/party_models.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace customers {

using store::Record;

// ---------------------------------------------------------------- the model

std::vector<QString> CustomerListModel::searchTexts(const std::vector<Record>& sorted) {
  // Entry i belongs to record i, so the result is valid only for this order of the records. The
  // line breaks keep neighbouring fields apart: a name ending in "ali" and a phone starting with
  // "0300" give "ali", a break, "0300", so the text "ali0300" does not arise across the two.
  std::vector<QString> texts;
  texts.reserve(sorted.size());
  for (const Record& c : sorted)
    texts.push_back(foldedKey(c, "name") + QLatin1Char('\n') + foldedKey(c, "phone") + QLatin1Char('\n') +
                    foldedKey(c, "address"));
  return texts;
}

void CustomerListModel::setCustomers(std::vector<Record> sorted) {
  // The texts are made before the move, since `sorted` has given up its records after it.
  std::vector<QString> texts = searchTexts(sorted);
  setCustomers(std::move(sorted), std::move(texts));
}

// Both lists must have the same length and order, because a row is matched to its search text by
// position.
void CustomerListModel::setCustomers(std::vector<Record> sorted, std::vector<QString> texts) {
  setRecords(std::move(sorted), std::move(texts));
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
  // Rows count the records the search shows, not the full list, so an index kept from before a
  // narrower search can lie past the end and gets an empty value.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Record& c = shownAt(index.row());
  // An empty phone or address shows as "N/A" behind its label, so a card keeps its three detail
  // lines.
  auto orNa = [](const QString& v) { return v.isEmpty() ? customerText(QStringLiteral("N/A")) : v; };
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      // A null or absent name becomes "Unknown", while a name stored as an empty string is shown
      // as it is.
      return store::isNullOrMissing(c, "name") ? customerText(QStringLiteral("Unknown"))
                                               : store::text(c, "name");
    case PhoneRole:
      return customerText(QStringLiteral("Phone")) + QStringLiteral(": ") + orNa(store::text(c, "phone"));
    case AddressRole:
      return customerText(QStringLiteral("Address")) + QStringLiteral(": ") + orNa(store::text(c, "address"));
    case BalanceRole:
      // The amount is worked out from the record when the card asks for it, so the model holds no
      // separate balance that could go stale.
      return customerText(QStringLiteral("Balance")) + QStringLiteral(": ") + symbol() + QLatin1Char(' ') +
             money(balanceOf(c));
    case RecordRole:
      return QVariant::fromValue(c);
    default:
      return {};
  }
}

namespace {

// One card of the list: the avatar, the name, the phone, the address and
// the balance.
ui::PartyCardDelegate* customerCardDelegate(QObject* parent) {
  // The card is filled through the model's roles alone, so the delegate needs no pointer to the
  // model or the page.
  return new ui::PartyCardDelegate(
      [](const QModelIndex& index) {
        return ui::PartyCardDelegate::Card{index.data(CustomerListModel::NameRole).toString(),
                                           {index.data(CustomerListModel::PhoneRole).toString(),
                                            index.data(CustomerListModel::AddressRole).toString(),
                                            index.data(CustomerListModel::BalanceRole).toString()}};
      },
      [](QPainter& p, const QRect& circle) {
        // A head and shoulders.
        p.setBrush(ui::Palette::chipText);
        // Offsets are from the circle's centre. The head is 14 across and spans 13 above to 1
        // below it; the shoulders start 4 below and end 16 below, 24 wide. Their corner radius of
        // 6 is half their height of 12, which rounds the ends fully.
        const QPointF c = circle.center();
        p.drawEllipse(QPointF(c.x(), c.y() - 6), 7, 7);
        QPainterPath body;
        body.addRoundedRect(QRectF(c.x() - 12, c.y() + 4, 24, 12), 6, 6);
        p.fillPath(body, ui::Palette::chipText);
      },
      parent);
}

}  // namespace

// ---------------------------------------------------------------- the page

CustomersPage::CustomersPage(bool selectionMode, QWidget* parent)
    : ui::PageScaffold(customerText(selectionMode ? QStringLiteral("Select Customer")
                                                  : QStringLiteral("Customer Info/Ledger")),
                       parent),
      selection_(selectionMode) {
  setObjectName(selectionMode ? QStringLiteral("CustomerPickerPage") : QStringLiteral("CustomersPage"));
  addBackButton();
  QToolButton* refresh =
      makeBarIconButton(QStringLiteral("assets/images/catalogue/refresh.png"),
                        customerText(QStringLiteral("Refresh Customers")), [this] {
                          // Clearing comes first, so that _fetchCustomers, which applies the
                          // field's text again when its read ends, finds it empty unless something
                          // new was typed meanwhile.
                          search_->clear();
                          platform::fireAndForget(_fetchCustomers(), QStringLiteral("Customers reload"));
                        });
  refresh->setObjectName(QStringLiteral("refresh"));
  addTrailing(refresh);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, 0);
  column->setSpacing(ui::space::s);
  search_ = makeSearchField(customerText(QStringLiteral("Search by name, phone, or address...")));
  column->addWidget(search_);

  model_ = new CustomerListModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("customerList"));
  ui::setUpCardListView(list_, model_, customerCardDelegate(list_), true);
  // The row is a place among the shown records, hence shownAt and not the full list. The coroutine
  // takes the record by value, so a reload while the sheet is open cannot change it underneath.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    platform::fireAndForget(_showCustomerActionSheet(model_->shownAt(index.row())),
                            QStringLiteral("Customer actions"));
  });

  states_ = new ui::CardList(
      list_, ui::makeEmptyPicture(QStringLiteral("assets/images/2748558.png"), QSize(240, 240)));
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  // Typing filters the rows already in memory and starts no read.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& text) {
    model_->setQuery(text);
    showState();
  });

  // The button is not in the column layout: resizeEvent places it over the page through
  // placeAddButton.
  add_ = ui::makeCornerButton(
      this, customerText(QStringLiteral("Add Customer")),
      [this] { platform::fireAndForget(_showAddCustomerSheet(), QStringLiteral("Add customer")); },
      "addCustomer");

  // loading_ starts as true, so the page opens in its loading state. This needs states_, and the
  // reads below need model_ and search_, so the calls stay at the end.
  showState();
  // The two reads are independent and may end in either order: one sets the currency symbol, the
  // other the rows.
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Customers account"));
  platform::fireAndForget(_fetchCustomers(), QStringLiteral("Customers read"));
}

void CustomersPage::showState() {
  if (loading_)
    states_->showLoading();
  else
    states_->showRows();
}

void CustomersPage::resizeEvent(QResizeEvent* event) {
  // The base class handles the new size first, and the button is then placed against the result.
  ui::PageScaffold::resizeEvent(event);
  placeAddButton();
}

void CustomersPage::placeAddButton() { ui::placeCornerButton(this, add_, 180); }

QCoro::Task<> CustomersPage::_fetchAccountDetails() {
  QPointer<CustomersPage> self(this);
  auto work = ui::runInBackground([] { return companyProfile(); });
  auto out = co_await work;
  // Without a readable profile the model keeps the symbol it has.
  if (!self || out.failed || !out.value) co_return;
  model_->setCurrencySymbol(pageCurrencySymbol(out.value));
}

QCoro::Task<> CustomersPage::_fetchCustomers() {
  QPointer<CustomersPage> self(this);
  loading_ = true;
  showState();
  // Reads can overlap, for instance after a refresh during the first one. If they take serials 1
  // and 2 and the first ends last, 1 no longer equals readSerial_ and its rows are dropped; the
  // loading state then ends with read 2.
  const std::uint64_t serial = ++readSerial_;
  // The list shows the keys of the cards and the sheets, read and sorted on
  // a worker; a chosen customer is read whole by its id.
  auto work = ui::runInBackground([] {
    // The id has to be among the keys, as _showCustomerActionSheet uses it to read the chosen
    // customer whole.
    std::vector<std::string> keys = {"id", "debit", "credit"};
    for (const char* k : kFormKeys) keys.push_back(k);
    std::vector<Record> rows = customerKeys(keys);
    sortByName(rows);
    // Made after the sort, so that the texts line up with the rows by position.
    std::vector<QString> texts = CustomerListModel::searchTexts(rows);
    return std::make_pair(std::move(rows), std::move(texts));
  });
  auto out = co_await work;
  if (!self || serial != readSerial_) co_return;
  loading_ = false;
  // A failed read leaves the list empty instead of keeping the earlier rows.
  if (out.failed)
    model_->setCustomers({}, {});
  else
    model_->setCustomers(std::move(out.value.first), std::move(out.value.second));
  // The search may have changed while the worker ran and was then applied to the old rows, so it
  // is applied again to the new ones.
  model_->setQuery(search_->text());
  showState();
}

// The sheet's answers. Kept outside the coroutine: GCC 12 crashes compiling a
// coroutine that declares its own enumeration when AddressSanitizer is on.
namespace action_sheet {
// A dialog result other than these three counts as closing the sheet without a choice.
constexpr int kSelect = 1, kLedger = 2, kEdit = 3;
}

// The customer is taken by value because the coroutine goes on using it after its caller has
// returned.
QCoro::Task<> CustomersPage::_showCustomerActionSheet(Record customer) {
  using namespace action_sheet;
  QPointer<CustomersPage> self(this);
  const QString name = store::text(customer, "name");
  QList<QWidget*> actions;
  // Selection mode offers select and ledger, the plain page ledger and edit, so a customer cannot
  // be edited from this sheet while choosing one.
  if (selection_) {
    auto* select = ui::DialogBox::textAction(customerText(QStringLiteral("Select For Checkout")), kSelect,
                                             ui::Palette::ledgerCredit);
    select->setObjectName(QStringLiteral("selectForCheckout"));
    actions << select;
  }
  auto* ledger = ui::DialogBox::textAction(customerText(QStringLiteral("View Ledger")), kLedger,
                                           ui::Palette::ledgerFilter);
  ledger->setObjectName(QStringLiteral("viewLedger"));
  actions << ledger;
  if (!selection_) {
    auto* edit = ui::DialogBox::textAction(customerText(QStringLiteral("Edit Customer")), kEdit,
                                           ui::Palette::ledgerEdit);
    edit->setObjectName(QStringLiteral("editCustomer"));
    actions << edit;
  }
  auto* sheet = new ui::DialogBox(name.isEmpty() ? customerText(QStringLiteral("Customer")) : name, QString(),
                                  actions, this);
  sheet->setObjectName(QStringLiteral("customerActions"));
  sheet->setDismissible(true);
  auto shown = ui::Navigator::showDialog(sheet, this);
  const int choice = co_await shown;
  if (!self) co_return;
  // Leaves before the store is read when nothing was chosen.
  if (choice != kSelect && choice != kLedger && choice != kEdit) co_return;
  // The record whole, as stored now.
  const QString id = store::text(customer, "id");
  auto reading = ui::runInBackground([id] { return store::Customer::getChecked(id); });
  auto read = co_await reading;
  if (!self) co_return;
  Record whole = customer;
  // The list's record holds just the keys it was read with. It stands in when the read fails or
  // finds no such customer, so the chosen action still goes ahead.
  if (!read.failed && !read.value.failed && read.value.value) whole = *read.value.value;
  if (choice == kSelect) {
    // Taking the page off the navigator with a value hands the record to whoever opened the
    // picker.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this, QVariant::fromValue(whole));
  } else if (choice == kLedger) {
    auto opening = _openLedger(whole);
    co_await opening;
  } else {
    auto editing = _showEditCustomerSheet(whole);
    co_await editing;
  }
}

QCoro::Task<> CustomersPage::_openLedger(Record customer) {
  QPointer<CustomersPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  // The false opens the ledger without going straight to the payment dialog. The wait ends when
  // that page is closed, and the list is then read again because payments or deletions there can
  // change the balance shown here.
  auto pushed = nav->push(new CustomerLedgerPage(customer, false));
  co_await pushed;
  if (!self) co_return;
  auto reading = _fetchCustomers();
  co_await reading;
}

// Serves adding and editing alike: no record means add. The sheet gets the full list, not the rows
// the search shows, so a duplicate hidden by the search is still in it. Closing without a save
// skips the reload.
QCoro::Task<> CustomersPage::sheet(std::optional<Record> editing) {
  QPointer<CustomersPage> self(this);
  auto running = runCustomerSheet(this, std::move(editing), model_->all());
  const SheetResult result = co_await running;
  if (!self || !result.saved) co_return;
  auto reading = _fetchCustomers();
  co_await reading;
}

// These two are plain functions that pass on the task of sheet(), so the caller waits on that task
// directly.
QCoro::Task<> CustomersPage::_showAddCustomerSheet() { return sheet(std::nullopt); }
QCoro::Task<> CustomersPage::_showEditCustomerSheet(Record customer) { return sheet(std::move(customer)); }

}  // namespace customers
