/*
 * Reads and writes ZIP archives through libzip's function table, each object owning one open
 * archive through its Handle. The reader lists the entries once on construction, and extraction
 * later uses a position in that list as the archive index. The writer only queues folders and
 * files; the archive is produced by the final commit, and a writer destroyed before it discards
 * what was queued.
 */
#include <app/backup/zip_archive.h>

#include <app/platform/private_files.h>
#include <app/platform/zip_functions.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace backup {

namespace {

std::runtime_error zipError(const platform::ZipFunctions& z, const std::string& what, zip_t* za) {
  return std::runtime_error(what + ": " + (za ? z.zip_strerror(za) : "unknown error"));
}

}  // namespace

// libzip's functions come from the crypto_zip module: a till without it
// refuses the archive here, before any file is touched (core::Failure).
struct ZipReader::Handle {
  const platform::ZipFunctions& z = platform::zipFunctions();
  zip_t* za = nullptr;
  ~Handle() {
    if (za) z.zip_discard(za);
  }
};

// Entries are kept in archive order with none skipped, folders included, because extract() hands a
// position in entries_ straight to libzip. A throw from here still closes the archive, since zip_
// is already built.
ZipReader::ZipReader(const QString& path) : zip_(std::make_unique<Handle>()) {
  const platform::ZipFunctions& z = zip_->z;
  int code = 0;
  const QByteArray file = QFile::encodeName(path);
  zip_->za = z.zip_open(file.constData(), ZIP_RDONLY, &code);
  if (!zip_->za) {
    zip_error_t error;
    z.zip_error_init_with_code(&error, code);
    // Copied into a string before zip_error_fini frees the text it points to.
    const std::string text = z.zip_error_strerror(&error);
    z.zip_error_fini(&error);
    throw std::runtime_error("Not a readable ZIP archive: " + text);
  }
  const zip_int64_t count = z.zip_get_num_entries(zip_->za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    z.zip_stat_init(&st);
    if (z.zip_stat_index(zip_->za, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0)
      throw zipError(z, "Unreadable archive entry", zip_->za);
    ZipEntry entry;
    entry.name = QString::fromUtf8(st.name ? st.name : "");
    entry.isFolder = entry.name.endsWith('/');
    // An entry without a recorded size counts as 0 bytes, so extract() reports it incomplete if it
    // holds any data.
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    entries_.push_back(std::move(entry));
  }
}

ZipReader::~ZipReader() = default;

// Any failure after the target is opened leaves a partial file there; stage() drops it with its
// temporary folder.
void ZipReader::extract(std::size_t index, const QString& target) const {
  const platform::ZipFunctions& z = zip_->z;
  const std::uint64_t declared = entries_.at(index).size;
  zip_file_t* in = z.zip_fopen_index(zip_->za, index, 0);
  if (!in) {
    qWarning().noquote() << "ZIP entry " + entries_.at(index).name + ": " +
                                QString::fromUtf8(z.zip_strerror(zip_->za));
    throw ZipEntryIncomplete();
  }
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    z.zip_fclose(in);
    throw std::runtime_error("Cannot write " + target.toStdString() + ": " + out.errorString().toStdString());
  }
  // An entry holds shop data: its owner alone reads it, before any byte is in.
  platform::restrictToOwner(target);
  std::uint64_t written = 0;
  char buffer[64 * 1024];
  bool beyond = false;
  bool unreadable = false;
  std::string failure;
  for (;;) {
    // One byte past the declared size is enough to know the entry lies.
    const std::uint64_t room = declared - written + 1;
    // For 100000 declared bytes the first read asks for 65536, the next for at most 34465; getting
    // all 34465 makes 100001 and stops the loop. written never passes declared, so the subtraction
    // cannot wrap.
    const zip_int64_t n = z.zip_fread(in, buffer, std::min<std::uint64_t>(sizeof buffer, room));
    if (n < 0) {
      qWarning().noquote() << "ZIP entry " + entries_.at(index).name + ": " +
                                  QString::fromUtf8(z.zip_file_strerror(in));
      unreadable = true;
      break;
    }
    if (n == 0) break;
    // Tested before the write, so the target never grows past the size stageZip() counted towards
    // its limit.
    if (written + std::uint64_t(n) > declared) {
      beyond = true;
      break;
    }
    if (out.write(buffer, n) != n) {
      // Kept and thrown after the loop, so that the entry is closed first.
      failure = "Cannot write " + target.toStdString() + ": " + out.errorString().toStdString();
      break;
    }
    written += std::uint64_t(n);
  }
  z.zip_fclose(in);
  // Closing flushes QFile's buffer; only then does the size on the disk show whether every byte
  // arrived.
  out.close();
  if (!failure.empty()) throw std::runtime_error(failure);
  if (unreadable || beyond || written != declared || QFileInfo(target).size() != qint64(declared))
    throw ZipEntryIncomplete();
}

struct ZipWriter::Handle {
  const platform::ZipFunctions& z = platform::zipFunctions();
  zip_t* za = nullptr;
  ~Handle() {
    if (za) z.zip_discard(za);
  }
};

ZipWriter::ZipWriter(const QString& path) : zip_(std::make_unique<Handle>()), path_(path) {
  const platform::ZipFunctions& z = zip_->z;
  int code = 0;
  const QByteArray file = QFile::encodeName(path);
  zip_->za = z.zip_open(file.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip_->za) {
    zip_error_t error;
    z.zip_error_init_with_code(&error, code);
    const std::string text = z.zip_error_strerror(&error);
    z.zip_error_fini(&error);
    throw std::runtime_error("Cannot create " + path.toStdString() + ": " + text);
  }
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::addFolder(const QString& name, const QDateTime& modified) {
  const platform::ZipFunctions& z = zip_->z;
  const QByteArray n = name.toUtf8();
  const zip_int64_t index = z.zip_dir_add(zip_->za, n.constData(), ZIP_FL_ENC_UTF_8);
  if (index < 0) throw zipError(z, "Cannot add " + name.toStdString(), zip_->za);
  z.zip_file_set_mtime(zip_->za, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
}

void ZipWriter::addFile(const QString& name, const QString& source, const QDateTime& modified) {
  const platform::ZipFunctions& z = zip_->z;
  const QByteArray file = QFile::encodeName(source);
  // libzip reads the source while the archive is closed, not here, so the file must stay in place
  // and unchanged until commit().
  zip_source_t* src = z.zip_source_file(zip_->za, file.constData(), 0, -1);
  if (!src) throw zipError(z, "Cannot read " + source.toStdString(), zip_->za);
  const QByteArray n = name.toUtf8();
  const zip_int64_t index = z.zip_file_add(zip_->za, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // A successful add hands src to the archive; after a failed one it is still ours to free.
    z.zip_source_free(src);
    throw zipError(z, "Cannot add " + name.toStdString(), zip_->za);
  }
  // The fastest deflate level: a database compresses well at any level, and
  // the backup's time goes to the disk, not to the compression.
  z.zip_set_file_compression(zip_->za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
  z.zip_file_set_mtime(zip_->za, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
}

void ZipWriter::commit() {
  const platform::ZipFunctions& z = zip_->z;
  if (z.zip_close(zip_->za) != 0) {
    // A failed close leaves the archive open, so its error text can still be read and the Handle
    // discards it later.
    const std::runtime_error error = zipError(z, "Cannot write " + path_.toStdString(), zip_->za);
    QFile::remove(path_);
    throw error;
  }
  // A successful close has freed the archive; null keeps the destructor from discarding it again.
  zip_->za = nullptr;
}

}  // namespace backup
