/*
 * Asks for the login PIN, checks it against the account and, when it matches, runs cancelSale and
 * shows the outcome as a toast. A dismissed dialog or a wrong PIN ends with false before
 * cancelSale is reached. The coroutine is suspended while the dialog is open and while the work
 * runs, so objects that may be destroyed meanwhile are held through QPointer.
 */
#include <app/sales_pages/sale_cancellation.h>

#include <app/sales/sale_cancellation_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/pin.h>
#include <app/users/user_rights.h>

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace sales {

namespace {

using store::Record;

// Opens the PIN dialog and answers the typed PIN, or none when the user
// cancelled (or the dialog went away).
QCoro::Task<std::optional<QString>> askPin(QWidget* page, QString invoiceId, QString cancelLabel) {
  auto* cancel = ui::DialogBox::textAction(cancelLabel, QDialog::Rejected);
  cancel->setObjectName(QString::fromLatin1(kPinCancelName));
  auto* confirm =
      new ui::PrimaryButton(ui::ColorStyle::error, ui::metrics::barButton, QStringLiteral("Confirm"));
  confirm->setObjectName(QString::fromLatin1(kPinConfirmName));
  confirm->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* box = new ui::DialogBox(
      QStringLiteral("Enter Login PIN"),
      ui::translate(QStringLiteral("cancel_bill_confirmation"), {{QStringLiteral("number"), invoiceId}}),
      {cancel, confirm}, page);
  box->setObjectName(QString::fromLatin1(kPinDialogName));

  auto* field = new ui::CustomTextFromField(QStringLiteral("enter_pin"), /*obscure=*/true);
  field->setObjectName(QString::fromLatin1(kPinFieldName));
  field->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  box->addBody(field);

  // The field goes with the dialog when it closes: its text is taken first.
  auto typed = std::make_shared<QString>();
  // Becomes null once the dialog is destroyed. Checking it also covers the raw field pointer,
  // because the field goes with the dialog.
  QPointer<ui::DialogBox> guard(box);
  auto accept = [guard, field, typed] {
    if (!guard) return;
    *typed = field->text();
    guard->done(QDialog::Accepted);
  };
  confirm->setAction(accept);
  // Submitting the field does the same as the confirm button. With the box as context, the
  // connection ends when the dialog is destroyed.
  QObject::connect(field, &ui::CustomTextFromField::submitted, box, accept);

  auto asking = ui::Navigator::showDialog(box, page);
  if (field->lineEdit()) field->lineEdit()->setFocus();
  const int answer = co_await asking;
  // None means the dialog was not accepted. Confirming an empty field answers an empty string
  // instead, which still goes through the PIN check.
  if (answer != QDialog::Accepted) co_return std::nullopt;
  co_return *typed;
}

}  // namespace

bool pinConfirms(const Record& account, const QString& typed) { return users::pinConfirms(account, typed); }

QString cancellationMessage(const CancellationOutcome& outcome) {
  using Kind = CancellationOutcome::Kind;
  if (outcome.kind == Kind::Cancelled)
    return ui::translate(QStringLiteral("Credit note created, stock restored & ledger updated"));
  // A refusal gets a fixed sentence, while a failure is described from its error text and storage
  // problem. Both are then placed into the same translated message.
  const QString description =
      outcome.kind == Kind::Refused
          ? ui::failureText(core::FailureKind::Refused,
                            ui::translate(QStringLiteral("credit_note_creation_failed")))
          : ui::failureText(core::FailureKind::Failed, ui::failureText(outcome.error, outcome.problem));
  return ui::translate(QStringLiteral("Failed to delete order: @arg0"),
                       {{QStringLiteral("arg0"), description}});
}

QCoro::Task<bool> cancelSaleWithPin(QWidget* page, Record account, Record invoice, QString cancelLabel) {
  // Such an invoice is turned away before the PIN dialog opens, and without a toast.
  if (store::isTrue(invoice, "_frRemoteSnapshot")) co_return false;
  // The page may be destroyed during either wait below; a raw pointer would then dangle.
  QPointer<QWidget> screen(page);
  // Only the id goes on to cancelSale, which reads the stored invoice again, so an outdated copy
  // on the page does not shape the credit note.
  const QString id = store::text(invoice, "id");

  auto asking = askPin(page, id, cancelLabel);
  const std::optional<QString> typed = co_await asking;
  if (!typed) co_return false;
  if (!pinConfirms(account, *typed)) {
    ui::Toast::show(screen, ui::translate(QStringLiteral("incorrect_pin_cancelled")), true);
    co_return false;
  }

  // Runs to its end even when the page closes meanwhile; only the toast
  // waits for an open page.
  auto cancelling = cancelSale(id);
  const CancellationOutcome outcome = co_await cancelling;
  ui::Toast::show(screen, cancellationMessage(outcome), !outcome.cancelled());
  co_return outcome.cancelled();
}

}  // namespace sales
