// Translation lookups and a language switch of a full screen of labels.
// Targets: 10,000 lookups well under 5 ms; switching a screen of ~200
// labels under 60 ms, each label turning its line to the new direction.

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/preferences.h>
#include <app/ui/text.h>

#include <QApplication>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void setUp() {
  static QTemporaryDir dir;
  platform::Preferences::setFile(dir.filePath("settings.ini"));
  i18n::BulkTranslations::setAssetsDir(QStringLiteral(ORBAY_SOURCE_DIR));
  i18n::AppLocale::initialize();
}

// A mix of text keys, English keys, payment texts and unknown texts.
std::vector<QString> sampleTexts() {
  std::vector<QString> texts;
  for (const auto& key : i18n::builtin_translations::english().keys()) texts.push_back(key);
  for (const auto& key : i18n::builtin_translations::arabic().keys()) texts.push_back(key);
  for (const char* extra : {"UPI", "Card", "wp_title", "no such text", "Exit application?", "Bag"})
    texts.push_back(QString::fromUtf8(extra));
  return texts;
}

void BM_TenThousandLookups(benchmark::State& state) {
  i18n::AppLocale::change(state.range(0) ? QStringLiteral("ar") : QStringLiteral("en"));
  const auto texts = sampleTexts();
  for (auto _ : state) {
    qsizetype total = 0;
    for (int i = 0; i < 10000; ++i) total += ui::translate(texts[size_t(i) % texts.size()]).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel(state.range(0) ? "ar" : "en");
}
BENCHMARK(BM_TenThousandLookups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TenThousandLookupsWithValues(benchmark::State& state) {
  i18n::AppLocale::change(QStringLiteral("fr"));
  for (auto _ : state) {
    qsizetype total = 0;
    for (int i = 0; i < 10000; ++i)
      total += ui::translate(QStringLiteral("kot_print_failed_detail"),
                             {{QStringLiteral("name"), QStringLiteral("Grill")},
                              {QStringLiteral("error"), QStringLiteral("offline")}})
                   .size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_TenThousandLookupsWithValues)->Unit(benchmark::kMillisecond);

// A screen of 200 labels, shown; each iteration switches the language (and
// with it the direction: ar, fr, ur, en) and lets the screen lay itself out
// and paint again.
void BM_LanguageSwitchOfAFullScreen(benchmark::State& state) {
  i18n::AppLocale::change(QStringLiteral("en"));
  const auto texts = sampleTexts();
  auto screen = std::make_unique<QWidget>();
  auto* grid = new QGridLayout(screen.get());
  for (int i = 0; i < 200; ++i) {
    auto* label = new ui::Text(texts[size_t(i * 3) % texts.size()]);
    if (i % 4 == 0) label->setOverflow(ui::TextOverflow::ellipsis);
    grid->addWidget(label, i / 5, i % 5);
  }
  screen->resize(1280, 2000);
  screen->show();
  QApplication::processEvents();
  const QString codes[] = {QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("ur"),
                           QStringLiteral("en")};
  int n = 0;
  for (auto _ : state) {
    i18n::AppLocale::change(codes[n++ % 4]);
    screen->repaint();  // layout and paint of every label, at once
    QApplication::processEvents();
  }
}
BENCHMARK(BM_LanguageSwitchOfAFullScreen)->Unit(benchmark::kMillisecond);

void BM_BuildAndInstallTables(benchmark::State& state) {
  for (auto _ : state) i18n::TranslationService::install(i18n::AppTranslations::keys());
}
BENCHMARK(BM_BuildAndInstallTables)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setUp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
