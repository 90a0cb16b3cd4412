/*
 * Logs a warning with the invoice's id as JSON text and answers false, leaving the sale as it was.
 */
#include <app/sales/sale_cancellation.h>

#include <QDebug>

namespace sales {

QCoro::Task<bool> cancelSaleWithPin(QWidget*, store::Record, store::Record invoice, QString) {
  qWarning().noquote() << "Cancelling a sale is not available in this build:"
                       << QString::fromStdString(invoice.value("id", nlohmann::ordered_json()).dump());
  co_return false;
}

}  // namespace sales
