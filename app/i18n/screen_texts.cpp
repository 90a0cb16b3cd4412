#include <app/i18n/screen_texts.h>

#include <app/core/json_parse.h>
#include <app/i18n/app_locale.h>
#include <app/store/record.h>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace i18n {

const ScreenTexts& ScreenTexts::builtin(const QString& fileName) {
  // Tables are few and never dropped; node-based storage keeps references valid.
  static QMutex mutex;
  static std::map<QString, ScreenTexts> tables;
  QMutexLocker lock(&mutex);
  auto it = tables.find(fileName);
  if (it != tables.end()) return it->second;
  const QString resource = QStringLiteral(":/orbay/localization/builtin/") + fileName;
  QFile f(resource);
  if (!f.open(QIODevice::ReadOnly))
    qFatal("Screen text table %s is missing from the build", qPrintable(resource));
  return tables.emplace(fileName, fromJson(f.readAll())).first->second;
}

ScreenTexts ScreenTexts::fromJson(const QByteArray& bytes) {
  const auto json = core::parseJsonOrDiscarded<nlohmann::ordered_json>(
      std::string_view(bytes.constData(), size_t(bytes.size())));
  QHash<QString, Row> rows;
  if (!json.is_object()) return ScreenTexts(rows);
  for (auto row = json.begin(); row != json.end(); ++row) {
    if (!row.value().is_object()) continue;
    Row& cells = rows[store::toQString(row.key())];
    for (auto cell = row.value().begin(); cell != row.value().end(); ++cell)
      if (cell.value().is_string())
        cells.insert(store::toQString(cell.key()), store::toQString(store::textOf(cell.value())));
  }
  return ScreenTexts(std::move(rows));
}

QString ScreenTexts::normalizedCode(const QString& code) {
  QString c = code.trimmed().toLower();
  if (c.isEmpty()) return QStringLiteral("en");
  if (c == QLatin1String("iw")) return QStringLiteral("he");
  if (c == QLatin1String("in")) return QStringLiteral("id");
  if (c == QLatin1String("ji")) return QStringLiteral("yi");
  return c;
}

QString ScreenTexts::text(const QString& key, const QString& languageCode) const {
  auto row = rows_.constFind(key);
  if (row == rows_.cend()) return key;
  const QString code = normalizedCode(languageCode);
  if (auto cell = row->constFind(code); cell != row->cend() && !cell->isEmpty()) return *cell;
  if (auto en = row->constFind(QStringLiteral("en")); en != row->cend() && !en->isEmpty()) return *en;
  return key;
}

QString ScreenTexts::text(const QString& key) const { return text(key, AppLocale::languageCode()); }

}  // namespace i18n
