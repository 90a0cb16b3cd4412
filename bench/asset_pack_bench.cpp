// Image asset pack: reading the index once (a pack of the real size, about
// 170 records and 44 MB) and serving one record, from the embedded bytes and
// from the legacy file. An embedded record must be a view into the pack.

#include <app/platform/asset_pack.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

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

void IndexReadOnce_Embedded(benchmark::State& state) {
  const QByteArray& pack = packBytes();
  for (auto _ : state) {
    platform::AssetPack p(platform::AssetPackSource::embedded(pack.constData(), pack.size()));
    p.ensureIndex();
    benchmark::DoNotOptimize(p.entryCount());
  }
  state.counters["entries"] = kRecords;
  state.counters["pack_MB"] = double(pack.size()) / 1e6;
}
BENCHMARK(IndexReadOnce_Embedded)->Unit(benchmark::kMicrosecond);

void IndexReadOnce_File(benchmark::State& state) {
  const QString& path = packFile();
  for (auto _ : state) {
    platform::AssetPack p(platform::AssetPackSource::file(path));
    p.ensureIndex();
    benchmark::DoNotOptimize(p.entryCount());
  }
}
BENCHMARK(IndexReadOnce_File)->Unit(benchmark::kMicrosecond);

void ServeRecord_Embedded(benchmark::State& state) {
  const QByteArray& pack = packBytes();
  platform::AssetPack p(platform::AssetPackSource::embedded(pack.constData(), pack.size()));
  p.ensureIndex();
  int i = 0;
  for (auto _ : state) {
    const QByteArray record = p.read(key(i++ % kRecords));
    const bool inside = record.constData() >= pack.constData() &&
                        record.constData() + record.size() <= pack.constData() + pack.size();
    if (!inside) {
      state.SkipWithError("the record was copied out of the pack");
      break;
    }
    benchmark::DoNotOptimize(record.constData());
  }
  state.counters["copied_bytes"] = 0;
}
BENCHMARK(ServeRecord_Embedded)->Unit(benchmark::kMicrosecond);

void ServeRecord_File(benchmark::State& state) {
  platform::AssetPack p(platform::AssetPackSource::file(packFile()));
  p.ensureIndex();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(p.read(key(i++ % kRecords)).size());
  state.SetBytesProcessed(state.iterations() * kRecordSize);
}
BENCHMARK(ServeRecord_File)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
