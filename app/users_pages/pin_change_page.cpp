/*
 * Builds a form with three PIN fields and, on the press of its button, proves the current PIN and
 * stores a new one. The button starts _updatePin, a coroutine that runs the proof and the write as
 * two background jobs, with the checks on the new PIN between them. A failed check ends the
 * attempt with a toast and attemptFinished(false); success leaves through close with the updated
 * record. The busy flag spans both jobs, which keeps a second press out.
 */
#include <app/users_pages/pin_change_page.h>

#include <app/store/account.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/pin.h>

#include <QCoroFuture>
#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

namespace users {

ChangePinPage::ChangePinPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Change PIN"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("ChangePinPage"));
  setTitleCentred(true);
  addBackButton([this] { close(QVariant{}); });

  ui::FormColumn* f = form();
  f->addHeading(QStringLiteral("Update Security PIN"));
  f->addParagraph(QStringLiteral("Enter your current PIN to set a new one."));
  current_ = f->addTextField(QStringLiteral("Current PIN"), QStringLiteral("Enter Current PIN"), true);
  f->addDivider();
  new_ = f->addTextField(QStringLiteral("New PIN"), QStringLiteral("Enter New PIN"), true);
  confirm_ = f->addTextField(QStringLiteral("Confirm New PIN"), QStringLiteral("Re-enter New PIN"), true);
  for (auto* field : {current_, new_, confirm_})
    field->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  current_->setObjectName(QStringLiteral("currentPin"));
  new_->setObjectName(QStringLiteral("newPin"));
  confirm_->setObjectName(QStringLiteral("confirmPin"));
  setFocusProxy(current_);  // the page opens ready for the current PIN

  // While busy the button does nothing: a second attempt cannot start.
  setBottomButton(QStringLiteral("Update PIN"), [this] {
    if (!busy()) _updatePin();
  });
}

// Outside a navigator this does nothing, so the page can also be shown on its own.
void ChangePinPage::close(const QVariant& result) {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, result);
}

// The button drops the returned task: a QCoro task starts at once and resumes by itself after a
// co_await. The page may be destroyed during such a wait, so self is tested after each one before
// a member is touched. The three texts are read up front, so typing during the wait does not alter
// the attempt.
QCoro::Task<> ChangePinPage::_updatePin() {
  QPointer<ChangePinPage> self(this);
  const QString current = current_->text().trimmed();
  const QString fresh = new_->text().trimmed();
  const QString confirm = confirm_->text().trimmed();
  // Uses this directly, so after a co_await it may be called only once self has been tested. It
  // does not end the coroutine: a co_return must follow, and that is what lets busyOff run.
  auto fail = [this](const QString& message) {
    ui::Toast::show(this, message, true);
    Q_EMIT attemptFinished(false);
  };
  if (current.isEmpty()) {
    fail(ui::translate(QStringLiteral("* Please enter your current PIN")));
    co_return;
  }
  setBusy(true);
  // Clears busy on the early returns below and when an exception leaves the coroutine. It tests
  // its own QPointer because it also runs on the returns taken when the page is gone.
  auto busyOff = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });

  const QString email = store::text(account_, "email");
  const QString id = store::text(account_, "id");
  // The current PIN is checked before anything about the new one, so a wrong
  // PIN is reported even when the new fields are empty.
  auto check = ui::runInBackground([email, current] {
    // The job holds copies of the strings and no page pointer, so it may outlive the page. A store
    // failure is thrown and arrives as currentOk.failed; an empty login value is a mismatch and
    // arrives as false.
    auto login = users::accountLoginChecked(email, current);
    if (login.failed) throw store::DatabaseError(login.error.toStdString(), login.problem);
    return login.value.has_value();
  });
  const store::StoreResult<bool> currentOk = co_await check;
  if (!self) co_return;
  if (currentOk.failed) {
    // The accounts could not be read: that is not a wrong PIN.
    fail(ui::translate(QStringLiteral("* Failed to update PIN: @arg0"),
                       {{QStringLiteral("arg0"), ui::failureText(currentOk.error, currentOk.problem)}}));
    co_return;
  }
  if (!currentOk.value) {
    fail(ui::translate(QStringLiteral("* Incorrect current PIN")));
    co_return;
  }
  if (fresh.isEmpty()) {
    fail(ui::translate(QStringLiteral("* Please enter a new PIN")));
    co_return;
  }
  if (!isValidPin(fresh)) {
    fail(ui::translate(QStringLiteral("* New PIN must be exactly 4 digits long")));
    co_return;
  }
  // Comparing the typed texts is enough, since current has just been accepted: 1234 to 1234 stops
  // here, before the confirmation is looked at.
  if (fresh == current) {
    fail(ui::translate(QStringLiteral("* New PIN cannot be the same as the old PIN")));
    co_return;
  }
  if (confirm.isEmpty()) {
    fail(ui::translate(QStringLiteral("* Please confirm your new PIN")));
    co_return;
  }
  if (fresh != confirm) {
    fail(ui::translate(QStringLiteral("* Confirm PIN didn't match")));
    co_return;
  }

  // The record given at login may be stale (the profile or another device
  // may have changed it since): only `pin` is written, over the record as
  // stored now.
  auto work = ui::runInBackground([id, fresh] {
    auto written =
        store::Account::patchChecked(id, store::Record{{"pin", makeStoredPin(fresh).toStdString()}});
    if (written.failed) throw store::DatabaseError(written.error.toStdString(), written.problem);
    // No failure but no record either counts as a missing account; throwing sends it down the same
    // path as a store failure.
    if (!written.value) throw std::runtime_error(ui::reason::accountMissing);
    return *written.value;
  });
  store::StoreResult<store::Record> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    fail(ui::translate(QStringLiteral("* Failed to update PIN: @arg0"),
                       {{QStringLiteral("arg0"), ui::failureText(out.error, out.problem)}}));
    co_return;
  }
  ui::Toast::show(this, ui::translate(QStringLiteral("PIN changed successfully!")), false);
  Q_EMIT attemptFinished(true);
  // Busy stays on from here, so the button cannot start another attempt while the page leaves.
  busyOff.dismiss();
  close(QVariant::fromValue(out.value));
}

}  // namespace users
