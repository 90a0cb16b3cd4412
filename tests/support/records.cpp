#include <tests/support/records.h>

#include <app/store/order.h>
#include <string>

namespace test_support {

using store::Record;

Record mergedOver(Record record, const Record& overrides) {
  if (!overrides.is_object()) return record;
  if (!record.is_object()) return overrides;
  for (auto it = overrides.begin(); it != overrides.end(); ++it) record[it.key()] = it.value();
  return record;
}

std::vector<std::string> keysOf(const Record& record) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : record.items()) keys.push_back(k);
  return keys;
}

Record orderRecord(const OrderFields& f, const Record& overrides) {
  namespace k = store::order_fields;
  const double total = double(f.finalTotal);
  const bool paid = f.paymentStatus == QLatin1String("Paid");
  const bool credit = f.paymentStatus == QLatin1String("Credit");
  auto paidBy = [&](const char* method) {
    return paid && f.paymentMethod == QLatin1String(method) ? total : 0.0;
  };

  Record r = Record::object();
  if (!f.id.isEmpty()) r[k::id] = f.id.toStdString();
  r["deviceId"] = nullptr;
  r[k::orderType] = "takeAway";
  r[k::orderTypeText] = "Takeaway";
  r[k::customerName] = "Walk In Customer";
  r["customerPhone"] = "";
  r["customerAddress"] = "";
  r["billNote"] = "";
  r[k::timestamp] = f.timestamp;
  r[k::tableName] = nullptr;
  r["cart"] = Record::object();
  r[k::waiter] = "Admin";
  r["taxableTotal"] = total - f.taxTotal;
  r[k::taxTotal] = f.taxTotal;
  r["taxSeries"] = "Tax";
  r["serviceCharge"] = 0.0;
  r["writeOffAmount"] = 0.0;
  r["roundOff"] = 0.0;
  r[k::finalTotal] = f.finalTotal;
  r[k::paymentStatus] = f.paymentStatus.toStdString();
  r["paymentMethod"] = (paid ? f.paymentMethod : QStringLiteral("Credit")).toStdString();
  r[k::cashAmount] = paidBy("Cash");
  r[k::upiAmount] = paidBy("UPI");
  r[k::cardAmount] = paidBy("Card");
  r["creditAmount"] = credit ? total : 0.0;
  return mergedOver(std::move(r), overrides);
}

Record productRecord(const ProductFields& f, const Record& overrides) {
  Record r = Record::object();
  if (!f.id.isEmpty()) r["id"] = f.id.toStdString();
  r["name"] = f.name.toStdString();
  r["category"] = f.category.toStdString();
  r["barcode"] = f.barcode.toStdString();
  r["price"] = f.price;
  r["retailPrice"] = f.price;
  r["tax"] = 15.0;
  r["taxType"] = "inclusive";
  r["unit"] = "Pcs";
  r["as"] = "item";
  r["quantity"] = f.quantity;
  return mergedOver(std::move(r), overrides);
}

}  // namespace test_support
