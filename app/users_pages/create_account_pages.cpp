/*
 * Walks a new user through four form pages and stores the account they describe. Each page's
 * bottom button ends in its onAction, which reads the fields, adds them to a copy of the
 * AccountSetup it was given and pushes a new page holding that copy. Pages already passed stay
 * beneath with their fields intact, so going back and continuing again builds a fresh successor.
 * The last step writes the record on a worker thread and then replaces the pages with a result
 * screen, whose button opens the login page or a blank first step.
 */
#include <app/users_pages/create_account_pages.h>

#include <app/platform/asset_bundle.h>
#include <app/store/account.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/form_column.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/users/create_account_rules.h>
#include <app/users_pages/create_account_widgets.h>
#include <app/users_pages/login_page.h>

#include <QComboBox>
#include <QCoroFuture>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace users {

namespace {

using KeyboardType = ui::CustomTextFromField::KeyboardType;

constexpr int kPicture = 150;  // the badge of step 4 and the result picture

ui::Text* makeText(const QString& key, const ui::TextStyle& style, const QColor& color) {
  auto* t = new ui::Text(key);
  t->setTextStyle(style.font(), color);
  return t;
}

// A centred line of the middle of a page.
ui::Text* centredText(const QString& key, const ui::TextStyle& style, const QColor& color) {
  auto* t = makeText(key, style, color);
  t->setAlignment(Qt::AlignCenter);
  t->setWordWrap(true);
  return t;
}

// A sign in a tinted disc, the size of the result picture.
QPixmap signInDisc(ui::IconKind icon, const QColor& color) {
  // The pixmap has 300 by 300 device pixels for a logical 150 by 150. The ratio must be set before
  // the painter opens, so that the coordinates below can stay in logical units.
  const qreal dpr = 2.0;
  QPixmap sign(QSize(kPicture, kPicture) * dpr);
  sign.setDevicePixelRatio(dpr);
  // A new QPixmap starts with undefined content, so the area around the disc has to be cleared.
  sign.fill(Qt::transparent);
  QPainter p(&sign);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(color, 0.12));
  p.drawEllipse(QRectF(8, 8, kPicture - 16, kPicture - 16));
  // The sign is 72 across and horizontally centred (39 + 36 = 75, half of 150); vertically its
  // middle is at 73, two units above the centre of the disc.
  ui::paintIcon(p, icon, QRectF(39, 37, 72, 72), color);
  return sign;
}

// The brand atop step 1: the company picture of the asset bundle, or the
// program's name in its colour when the bundle has no picture.
QWidget* makeBrand() {
  static const QString kLogo = QStringLiteral("assets/images/logo com3.jpg");
  const qreal dpr = 2.0;
  QImage logo = platform::assetImage(kLogo);
  if (!logo.isNull()) {
    // Scaling to twice the shown height keeps the proportions and leaves enough pixels for a dense
    // screen. QImage::size() still counts device pixels after the ratio is set, so the label
    // divides by it: an image of 240 by 120 gives a label of 120 by 60.
    logo = logo.scaledToHeight(int(ui::metrics::brandMark * dpr), Qt::SmoothTransformation);
    logo.setDevicePixelRatio(dpr);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(logo));
    picture->setFixedSize((QSizeF(logo.size()) / dpr).toSize());
    picture->setObjectName(QStringLiteral("brand"));
    return picture;
  }
  auto* name = makeText(QStringLiteral("app_name"), ui::type::display, ui::ColorStyle::primary);
  // Both variants carry the same object name, so a lookup by name finds the brand whichever one
  // was built.
  name->setObjectName(QStringLiteral("brand"));
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared step frame

CreateAccountStepPage::CreateAccountStepPage(int step, const QString& actionText, QWidget* parent)
    : ui::PageScaffold(QString(), parent), step_(step) {
  // Step 1 has no page of the wizard beneath it, so it gets no arrow and back_ stays null.
  if (step > 1) back_ = addBackButton([this] { goBack(); });
  stepLabel_ = addTrailingText(QStringLiteral("Step %1/4").arg(step));
  // The page is shown maximised: the form stays in the middle of it.
  setCentredVertically(true);
  // onAction is pure virtual here. The lambda calls it only on a tap, when the derived page is
  // fully constructed; a direct call from this constructor would not reach the override.
  action_ = setBottomButton(actionText, [this] { onAction(); });
}

// Returns the label rather than the field, because step 3 rewrites two of its labels when the tax
// scheme changes.
ui::Text* CreateAccountStepPage::addLabelled(const QString& label, QWidget* field) {
  return form()->addField(label, field)->label();
}

ui::Text* CreateAccountStepPage::addHeading(const QString& key) {
  ui::Text* heading = form()->addHeading(key);
  // The empty line under the heading.
  form()->addSpacing(QFontMetrics(ui::type::title.font()).lineSpacing() - ui::FormColumn::kLabelGap);
  return heading;
}

// The page is the field's first parent, so the field has an owner even before the form takes it
// in.
ui::CustomTextFromField* CreateAccountStepPage::makeField(const QString& hint, bool obscure,
                                                          KeyboardType keyboard) {
  auto* field = new ui::CustomTextFromField(hint, obscure, this);
  field->setKeyboardType(keyboard);
  return field;
}

// Links each field to the one before it and the last one to the button. For {pin_, confirm_} the
// chain is the editor of pin_, the editor of confirm_, then action_. Call it once the fields
// exist; a later call also replaces the field that receives the page's focus.
void CreateAccountStepPage::setKeyboardOrder(std::initializer_list<QWidget*> fields) {
  // A text field takes no focus itself (its editor does), and Qt orders
  // only widgets that take focus: the chain is built from the editors.
  auto target = [](QWidget* w) -> QWidget* {
    auto* field = qobject_cast<ui::CustomTextFromField*>(w);
    return field ? field->editor() : w;
  };
  QWidget* previous = nullptr;
  for (QWidget* field : fields) {
    if (previous) setTabOrder(previous, target(field));
    previous = target(field);
  }
  if (previous) setTabOrder(previous, action_);
  // Keeps the field as passed in, not its editor. With an empty list, or on a page that never
  // calls this method, first_ is null and focusInEvent leaves the focus on the page.
  first_ = fields.size() ? *fields.begin() : nullptr;
}

void CreateAccountStepPage::focusInEvent(QFocusEvent* event) {
  // The navigator focuses the page it shows: the first field takes it. The
  // page is no Tab stop of its own (a focus proxy would make it one, and
  // Tab from the last field would come back to the first one through it).
  if (first_) first_->setFocus(event->reason());
  ui::PageScaffold::focusInEvent(event);
}

// Takes over `page`, which must come from new without a parent: it goes either to the navigator
// or, when there is none, to delete. The caller must not use the pointer afterwards.
void CreateAccountStepPage::openNext(QWidget* page) {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) {
    delete page;
    qWarning() << "Create account: no navigator to open the next step";
    return;
  }
  (void)nav->push(page);
}

void CreateAccountStepPage::goBack() {
  // Pops only while this page is the current one, so an arrow tapped on a page that is already
  // covered or leaving does not close a different page.
  if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->pop();
}

// ---------------------------------------------------------------------------
// Step 1

CreateAccount1Page::CreateAccount1Page(QWidget* parent)
    : CreateAccountStepPage(1, QStringLiteral("Continue"), parent) {
  brand_ = makeBrand();
  form()->addWidget(brand_, Qt::AlignHCenter);
  form()->addSpacing(ui::space::m);
  form()->addHeading(QStringLiteral("Company details"));
  form()->addSpacing(ui::space::s);
  name_ = makeField(QStringLiteral("eg. Al Noor Trading"), false, KeyboardType::text);
  email_ = makeField(QStringLiteral("eg. owner@alnoor.sa"), false, KeyboardType::emailAddress);
  phone_ = makeField(QStringLiteral("eg. +966 50 123 4567"), false, KeyboardType::phone);
  address_ = makeField(QStringLiteral("Where are we?"), false, KeyboardType::streetAddress);
  addLabelled(QStringLiteral("Company Name"), name_);
  addLabelled(QStringLiteral("Email Address"), email_);
  addLabelled(QStringLiteral("Phone Number"), phone_);
  addLabelled(QStringLiteral("Address"), address_);
  // The order repeats the order on screen; a field added to the form has to be added here too, or
  // Tab will not follow the layout.
  setKeyboardOrder({name_, email_, phone_, address_});
}

// Only the company name is checked and can hold the user on this page. The e-mail, phone and
// address are passed on exactly as typed, including empty. The error is a text key, which is
// translated before it is shown.
void CreateAccount1Page::onAction() {
  if (auto error = companyStepError(name_->text())) {
    ui::showSnackBar(this, ui::translate(*error));
    return;
  }
  AccountSetup entries;
  entries.name = name_->text();
  entries.email = email_->text();
  entries.phone = phone_->text();
  entries.address = address_->text();
  openNext(new CreateAccount2Page(std::move(entries)));
}

// ---------------------------------------------------------------------------
// Step 2

CreateAccount2Page::CreateAccount2Page(AccountSetup entries, QWidget* parent)
    : CreateAccountStepPage(2, QStringLiteral("Continue"), parent), entries_(std::move(entries)) {
  addHeading(QStringLiteral("Security"));
  pin_ = makeField(QStringLiteral("PIN"), true, KeyboardType::number);
  confirm_ = makeField(QStringLiteral("Confirm PIN"), true, KeyboardType::number);
  addLabelled(QStringLiteral("PIN"), pin_);
  addLabelled(QStringLiteral("Confirm PIN"), confirm_);
  setKeyboardOrder({pin_, confirm_});
}

// Both texts go to the check untrimmed; an error is shown and leaves the page and its fields as
// they are.
void CreateAccount2Page::onAction() {
  if (auto error = pinStepError(pin_->text(), confirm_->text())) {
    ui::showSnackBar(this, ui::translate(*error));
    return;
  }
  // Copied, not moved: this page stays under the next one, and the user may come back and continue
  // a second time, which needs entries_ to be complete.
  AccountSetup next = entries_;
  // Surrounding spaces are dropped before the PIN is handed on, so " 1234 " is kept as "1234".
  next.pin = pin_->text().trimmed();
  openNext(new CreateAccount3Page(std::move(next)));
}

// ---------------------------------------------------------------------------
// Step 3

CreateAccount3Page::CreateAccount3Page(AccountSetup entries, QWidget* parent)
    : CreateAccountStepPage(3, QStringLiteral("Continue"), parent),
      entries_(std::move(entries)),
      currencies_(currencyTable()) {
  addHeading(QStringLiteral("Registration info"));

  // A new toggle is unchecked, which stands for VAT and so agrees with the initial value of
  // taxName_.
  toggle_ = new TaxSchemeToggle;
  form()->addRow(QStringLiteral("Taxation"), toggle_);
  // clicked is used instead of toggled because toggleTaxScheme calls setChecked itself: setChecked
  // emits toggled on a change but never clicked, so the slot cannot trigger itself.
  connect(toggle_, &QAbstractButton::clicked, this, &CreateAccount3Page::toggleTaxScheme);

  crNumber_ = makeField(QStringLiteral("eg. 10101234567890"), false, KeyboardType::text);
  taxNumber_ = makeField(QStringLiteral("eg. 300123456700003"), false, KeyboardType::text);
  taxRate_ = makeField(QStringLiteral("eg. 5"), false, KeyboardType::number);
  auto* percent = makeText(QStringLiteral("%"), ui::type::label, ui::ColorStyle::text200);
  taxRate_->setSuffix(percent);

  currencyList_ = new ui::FormDropDown(this);
  currencyList_->setMaxVisibleItems(12);
  currencyList_->setFixedHeight(taxRate_->sizeHint().height());
  // Each item shows the row's name and carries its code as data. The code is what findData,
  // chooseCurrency and currencyCode_ work with, so the choice does not depend on the position in
  // the list.
  for (const CurrencyRow& row : currencies_) currencyList_->addItem(row.name, row.code);
  // findData gives -1 when the code is not in the table, and the box then starts with nothing
  // selected.
  currencyList_->setCurrentIndex(currencyList_->findData(currencyCode_));
  connect(currencyList_, &QComboBox::activated, this, &CreateAccount3Page::chooseCurrency);

  addLabelled(QStringLiteral("C R Number"), crNumber_);
  taxNumberLabel_ = addLabelled(QStringLiteral("@arg0 Number"), taxNumber_);
  taxRateLabel_ = addLabelled(QStringLiteral("Default @arg0 Rate"), taxRate_);
  addLabelled(QStringLiteral("Currency Symbol"), currencyList_);
  // addLabelled takes only a key, so the two labels are made with the bare pattern first and get
  // their argument here. With taxName_ at "VAT" the first one reads "VAT Number".
  taxNumberLabel_->setText(QStringLiteral("@arg0 Number"), {{QStringLiteral("arg0"), taxName_}});
  taxRateLabel_->setText(QStringLiteral("Default @arg0 Rate"), {{QStringLiteral("arg0"), taxName_}});
  setKeyboardOrder({crNumber_, taxNumber_, taxRate_, currencyList_});
}

// The click has already flipped the button. The name is flipped separately and the button is then
// set from the name, so taxName_ decides and the switch, both labels and the stored value cannot
// drift apart.
void CreateAccount3Page::toggleTaxScheme() {
  taxName_ = toggledTaxName(taxName_);
  toggle_->setChecked(taxName_ == QLatin1String("GST"));
  taxNumberLabel_->setText(QStringLiteral("@arg0 Number"), {{QStringLiteral("arg0"), taxName_}});
  taxRateLabel_->setText(QStringLiteral("Default @arg0 Rate"), {{QStringLiteral("arg0"), taxName_}});
}

// Runs on a choice by the user, not on setCurrentIndex. An item without a code leaves the earlier
// choice in force.
void CreateAccount3Page::chooseCurrency(int index) {
  const QString code = currencyList_->itemData(index).toString();
  if (code.isEmpty()) return;
  currencyCode_ = code;
}

void CreateAccount3Page::onAction() {
  // The pointer refers into currencies_, a const member of this page, so it stays valid for the
  // whole method. It is null when no row has the code, and the symbol is then left empty.
  const CurrencyRow* row = findCurrencyByCode(currencies_, currencyCode_);
  AccountSetup next = entries_;
  next.crNumber = crNumber_->text();
  next.taxNo = taxNumber_->text();
  next.taxName = taxName_;
  // The rate leaves this page as the converted value, no longer as text; the other typed entries
  // are handed on as they stand. Nothing on this step stops the user from continuing.
  next.defaultTaxRate = readDefaultTaxRate(taxRate_->text());
  next.currencySymbol = row ? row->symbol : QString();
  openNext(new CreateAccount4Page(std::move(next)));
}

// ---------------------------------------------------------------------------
// Step 4

CreateAccount4Page::CreateAccount4Page(AccountSetup entries, QWidget* parent)
    : CreateAccountStepPage(4, QStringLiteral("Finish"), parent), entries_(std::move(entries)) {
  // In the middle of the page; the body scrolls when the window is low.
  form()->addWidget(new VerifiedBadge(kPicture), Qt::AlignHCenter);
  form()->addSpacing(ui::space::xxl);
  form()->addWidget(
      centredText(QStringLiteral("You are all set!"), ui::type::display, ui::ColorStyle::text100));
  form()->addSpacing(ui::space::m);
  form()->addWidget(centredText(QStringLiteral("Your restaurant details have been successfully filled. Click "
                                               "Finish to complete your account setup."),
                                ui::type::body, ui::ColorStyle::text200));
}

// The flag is set before finish() starts, because finish() gives control back to the event loop
// while the write runs and the button can be tapped again in that time. It is never cleared.
void CreateAccount4Page::onAction() {
  if (finished_) return;  // a second tap must not store a second account
  finished_ = true;
  // The returned task is dropped on purpose: a QCoro task starts at once and keeps running to its
  // end without its handle.
  finish();
}

// Runs on the UI thread up to the co_await and goes on there when the worker is done. The page may
// be destroyed in between, so `self` is tested before any member is used again.
QCoro::Task<> CreateAccount4Page::finish() {
  QPointer<CreateAccount4Page> self(this);
  // The write (and on a fresh file the schema before it) commits on a
  // worker: on the UI thread the page would stand still for the disk.
  store::Record record = makeFirstRunAccount(entries_);
  // The record is captured by value, so the worker touches nothing that belongs to the page.
  // Captures are const in this lambda; the local copy gives add() a record it can modify.
  auto work = ui::runInBackground([record] {
    store::Record stored = record;
    return store::Account::add(stored);
  });
  store::StoreResult<std::optional<QString>> out = co_await work;
  if (!self) co_return;
  if (out.failed) qWarning().noquote() << "Create account: " + out.error;
  // Two conditions must hold: the store reports no failure and it returned a value. An empty
  // result without an error therefore also counts as not stored and leads to the failure screen.
  const bool stored = !out.failed && out.value.has_value();
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) {
    qWarning() << "Create account: no navigator to show the result";
    co_return;
  }
  // This page is among those being replaced, so nothing may follow that uses its members.
  nav->replaceAll(new CreateAccountResultPage(stored));
}

// ---------------------------------------------------------------------------
// Result

CreateAccountResultPage::CreateAccountResultPage(bool stored, QWidget* parent)
    : ui::PageScaffold(QString(), parent), stored_(stored) {
  // Without the top bar there is no back arrow; the button at the bottom is the way on from this
  // screen.
  setTopBarVisible(false);
  setCentredVertically(true);

  auto* picture = new QLabel;
  picture->setFixedSize(kPicture, kPicture);
  picture->setAlignment(Qt::AlignCenter);
  QPixmap shown;
  if (stored)
    shown = platform::assetPixmap(QStringLiteral("assets/images/suc.png"), QSize(kPicture, kPicture));
  // Without the picture (or without an account) a sign says the same.
  if (shown.isNull())
    shown = stored ? signInDisc(ui::IconKind::checkCircleRounded, ui::ColorStyle::primary)
                   : signInDisc(ui::IconKind::warningRounded, ui::ColorStyle::error);
  picture->setPixmap(shown);
  form()->addWidget(picture, Qt::AlignHCenter);
  form()->addSpacing(ui::space::xxl);
  form()->addWidget(
      centredText(stored ? QStringLiteral("Congratulations") : QStringLiteral("Account could not be created"),
                  ui::type::subtitle, ui::ColorStyle::text100));
  form()->addSpacing(ui::space::s);
  form()->addWidget(centredText(stored ? QStringLiteral("Company account created successfully")
                                       : QStringLiteral("Nothing was saved. Please try again."),
                                ui::type::body, ui::ColorStyle::text200));

  setBottomButton(stored ? QStringLiteral("Alright") : QStringLiteral("Try Again"), [this] { onAction(); });
}

// Both branches drop this screen as well. After a failure the new first step starts with empty
// fields, since the entries went with the old pages.
void CreateAccountResultPage::onAction() {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) return;
  if (stored_)
    nav->replaceAll(new LoginPage);
  else
    nav->replaceAll(new CreateAccount1Page);
}

}  // namespace users
