#include <host/plugins/share.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace host {

Share::Outcome Share::copyInto(const QString& filePath, const QString& folder) {
  Outcome out;
  const QString target = folder + "/" + QFileInfo(filePath).fileName();
  if (QFileInfo::exists(target)) {
    out.error = "Backup file already exists: " + target;
    return out;
  }
  QFile source(filePath);
  if (!source.copy(target)) {
    out.error = source.errorString();
    return out;
  }
  out.savedTo = QDir::toNativeSeparators(target);
  return out;
}

void Share::shareFile(const QString& filePath, const QString& title, Callback done) {
  auto* dialog = new QFileDialog(parent_, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, filePath, done = std::move(done)](int result) {
                     Outcome out;
                     const QStringList chosen = dialog->selectedFiles();
                     if (result != QDialog::Accepted || chosen.isEmpty()) {
                       out.cancelled = true;
                     } else {
                       out = copyInto(filePath, chosen.first());
                       if (out.error.isEmpty())
                         QDesktopServices::openUrl(QUrl::fromLocalFile(chosen.first()));
                     }
                     if (done) done(out);
                   });
  dialog->open();
}

}  // namespace host
