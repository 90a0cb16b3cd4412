#pragma once
// The records page's manual e-invoice send: one invoice or credit note
// reported now through the submission queue, one send per id at a time
// (the page's set of ids being sent), a toast with the outcome and a reload
// so the row shows its new state.

#include <app/store/record.h>

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace records {

// The queue's manual send, or what a test put in its place.
QCoro::Task<store::Record> sendNow(QString id);
using SendNow = std::function<QCoro::Task<store::Record>(QString id)>;
// Tests only: none goes back to the queue.
void setSendNowForTesting(SendNow send);

// What a manual send shows of its failure: a failure value's sentence in the
// user's language, without its kind; any other error's own text.
QString failureSentence(const std::exception& e);

struct InvoiceSendHost {
  QPointer<QWidget> page;
  QSet<QString>* sendingIds = nullptr;  // the page's own set
  std::function<void()> redraw;
  std::function<QCoro::Task<>()> reload;
};

QCoro::Task<> sendInvoiceNow(InvoiceSendHost host, store::Record row);

}  // namespace records
