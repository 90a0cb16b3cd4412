/*
 * Sends one invoice or credit note and tells the user how it went. sendInvoiceNow marks the id as
 * being sent, awaits sendNow, shows a toast, asks the host to reload and then takes the mark off
 * again. sendNow goes to the queue unless sendOverride is set.
 */
#include <app/core/failure.h>
#include <app/records_pages/invoice_send.h>
#include <app/records/records_rows.h>

#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/zatca/zatca_submission_queue.h>

#include <stdexcept>

namespace records {

namespace {
SendNow sendOverride;
}  // namespace

QCoro::Task<store::Record> sendNow(QString id) {
  if (sendOverride) {
    auto sending = sendOverride(id);
    co_return co_await sending;
  }
  auto sending = zatca::ZatcaSubmissionQueue::sendNow(id);
  co_return co_await sending;
}

void setSendNowForTesting(SendNow send) { sendOverride = std::move(send); }

QString failureSentence(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const core::Failure*>(&e)) return ui::translate(failure->message());
  return QString::fromUtf8(e.what());
}

QCoro::Task<> sendInvoiceNow(InvoiceSendHost host, store::Record row) {
  if (isRemote(row) || !host.page || !host.sendingIds) co_return;
  const QString id = store::text(row, "id");
  if (id.isEmpty() || host.sendingIds->contains(id)) co_return;
  host.sendingIds->insert(id);
  if (host.redraw) host.redraw();
  // host.sendingIds is a raw pointer into the page, so after an await it may be touched only while
  // this guard still holds. With the page gone there is no mark left to clear.
  QPointer<QWidget> page = host.page;
  try {
    auto sending = sendNow(id);
    const store::Record sent = co_await sending;
    if (page) {
      QString message;
      // A reported result wins over a stored error text; with neither, the invoice counts as
      // queued.
      if (zatca::ZatcaSubmissionQueue::isReported(sent))
        message = ui::translate(QStringLiteral("Invoice @arg0 was reported to ZATCA."), {{"arg0", id}});
      else if (!store::isNullOrMissing(sent, "zatcaError"))
        message = store::text(sent, "zatcaError");
      else
        message = ui::translate(QStringLiteral("Invoice @arg0 remains safely queued."), {{"arg0", id}});
      ui::Toast::show(page, message);
      if (host.reload) {
        auto reloading = host.reload();
        co_await reloading;
      }
    }
  } catch (const std::exception& e) {
    if (page) ui::Toast::show(page, failureSentence(e), true);
  }
  if (!page) co_return;
  host.sendingIds->remove(id);
  if (host.redraw) host.redraw();
}

}  // namespace records
