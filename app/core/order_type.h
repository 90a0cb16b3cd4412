#pragma once

#include <QString>

#include <array>
#include <optional>

namespace core {

// How an order is served. Documents store the member name under "orderType"
// (never the position) and the display text under "orderTypeText".
enum class OrderType { dineIn = 0, delivery = 1, takeAway = 2 };

inline constexpr std::array<OrderType, 3> kOrderTypes{OrderType::dineIn, OrderType::delivery,
                                                      OrderType::takeAway};

// "dineIn", "delivery", "takeAway".
QString orderTypeName(OrderType type);
// "Dine in", "Delivery", "Takeaway".
QString orderTypeText(OrderType type);
// "OrderType.dineIn" and so on: the value's text form wherever one is needed.
QString toString(OrderType type);
// The member whose name is exactly `name`, or none.
std::optional<OrderType> orderTypeFromName(const QString& name);

}  // namespace core
