#pragma once
// What the USB/network and the Bluetooth sale receipts print alike: the
// bill number without its financial-year ending, the tax line's label, a
// line's note and the order's time.

#include <app/store/order_view.h>
#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace printing::receipt_parts {

// The text form of the value ("" when absent) with a trailing "-dddd-dd"
// (a financial-year ending of an invoice number) removed.
QString displayBillNumber(const store::Record* id);

// The rate every taxed line of the cart carries (tax above 0), or none when
// the lines differ or none is taxed.
std::optional<double> uniformTaxRate(const store::Record& order);

// PrintLocalizations::taxAmountLabel of the shop's tax name, followed by
// " (N%)" when every taxed line has the rate N: "VAT Amount (5%)".
QString taxLineLabel(const store::Record& account, const store::Record& order, const QString& language);

// The payment parts a receipt lists, in order, with their English and
// Arabic names.
struct PaymentPart {
  double store::OrderPayment::*amount;
  const char* english;
  const char* arabic;
};
inline constexpr PaymentPart kPaymentParts[] = {{&store::OrderPayment::cash, "Cash", "نقداً"},
                                                {&store::OrderPayment::card, "Card", "بطاقة"},
                                                {&store::OrderPayment::upi, "Transfer", "تحويل"},
                                                {&store::OrderPayment::credit, "Credit", "آجل"}};

// The line's `note`, else its `itemNote` (guest and cloud lines carry the
// latter), trimmed.
QString lineNote(const store::Record& line);

// The order's `timestamp` as a whole number of microseconds, or none.
std::optional<std::int64_t> orderMicros(const store::Record& order);

}  // namespace printing::receipt_parts
