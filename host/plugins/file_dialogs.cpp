#include <host/plugins/file_dialogs.h>

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace host {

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
  auto* dialog = new QFileDialog(parent_, options.title, options.initialDirectory);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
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
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    std::optional<QString> path;
    if (result == QDialog::Accepted) {
      const QStringList files = dialog->selectedFiles();
      if (!files.isEmpty()) path = QDir::toNativeSeparators(files.first());
    }
    if (done) done(path);
  });
  dialog->open();
}

}  // namespace host
