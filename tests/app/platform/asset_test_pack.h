#pragma once
// Packs for the asset tests, written by the independent Python writer in
// tests/support/asset_pack_tool.py so the reader is checked against a second
// implementation of the format.

#include <tests/support/source_tree.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace asset_test {

inline QString toolPath() {
  return test_support::sourcePath(QStringLiteral("tests/support/asset_pack_tool.py"));
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs the Python tool; its standard output, or an empty array after a
// recorded test failure.
inline QByteArray runTool(const QStringList& args) {
  QProcess p;
  p.start("python3", QStringList{toolPath()} + args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << "asset_pack_tool.py " << args.join(' ').toStdString()
                  << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return p.readAllStandardOutput();
}

// Writes one pack per layout (one run of the tool, which takes a while to
// start) and answers their paths.
inline QStringList writePacks(const QTemporaryDir& dir, const QList<QJsonObject>& layouts,
                              const QString& stem = "pack") {
  QJsonArray list;
  QStringList paths;
  for (const QJsonObject& layout : layouts) {
    paths.append(dir.filePath(QString("%1%2.dat").arg(stem).arg(paths.size())));
    list.append(QJsonArray{paths.last(), layout});
  }
  const QString listPath = dir.filePath(stem + "-list.json");
  writeFile(listPath, QJsonDocument(list).toJson());
  runTool({"write-all", listPath});
  return paths;
}

// Writes the pack that `layout` describes (see the tool's help) into `dir` and
// answers its path.
inline QString writePack(const QTemporaryDir& dir, const QJsonObject& layout,
                         const QString& name = "pack.dat") {
  const QString layoutPath = dir.filePath(name + ".json");
  writeFile(layoutPath, QJsonDocument(layout).toJson());
  const QString out = dir.filePath(name);
  runTool({"write", out, layoutPath});
  return out;
}

// The tool's reading of a pack: {"magic", "size", "entries": {key: {offset, length, sha256}}}.
inline QJsonObject dumpPack(const QString& path) {
  return QJsonDocument::fromJson(runTool({"dump", path})).object();
}

inline QJsonObject record(const QString& key, const QByteArray& bytes) {
  return QJsonObject{{"key", key}, {"hex", QString::fromLatin1(bytes.toHex())}};
}

}  // namespace asset_test
