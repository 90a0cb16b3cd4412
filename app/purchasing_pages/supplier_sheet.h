#pragma once
// The add sheet (`editing` none) and the edit sheet of the suppliers page:
// the five inputs, the state drop-down and the GSTIN lookup where the tax
// is GST, and the save, one write off the UI thread. A refused or failed
// save keeps the sheet open with its inputs.

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace purchasing {

// Completes true when the sheet saved.
QCoro::Task<bool> runSupplierSheet(QWidget* page, std::optional<store::Record> editing,
                                   std::vector<store::Record> list, QString taxName);

}  // namespace purchasing
