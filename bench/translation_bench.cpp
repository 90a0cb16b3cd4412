// Translation lookups and a language switch of a full screen of labels.
// Targets: 10,000 lookups well under 5 ms; switching a screen of ~200
// labels under 60 ms, each label turning its line to the new direction.
// Against the bare floor in the same run, A and B interleaved: QHash lookups
// of the same texts, and a grid of plain QLabels given the texts and the
// direction by hand. A timed program; run it by hand:
//   build/bin/translation_bench [runs=200]

#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/platform/preferences.h>
#include <app/ui/text.h>

#include <QApplication>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QWidget>

#include <bench/bench_support.h>

#include <QHash>
#include <QLabel>

#include <algorithm>
#include <cstdio>

#include <memory>
#include <vector>

namespace translation_bench {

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

// The floor of a lookup: one QHash of the same texts, the current
// language's values over the English ones.
QHash<QString, QString> bareTable(const QString& code) {
  QHash<QString, QString> t = i18n::builtin_translations::english();
  if (code == QStringLiteral("ar"))
    for (auto it = i18n::builtin_translations::arabic().begin();
         it != i18n::builtin_translations::arabic().end(); ++it)
      t.insert(it.key(), it.value());
  return t;
}

ORBAY_BENCH_CASE(translation_bench) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setUp();
  const int runs = bench::argOr(argc, argv, 1, 200);
  const auto texts = sampleTexts();
  qsizetype sink = 0;

  for (const QString& code : {QStringLiteral("en"), QStringLiteral("ar")}) {
    i18n::AppLocale::change(code);
    const QHash<QString, QString> table = bareTable(code);
    const std::string title = "10,000 lookups, " + code.toStdString();
    bench::compare(
        title.c_str(), runs, "ui::translate",
        [&](int) {
          for (int i = 0; i < 10000; ++i) sink += ui::translate(texts[size_t(i) % texts.size()]).size();
        },
        "bare QHash::value of the same texts",
        [&](int) {
          for (int i = 0; i < 10000; ++i) {
            const QString& t = texts[size_t(i) % texts.size()];
            sink += table.value(t, t).size();
          }
        },
        "A under 5 ms");
  }

  i18n::AppLocale::change(QStringLiteral("fr"));
  {
    const QString pattern = ui::translate(QStringLiteral("kot_print_failed_detail"));
    bench::compare(
        "10,000 lookups with two values, fr", runs, "ui::translate with values",
        [&](int) {
          for (int i = 0; i < 10000; ++i)
            sink += ui::translate(QStringLiteral("kot_print_failed_detail"),
                                  {{QStringLiteral("name"), QStringLiteral("Grill")},
                                   {QStringLiteral("error"), QStringLiteral("offline")}})
                        .size();
        },
        "bare QHash::value and two QString::replace",
        [&](int) {
          QHash<QString, QString> one{{QStringLiteral("kot_print_failed_detail"), pattern}};
          for (int i = 0; i < 10000; ++i)
            sink += one.value(QStringLiteral("kot_print_failed_detail"))
                        .replace(QStringLiteral("{name}"), QStringLiteral("Grill"))
                        .replace(QStringLiteral("{error}"), QStringLiteral("offline"))
                        .size();
        });
  }

  // A screen of 200 labels, shown; each run switches the language (and with
  // it the direction: ar, fr, ur, en) and lets the screen lay itself out and
  // paint again. B: the same grid of plain QLabels given the other texts and
  // direction by hand.
  {
    i18n::AppLocale::change(QStringLiteral("en"));
    auto screen = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(screen.get());
    auto plain = std::make_unique<QWidget>();
    auto* plainGrid = new QGridLayout(plain.get());
    std::vector<QLabel*> labels;
    for (int i = 0; i < 200; ++i) {
      auto* label = new ui::Text(texts[size_t(i * 3) % texts.size()]);
      if (i % 4 == 0) label->setOverflow(ui::TextOverflow::ellipsis);
      grid->addWidget(label, i / 5, i % 5);
      labels.push_back(new QLabel(texts[size_t(i * 3) % texts.size()]));
      plainGrid->addWidget(labels.back(), i / 5, i % 5);
    }
    for (QWidget* w : {screen.get(), plain.get()}) {
      w->resize(1280, 2000);
      w->show();
    }
    QApplication::processEvents();
    const QString codes[] = {QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("ur"),
                             QStringLiteral("en")};
    const QHash<QString, QString> ar = bareTable(QStringLiteral("ar")), en = bareTable(QStringLiteral("en"));
    bench::compare(
        "language switch of a screen of 200 labels", runs, "AppLocale::change and repaint",
        [&](int i) {
          i18n::AppLocale::change(codes[i % 4]);
          screen->repaint();
          QApplication::processEvents();
        },
        "200 QLabel::setText, direction and repaint",
        [&](int i) {
          const bool rtl = i % 4 == 0 || i % 4 == 2;
          const QHash<QString, QString>& t = rtl ? ar : en;
          plain->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
          for (std::size_t n = 0; n < labels.size(); ++n) {
            const QString& key = texts[(n * 3) % texts.size()];
            labels[n]->setText(t.value(key, key));
          }
          plain->repaint();
          QApplication::processEvents();
        },
        "A under 60 ms");
  }

  {
    const i18n::TranslationTables tables = i18n::AppTranslations::keys();
    bench::compare(
        "the tables built and installed", std::max(10, runs / 10), "TranslationService::install(keys())",
        [&](int) { i18n::TranslationService::install(i18n::AppTranslations::keys()); },
        "the same entries copied into bare QHashes",
        [&](int) {
          for (const auto& [name, table] : tables) {
            QHash<QString, QString> copy;
            copy.reserve(table.size());
            for (auto it = table.begin(); it != table.end(); ++it) copy.insert(it.key(), it.value());
            sink += copy.size();
          }
        });
  }
  return sink > 0 ? 0 : 1;
}

}  // namespace translation_bench
