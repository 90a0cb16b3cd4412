// Image asset pack: reading the index once (a pack of the real size, about
// 170 records and 44 MB) and serving one record, from the embedded bytes and
// from the legacy file. An embedded record must be a view into the pack.
// Against the bare floor in the same run, A and B interleaved: the index
// bytes parsed by QJsonDocument, the record as QByteArray::fromRawData or
// one QFile seek and read. A timed program; run it by hand:
//   build/bin/asset_pack_bench [runs=1000]

#include <app/platform/asset_pack.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <bench/bench_support.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace asset_pack_bench {

constexpr int kRecords = 170;
constexpr int kRecordSize = 256 * 1024;

QString key(int i) { return QString("assets/images/pos/item %1.png").arg(i); }

// An OPASSET2 pack written here (the format is small enough to spell out).
const QByteArray& packBytes() {
  static const QByteArray pack = [] {
    QByteArray index = "{", data;
    QByteArray record(kRecordSize, Qt::Uninitialized);
    for (int i = 0; i < kRecords; ++i) {
      QRandomGenerator(i).fillRange(reinterpret_cast<quint32*>(record.data()), kRecordSize / 4);
      if (i) index += ',';
      index += '"' + platform::encodeAssetKey(key(i)).toUtf8() + "\":[" + QByteArray::number(data.size()) +
               ',' + QByteArray::number(kRecordSize) + ']';
      data += record;
    }
    index += '}';
    QByteArray out = "OPASSET2";
    const quint32 l = quint32(index.size());
    for (int s = 24; s >= 0; s -= 8) out += char((l >> s) & 0xFF);
    return out + index + data;
  }();
  return pack;
}

const QString& packFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath("orbay_assets.dat");
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(packBytes());
    return p;
  }();
  return path;
}

// The floor of an index read: the same index bytes parsed by QJsonDocument.
qsizetype bareIndex(const char* pack, qsizetype size) {
  const quint32 l = (quint32(uchar(pack[8])) << 24) | (quint32(uchar(pack[9])) << 16) |
                    (quint32(uchar(pack[10])) << 8) | quint32(uchar(pack[11]));
  if (12 + qsizetype(l) > size) return 0;
  return QJsonDocument::fromJson(QByteArray::fromRawData(pack + 12, l)).object().size();
}

ORBAY_BENCH_CASE(asset_pack_bench) {
  QCoreApplication app(argc, argv);
  const int runs = bench::argOr(argc, argv, 1, 1000);
  const QByteArray& pack = packBytes();
  const QString& path = packFile();
  std::printf("pack of %d records, %.1f MB\n", kRecords, double(pack.size()) / 1e6);
  qsizetype sink = 0;

  bench::compare(
      "index read, embedded pack", runs, "AssetPack index",
      [&](int) {
        platform::AssetPack p(platform::AssetPackSource::embedded(pack.constData(), pack.size()));
        p.ensureIndex();
        sink += p.entryCount();
      },
      "QJsonDocument parse of the same index",
      [&](int) { sink += bareIndex(pack.constData(), pack.size()); });

  bench::compare(
      "index read, pack file", runs, "AssetPack index from the file",
      [&](int) {
        platform::AssetPack p(platform::AssetPackSource::file(path));
        p.ensureIndex();
        sink += p.entryCount();
      },
      "QFile read of the head and QJsonDocument parse",
      [&](int) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray head = f.read(12);
        const quint32 l = (quint32(uchar(head[8])) << 24) | (quint32(uchar(head[9])) << 16) |
                          (quint32(uchar(head[10])) << 8) | quint32(uchar(head[11]));
        const QByteArray index = f.read(l);
        sink += QJsonDocument::fromJson(index).object().size();
      });

  // An embedded record must be a view into the pack, never a copy.
  platform::AssetPack embedded(platform::AssetPackSource::embedded(pack.constData(), pack.size()));
  embedded.ensureIndex();
  const QByteArray first = embedded.read(key(0));
  if (first.constData() < pack.constData() ||
      first.constData() + first.size() > pack.constData() + pack.size()) {
    std::printf("the record was copied out of the pack\n");
    return 1;
  }
  const qsizetype dataStart = pack.size() - qsizetype(kRecords) * kRecordSize;
  bench::compare(
      "one record served, embedded pack", runs * 10, "AssetPack::read (a view)",
      [&](int i) { sink += embedded.read(key(i % kRecords)).size(); },
      "QByteArray::fromRawData of the record",
      [&](int i) {
        sink += QByteArray::fromRawData(pack.constData() + dataStart + qsizetype(i % kRecords) * kRecordSize,
                                        kRecordSize)
                    .size();
      });

  platform::AssetPack file(platform::AssetPackSource::file(path));
  file.ensureIndex();
  QFile bare(path);
  bare.open(QIODevice::ReadOnly);
  bench::compare(
      "one record served, pack file", runs, "AssetPack::read from the file",
      [&](int i) { sink += file.read(key(i % kRecords)).size(); }, "QFile seek and read of the record",
      [&](int i) {
        bare.seek(dataStart + qsizetype(i % kRecords) * kRecordSize);
        sink += bare.read(kRecordSize).size();
      });
  return sink > 0 ? 0 : 1;
}

}  // namespace asset_pack_bench
