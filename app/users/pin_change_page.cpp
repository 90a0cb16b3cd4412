#include <app/users/pin_change_page.h>

#include <app/users/pin.h>
#include <app/users/pin_change_form.h>

#include <app/store/account.h>
#include <app/ui/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <stdexcept>

namespace users {

ChangePinPage::ChangePinPage(store::Record account, QWidget* parent)
    : QWidget(parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("ChangePinPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  frame_ = new PinFormFrame(QStringLiteral("Change PIN"), this);
  column->addWidget(frame_);
  connect(frame_, &PinFormFrame::backRequested, this, [this] { close(QVariant{}); });

  frame_->addHeading(QStringLiteral("Update Security PIN"));
  frame_->addText(QStringLiteral("Enter your current PIN to set a new one."));
  current_ = frame_->addField(QStringLiteral("Current PIN"), QStringLiteral("Enter Current PIN"), true);
  frame_->addDivider();
  new_ = frame_->addField(QStringLiteral("New PIN"), QStringLiteral("Enter New PIN"), true);
  confirm_ = frame_->addField(QStringLiteral("Confirm New PIN"), QStringLiteral("Re-enter New PIN"), true);
  for (auto* f : {current_, new_, confirm_})
    f->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  current_->setObjectName(QStringLiteral("currentPin"));
  new_->setObjectName(QStringLiteral("newPin"));
  confirm_->setObjectName(QStringLiteral("confirmPin"));
  frame_->form()->addStretch(1);

  frame_->button()->setLabel(QStringLiteral("Update PIN"));
  frame_->button()->setAction([this] {
    if (!busy_) _updatePin();
  });
}

void ChangePinPage::setBusy(bool busy) {
  busy_ = busy;
  frame_->setBusy(busy);
}

void ChangePinPage::close(const QVariant& result) {
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, result);
}

QCoro::Task<> ChangePinPage::_updatePin() {
  QPointer<ChangePinPage> self(this);
  const QString current = current_->text().trimmed();
  const QString fresh = new_->text().trimmed();
  const QString confirm = confirm_->text().trimmed();
  auto fail = [this](const QString& message) {
    ui::Toast::show(this, message);
    Q_EMIT attemptFinished(false);
  };
  if (current.isEmpty()) {
    fail(ui::translate(QStringLiteral("* Please enter your current PIN")));
    co_return;
  }
  setBusy(true);
  auto busyOff = qScopeGuard([self] {
    if (self) self->setBusy(false);
  });

  const QString email = store::text(account_, "email");
  const QString id = store::text(account_, "id");
  // The current PIN is checked before anything about the new one, so a wrong
  // PIN is reported even when the new fields are empty.
  auto check =
      ui::runInBackground([email, current] { return users::accountLogin(email, current).has_value(); });
  const store::StoreResult<bool> currentOk = co_await check;
  if (!self) co_return;
  if (currentOk.failed || !currentOk.value) {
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
  // may have changed it since): read it again by id and replace only `pin`.
  auto work = ui::runInBackground([id, fresh] {
    auto stored = store::Account::getChecked(id);
    if (stored.failed) throw std::runtime_error(stored.error.toStdString());
    if (!stored.value) throw std::runtime_error("the account record no longer exists");
    store::Record record = *stored.value;
    record["pin"] = makeStoredPin(fresh).toStdString();
    auto written = store::Account::updateChecked(record);
    if (written.failed) throw std::runtime_error(written.error.toStdString());
    if (!written.value) throw std::runtime_error("the account record was not changed");
    return record;
  });
  store::StoreResult<store::Record> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    fail(ui::translate(QStringLiteral("* Failed to update PIN: @arg0"),
                       {{QStringLiteral("arg0"), out.error}}));
    co_return;
  }
  ui::Toast::show(this, ui::translate(QStringLiteral("PIN changed successfully!")));
  Q_EMIT attemptFinished(true);
  busyOff.dismiss();
  close(QVariant::fromValue(out.value));
}

}  // namespace users
