#include <app/platform/preferences.h>

#include <app/platform/data_paths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <mutex>

namespace platform {

namespace {

struct Store {
  std::mutex mutex;
  QString explicitFile;
  QString openFile;
  std::unique_ptr<QSettings> settings;
  std::optional<QString> lastError;
};

Store& store() {
  static Store s;
  return s;
}

QString defaultFile() {
  if (const auto root = AppFileSystem::knownAppDataRoot()) return *root + "/settings.ini";
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  return dir + "/settings.ini";
}

QString currentFileLocked(Store& s) { return s.explicitFile.isEmpty() ? defaultFile() : s.explicitFile; }

// The settings object for the file in use, reopened when the file changed.
QSettings& settingsLocked(Store& s) {
  const QString path = currentFileLocked(s);
  if (!s.settings || s.openFile != path) {
    s.settings.reset();
    QDir().mkpath(QFileInfo(path).absolutePath());
    s.settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    s.openFile = path;
  }
  return *s.settings;
}

void flushLocked(Store& s) {
  s.settings->sync();
  switch (s.settings->status()) {
    case QSettings::NoError:
      s.lastError.reset();
#ifndef Q_OS_WIN
      // The settings name the shop's gateways and devices: its owner's only.
      if (QFile::exists(s.openFile))
        QFile::setPermissions(s.openFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
      break;
    case QSettings::AccessError:
      s.lastError = "Could not write " + s.openFile;
      break;
    case QSettings::FormatError:
      s.lastError = "Unreadable preferences file " + s.openFile;
      break;
  }
}

std::optional<QVariant> read(const QString& key) {
  auto& s = store();
  std::lock_guard g(s.mutex);
  QSettings& q = settingsLocked(s);
  if (!q.contains(key)) return std::nullopt;
  return q.value(key);
}

void write(const QString& key, const QVariant& value) {
  auto& s = store();
  std::lock_guard g(s.mutex);
  settingsLocked(s).setValue(key, value);
  flushLocked(s);
}

}  // namespace

void Preferences::setFile(const QString& iniPath) {
  auto& s = store();
  std::lock_guard g(s.mutex);
  if (s.settings) s.settings->sync();
  s.settings.reset();
  s.explicitFile = iniPath;
}

QString Preferences::file() {
  auto& s = store();
  std::lock_guard g(s.mutex);
  return currentFileLocked(s);
}

std::optional<QString> Preferences::getString(const QString& key) {
  const auto v = read(key);
  if (!v) return std::nullopt;
  return v->toString();
}
QString Preferences::getString(const QString& key, const QString& fallback) {
  return getString(key).value_or(fallback);
}
void Preferences::setString(const QString& key, const QString& value) { write(key, value); }

std::optional<bool> Preferences::getBool(const QString& key) {
  const auto v = read(key);
  if (!v) return std::nullopt;
  const QString t = v->toString().trimmed().toLower();
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  return std::nullopt;  // a value of another kind is not a boolean
}
bool Preferences::getBool(const QString& key, bool fallback) { return getBool(key).value_or(fallback); }
void Preferences::setBool(const QString& key, bool value) { write(key, value); }

std::optional<qint64> Preferences::getInt(const QString& key) {
  const auto v = read(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const qint64 n = v->toString().trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}
qint64 Preferences::getInt(const QString& key, qint64 fallback) { return getInt(key).value_or(fallback); }
void Preferences::setInt(const QString& key, qint64 value) { write(key, value); }

std::optional<double> Preferences::getDouble(const QString& key) {
  const auto v = read(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const double d = v->toString().trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}
double Preferences::getDouble(const QString& key, double fallback) {
  return getDouble(key).value_or(fallback);
}
void Preferences::setDouble(const QString& key, double value) {
  // Full precision text, so the value reads back as the same double.
  write(key, QString::number(value, 'g', 17));
}

std::optional<QStringList> Preferences::getStringList(const QString& key) {
  const auto v = read(key);
  if (!v) return std::nullopt;
  return v->toStringList();
}
void Preferences::setStringList(const QString& key, const QStringList& value) { write(key, value); }

bool Preferences::contains(const QString& key) { return read(key).has_value(); }

void Preferences::remove(const QString& key) {
  auto& s = store();
  std::lock_guard g(s.mutex);
  settingsLocked(s).remove(key);
  flushLocked(s);
}

void Preferences::clear() {
  auto& s = store();
  std::lock_guard g(s.mutex);
  settingsLocked(s).clear();
  flushLocked(s);
}

std::optional<QString> Preferences::lastError() {
  auto& s = store();
  std::lock_guard g(s.mutex);
  return s.lastError;
}

}  // namespace platform
