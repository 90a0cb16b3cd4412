#include <host/plugins/file_dialogs.h>

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>

namespace host {

namespace {

// The data folder is known here by the file that marks it.
constexpr const char* kDatabaseFileName = "TillwisePOS.db";

// Icons and types from the name alone: the default provider asks the MIME
// database for each file, which opens and reads any file its name does not
// settle (the database's -wal and -shm among them).
class NameOnlyIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
  }
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QAbstractFileIconProvider::type(info);  // a folder or a drive: no file is read
    const QMimeDatabase mimes;
    const QList<QMimeType> byName = mimes.mimeTypesForFileName(info.fileName());
    return (byName.isEmpty() ? mimes.mimeTypeForName(QStringLiteral("application/octet-stream"))
                             : byName.first())
        .comment();
  }
};

NameOnlyIcons& nameOnlyIcons() {
  static NameOnlyIcons icons;
  return icons;
}

QMutex chosenMutex;
QString chosenFolder;

bool usableStart(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(folder).isDir() &&
         !QFileInfo::exists(folder + "/" + kDatabaseFileName);
}

QString startFolder(const QString& asked) {
  if (usableStart(asked)) return asked;
  {
    QMutexLocker g(&chosenMutex);
    if (usableStart(chosenFolder)) return chosenFolder;
  }
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (usableStart(documents)) return documents;
  return QDir::homePath();
}

}  // namespace

void prepareFileDialog(QFileDialog& dialog, const QString& asked) {
#ifndef Q_OS_WIN
  // Windows keeps a file's locks until the handle that took them is closed:
  // its own dialog may read what it likes.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setIconProvider(&nameOnlyIcons());
#endif
  dialog.setDirectory(startFolder(asked));
}

void rememberChosenFolder(const QString& chosen, bool isFolder) {
  const QString folder = isFolder ? chosen : QFileInfo(chosen).absolutePath();
  QMutexLocker g(&chosenMutex);
  chosenFolder = QDir::fromNativeSeparators(folder);
}

void forgetChosenFolderForTesting() {
  QMutexLocker g(&chosenMutex);
  chosenFolder.clear();
}

void FileDialogs::openFile(const engine::FileDialogOptions& options, PathCallback done) {
  show(Kind::Open, options, std::move(done));
}

void FileDialogs::saveFile(const engine::FileDialogOptions& options, PathCallback done) {
  show(Kind::Save, options, std::move(done));
}

void FileDialogs::pickDirectory(const engine::FileDialogOptions& options, PathCallback done) {
  show(Kind::Directory, options, std::move(done));
}

void FileDialogs::show(Kind kind, const engine::FileDialogOptions& options, PathCallback done) {
  auto* dialog = new QFileDialog(parent_, options.title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  prepareFileDialog(*dialog, options.initialDirectory);
  switch (kind) {
    case Kind::Open:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFile);
      break;
    case Kind::Save:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      if (!options.suggestedName.isEmpty()) dialog->selectFile(options.suggestedName);
      break;
    case Kind::Directory:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!options.filters.empty() && kind != Kind::Directory) {
    QStringList filters;
    for (const auto& f : options.filters) filters << f;
    dialog->setNameFilters(filters);
  }
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, kind, done = std::move(done)](int result) {
    std::optional<QString> path;
    if (result == QDialog::Accepted) {
      const QStringList files = dialog->selectedFiles();
      if (!files.isEmpty()) {
        path = QDir::toNativeSeparators(files.first());
        rememberChosenFolder(files.first(), kind == Kind::Directory);
      }
    }
    if (done) done(path);
  });
  dialog->open();
}

}  // namespace host
