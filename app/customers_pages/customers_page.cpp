#include <app/customers_pages/customers_page.h>

#include <app/customers/customer_texts.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customer_page_parts.h>
#include <app/customers_pages/ledger_page.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/tasks.h>
#include <app/store/party_models.h>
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
  std::vector<QString> texts;
  texts.reserve(sorted.size());
  for (const Record& c : sorted)
    texts.push_back(foldedKey(c, "name") + QLatin1Char('\n') + foldedKey(c, "phone") + QLatin1Char('\n') +
                    foldedKey(c, "address"));
  return texts;
}

void CustomerListModel::setCustomers(std::vector<Record> sorted) {
  std::vector<QString> texts = searchTexts(sorted);
  setCustomers(std::move(sorted), std::move(texts));
}

void CustomerListModel::setCustomers(std::vector<Record> sorted, std::vector<QString> texts) {
  beginResetModel();
  all_ = std::move(sorted);
  folded_ = std::move(texts);
  shown_.clear();
  endResetModel();
  refilter();
}

void CustomerListModel::setQuery(const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q == query_ && !shown_.empty()) return;
  query_ = q;
  refilter();
}

void CustomerListModel::setCurrencySymbol(const QString& symbol) {
  symbol_ = symbol;
  if (!shown_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void CustomerListModel::refilter() {
  beginResetModel();
  shown_.clear();
  for (std::size_t i = 0; i < all_.size(); ++i) {
    // The three texts are searched apart: a query never spans two of them.
    if (query_.isEmpty()) {
      shown_.push_back(i);
      continue;
    }
    const QString& f = folded_[i];
    qsizetype from = 0;
    bool hit = false;
    while (!hit) {
      const qsizetype at = f.indexOf(query_, from);
      if (at < 0) break;
      const qsizetype stop = f.indexOf(QLatin1Char('\n'), at);
      const qsizetype end = at + query_.size();
      hit = stop < 0 || end <= stop;
      from = at + 1;
    }
    if (hit) shown_.push_back(i);
  }
  endResetModel();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Record& c = shownAt(index.row());
  auto orNa = [](const QString& v) { return v.isEmpty() ? customerText(QStringLiteral("N/A")) : v; };
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return store::isNullOrMissing(c, "name") ? customerText(QStringLiteral("Unknown"))
                                               : store::text(c, "name");
    case PhoneRole:
      return customerText(QStringLiteral("Phone")) + QStringLiteral(": ") + orNa(store::text(c, "phone"));
    case AddressRole:
      return customerText(QStringLiteral("Address")) + QStringLiteral(": ") + orNa(store::text(c, "address"));
    case BalanceRole:
      return customerText(QStringLiteral("Balance")) + QStringLiteral(": ") + symbol_ + QLatin1Char(' ') +
             money(balanceOf(c));
    case RecordRole:
      return QVariant::fromValue(c);
    default:
      return {};
  }
}

namespace {

// One card of the list: the avatar, the name in bold, the three lines and
// the arrow, painted; mirrored for right to left.
class CustomerCardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kHeight = 108;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, kHeight}; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect card = option.rect.adjusted(ui::space::m, ui::space::xs, -ui::space::m, -ui::space::xs);
    QPainterPath shape;
    shape.addRoundedRect(card, ui::radius::xl, ui::radius::xl);
    p->fillPath(
        shape, (option.state & QStyle::State_MouseOver) ? ui::Palette::hover : ui::ColorStyle::background100);
    p->setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p->drawPath(shape);

    const int avatar = 44;
    const int x0 = rtl ? card.right() - ui::space::l - avatar : card.left() + ui::space::l;
    const QRect circle(x0, card.center().y() - avatar / 2, avatar, avatar);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::Palette::chipFill);
    p->drawEllipse(circle);
    // A head and shoulders.
    p->setBrush(ui::Palette::chipText);
    const QPointF c = circle.center();
    p->drawEllipse(QPointF(c.x(), c.y() - 6), 7, 7);
    QPainterPath body;
    body.addRoundedRect(QRectF(c.x() - 12, c.y() + 4, 24, 12), 6, 6);
    p->fillPath(body, ui::Palette::chipText);

    const int arrow = ui::metrics::icon;
    const QRect arrowBox(rtl ? card.left() + ui::space::m : card.right() - ui::space::m - arrow,
                         card.center().y() - arrow / 2, arrow, arrow);
    ui::paintIcon(*p, ui::IconKind::arrowForwardIos, arrowBox, ui::Palette::textMuted, rtl);

    const int textLeft = rtl ? arrowBox.right() + ui::space::m : circle.right() + ui::space::l;
    const int textRight = rtl ? circle.left() - ui::space::l : arrowBox.left() - ui::space::m;
    QRect line(textLeft, card.top() + ui::space::m, textRight - textLeft, 24);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
    const QFont name = ui::type::bodyLarge.font();
    p->setFont(name);
    p->setPen(ui::ColorStyle::text100);
    p->drawText(line, align,
                QFontMetrics(name).elidedText(index.data(CustomerListModel::NameRole).toString(),
                                              Qt::ElideRight, line.width()));
    const QFont small = ui::type::caption.font();
    p->setFont(small);
    line.translate(0, 26);
    line.setHeight(18);
    for (int role :
         {CustomerListModel::PhoneRole, CustomerListModel::AddressRole, CustomerListModel::BalanceRole}) {
      p->setPen(role == CustomerListModel::BalanceRole ? ui::ColorStyle::text100 : ui::ColorStyle::text200);
      p->drawText(line, align,
                  QFontMetrics(small).elidedText(index.data(role).toString(), Qt::ElideRight, line.width()));
      line.translate(0, 19);
    }
    p->restore();
  }
};

QWidget* emptyPicture() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("emptyList"));
  auto* column = new QVBoxLayout(box);
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("emptyPicture"));
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(platform::assetPixmap(QStringLiteral("assets/images/2748558.png"), QSize(240, 240)));
  column->addStretch();
  column->addWidget(picture, 0, Qt::AlignCenter);
  column->addStretch();
  return box;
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
  list_->setModel(model_);
  list_->setItemDelegate(new CustomerCardDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    platform::fireAndForget(_showCustomerActionSheet(model_->shownAt(index.row())),
                            QStringLiteral("Customer actions"));
  });

  states_ = new QStackedWidget;
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("loading"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumWidth(160);
  auto* progressBox = new QWidget;
  auto* pb = new QVBoxLayout(progressBox);
  pb->addStretch();
  pb->addWidget(progress, 0, Qt::AlignCenter);
  pb->addStretch();
  empty_ = emptyPicture();
  states_->addWidget(progressBox);
  states_->addWidget(list_);
  states_->addWidget(empty_);
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& text) {
    model_->setQuery(text);
    showState();
  });

  add_ = new ui::PrimaryButton(
      ui::ColorStyle::primary, ui::metrics::formButton, customerText(QStringLiteral("Add Customer")),
      [this] { platform::fireAndForget(_showAddCustomerSheet(), QStringLiteral("Add customer")); }, this);
  add_->setObjectName(QStringLiteral("addCustomer"));
  add_->setCornerRadius(ui::radius::card);
  add_->raise();

  showState();
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Customers account"));
  platform::fireAndForget(_fetchCustomers(), QStringLiteral("Customers read"));
}

void CustomersPage::showState() {
  if (loading_)
    states_->setCurrentIndex(0);
  else
    states_->setCurrentWidget(model_->rowCount() == 0 ? empty_ : static_cast<QWidget*>(list_));
}

void CustomersPage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  placeAddButton();
}

void CustomersPage::placeAddButton() {
  if (!add_) return;
  const QSize hint(std::max(180, add_->sizeHint().width()), ui::metrics::formButton);
  const int x =
      layoutDirection() == Qt::RightToLeft ? ui::space::xxl : width() - hint.width() - ui::space::xxl;
  add_->setGeometry(QRect(QPoint(x, height() - hint.height() - ui::space::xxl), hint));
  add_->raise();
}

QCoro::Task<> CustomersPage::_fetchAccountDetails() {
  QPointer<CustomersPage> self(this);
  auto work = ui::runInBackground([] { return companyProfile(); });
  auto out = co_await work;
  if (!self || out.failed || !out.value) co_return;
  model_->setCurrencySymbol(pageCurrencySymbol(out.value));
}

QCoro::Task<> CustomersPage::_fetchCustomers() {
  QPointer<CustomersPage> self(this);
  loading_ = true;
  showState();
  const std::uint64_t serial = ++readSerial_;
  // The list shows the keys of the cards and the sheets, read and sorted on
  // a worker; a chosen customer is read whole by its id.
  auto work = ui::runInBackground([] {
    std::vector<std::string> keys = {"id", "debit", "credit"};
    for (const char* k : kFormKeys) keys.push_back(k);
    std::vector<Record> rows = customerKeys(keys);
    sortByName(rows);
    std::vector<QString> texts = CustomerListModel::searchTexts(rows);
    return std::make_pair(std::move(rows), std::move(texts));
  });
  auto out = co_await work;
  if (!self || serial != readSerial_) co_return;
  loading_ = false;
  if (out.failed)
    model_->setCustomers({}, {});
  else
    model_->setCustomers(std::move(out.value.first), std::move(out.value.second));
  model_->setQuery(search_->text());
  showState();
}

QCoro::Task<> CustomersPage::_showCustomerActionSheet(Record customer) {
  QPointer<CustomersPage> self(this);
  const QString name = store::text(customer, "name");
  QList<QWidget*> actions;
  enum { kSelect = 1, kLedger = 2, kEdit = 3 };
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
  if (choice != kSelect && choice != kLedger && choice != kEdit) co_return;
  // The record whole, as stored now.
  const QString id = store::text(customer, "id");
  auto reading = ui::runInBackground([id] { return store::Customer::getChecked(id); });
  auto read = co_await reading;
  if (!self) co_return;
  Record whole = customer;
  if (!read.failed && !read.value.failed && read.value.value) whole = *read.value.value;
  if (choice == kSelect) {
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
  auto pushed = nav->push(new CustomerLedgerPage(customer, false));
  co_await pushed;
  if (!self) co_return;
  auto reading = _fetchCustomers();
  co_await reading;
}

QCoro::Task<> CustomersPage::sheet(std::optional<Record> editing) {
  QPointer<CustomersPage> self(this);
  auto running = runCustomerSheet(this, std::move(editing), model_->all());
  const SheetResult result = co_await running;
  if (!self || !result.saved) co_return;
  auto reading = _fetchCustomers();
  co_await reading;
}

QCoro::Task<> CustomersPage::_showAddCustomerSheet() { return sheet(std::nullopt); }
QCoro::Task<> CustomersPage::_showEditCustomerSheet(Record customer) { return sheet(std::move(customer)); }

}  // namespace customers
