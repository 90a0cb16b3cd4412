#pragma once
// The stored orders as the catalogue's rename and delete rules see them: the
// live invoices (no credit notes, no cancelled invoices) with their carts.
// Only the keys the rules read are decoded; a write gives the order its new
// cart by patch, so every other key (the work period, the e-invoicing
// state, a cancellation written meanwhile) keeps its stored value.

#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QString>

#include <vector>

namespace catalog {

struct OrderCart {
  QString id;
  store::Record cart;  // a map; an order without one has an empty map
};

// Raises the store's failure.
std::vector<OrderCart> liveOrderCarts();
// Writes `cart` as the order's cart; raises the store's failure.
void saveOrderCart(const QString& orderId, const store::Record& cart);
// A store result's value; its failure raised as a store::DatabaseError.
template <class T>
T orThrow(store::StoreResult<T> result) {
  if (result.failed) throw store::DatabaseError(result.error.toStdString(), result.problem);
  return std::move(result.value);
}

}  // namespace catalog
