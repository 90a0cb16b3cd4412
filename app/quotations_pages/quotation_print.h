#pragma once
// The quotation on its way to the system's print dialog: the document built
// and handed, finished, to the "printing" plug-in under its job name.

#include <app/store/record.h>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace quotations {

// Completes when the print service has answered (printed or cancelled).
// Raises the failure of the font, the document or the print service.
QCoro::Task<> _printQuotation(store::Record quotation, bool arabic, store::Record account,
                              QPointer<QWidget> parent);

}  // namespace quotations
