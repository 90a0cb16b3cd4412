#pragma once
// A sale's VAT as the e-invoicing authority computes it, on decimal values in
// halalas (hundredths of the currency unit), never on binary doubles: each
// line's taxable amount, then per rate the VAT of the lines' taxable amounts
// less the document's allowances plus its charges, halves away from zero.
// The checkout, the receipt, the e-invoice and every reader take this one
// figure, so what the authority holds is what the shop's books hold.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace core {

// The decimal the double's shortest text spells (2.675 is 2.675, not the
// binary neighbour below it), times 10^digits, halves away from zero.
// Non-finite values are 0.
__int128 decimalScaled(double v, int digits);
// num / den, halves away from zero (den not 0).
__int128 roundedDivision(__int128 num, __int128 den);

// An amount's decimal value in halalas, halves away from zero.
std::int64_t halalasOf(double v);
// Halalas as a number of currency units (the nearest double).
double unitsOfHalalas(std::int64_t h);
// Halalas as the two-decimal text ("-0.05", "12.98").
QString halalasText(std::int64_t h);

// A line's taxable amount: unit price times quantity, with the tax taken
// out of a price that includes it.
std::int64_t lineNetHalalas(double unitPrice, double quantity, double ratePercent, bool exclusive);
// The VAT of a taxable amount at a rate.
std::int64_t vatHalalas(std::int64_t taxable, double ratePercent);
// The unit price (item net price) written with the fewest decimals, from
// two up, for which quantity times price comes back to the line's taxable
// amount to the halala.
QString unitPriceText(std::int64_t lineNet, double quantity);

struct SaleTaxLine {
  std::int64_t net = 0;  // halalas
  double rate = 0;       // percent
};

// The amounts of one VAT rate.
struct RateTax {
  double rate = 0;
  std::int64_t lineNet = 0;    // sum of the lines' taxable amounts
  std::int64_t lineVat = 0;    // VAT of lineNet alone
  std::int64_t allowance = 0;  // the write-off's share, VAT taken out
  std::int64_t charge = 0;     // the service charge's share, VAT taken out
  std::int64_t taxable = 0;    // lineNet - allowance + charge
  std::int64_t vat = 0;        // VAT of taxable
};

struct SaleTax {
  std::vector<RateTax> rates;  // in the order the rates first appear
  std::int64_t lineNet = 0;
  std::int64_t linesGross = 0;  // the lines with their VAT, before charges
  std::int64_t allowance = 0;
  std::int64_t charge = 0;
  std::int64_t taxExclusive = 0;
  std::int64_t vat = 0;
  std::int64_t taxInclusive = 0;
  // Set when the service charge or the write-off has no exact document
  // form ("service charge" or "write-off"); the amounts above then leave
  // both out of the VAT.
  std::optional<QString> inexpressible;
};

// The sale's VAT. The service charge and the write-off are amounts with VAT
// in them, as the checkout applies them to the bill: each is shared over
// the rates in proportion to the lines' amounts with VAT, and its VAT is
// taken out at that rate.
SaleTax saleTax(const std::vector<SaleTaxLine>& lines, std::int64_t serviceCharge, std::int64_t writeOff);

}  // namespace core
