#pragma once
// Cancelling a sale: a sale is never deleted. After the user's PIN the
// invoice becomes a credit note, its stock goes back and the customer's
// ledger entries of the bill are backed out (sale_cancellation_work.h does
// the work, in one transaction).

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

class QWidget;

namespace sales {

struct CancellationOutcome;

// Asks for the login PIN of `account` over `page`, then cancels `invoice`
// and tells the user the outcome on `page` while it is shown. True when the
// invoice is now a credit note (the caller reloads its list). The dialog's
// cancel button reads `cancelLabel`, from the caller's own text table. A
// remote row (another device's invoice) is never cancelled here.
QCoro::Task<bool> cancelSaleWithPin(QWidget* page, store::Record account, store::Record invoice,
                                    QString cancelLabel);

// Whether `typed` (trimmed) is the PIN of the user record `account`: its
// `pin`, or its `adminPin` when it has no `pin`, matched as the login
// matches (a staff record by the staff rule). A record without a PIN
// confirms nothing.
bool pinConfirms(const store::Record& account, const QString& typed);

// The toast text of a cancellation's outcome, translated: the success
// sentence, or "Failed to delete order: " with the failure told whole: a
// refusal's kind and sentence, or a failure's kind and its plain words.
QString cancellationMessage(const CancellationOutcome& outcome);

// Object names of the PIN dialog's parts, for tests and screenshots.
inline constexpr const char* kPinDialogName = "cancelSalePinDialog";
inline constexpr const char* kPinFieldName = "cancelSalePin";
inline constexpr const char* kPinCancelName = "cancel";
inline constexpr const char* kPinConfirmName = "confirm";

}  // namespace sales
