#include <app/customers_pages/receive_payment_page.h>

#include <app/customers/customer_record.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customer_page_parts.h>
#include <app/customers_pages/ledger_page.h>
#include <app/platform/tasks.h>
#include <app/store/party_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_column.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace customers {

using store::Record;

namespace {

constexpr std::array<const char*, 6> kShortcutKeys = {"name",       "phone", "address",
                                                      "arabicName", "vatNo", "crNo"};
constexpr std::array<const char*, 6> kShortcutLabels = {
    "Customer Name *", "Phone Number *", "Address", "Customer Name (Arabic)", "VAT Number", "CR Number"};

// One match: a person sign, the name over the phone, an arrow.
class MatchRow : public ui::TapSurface {
 public:
  MatchRow(const Record& customer, ui::Action onTap)
      : ui::TapSurface(ui::withOpacity(ui::Palette::ink, 0.1)) {
    setObjectName(QStringLiteral("match"));
    setAction(std::move(onTap));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
    auto* texts = new QVBoxLayout;
    auto* name = new ui::Text(store::text(customer, "name"));
    name->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    auto* phone = new ui::Text(store::text(customer, "phone"));
    phone->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
    texts->addWidget(name);
    texts->addWidget(phone);
    row->addLayout(texts, 1);
    auto* arrow = new QLabel;
    arrow->setPixmap(ui::iconPixmap(ui::IconKind::arrowForwardIos, ui::Palette::textMuted, ui::metrics::icon,
                                    2.0, layoutDirection() == Qt::RightToLeft));
    row->addWidget(arrow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
    p.fillPath(shape, ui::ColorStyle::background100);
    p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p.drawPath(shape);
    paintRipple(p, shape);
  }
};

}  // namespace

CustomerReceivePaymentShortcutPage::CustomerReceivePaymentShortcutPage(QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Receive Customer Payment"), parent) {
  setObjectName(QStringLiteral("ReceivePaymentShortcutPage"));
  addBackButton();
  QToolButton* refresh = makeBarIconButton(
      QStringLiteral("assets/images/catalogue/refresh.png"), QStringLiteral("Refresh Customers"),
      [this] { platform::fireAndForget(_reload(), QStringLiteral("Shortcut reload")); });
  refresh->setObjectName(QStringLiteral("refresh"));
  addTrailing(refresh);

  ui::FormColumn* f = form();
  search_ = makeSearchField(QStringLiteral("Search existing customer by name or phone"));
  f->addWidget(search_);
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { redraw(); });
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("loading"));
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(4);
  f->addWidget(progress_);
  matches_ = new QWidget;
  matchRows_ = new QVBoxLayout(matches_);
  matchRows_->setContentsMargins(0, 0, 0, 0);
  f->addWidget(matches_);

  toggle_ = new ui::PrimaryButton(ui::Palette::ledgerFilter, ui::metrics::formButton, QString(),
                                  [this] { toggleForm(); });
  toggle_->setObjectName(QStringLiteral("toggleForm"));
  f->addWidget(toggle_);

  form_ = new QWidget;
  auto* formColumn = new QVBoxLayout(form_);
  formColumn->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < kShortcutKeys.size(); ++i) {
    auto* field = new ui::CustomTextFromField(QString::fromLatin1(kShortcutLabels[i]), false);
    field->setObjectName(QString::fromLatin1(kShortcutKeys[i]));
    if (i == 1) field->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
    formColumn->addWidget(field);
    fields_[i] = field;
  }
  save_ = new ui::PrimaryButton(
      ui::Palette::ledgerCredit, ui::metrics::formButton, QStringLiteral("Save Customer & Receive Payment"),
      [this] { platform::fireAndForget(_createAndSelect(), QStringLiteral("Shortcut save")); });
  save_->setObjectName(QStringLiteral("saveAndReceive"));
  formColumn->addWidget(save_);
  f->addWidget(form_);

  help_ =
      new ui::Text(QStringLiteral("Search and select a customer, or add a new customer. The existing "
                                  "Customer Ledger Receive Payment window "
                                  "opens automatically after selection."));
  help_->setObjectName(QStringLiteral("help"));
  help_->setSoftWrap(true);
  help_->setTextAlign(Qt::AlignCenter);
  help_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  f->addWidget(help_);

  redraw();
  platform::fireAndForget(_reload(), QStringLiteral("Shortcut read"));
}

ui::CustomTextFromField* CustomerReceivePaymentShortcutPage::field(const char* key) const {
  for (std::size_t i = 0; i < kShortcutKeys.size(); ++i)
    if (qstrcmp(kShortcutKeys[i], key) == 0) return fields_[i];
  return nullptr;
}

int CustomerReceivePaymentShortcutPage::shownMatches() const { return matchRows_->count(); }

void CustomerReceivePaymentShortcutPage::toggleForm() {
  formShown_ = !formShown_;
  redraw();
}

void CustomerReceivePaymentShortcutPage::redraw() {
  const QString query = search_->text().trimmed().toLower();
  progress_->setVisible(loading_);
  while (QLayoutItem* item = matchRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const bool searching = !query.isEmpty() && !loading_;
  if (searching) {
    int shown = 0;
    for (const Record& c : list_) {
      if (!matchesNameOrPhone(c, query)) continue;
      const Record customer = c;
      matchRows_->addWidget(new MatchRow(customer, [this, customer] {
        platform::fireAndForget(_openExistingLedger(customer), QStringLiteral("Shortcut ledger"));
      }));
      if (++shown == kShownMatches) break;
    }
    if (shown == 0) {
      auto* none = new ui::Text(QStringLiteral("No matching customer"));
      none->setObjectName(QStringLiteral("noMatch"));
      matchRows_->addWidget(none);
    }
  }
  matches_->setVisible(searching);
  toggle_->setLabel(formShown_ ? QStringLiteral("Cancel New Customer") : QStringLiteral("Add New Customer"));
  form_->setVisible(formShown_);
  save_->setLabel(saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save Customer & Receive Payment"));
  save_->setEnabled(!saving_);
  help_->setVisible(query.isEmpty() && !formShown_);
}

QCoro::Task<> CustomerReceivePaymentShortcutPage::_reload() {
  QPointer<CustomerReceivePaymentShortcutPage> self(this);
  auto work = ui::runInBackground([] {
    std::vector<Record> rows = customerKeys({"id", "name", "phone"});
    sortByName(rows);
    return rows;
  });
  auto out = co_await work;
  if (!self) co_return;
  loading_ = false;
  if (!out.failed) list_ = std::move(out.value);
  redraw();
}

QCoro::Task<> CustomerReceivePaymentShortcutPage::_createAndSelect() {
  if (saving_) co_return;
  QPointer<CustomerReceivePaymentShortcutPage> self(this);
  CustomerForm form;
  for (std::size_t i = 0; i < kShortcutKeys.size(); ++i) form[kShortcutKeys[i]] = fields_[i]->text();
  if (form.value("name").isEmpty() || form.value("phone").isEmpty()) {
    ui::MessageBar::show(this, QStringLiteral("Customer name and phone are required."));
    co_return;
  }
  if (nameTaken(list_, form.value("name"))) {
    ui::MessageBar::show(this, QStringLiteral("A customer with this name already exists."));
    co_return;
  }
  saving_ = true;
  redraw();
  const Record record = shortcutCustomerRecord(form);
  auto work = ui::runInBackground([record] { return addCustomer(record); });
  auto out = co_await work;
  if (!self) co_return;
  saving_ = false;
  redraw();
  if (out.failed || !out.value.done()) {
    ui::MessageBar::show(this, QStringLiteral("Could not save the customer."));
    co_return;
  }
  Record saved = out.value.customer;
  const QString id = store::text(saved, "id");
  auto reading = ui::runInBackground([id] { return store::Customer::getChecked(id); });
  auto read = co_await reading;
  if (!self) co_return;
  if (!read.failed && !read.value.failed && read.value.value) saved = *read.value.value;
  formShown_ = false;
  auto reloading = _reload();
  co_await reloading;
  if (!self) co_return;
  auto opening = _openExistingLedger(saved);
  co_await opening;
}

QCoro::Task<> CustomerReceivePaymentShortcutPage::_openExistingLedger(Record customer) {
  QPointer<CustomerReceivePaymentShortcutPage> self(this);
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  // The list keeps only the keys it shows: the ledger gets the whole record.
  const QString id = store::text(customer, "id");
  auto reading = ui::runInBackground([id] { return store::Customer::getChecked(id); });
  auto read = co_await reading;
  if (!self) co_return;
  if (!read.failed && !read.value.failed && read.value.value) customer = *read.value.value;
  auto pushed = nav->push(new CustomerLedgerPage(customer, true));
  co_await pushed;
  if (!self) co_return;
  auto reloading = _reload();
  co_await reloading;
}

}  // namespace customers
