#include <app/store/order.h>

#include <QDebug>

namespace store {

QString paymentStatusOf(const Record& order) {
  return isNullOrMissing(order, order_fields::paymentStatus) ? QStringLiteral("Unpaid")
                                                             : text(order, order_fields::paymentStatus);
}

QString saleWaiterName(const QString& heldName) {
  return heldName.trimmed().isEmpty() ? QStringLiteral("Admin") : heldName;
}

}  // namespace store
