#pragma once
// The face a summary PDF prints in: one font asset for the regular and the
// bold text alike, the first of a list of keys that loads, else Qt's
// default sans face (Qt holds no Helvetica of its own). The records'
// summary and the work-period report each pass their own list.

#include <app/printing/pdf_text_support.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace printing {

// An asset's bytes (empty when it cannot be had); a loader may also throw.
using AssetLoader = std::function<QByteArray(const QString& key)>;

// Tries `keys` in order; none as `load` reads the program's asset folder,
// whose faces are registered once and reused by later documents.
PdfFace summaryPdfFace(const AssetLoader& load, const QStringList& keys);

}  // namespace printing
