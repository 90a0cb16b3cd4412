#pragma once
// The A4 invoice previews a sale opens when the company profile chooses an
// A4 design: each shows its document on the A4 preview page and completes
// when it is closed. A design name the build does not know raises the
// sentence below, which the checkout reports after the sale is saved.

#include <app/a4/a4_frame.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace a4 {

// `design` is the profile's invoicePrinterType in any letter case ("a4",
// "a4_2" ... "a4_5"); `isArabic` matters to the first design only.
QCoro::Task<> openA4Preview(QString design, store::Record account, bool isArabic, QWidget* context,
                            store::Record order);

// Tests only: sees what each opening was given (the design, the company
// record, the document) before it opens; none removes it.
using A4PreviewObserver =
    std::function<void(const QString& design, const store::Record& account, const store::Record& order)>;
void setA4PreviewObserverForTesting(A4PreviewObserver observer);

}  // namespace a4
