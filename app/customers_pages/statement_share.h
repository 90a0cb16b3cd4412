#pragma once
// The ledger page's statement: the PDF of the period built off the UI
// thread, written to the temporary folder and handed to the share sheet.

#include <app/customers/customer_record.h>
#include <app/store/record.h>

#include <QCoroTask>

class QWidget;

namespace customers {

// Tells its failure on `page` ("PDF generation failed: ...").
QCoro::Task<> shareLedgerStatement(QWidget* page, store::Record customer, LedgerPeriod period);

}  // namespace customers
