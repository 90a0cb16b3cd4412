#pragma once
// The preferences store: a QSettings INI file in the application data root.
// Keys are used exactly as the features name them. Thread-safe; every write
// is flushed to the file at once.

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class Preferences {
 public:
  Preferences() = delete;

  // Points the store at this INI file (tests, or start-up once the data
  // root is known). An empty path goes back to the default location.
  static void setFile(const QString& iniPath);
  // The file in use: the one set, else "<data root>/settings.ini" when the
  // data root is known, else "settings.ini" in the platform's application
  // data folder.
  static QString file();

  static std::optional<QString> getString(const QString& key);
  static QString getString(const QString& key, const QString& fallback);
  static void setString(const QString& key, const QString& value);

  static std::optional<bool> getBool(const QString& key);
  static bool getBool(const QString& key, bool fallback);
  static void setBool(const QString& key, bool value);

  static std::optional<qint64> getInt(const QString& key);
  static qint64 getInt(const QString& key, qint64 fallback);
  static void setInt(const QString& key, qint64 value);

  static std::optional<double> getDouble(const QString& key);
  static double getDouble(const QString& key, double fallback);
  static void setDouble(const QString& key, double value);

  static std::optional<QStringList> getStringList(const QString& key);
  static void setStringList(const QString& key, const QStringList& value);

  static bool contains(const QString& key);
  static void remove(const QString& key);
  // Removes every key of the file.
  static void clear();
  // Whether the last write reached the file; the error text otherwise.
  static std::optional<QString> lastError();
};

}  // namespace platform
