#include <app/a4/a4_invoice1_page.h>
#include <app/a4/a4_sales_invoice.h>

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <limits>

namespace a4 {

QString A4SalesInvoice::dateText(const store::Record& timestamp) {
  // This design reads every number as microseconds, unlike the QR's time,
  // which tells seconds, milliseconds and microseconds apart by size.
  QDateTime when = QDateTime::currentDateTime();
  if (timestamp.is_number()) {
    std::int64_t micros = 0;
    bool readable = true;
    if (timestamp.is_number_unsigned()) {
      const std::uint64_t u = timestamp.get<std::uint64_t>();
      readable = u <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
      micros = readable ? std::int64_t(u) : 0;
    } else if (timestamp.is_number_integer()) {
      micros = timestamp.get<std::int64_t>();
    } else {
      const double d = timestamp.get<double>();
      readable = std::isfinite(d) && std::fabs(d) < 9.2e18;
      micros = readable ? std::int64_t(d) : 0;
    }
    // Whole milliseconds, rounded down also before the epoch.
    const std::int64_t msecs = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    const QDateTime read = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    if (readable && read.isValid()) when = read;
  }
  return when.toString(QStringLiteral("dd/MM/yyyy"));
}

QCoro::Task<A4Document> A4SalesInvoice::makeDocument(store::Record account, bool isArabic,
                                                     store::Record order) {
  return makeA4Document<Invoice1Page>(std::move(account), std::move(order), logoIssue, fallbackFileName,
                                      previewTitle, isArabic);
}


}  // namespace a4
