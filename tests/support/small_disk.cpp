#include <tests/support/small_disk.h>

#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

namespace test_support {

SmallDisk::SmallDisk(qint64 bytes) {
#ifdef Q_OS_LINUX
  const QByteArray where = QFile::encodeName(dir_.path());
  const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
  if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0)
    mounted_ = true;
  else
    why_ = QStringLiteral("cannot mount a small disk here: %1")
               .arg(QString::fromLocal8Bit(std::strerror(errno)));
#else
  (void)bytes;
  why_ = QStringLiteral("small disks are mounted on Linux only");
#endif
}

SmallDisk::~SmallDisk() {
#ifdef Q_OS_LINUX
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
#endif
}

bool SmallDisk::setReadOnly(bool readOnly) {
#ifdef Q_OS_LINUX
  if (!mounted_) return false;
  const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
  return ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", flags, nullptr) == 0;
#else
  (void)readOnly;
  return false;
#endif
}

}  // namespace test_support
