#pragma once
// The print dispatcher's entry points used so far. Receipt printers are not
// part of this build yet: no printer can be configured, so a print answers
// the sentence of a missing printer, which callers show as a failure.

#include <app/printing/summary_receipt.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

namespace printing {

// Print results the callers compare with.
inline constexpr const char* kPrintedSuccessfully = "Printed successfully";
inline constexpr const char* kPrinterNotConfigured = "Printer not configured";

class PrintInvoice {
 public:
  PrintInvoice() = delete;

  // Prints a summary receipt on the configured receipt printer and answers
  // the result text: "Printed successfully", or the reason it did not
  // print. With no printer service in this build: "Printer not configured".
  static QCoro::Task<QString> printSummaryOverview(SummaryReceipt receipt);

  // Prints the sale receipt of `order` under the company profile `account`
  // and answers the result text, as printSummaryOverview does. With no
  // printer service in this build: "Printer not configured".
  static QCoro::Task<QString> printReceipt(store::Record account, store::Record order);
};

}  // namespace printing
