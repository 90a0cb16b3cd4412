#pragma once
// The order model over table `orders`. Its connection (Order::database) is
// also the way the work periods and the invoice numbering reach their own
// tables. For now it is the store's plain family; the rules that protect
// issued invoices (open work period, protected numbers, credit notes) are
// added here.

#include "core/models.h"

namespace core {

class Order : public DocumentModel<Order> {
 public:
  ORBAY_DOCUMENT_TABLE(Order, "orders");
};

}  // namespace core
