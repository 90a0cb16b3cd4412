/*
 * Edits the name, email and phone of one account and, if a new PIN is typed, its PIN. The
 * constructor builds the form in the busy state and queues _load, which fills the fields from the
 * store or replaces the form with a notice. _save validates with checkFields, then reads, checks
 * and writes in one background transaction. record_ links the two: while it is empty, _save does
 * nothing. Failures appear in the line under the fields, and success removes the page with the
 * result true.
 */
#include <app/users_pages/primary_user_page.h>

#include <app/store/account.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/users/pin.h>

#include <QCoroFuture>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

namespace users {

namespace {

// Relies on the field's direct parent being its FormField. It gives null for a null field or
// another kind of parent, so callers test the result.
ui::FormField* fieldOf(const ui::CustomTextFromField* field) {
  return field ? qobject_cast<ui::FormField*>(field->parentWidget()) : nullptr;
}

// The object name is set here so that the field can be found by it. An obscured field takes at
// most 4 characters, the length of a PIN.
ui::CustomTextFromField* addField(ui::FormColumn* f, const QString& label, bool obscure,
                                  ui::CustomTextFromField::KeyboardType keyboard, const char* name) {
  auto* field = new ui::CustomTextFromField(QString(), obscure);
  field->setKeyboardType(keyboard);
  field->setObjectName(QString::fromLatin1(name));
  f->addField(label, field);
  if (obscure && field->lineEdit()) field->lineEdit()->setMaxLength(4);
  return field;
}

bool fourDigits(const QString& s) { return isValidPin(s); }

}  // namespace

EditPrimaryUserPage::EditPrimaryUserPage(QString accountId, QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Edit Primary User"), parent), id_(std::move(accountId)) {
  setObjectName(QStringLiteral("EditPrimaryUserPage"));
  addBackButton();
  using K = ui::CustomTextFromField::KeyboardType;
  ui::FormColumn* f = form();
  name_ = addField(f, QStringLiteral("User Name"), false, K::text, "userName");
  email_ = addField(f, QStringLiteral("Email"), false, K::emailAddress, "email");
  phone_ = addField(f, QStringLiteral("Phone"), false, K::phone, "phone");
  f->addDivider();
  f->addHeading(QStringLiteral("Change App PIN (optional)"));
  currentPin_ = addField(f, QStringLiteral("Current App PIN"), true, K::number, "currentPin");
  newPin_ = addField(f, QStringLiteral("New App PIN (optional)"), true, K::number, "newPin");
  errorLine_ = new ui::Text;
  errorLine_->setObjectName(QStringLiteral("saveError"));
  errorLine_->setTextStyle(ui::type::body.font(), ui::ColorStyle::error);
  errorLine_->setWordWrap(true);
  errorLine_->hide();
  f->addWidget(errorLine_);
  setBottomButton(QStringLiteral("Save User"), [this] { _save(); });
  // Busy is set at once but the load is queued, so it starts from the event loop after the
  // constructor has returned. That leaves the creator time to connect to loaded(). Qt drops the
  // queued call if the page is destroyed first.
  setBusy(true);
  QMetaObject::invokeMethod(
      this, [this] { _load(); }, Qt::QueuedConnection);
}

// Gives the message that checkFields last put on the field, or an empty string when it has none.
QString EditPrimaryUserPage::fieldError(const ui::CustomTextFromField* field) const {
  ui::FormField* group = fieldOf(field);
  return group && group->hasError() ? group->errorLine()->sourceText() : QString();
}

// Copies the id for the worker and touches the page again only after testing self. loaded() is
// emitted whether or not a record was found, so a listener must not take it as proof of one.
QCoro::Task<> EditPrimaryUserPage::_load() {
  QPointer<EditPrimaryUserPage> self(this);
  const QString id = id_;
  auto work = ui::runInBackground([id] {
    auto got = store::Account::getChecked(id);
    if (got.failed) throw store::DatabaseError(got.error.toStdString(), got.problem);
    return got.value;
  });
  store::StoreResult<std::optional<store::Record>> out = co_await work;
  if (!self) co_return;
  loading_ = false;
  setBusy(false);
  // Without a record the page stays open but cannot save: the button is disabled below, and _save
  // also returns at once when record_ is empty.
  record_ = out.failed ? std::nullopt : out.value;
  if (!record_) {
    auto* missing = new ui::Text(QStringLiteral("Account not found."));
    missing->setObjectName(QStringLiteral("accountNotFound"));
    missing->setTextStyle(ui::type::lead.font(), ui::ColorStyle::text200);
    missing->setAlignment(Qt::AlignCenter);
    setBody(missing);
    setCentredVertically(true);
    if (bottomButton()) bottomButton()->setEnabled(false);
  } else {
    // The PIN fields are not filled: they start empty, and an empty new PIN means the PIN is kept.
    name_->setText(store::text(*record_, "name"));
    email_->setText(store::text(*record_, "email"));
    phone_->setText(store::text(*record_, "phone"));
  }
  Q_EMIT loaded();
}

// Checks all the fields before returning, so the user sees all the messages at once. The current
// PIN matters only when a new one is typed: with "12" as new and nothing as current both PIN
// fields get a message, while with no new PIN neither does.
bool EditPrimaryUserPage::checkFields() {
  struct Check {
    ui::CustomTextFromField* field;
    QString message;  // empty: the field passes
  };
  const QString fresh = newPin_->text();
  const Check checks[] = {
      {name_, name_->text().trimmed().isEmpty() ? QStringLiteral("Enter a user name") : QString()},
      {email_, email_->text().contains(QLatin1Char('@')) ? QString() : QStringLiteral("Enter a valid email")},
      {currentPin_, !fresh.isEmpty() && !fourDigits(currentPin_->text())
                        ? QStringLiteral("Enter your current 4-digit PIN")
                        : QString()},
      {newPin_, !fresh.isEmpty() && !fourDigits(fresh) ? QStringLiteral("PIN must be 4 digits") : QString()},
  };
  bool ok = true;
  for (const Check& c : checks) {
    // Called for passing fields too, with an empty message, so that an error from an earlier
    // attempt does not stay. It stands before the ok test so that one bad field does not hide the
    // next.
    if (ui::FormField* group = fieldOf(c.field)) group->setError(c.message);
    ok = ok && c.message.isEmpty();
  }
  return ok;
}

// Keeps error_ and the visible line in step; an empty text hides the line.
void EditPrimaryUserPage::showError(const QString& text) {
  error_ = text;
  errorLine_->setText(text);
  errorLine_->setVisible(!text.isEmpty());
}

QCoro::Task<> EditPrimaryUserPage::_save() {
  // Returns without saveFinished, as no attempt was begun: either one is already running or no
  // record has been loaded.
  if (saving_ || !record_) co_return;
  if (!checkFields()) {
    Q_EMIT saveFinished(false);
    co_return;
  }
  QPointer<EditPrimaryUserPage> self(this);
  saving_ = true;
  showError(QString());
  bottomButton()->setLabel(QStringLiteral("Saving..."));
  bottomButton()->setEnabled(false);
  // Gives the button back after a failure. A success dismisses it, so the button keeps "Saving..."
  // and stays disabled while the page leaves.
  auto savingOff = qScopeGuard([self] {
    if (!self) return;
    self->saving_ = false;
    self->bottomButton()->setLabel(QStringLiteral("Save User"));
    self->bottomButton()->setEnabled(true);
  });

  const QString id = id_;
  store::Record keys{{"name", name_->text().trimmed().toStdString()},
                     {"email", email_->text().trimmed().toStdString()},
                     {"phone", phone_->text().trimmed().toStdString()}};
  const QString current = currentPin_->text();
  const QString fresh = newPin_->text();
  // The fresh read, the PIN check and the write are one transaction, so a
  // PIN or a company field changed meanwhile is neither checked stale nor
  // written back.
  auto work = ui::runInBackground([id, given = keys, current, fresh] {
    store::Record change = given;
    // Opened before the read so that the read, check and write belong together. The throws below
    // leave before tx.commit() is reached.
    store::Transaction tx;
    auto stored = store::Account::getChecked(id);
    if (stored.failed) throw store::DatabaseError(stored.error.toStdString(), stored.problem);
    if (!stored.value) throw std::runtime_error("Account no longer exists.");
    if (!fresh.isEmpty()) {
      // The PIN is compared with the record just read in this transaction, not with record_, which
      // dates from when the page was opened.
      if (!matchRecordPin(*stored.value, current, PinKind::Account).matched)
        throw std::runtime_error("The current App PIN is incorrect.");
      // The pin key is added only for a new PIN; otherwise the patch carries just name, email and
      // phone.
      change["pin"] = makeStoredPin(fresh).toStdString();
    }
    auto written = store::Account::patchChecked(id, change);
    if (written.failed || !written.value) throw std::runtime_error("Unable to save account.");
    tx.commit();
    return true;
  });
  store::StoreResult<bool> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    const QString& message = out.error;
    // The three texts thrown by the job are shown as they are; other errors go through
    // failureText. The comparison is by exact text, so a wording changed in the job must be
    // changed here too.
    const bool ours = message == QLatin1String("Account no longer exists.") ||
                      message == QLatin1String("The current App PIN is incorrect.") ||
                      message == QLatin1String("Unable to save account.");
    showError(ours ? message : ui::failureText(out.error, out.problem));
    Q_EMIT saveFinished(false);
    co_return;
  }
  // With the guard dismissed, saving_ has to be cleared by hand, and this happens before
  // saveFinished goes out.
  savingOff.dismiss();
  saving_ = false;
  Q_EMIT saveFinished(true);
  if (auto* nav = ui::Navigator::of(this)) nav->remove(this, true);
}

}  // namespace users
