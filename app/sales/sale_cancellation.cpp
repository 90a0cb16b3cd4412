#include <app/sales/sale_cancellation.h>

#include <QDebug>

namespace sales {

QCoro::Task<bool> cancelSaleWithPin(QWidget*, store::Record, store::Record invoice) {
  qWarning().noquote() << "Cancelling a sale is not available in this build:"
                       << QString::fromStdString(invoice.value("id", std::string()));
  co_return false;
}

}  // namespace sales
