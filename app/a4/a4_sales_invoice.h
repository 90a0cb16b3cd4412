#pragma once
// The plain one-language A4 invoice "a4": the whole page in English, or in
// Arabic and right to left, chosen by the caller from the interface
// language. Company lines, the customer rows, a four-column item table of
// quantity times price, the totals, the payment, the QR code and the terms.
//
//   a4::A4Document doc = co_await a4::A4SalesInvoice::makeDocument(account, isArabic, order);

#include <app/a4/a4_frame.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <initializer_list>


namespace a4 {

class A4SalesInvoice {
 public:
  A4SalesInvoice() = delete;

  // Builds the invoice and shows it on the A4 preview page; completes when
  // that page is closed, or once the document is made when `context` is
  // gone. A missing font or a failed layout ends it with the error.
  static QCoro::Task<A4Document> makeDocument(store::Record account, bool isArabic, store::Record order);

  // The frame's lookup and number reading, under this design's names.
  static QString _value(const store::Record& record, std::initializer_list<const char*> keys) {
    return a4::_get(record, keys);
  }
  static double _num(const store::Record& value) { return a4::_number(value); }
  // "dd/MM/yyyy" in local time; a numeric timestamp is microseconds whatever
  // its size, anything else is now.
  static QString dateText(const store::Record& timestamp);

  static inline const char* const previewTitle = "A4 Invoice 1 Preview";
  static inline const char* const fallbackFileName = "a4_sales_invoice.pdf";
  static inline const char* const logoIssue = "A4 invoice logo could not be loaded: ";
};

}  // namespace a4
