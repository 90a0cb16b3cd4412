#include <app/printing/print_localizations.h>

#include <app/core/json_parse.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace printing {

namespace {

struct BuiltinTable {
  QStringList keys;
  QHash<QString, QHash<QString, QString>> rows;  // key -> language -> text (empty texts kept)
};

const BuiltinTable& builtin() {
  static const BuiltinTable table = [] {
    BuiltinTable t;
    QFile file(QStringLiteral(":/orbay/localization/builtin/receipt_texts.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("The receipt text table is missing from the build");
    const QByteArray bytes = file.readAll();
    const auto json = core::parseJsonOrDiscarded<nlohmann::ordered_json>(
        std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!json.is_object()) qFatal("The receipt text table is not a JSON object");
    for (auto row = json.begin(); row != json.end(); ++row) {
      if (!row.value().is_object()) continue;
      const QString key = store::toQString(row.key());
      t.keys << key;
      auto& cells = t.rows[key];
      for (auto cell = row.value().begin(); cell != row.value().end(); ++cell)
        if (cell.value().is_string())
          cells.insert(store::toQString(cell.key()), store::toQString(cell.value().get<std::string>()));
    }
    return t;
  }();
  return table;
}

const i18n::TranslationTable* bulkTable(const QString& language) {
  if (language == QLatin1String("fr")) return &i18n::BulkTranslations::french();
  if (language == QLatin1String("ur")) return &i18n::BulkTranslations::urdu();
  if (language == QLatin1String("tr")) return &i18n::BulkTranslations::turkish();
  return nullptr;
}

QString textForm(const store::Record* value) {
  if (!value || value->is_null()) return {};
  return store::toQString(store::textOf(*value));
}

}  // namespace

const QStringList& PrintLocalizations::languages() {
  static const QStringList codes{QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("bn"),
                                 QStringLiteral("fr"), QStringLiteral("ur"), QStringLiteral("tr")};
  return codes;
}

QString PrintLocalizations::language(const std::optional<QString>& code) {
  const QString c = code ? *code : i18n::AppLocale::languageCode();
  return languages().contains(c) ? c : QStringLiteral("en");
}

QString PrintLocalizations::receiptLanguageCode() {
  if (i18n::AppLocale::languageCode() == QLatin1String("bn")) return QStringLiteral("en");
  return language();
}

QString PrintLocalizations::text(const QString& key, const QString& languageCode) {
  const QString l = language(languageCode);
  if (const i18n::TranslationTable* bulk = bulkTable(l)) {
    if (auto it = bulk->constFind(QStringLiteral("print_") + key); it != bulk->cend()) return *it;
  }
  const BuiltinTable& table = builtin();
  auto row = table.rows.constFind(key);
  if (row == table.rows.cend()) return key;
  if (auto cell = row->constFind(l); cell != row->cend()) return *cell;
  return row->value(QStringLiteral("en"));
}

QString PrintLocalizations::label(const QString& key, const QString& value, const QString& languageCode) {
  return text(key, languageCode) + QStringLiteral(": ") + value;
}

QString PrintLocalizations::label(const QString& key, const store::Record* value,
                                  const QString& languageCode) {
  return label(key, textForm(value), languageCode);
}

QString PrintLocalizations::value(const QString& value, const QString& languageCode) {
  QString stripped;
  for (QChar c : value.toLower())
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) stripped += c;
  static const QHash<QString, QString> words{
      {QStringLiteral("paid"), QStringLiteral("paid")},
      {QStringLiteral("unpaid"), QStringLiteral("unpaid")},
      {QStringLiteral("cancelled"), QStringLiteral("cancelled")},
      {QStringLiteral("canceled"), QStringLiteral("cancelled")},
      {QStringLiteral("dinein"), QStringLiteral("dineIn")},
      {QStringLiteral("takeaway"), QStringLiteral("takeaway")},
      {QStringLiteral("delivery"), QStringLiteral("delivery")},
      {QStringLiteral("order"), QStringLiteral("order")},
  };
  if (auto it = words.constFind(stripped); it != words.cend()) return text(*it, languageCode);
  return value;
}

QString PrintLocalizations::taxAmountLabel(const QString& taxName, const QString& languageCode) {
  const QString t = taxName.trimmed();
  const QString upper = t.toUpper();
  if (language(languageCode) != QLatin1String("en") &&
      (t.isEmpty() || upper == QLatin1String("VAT") || upper == QLatin1String("TAX")))
    return text(QStringLiteral("taxAmount"), languageCode);
  return (t.isEmpty() ? QStringLiteral("TAX") : t) + QLatin1Char(' ') +
         text(QStringLiteral("amount"), languageCode);
}

QString PrintLocalizations::receiptDescription(const QString& description, const QString& languageCode) {
  if (language(languageCode) == QLatin1String("en")) return description;
  static const QRegularExpression taxWord(QStringLiteral("\\b(?:VAT|TAX)\\s*:"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression inclusive(QStringLiteral("\\((?:Incl|Inclusive)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression exclusive(QStringLiteral("\\((?:Excl|Exclusive)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
  QString s = description;
  s.replace(taxWord, text(QStringLiteral("vat"), languageCode) + QLatin1Char(':'));
  s.replace(inclusive, QLatin1Char('(') + text(QStringLiteral("inclusive"), languageCode) + QLatin1Char(')'));
  s.replace(exclusive, QLatin1Char('(') + text(QStringLiteral("exclusive"), languageCode) + QLatin1Char(')'));
  return s;
}

bool PrintLocalizations::isRtl(const QString& languageCode) {
  const QString l = language(languageCode);
  return l == QLatin1String("ar") || l == QLatin1String("ur");
}

const QStringList& PrintLocalizations::keys() { return builtin().keys; }

}  // namespace printing
