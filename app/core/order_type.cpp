/*
 * Maps each order type to its stored name and its display text, and finds a type by trying each
 * listed one against the same name function, so the two directions cannot drift apart. A value
 * outside the enum gives an empty text.
 */
#include <app/core/order_type.h>

namespace core {

QString orderTypeName(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return QStringLiteral("dineIn");
    case OrderType::delivery:
      return QStringLiteral("delivery");
    case OrderType::takeAway:
      return QStringLiteral("takeAway");
  }
  return {};
}

QString orderTypeText(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return QStringLiteral("Dine in");
    case OrderType::delivery:
      return QStringLiteral("Delivery");
    case OrderType::takeAway:
      return QStringLiteral("Takeaway");
  }
  return {};
}

QString toString(OrderType type) { return QStringLiteral("OrderType.") + orderTypeName(type); }

std::optional<OrderType> orderTypeFromName(const QString& name) {
  // The comparison is exact: "dinein" or the display text "Dine in" finds nothing.
  for (OrderType type : kOrderTypes)
    if (orderTypeName(type) == name) return type;
  return std::nullopt;
}

}  // namespace core
