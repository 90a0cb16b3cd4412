#pragma once
// The A4 invoice previews a sale opens when the company profile chooses an
// A4 design. The A4 designs are not part of this build: opening one raises
// the sentence below, which the checkout reports after the sale is saved.

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

class QWidget;

namespace pos {

inline constexpr const char* kA4NotAvailable = "A4 invoices are not available in this version yet.";

// `design` is the profile's invoicePrinterType in lower case ("a4", "a4_2"
// ... "a4_5"); `isArabic` matters to the first design only.
QCoro::Task<> openA4Preview(QString design, store::Record account, bool isArabic, QWidget* context,
                            store::Record order);

}  // namespace pos
