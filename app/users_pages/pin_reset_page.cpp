/*
 * Lets a user who has forgotten the PIN set a new one in two steps held by one page. Both steps
 * are built at the start and showStep shows one of them, chosen by verified_ alone; the bottom
 * button follows the same flag. _verifyIdentity looks for an account with the typed email and
 * phone, keeps it in account_ and sets verified_; _resetPin then writes the new PIN to that
 * account's id and closes the page. Both are coroutines that do their store work in the background
 * under the busy flag.
 */
#include <app/users_pages/pin_reset_page.h>

#include <app/store/account.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/users_pages/login_widgets.h>
#include <app/users/pin.h>

#include <QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

namespace users {

namespace {

// Serves both as the size the icon is made for and as the size of the pixmap taken from it, so the
// two cannot drift apart.
constexpr int kStepIcon = 48;

// The label has no parent yet; addIntro hands it to the step's column.
QLabel* stepIcon(LoginIcon icon, const QColor& color) {
  auto* l = new QLabel;
  l->setPixmap(loginIcon(icon, color, kStepIcon).pixmap(kStepIcon, kStepIcon));
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// One step's opening: its sign, heading and explanation, centred.
void addIntro(ui::FormColumn* step, QLabel* icon, const QString& heading, const QString& text) {
  step->addWidget(icon, Qt::AlignHCenter);
  step->addSpacing(ui::space::m);
  step->addHeading(heading)->setAlignment(Qt::AlignCenter);
  step->addParagraph(text)->setAlignment(Qt::AlignCenter);
}

}  // namespace

ForgotPinPage::ForgotPinPage(QWidget* parent) : ui::PageScaffold(QStringLiteral("Forgot PIN"), parent) {
  setObjectName(QStringLiteral("ForgotPinPage"));
  setTitleCentred(true);
  addBackButton([this] { close(); });

  verifyStep_ = new ui::FormColumn;
  addIntro(verifyStep_, stepIcon(LoginIcon::LockReset, ui::ColorStyle::primary),
           QStringLiteral("Account Recovery"),
           QStringLiteral("To reset your PIN, please verify your identity by entering your registered Email "
                          "and Phone Number."));
  email_ = verifyStep_->addTextField(QStringLiteral("Registered Email"), QStringLiteral("Enter Email"));
  email_->setKeyboardType(ui::CustomTextFromField::KeyboardType::emailAddress);
  email_->setObjectName(QStringLiteral("email"));
  phone_ =
      verifyStep_->addTextField(QStringLiteral("Registered Phone"), QStringLiteral("Enter Phone Number"));
  phone_->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  phone_->setObjectName(QStringLiteral("phone"));
  form()->addWidget(verifyStep_);

  resetStep_ = new ui::FormColumn;
  addIntro(resetStep_, stepIcon(LoginIcon::Check, ui::Palette::loginGreen), QStringLiteral("Set New PIN"),
           QStringLiteral("Your identity has been verified. You can now set a new 4-digit security PIN."));
  new_ = resetStep_->addTextField(QStringLiteral("New 4-Digit PIN"), QStringLiteral("Enter New PIN"), true);
  confirm_ =
      resetStep_->addTextField(QStringLiteral("Confirm PIN"), QStringLiteral("Re-enter New PIN"), true);
  for (auto* f : {new_, confirm_}) f->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  new_->setObjectName(QStringLiteral("newPin"));
  confirm_->setObjectName(QStringLiteral("confirmPin"));
  form()->addWidget(resetStep_);

  // While busy the button does nothing: a second attempt cannot start.
  setBottomButton(QString(), [this] {
    if (busy()) return;
    if (verified_)
      _resetPin();
    else
      _verifyIdentity();
  });
  // Must come last: it uses both steps, their fields and the bottom button, which all have to
  // exist by now.
  showStep();
}

// Brings the page in line with verified_, so a caller changes the flag first and then calls this.
void ForgotPinPage::showStep() {
  verifyStep_->setVisible(!verified_);
  resetStep_->setVisible(verified_);
  // Typing goes to the step's first field.
  ui::CustomTextFromField* first = verified_ ? new_ : email_;
  setFocusProxy(first);
  // After verification the focus may still belong to a field that was just hidden, so it is moved
  // to the new PIN. The call from the constructor has verified_ false and leaves the focus alone;
  // there the proxy set above does the work.
  if (verified_ && isVisible()) first->setFocus();
  bottomButton()->setLabel(verified_ ? QStringLiteral("Save New PIN") : QStringLiteral("Verify Account"));
}

void ForgotPinPage::close() {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this);
}

// Reads the two fields before the wait and searches the accounts in the background. The outcome
// has three forms: a failed read, a successful read without a match, and a match, which moves the
// page to its second step.
QCoro::Task<> ForgotPinPage::_verifyIdentity() {
  QPointer<ForgotPinPage> self(this);
  const QString email = email_->text().trimmed();
  const QString phone = phone_->text().trimmed();
  if (email.isEmpty() || phone.isEmpty()) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* Please enter both Email and Phone")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  setBusy(true);
  // Runs when the coroutine ends, thus after attemptFinished has been emitted: a slot connected
  // directly still sees busy() as true.
  auto busyOff = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });
  auto work = ui::runInBackground([email, phone]() -> std::optional<store::Record> {
    auto all = store::Account::getAllChecked();
    if (all.failed) throw store::DatabaseError(all.error.toStdString(), all.problem);
    const QString wanted = email.toLower();
    for (const auto& a : all.value) {
      // The phone is compared as typed: no digits dropped, no country code added.
      if (store::text(a, "email").trimmed().toLower() == wanted && store::text(a, "phone").trimmed() == phone)
        return a;
    }
    // An empty result means the accounts were read and none fitted; a read error was thrown above
    // and arrives as out.failed, so the user gets a different message.
    return std::nullopt;
  });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this,
                    ui::translate(QStringLiteral("* Verification failed: @arg0"),
                                  {{QStringLiteral("arg0"), ui::failureText(out.error, out.problem)}}),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (!out.value) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* No account found with these details.")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // The account is stored before verified_ is set, so whenever the button leads to _resetPin there
  // is an account to write to.
  account_ = std::move(out.value);
  verified_ = true;
  showStep();
  ui::Toast::show(this, ui::translate(QStringLiteral("Identity verified, set a new PIN.")));
  Q_EMIT attemptFinished(true);
}

// The new PIN is checked on the page first, so a malformed or mismatched entry never sets busy or
// reaches the store. For example, 1234 with confirmation 1243 passes isValidPin and stops at the
// comparison.
QCoro::Task<> ForgotPinPage::_resetPin() {
  QPointer<ForgotPinPage> self(this);
  const QString fresh = new_->text().trimmed();
  const QString confirm = confirm_->text().trimmed();
  if (!isValidPin(fresh)) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* PIN must be exactly 4 digits")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  if (fresh != confirm) {
    ui::Toast::show(this, ui::translate(QStringLiteral("* Confirm PIN does not match")), true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  // The button cannot get here without an account, but this method is public and may be called
  // before verification. It then ends with no toast and no signal.
  if (!account_) co_return;
  setBusy(true);
  auto busyOff = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });
  // Only `pin` is written, over the record as stored now.
  const QString id = store::text(*account_, "id");
  // The job gets the id and the PIN as copies, so it does not depend on the page staying alive.
  // What is written is the result of makeStoredPin, not the typed text.
  auto work = ui::runInBackground([id, fresh] {
    auto written =
        store::Account::patchChecked(id, store::Record{{"pin", makeStoredPin(fresh).toStdString()}});
    if (written.failed) throw store::DatabaseError(written.error.toStdString(), written.problem);
    // A patch that reports no failure but returns no record is treated as a missing account and
    // takes the failure path below.
    if (!written.value) throw std::runtime_error(ui::reason::accountMissing);
    return true;
  });
  store::StoreResult<bool> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    ui::Toast::show(this,
                    ui::translate(QStringLiteral("* Failed to reset PIN: @arg0"),
                                  {{QStringLiteral("arg0"), ui::failureText(out.error, out.problem)}}),
                    true);
    Q_EMIT attemptFinished(false);
    co_return;
  }
  ui::Toast::show(this, ui::translate(QStringLiteral("PIN Reset Successfully! You can now login.")));
  Q_EMIT attemptFinished(true);
  // Keeps busy on while the page leaves, so a late press of the button does not start a second
  // reset.
  busyOff.dismiss();
  close();
}

}  // namespace users
