#include <tests/support/party_records.h>

#include <tests/support/records.h>

#include <utility>
#include <vector>

namespace test_support {

using store::Record;

Record purchaseRecord(const PurchaseFields& f, const Record& overrides) {
  const bool paid = f.paymentStatus == QLatin1String("Paid");
  auto paidBy = [&](const char* method) {
    return paid && f.paymentMethod == QLatin1String(method) ? f.finalTotal : 0.0;
  };
  Record r = Record::object();
  r["id"] = f.id.toStdString();
  r["supplierName"] = "Gulf Supplies";
  r["billNo"] = f.id.toStdString();
  r["billDate"] = f.billDate;
  r["timestamp"] = f.billDate;
  r["items"] =
      Record::array({Record{{"id", "P1"}, {"baseQty", 10}, {"taxableAmount", f.finalTotal - f.taxTotal}}});
  r["finalTotal"] = f.finalTotal;
  r["taxTotal"] = f.taxTotal;
  r["paymentStatus"] = f.paymentStatus.toStdString();
  r["paymentMethod"] = (paid ? f.paymentMethod : QStringLiteral("None")).toStdString();
  r["cashAmount"] = paidBy("Cash");
  r["cardAmount"] = paidBy("Card");
  r["upiAmount"] = paidBy("UPI");
  r["isDeleted"] = false;
  return mergedOver(std::move(r), overrides);
}

Record expenseRecord(const ExpenseFields& f, const Record& overrides) {
  Record r = Record::object();
  r["id"] = f.id.toStdString();
  r["timestamp"] = f.timestamp;
  r["amount"] = f.amount;
  r["paymentMethod"] = f.paymentMethod.toStdString();
  r["category"] = f.category.toStdString();
  r["note"] = "";
  return mergedOver(std::move(r), overrides);
}

Record ledgerEntry(const LedgerEntryFields& f, const Record& overrides) {
  Record r = Record::object();
  r["date"] = f.date;
  r["debit"] = f.debit;
  r["credit"] = f.credit;
  r["voucher"] = f.voucher.toStdString();
  r["ref"] = f.ref.toStdString();
  return mergedOver(std::move(r), overrides);
}

Record partyRecord(const PartyFields& f, const std::vector<Record>& entries, const Record& overrides) {
  double debit = 0, credit = 0;
  for (const Record& e : entries) {
    debit += store::num(e, "debit");
    credit += store::num(e, "credit");
  }
  Record r = Record::object();
  r["id"] = f.id.toStdString();
  r["name"] = f.name.toStdString();
  r["phone"] = "0500000000";
  r["debit"] = debit;
  r["credit"] = credit;
  r["transactions"] = Record::array();
  for (const Record& e : entries) r["transactions"].push_back(e);
  return mergedOver(std::move(r), overrides);
}

}  // namespace test_support
