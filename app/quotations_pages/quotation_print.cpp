/*
 * Builds a quotation's PDF, passes the bytes to the "printing" plug-in and suspends until its
 * callback answers. A missing plug-in or an error text in the outcome becomes a std::runtime_error
 * for whoever awaits the task.
 */
#include <app/quotations_pages/quotation_print.h>

#include <app/platform/tasks.h>
#include <app/quotations/quotation_pdf.h>
#include <engine/plugin_registry.h>

#include <stdexcept>

namespace quotations {

QCoro::Task<> _printQuotation(store::Record quotation, bool arabic, store::Record account,
                              QPointer<QWidget> parent) {
  auto building = buildQuotationPdf(quotation, account, arabic);
  const QByteArray pdf = co_await building;
  auto* printing = engine::plugins().get<engine::PrintingPlugin>("printing");
  if (!printing) throw std::runtime_error("The print service is not available");
  const QString job = quotationJobName(quotation, arabic);
  auto printingJob =
      platform::awaitCallback<engine::PrintingPlugin::Outcome>([printing, pdf, job, parent](auto done) {
        // The QPointer yields null if the parent widget was destroyed while the document was being
        // built, instead of a dangling pointer.
        printing->printPdf(pdf, job, parent.data(), std::move(done));
      });
  const engine::PrintingPlugin::Outcome outcome = co_await printingJob;
  if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
}

}  // namespace quotations
