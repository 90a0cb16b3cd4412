#pragma once
// Cancelling a sale: a sale is never deleted. After the user's PIN the
// invoice becomes a credit note, its stock goes back and the customer's
// ledger entries of the bill are backed out.

#include <app/store/record.h>

#include <QCoroTask>

class QWidget;

namespace sales {

// Asks for the login PIN of `account` over `page`, then cancels `invoice`
// and tells the user the outcome on `page` while it is shown. True when the
// invoice is now a credit note (the caller reloads its list). The dialog's
// cancel button reads `cancelLabel`, from the caller's own text table.
QCoro::Task<bool> cancelSaleWithPin(QWidget* page, store::Record account, store::Record invoice,
                                    QString cancelLabel);

}  // namespace sales
