/*
 * Turns a design name into one finished invoice document and shows it on the preview page. The
 * observer hears of the request first, then the name picks a maker, and showMadeDocument awaits
 * that maker before opening the page. The caller's task ends when the preview does, or with the
 * exception for an unknown name.
 */
#include <app/a4_pages/a4_preview.h>

#include <app/a4/a4_sales_invoice.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/a4/a4_sales_invoice3.h>
#include <app/a4_pages/a4_preview_page.h>

#include <QPointer>
#include <QWidget>

#include <stdexcept>
#include <utility>

namespace a4 {

namespace {
A4PreviewObserver& observer() {
  static A4PreviewObserver o;
  return o;
}
// Made whether or not the screen is still there, so a failure is reported;
// shown only while it is.
QCoro::Task<> showMadeDocument(QWidget* context, QCoro::Task<A4Document> making) {
  QPointer<QWidget> screen(context);
  A4Document doc = co_await making;
  if (!screen) co_return;
  auto showing = showA4Preview(screen.data(), std::move(doc));
  co_await showing;
}

}  // namespace

void setA4PreviewObserverForTesting(A4PreviewObserver o) { observer() = std::move(o); }

QCoro::Task<> openA4Preview(QString design, store::Record account, bool isArabic, QWidget* context,
                            store::Record order) {
  if (observer()) observer()(design, account, order);
  // Only the lookup key is normalised, so " A4_3 " finds "a4_3"; the observer has already been
  // given the name as it came.
  const QString key = design.trimmed().toLower();
  if (key == QLatin1String("a4")) {
    auto opening = showMadeDocument(
        context, A4SalesInvoice::makeDocument(std::move(account), isArabic, std::move(order)));
    co_await opening;
    co_return;
  }
  using Entry = QCoro::Task<A4Document> (*)(store::Record, store::Record);
  // These makers share one signature without the language flag. Names must be lower case to match
  // the key, and the records are moved only for the matching row, after which the loop is left.
  const std::pair<const char*, Entry> bilingual[] = {{"a4_2", &A4SalesInvoice2::makeDocument},
                                                     {"a4_3", &A4SalesInvoice3::makeDocument},
                                                     {"a4_4", &A4SalesInvoice4::makeDocument},
                                                     {"a4_5", &A4SalesInvoice5::makeDocument}};
  for (const auto& [name, entry] : bilingual) {
    if (key != QLatin1String(name)) continue;
    auto opening = showMadeDocument(context, entry(std::move(account), std::move(order)));
    co_await opening;
    co_return;
  }
  throw std::runtime_error(kA4NotAvailable);
}

}  // namespace a4
