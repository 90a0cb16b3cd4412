#include <host/plugins/share.h>

#include <host/plugins/file_dialogs.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace host {

namespace {

bool syncDescriptor(int fd) {
#ifdef Q_OS_WIN
  return ::_commit(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

// The folder's entries on the disk. Windows records them with the rename.
bool syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
  (void)folder;
  return true;
#else
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
#endif
}

}  // namespace

Share::Outcome Share::copyInto(const QString& filePath, const QString& folder) {
  Outcome out;
  const QString target = folder + "/" + QFileInfo(filePath).fileName();
  if (QFileInfo::exists(target)) {
    out.error = "Backup file already exists: " + target;
    return out;
  }
  // Said to be saved once it returns: the copy grows in a file of its own,
  // is on the disk before it takes its name, and the name is on the disk
  // before the answer.
  QFile source(filePath);
  if (!source.open(QIODevice::ReadOnly)) {
    out.error = source.errorString();
    return out;
  }
  QTemporaryFile part(folder + "/.share_XXXXXX.part");
  if (!part.open()) {
    out.error = part.errorString();
    return out;
  }
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0 || part.write(buffer.constData(), n) != n) {
      out.error = n < 0 ? source.errorString() : part.errorString();
      return out;
    }
  }
  if (!part.flush() || !syncDescriptor(part.handle())) {
    out.error = part.errorString();
    return out;
  }
  part.close();
  part.setAutoRemove(false);
  if (!QFile::rename(part.fileName(), target)) {
    out.error = "Cannot write " + target;
    QFile::remove(part.fileName());
    return out;
  }
  if (!syncFolder(folder)) {
    out.error = "Cannot write " + target;
    return out;
  }
  out.savedTo = QDir::toNativeSeparators(target);
  return out;
}

void Share::shareFile(const QString& filePath, const QString& title, Callback done) {
  auto* dialog = new QFileDialog(parent_, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  prepareFileDialog(*dialog, QString());
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, filePath, done = std::move(done)](int result) {
                     Outcome out;
                     const QStringList chosen = dialog->selectedFiles();
                     if (result != QDialog::Accepted || chosen.isEmpty()) {
                       out.cancelled = true;
                     } else {
                       rememberChosenFolder(chosen.first(), true);
                       out = copyInto(filePath, chosen.first());
                       if (out.error.isEmpty())
                         QDesktopServices::openUrl(QUrl::fromLocalFile(chosen.first()));
                     }
                     if (done) done(out);
                   });
  dialog->open();
}

}  // namespace host
