#include <app/users/create_account_pages.h>

#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/store/account.h>
#include <app/ui/theme.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/fonts.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/create_account_rules.h>
#include <app/users/create_account_widgets.h>
#include <app/users/login_page.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace users {

namespace {

using KeyboardType = ui::CustomTextFromField::KeyboardType;

constexpr int kColumnWidth = 560;  // the form column; the page is shown maximised
constexpr int kBarHeight = 56;
constexpr int kButtonHeight = 50;
constexpr int kLabelGap = 8;
constexpr int kGroupGap = 20;

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// A row that keeps `content` at most kColumnWidth wide and centred.
QWidget* centredColumn(QWidget* content, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(24, 0, 24, 0);
  h->addStretch(1);
  content->setParent(row);
  content->setMaximumWidth(kColumnWidth);
  content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
  h->addWidget(content, 100);
  h->addStretch(1);
  return row;
}

QWidget* bar(const char* name, const QString& border, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("#%1 { background: %2; %3 }")
                       .arg(QString::fromLatin1(name), hex(ui::ColorStyle::background100), border));
  return w;
}

ui::Text* makeText(const QString& key, int size, QFont::Weight weight, const QColor& color, QWidget* parent) {
  auto* t = new ui::Text(key, parent);
  t->setTextStyle(ui::Fonts::font(size, weight), color);
  return t;
}

QScrollArea* scrollingBody(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

void setPageBackground(QWidget* page) {
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, ui::ColorStyle::background200);
  page->setPalette(pal);
}

// The bottom bar with the page's one button.
ui::PrimaryButton* addBottomButton(QVBoxLayout* root, const QString& text, QWidget* page) {
  auto* bottom = bar("wizardBottomBar", QStringLiteral("border-top: 1px solid #E6E6E6;"), page);
  auto* h = new QVBoxLayout(bottom);
  h->setContentsMargins(0, 14, 0, 18);
  auto* button = new ui::PrimaryButton(ui::ColorStyle::primary, kButtonHeight, text);
  button->setCursor(Qt::PointingHandCursor);
  h->addWidget(centredColumn(button, bottom));
  root->addWidget(bottom);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared step frame

CreateAccountStepPage::CreateAccountStepPage(int step, const QString& actionText, QWidget* parent)
    : QWidget(parent), step_(step) {
  setPageBackground(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* top = bar("wizardTopBar", QStringLiteral("border-bottom: 1px solid #E6E6E6;"), this);
  top->setFixedHeight(kBarHeight);
  auto* topRow = new QHBoxLayout(top);
  // Box layouts do not mirror their margins, so both sides are alike.
  topRow->setContentsMargins(20, 0, 20, 0);
  if (step > 1) {
    back_ = new QToolButton(top);
    back_->setAutoRaise(true);
    back_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: rgba(0, 0, 0, 0.06); }"
                       "QToolButton:pressed { background: rgba(0, 0, 0, 0.12); }"));
    back_->setFixedSize(40, 40);
    back_->setIconSize(QSize(24, 24));
    back_->setCursor(Qt::PointingHandCursor);
    back_->setToolTip(ui::translate(QStringLiteral("Back")));
    connect(back_, &QToolButton::clicked, this, &CreateAccountStepPage::goBack);
    topRow->addWidget(back_);
  } else {
    topRow->addSpacing(16);
  }
  topRow->addStretch(1);
  stepLabel_ =
      makeText(QStringLiteral("Step %1/4").arg(step), 16, QFont::DemiBold, ui::ColorStyle::text100, top);
  topRow->addWidget(stepLabel_);
  root->addWidget(top);

  auto* column = new QWidget;
  form_ = new QVBoxLayout(column);
  form_->setContentsMargins(0, 28, 0, 28);
  form_->setSpacing(0);
  auto* content = new QWidget;
  content_ = new QVBoxLayout(content);
  content_->setContentsMargins(0, 0, 0, 0);
  content_->addWidget(centredColumn(column, content));
  content_->addStretch(1);
  root->addWidget(scrollingBody(content, this), 1);

  action_ = addBottomButton(root, actionText, this);
  action_->setAction([this] { onAction(); });

  applyDirection();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this,
          &CreateAccountStepPage::applyDirection);
}

void CreateAccountStepPage::applyDirection() {
  if (!back_) return;
  // The arrow points against the reading direction.
  const bool rtl = i18n::AppLocale::isRightToLeft();
  back_->setIcon(QIcon(ui::iconPixmap(ui::IconKind::arrowBack, ui::ColorStyle::text100, 24,
                                      devicePixelRatioF() > 1 ? devicePixelRatioF() : 2.0, rtl)));
  back_->setToolTip(ui::translate(QStringLiteral("Back")));
}

void CreateAccountStepPage::fillHeight() {
  content_->setStretch(0, 1);
  content_->setStretch(1, 0);
}

ui::Text* CreateAccountStepPage::addLabelled(const QString& label, QWidget* field) {
  auto* text = makeText(label, 14, QFont::Medium, ui::ColorStyle::text100, this);
  form_->addWidget(text);
  form_->addSpacing(kLabelGap);
  form_->addWidget(field);
  form_->addSpacing(kGroupGap);
  return text;
}

ui::Text* CreateAccountStepPage::addHeading(const QString& key) {
  auto* heading = makeText(key, 20, QFont::Normal, ui::ColorStyle::text100, this);
  form_->addWidget(heading);
  // the empty line under the heading
  form_->addSpacing(QFontMetrics(ui::Fonts::font(20)).lineSpacing());
  return heading;
}

ui::CustomTextFromField* CreateAccountStepPage::makeField(const QString& hint, bool obscure,
                                                          KeyboardType keyboard) {
  auto* field = new ui::CustomTextFromField(hint, obscure, this);
  field->setKeyboardType(keyboard);
  return field;
}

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
  if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->pop();
}

// ---------------------------------------------------------------------------
// Step 1

CreateAccount1Page::CreateAccount1Page(QWidget* parent)
    : CreateAccountStepPage(1, QStringLiteral("Continue"), parent) {
  name_ = makeField(QStringLiteral("eg. Al Noor Trading"), false, KeyboardType::text);
  email_ = makeField(QStringLiteral("eg. owner@alnoor.sa"), false, KeyboardType::emailAddress);
  phone_ = makeField(QStringLiteral("eg. +966 50 123 4567"), false, KeyboardType::phone);
  address_ = makeField(QStringLiteral("Where are we?"), false, KeyboardType::streetAddress);
  addLabelled(QStringLiteral("Company Name"), name_);
  addLabelled(QStringLiteral("Email Address"), email_);
  addLabelled(QStringLiteral("Phone Number"), phone_);
  addLabelled(QStringLiteral("Address"), address_);
  setTabOrder(address_, actionButton());
  setFocusProxy(name_);
}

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
  setTabOrder(confirm_, actionButton());
  setFocusProxy(pin_);
}

void CreateAccount2Page::onAction() {
  if (auto error = pinStepError(pin_->text(), confirm_->text())) {
    ui::showSnackBar(this, ui::translate(*error));
    return;
  }
  AccountSetup next = entries_;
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

  auto* taxRow = new QWidget(this);
  auto* taxRowLayout = new QHBoxLayout(taxRow);
  taxRowLayout->setContentsMargins(0, 0, 0, 0);
  taxRowLayout->addWidget(
      makeText(QStringLiteral("Taxation"), 14, QFont::Medium, ui::ColorStyle::text100, taxRow));
  taxRowLayout->addStretch(1);
  toggle_ = new TaxSchemeToggle(taxRow);
  taxRowLayout->addWidget(toggle_);
  form()->addWidget(taxRow);
  form()->addSpacing(kGroupGap);
  connect(toggle_, &QAbstractButton::clicked, this, &CreateAccount3Page::toggleTaxScheme);

  crNumber_ = makeField(QStringLiteral("eg. 10101234567890"), false, KeyboardType::text);
  taxNumber_ = makeField(QStringLiteral("eg. 300123456700003"), false, KeyboardType::text);
  taxRate_ = makeField(QStringLiteral("eg. 5"), false, KeyboardType::number);
  auto* percent = makeText(QStringLiteral("%"), 14, QFont::Medium, ui::ColorStyle::text200, nullptr);
  taxRate_->setSuffix(percent);

  currencyList_ = new FormDropDown(this);
  currencyList_->setMaxVisibleItems(12);
  currencyList_->setFixedHeight(taxRate_->sizeHint().height());
  for (const CurrencyRow& row : currencies_) currencyList_->addItem(row.name, row.code);
  currencyList_->setCurrentIndex(currencyList_->findData(currencyCode_));
  connect(currencyList_, &QComboBox::activated, this, &CreateAccount3Page::chooseCurrency);

  addLabelled(QStringLiteral("C R Number"), crNumber_);
  taxNumberLabel_ = addLabelled(QStringLiteral("@arg0 Number"), taxNumber_);
  taxRateLabel_ = addLabelled(QStringLiteral("Default @arg0 Rate"), taxRate_);
  addLabelled(QStringLiteral("Currency Symbol"), currencyList_);
  taxNumberLabel_->setText(QStringLiteral("@arg0 Number"), {{QStringLiteral("arg0"), taxName_}});
  taxRateLabel_->setText(QStringLiteral("Default @arg0 Rate"), {{QStringLiteral("arg0"), taxName_}});
  setTabOrder(currencyList_, actionButton());
  setFocusProxy(crNumber_);
}

void CreateAccount3Page::toggleTaxScheme() {
  taxName_ = toggledTaxName(taxName_);
  toggle_->setChecked(taxName_ == QLatin1String("GST"));
  taxNumberLabel_->setText(QStringLiteral("@arg0 Number"), {{QStringLiteral("arg0"), taxName_}});
  taxRateLabel_->setText(QStringLiteral("Default @arg0 Rate"), {{QStringLiteral("arg0"), taxName_}});
}

void CreateAccount3Page::chooseCurrency(int index) {
  const QString code = currencyList_->itemData(index).toString();
  if (code.isEmpty()) return;
  currencyCode_ = code;
}

void CreateAccount3Page::onAction() {
  const CurrencyRow* row = findCurrencyByCode(currencies_, currencyCode_);
  AccountSetup next = entries_;
  next.crNumber = crNumber_->text();
  next.taxNo = taxNumber_->text();
  next.taxName = taxName_;
  next.defaultTaxRate = readDefaultTaxRate(taxRate_->text());
  next.currencySymbol = row ? row->symbol : QString();
  openNext(new CreateAccount4Page(std::move(next)));
}

// ---------------------------------------------------------------------------
// Step 4

CreateAccount4Page::CreateAccount4Page(AccountSetup entries, QWidget* parent)
    : CreateAccountStepPage(4, QStringLiteral("Finish"), parent), entries_(std::move(entries)) {
  auto* centre = new QWidget(this);
  auto* v = new QVBoxLayout(centre);
  v->setContentsMargins(0, 24, 0, 24);
  v->setSpacing(0);
  auto* badge = new VerifiedBadge(150, centre);
  v->addWidget(badge, 0, Qt::AlignHCenter);
  v->addSpacing(28);
  auto* title =
      makeText(QStringLiteral("You are all set!"), 26, QFont::Bold, ui::ColorStyle::text100, centre);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  v->addWidget(title);
  v->addSpacing(12);
  auto* body =
      makeText(QStringLiteral("Your restaurant details have been successfully filled. Click Finish to "
                              "complete your account setup."),
               14, QFont::Normal, ui::ColorStyle::text200, centre);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  v->addWidget(body);

  // Kept in the middle of the page; the scroll area takes over when low.
  fillHeight();
  form()->addStretch(1);
  form()->addWidget(centre);
  form()->addStretch(1);
}

void CreateAccount4Page::onAction() {
  if (finished_) return;  // a second tap must not store a second account
  finished_ = true;
  store::Record record = makeFirstRunAccount(entries_);
  const std::optional<QString> id = store::Account::add(record);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) {
    qWarning() << "Create account: no navigator to show the result";
    return;
  }
  nav->replaceAll(new CreateAccountResultPage(id.has_value()));
}

// ---------------------------------------------------------------------------
// Result

CreateAccountResultPage::CreateAccountResultPage(bool stored, QWidget* parent)
    : QWidget(parent), stored_(stored) {
  setPageBackground(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* centre = new QWidget;
  auto* v = new QVBoxLayout(centre);
  v->setContentsMargins(0, 24, 0, 24);
  v->setSpacing(0);
  v->addStretch(1);
  auto* picture = new QLabel(centre);
  picture->setFixedSize(150, 150);
  picture->setAlignment(Qt::AlignCenter);
  if (stored) {
    picture->setPixmap(platform::assetPixmap(QStringLiteral("assets/images/suc.png"), QSize(150, 150)));
  } else {
    // The warning sign in a tinted disc, the size of the success picture.
    const qreal dpr = 2.0;
    QPixmap sign(QSize(150, 150) * dpr);
    sign.setDevicePixelRatio(dpr);
    sign.fill(Qt::transparent);
    QPainter p(&sign);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(ui::ColorStyle::error, 0.12));
    p.drawEllipse(QRectF(8, 8, 134, 134));
    ui::paintIcon(p, ui::IconKind::warningRounded, QRectF(39, 37, 72, 72), ui::ColorStyle::error);
    p.end();
    picture->setPixmap(sign);
  }
  v->addWidget(picture, 0, Qt::AlignHCenter);
  v->addSpacing(24);
  auto* title =
      makeText(stored ? QStringLiteral("Congratulations") : QStringLiteral("Account could not be created"),
               18, QFont::Normal, ui::ColorStyle::text100, centre);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  v->addWidget(title);
  v->addSpacing(8);
  auto* body = makeText(stored ? QStringLiteral("Company account created successfully")
                               : QStringLiteral("Nothing was saved. Please try again."),
                        14, QFont::Normal, ui::ColorStyle::text200, centre);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  v->addWidget(body);
  v->addStretch(1);
  root->addWidget(scrollingBody(centredColumn(centre, nullptr), this), 1);

  action_ = addBottomButton(root, stored ? QStringLiteral("Alright") : QStringLiteral("Try Again"), this);
  action_->setAction([this] { onAction(); });
}

void CreateAccountResultPage::onAction() {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) return;
  if (stored_)
    nav->replaceAll(new LoginPage);
  else
    nav->replaceAll(new CreateAccount1Page);
}

}  // namespace users
