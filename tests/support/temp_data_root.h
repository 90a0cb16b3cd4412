#pragma once
// A temporary data root for tests that touch data: a fresh folder that is the
// executable folder, the database folder and the application data root at
// once, an empty TillwisePOS.db opened on first use, and a preferences file
// inside it. Everything is reset when the object goes away.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace test_support {

class TempDataRoot {
 public:
  TempDataRoot();
  ~TempDataRoot();
  TempDataRoot(const TempDataRoot&) = delete;
  TempDataRoot& operator=(const TempDataRoot&) = delete;

  QString root() const { return dir_.path(); }
  QString databaseFile() const;     // root()/TillwisePOS.db
  QString preferencesFile() const;  // root()/settings.ini
  QString path(const QString& name) const { return root() + "/" + name; }

 private:
  QTemporaryDir dir_;
  std::optional<QByteArray> savedLocalAppData_;
};

// Fixture base: a fresh data root for every test.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override { data_ = std::make_unique<TempDataRoot>(); }
  void TearDown() override { data_.reset(); }
  TempDataRoot& data() { return *data_; }

 private:
  std::unique_ptr<TempDataRoot> data_;
};

// Collects the log lines (qDebug/qWarning/...) written while it lives; they
// still reach stderr.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
  bool contains(const QString& fragment) const;
  // Lines that start with `prefix`.
  QStringList startingWith(const QString& prefix) const;
};

}  // namespace test_support
