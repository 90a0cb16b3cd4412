#include <app/a4/a4_sales_invoice2.h>

#include <app/a4/a4_invoice2_page.h>

#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace a4 {

QCoro::Task<A4Document> A4SalesInvoice2::makeDocument(store::Record account, store::Record order) {
  return makeA4Document<Invoice2Page>(std::move(account), std::move(order), logoIssue, fallbackFileName,
                                      previewTitle);
}

QCoro::Task<> showMadeDocument(QWidget* context, QCoro::Task<A4Document> making) {
  QPointer<QWidget> screen(context);
  A4Document doc = co_await making;
  if (!screen) co_return;
  auto showing = showA4Preview(screen.data(), std::move(doc));
  co_await showing;
}

QCoro::Task<> A4SalesInvoice2::openPrintPreview(store::Record account, QWidget* context,
                                                store::Record order) {
  return showMadeDocument(context, makeDocument(std::move(account), std::move(order)));
}

}  // namespace a4
