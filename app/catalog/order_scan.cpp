#include <app/catalog/order_scan.h>

#include <app/store/order.h>

namespace catalog {

std::vector<OrderCart> liveOrderCarts() {
  namespace f = store::order_fields;
  const store::RecordList rows =
      orThrow(store::Order::selectKeysChecked({f::id, "cart", f::documentType, f::isDeleted}));
  std::vector<OrderCart> out;
  out.reserve(rows.size());
  for (const store::Record& row : rows) {
    const store::Record* type = store::find(row, f::documentType);
    if (type && type->is_string() && type->get_ref<const std::string&>() == store::kCreditNoteType) continue;
    if (store::isTrue(row, f::isDeleted)) continue;
    const store::Record* cart = store::find(row, "cart");
    out.push_back({store::text(row, f::id), cart && cart->is_object() ? *cart : store::Record::object()});
  }
  return out;
}

void saveOrderCart(const QString& orderId, const store::Record& cart) {
  orThrow(store::Order::patchChecked(orderId, store::Record{{"cart", cart}}));
}

}  // namespace catalog
