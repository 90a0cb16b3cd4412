#include <app/printing/summary_pdf_face.h>

#include <app/platform/asset_bundle.h>

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace printing {

PdfFace summaryPdfFace(const AssetLoader& load, const QStringList& keys) {
  // Each asset of the program's folder is registered once; later documents
  // reuse its family. A loader of the caller's own is asked every time. A
  // document may be made off the UI thread, hence the lock.
  static QMutex lock;
  static QHash<QString, PdfFace> registered;
  QMutexLocker held(&lock);
  for (const QString& key : keys) {
    if (auto it = registered.constFind(key); !load && it != registered.cend()) return *it;
    QByteArray bytes;
    try {
      bytes = load ? load(key) : platform::orbayProtectedAssets().loadSync(key);
    } catch (...) {
      continue;  // the next key
    }
    if (bytes.isEmpty()) continue;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0) continue;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    const PdfFace face{families.front(), QString(), false};
    if (!load) registered.insert(key, face);
    return face;
  }
  return {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), QString(), false};
}

}  // namespace printing
