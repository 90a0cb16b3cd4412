#include <app/users/pin_reset_page.h>

#include <app/users/login_widgets.h>
#include <app/users/pin.h>
#include <app/users/pin_change_form.h>

#include <app/store/account.h>
#include <app/ui/background_work.h>
#include <app/ui/theme.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <stdexcept>

namespace users {

namespace {

QLabel* stepIcon(LoginIcon icon, const QColor& color) {
  auto* l = new QLabel;
  l->setPixmap(loginIcon(icon, color, 48).pixmap(48, 48));
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

ForgotPinPage::ForgotPinPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ForgotPinPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  frame_ = new PinFormFrame(QStringLiteral("Forgot PIN"), this);
  column->addWidget(frame_);
  connect(frame_, &PinFormFrame::backRequested, this, [this] { close(); });

  verifyStep_ = new QWidget;
  auto* v = new QVBoxLayout(verifyStep_);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(stepIcon(LoginIcon::LockReset, ui::ColorStyle::primary));
  frame_->addHeading(QStringLiteral("Account Recovery"), v)->setAlignment(Qt::AlignCenter);
  frame_
      ->addText(
          QStringLiteral("To reset your PIN, please verify your identity by entering your registered Email "
                         "and Phone Number."),
          v)
      ->setAlignment(Qt::AlignCenter);
  email_ = frame_->addField(QStringLiteral("Registered Email"), QStringLiteral("Enter Email"), false, v);
  email_->setKeyboardType(ui::CustomTextFromField::KeyboardType::emailAddress);
  email_->setObjectName(QStringLiteral("email"));
  phone_ =
      frame_->addField(QStringLiteral("Registered Phone"), QStringLiteral("Enter Phone Number"), false, v);
  phone_->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  phone_->setObjectName(QStringLiteral("phone"));
  frame_->form()->addWidget(verifyStep_);

  resetStep_ = new QWidget;
  auto* r = new QVBoxLayout(resetStep_);
  r->setContentsMargins(0, 0, 0, 0);
  r->addWidget(stepIcon(LoginIcon::Check, kLoginGreen));
  frame_->addHeading(QStringLiteral("Set New PIN"), r)->setAlignment(Qt::AlignCenter);
  frame_
      ->addText(
          QStringLiteral("Your identity has been verified. You can now set a new 4-digit security PIN."), r)
      ->setAlignment(Qt::AlignCenter);
  new_ = frame_->addField(QStringLiteral("New 4-Digit PIN"), QStringLiteral("Enter New PIN"), true, r);
  confirm_ = frame_->addField(QStringLiteral("Confirm PIN"), QStringLiteral("Re-enter New PIN"), true, r);
  for (auto* f : {new_, confirm_}) f->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  new_->setObjectName(QStringLiteral("newPin"));
  confirm_->setObjectName(QStringLiteral("confirmPin"));
  frame_->form()->addWidget(resetStep_);
  frame_->form()->addStretch(1);

  frame_->button()->setAction([this] {
    if (busy_) return;
    if (verified_)
      _resetPin();
    else
      _verifyIdentity();
  });
  showStep();
}

void ForgotPinPage::showStep() {
  verifyStep_->setVisible(!verified_);
  resetStep_->setVisible(verified_);
  frame_->button()->setLabel(verified_ ? QStringLiteral("Save New PIN") : QStringLiteral("Verify Account"));
}

void ForgotPinPage::setBusy(bool busy) {
  busy_ = busy;
  frame_->setBusy(busy);
}

void ForgotPinPage::close() {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this);
}

QCoro::Task<> ForgotPinPage::_verifyIdentity() {
  QPointer<ForgotPinPage> self(this);
  const QString email = email_->text().trimmed();
  const QString phone = phone_->text().trimmed();
  if (email.isEmpty() || phone.isEmpty()) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* Please enter both Email and Phone")));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  setBusy(true);
  auto busyOff = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });
  auto work = ui::runInBackground([email, phone]() -> std::optional<store::Record> {
    auto all = store::Account::getAllChecked();
    if (all.failed) throw std::runtime_error(all.error.toStdString());
    const QString wanted = email.toLower();
    for (const auto& a : all.value) {
      // The phone is compared as typed: no digits dropped, no country code added.
      if (store::text(a, "email").trimmed().toLower() == wanted && store::text(a, "phone").trimmed() == phone)
        return a;
    }
    return std::nullopt;
  });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* Verification failed: @arg0"),
                                        {{QStringLiteral("arg0"), out.error}}));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (!out.value) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* No account found with these details.")));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  account_ = std::move(out.value);
  verified_ = true;
  showStep();
  ui::Toast::show(this, ui::translate(QStringLiteral("Identity verified, set a new PIN.")));
  Q_EMIT attemptFinished(true);
}

QCoro::Task<> ForgotPinPage::_resetPin() {
  QPointer<ForgotPinPage> self(this);
  const QString fresh = new_->text().trimmed();
  const QString confirm = confirm_->text().trimmed();
  if (!isValidPin(fresh)) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* PIN must be exactly 4 digits")));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (fresh != confirm) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* Confirm PIN does not match")));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (!account_) co_return;
  setBusy(true);
  auto busyOff = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });
  store::Record record = *account_;
  record["pin"] = makeStoredPin(fresh).toStdString();
  auto work = ui::runInBackground([record] {
    auto written = store::Account::updateChecked(record);
    if (written.failed) throw std::runtime_error(written.error.toStdString());
    if (!written.value) throw std::runtime_error("the account record no longer exists");
    return true;
  });
  store::StoreResult<bool> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* Failed to reset PIN: @arg0"),
                                        {{QStringLiteral("arg0"), out.error}}));
    Q_EMIT attemptFinished(false);
    co_return;
  }
  ui::Toast::show(this, ui::translate(QStringLiteral("PIN Reset Successfully! You can now login.")));
  Q_EMIT attemptFinished(true);
  busyOff.dismiss();
  close();
}

}  // namespace users
