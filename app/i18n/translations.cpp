#include <app/i18n/translations.h>

#include <app/core/json_parse.h>
#include <app/i18n/installed_tables.h>
#include <app/platform/asset_bundle.h>
#include <app/store/record.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <future>
#include <mutex>

namespace i18n {

TranslationFileError::TranslationFileError(const QString& file, const QString& reason)
    : std::runtime_error(
          QStringLiteral("Cannot load the translation file %1: %2").arg(file, reason).toStdString()),
      file_(file) {}

namespace {

// A translation file as it ships: one object whose members are all texts,
// read straight into the table without building the document first (the
// start waits for the language files). Anything else (another value, a
// nested one, a text that is no JSON) ends it with false, and the whole
// document is read instead, which gives the text form of every value and
// the reason for a bad file.
class FlatTextTable {
 public:
  explicit FlatTextTable(TranslationTable* table) : table_(table) {}

  bool null() { return false; }
  bool boolean(bool) { return false; }
  bool number_integer(nlohmann::json::number_integer_t) { return false; }
  bool number_unsigned(nlohmann::json::number_unsigned_t) { return false; }
  bool number_float(nlohmann::json::number_float_t, const std::string&) { return false; }
  bool binary(nlohmann::json::binary_t&) { return false; }
  bool start_array(std::size_t) { return false; }
  bool end_array() { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
  bool start_object(std::size_t) { return depth_++ == 0; }
  bool end_object() {
    --depth_;
    return true;
  }
  bool key(std::string& name) {
    name_ = store::toQString(name);
    return true;
  }
  bool string(std::string& text) {
    if (depth_ != 1) return false;
    table_->insert(name_, store::toQString(text));
    return true;
  }

 private:
  TranslationTable* table_;
  QString name_;
  int depth_ = 0;
};

// One JSON object text -> table; every member's value in its text form.
// Returns false with a reason when the bytes are not a JSON object.
bool parseTable(const QByteArray& bytes, TranslationTable* out, QString* reason) {
  {
    TranslationTable flat;
    FlatTextTable reader(&flat);
    if (nlohmann::json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader)) {
      // A later member of the same name wins, as in the document.
      *out = std::move(flat);
      return true;
    }
  }
  nlohmann::ordered_json json;
  try {
    json = core::parseJson<nlohmann::ordered_json>(std::string_view(bytes.constData(), size_t(bytes.size())));
  } catch (const core::JsonTooDeep&) {
    *reason = QStringLiteral("it nests deeper than %1 levels").arg(core::kJsonDepthLimit);
    return false;
  } catch (const std::exception&) {
    *reason = QStringLiteral("it is not valid JSON");
    return false;
  }
  if (!json.is_object()) {
    *reason = QStringLiteral("it is not a JSON object");
    return false;
  }
  out->clear();
  out->reserve(int(json.size()));
  for (auto it = json.begin(); it != json.end(); ++it)
    out->insert(store::toQString(it.key()), store::toQString(store::textOf(it.value())));
  return true;
}

// ---- built-in texts (resources) ----

TranslationTable loadBuiltinTable(const QString& resource) {
  QFile f(resource);
  TranslationTable table;
  QString reason;
  if (!f.open(QIODevice::ReadOnly) || !parseTable(f.readAll(), &table, &reason))
    qFatal("Built-in translation table %s is missing from the build", qPrintable(resource));
  return table;
}

// A resource holding key -> {column -> text}; returns one table per column.
QHash<QString, TranslationTable> loadBuiltinColumns(const QString& resource) {
  QFile f(resource);
  if (!f.open(QIODevice::ReadOnly))
    qFatal("Built-in translation table %s is missing from the build", qPrintable(resource));
  const QByteArray bytes = f.readAll();
  const auto json = core::parseJsonOrDiscarded<nlohmann::ordered_json>(
      std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!json.is_object()) qFatal("Built-in translation table %s is not a JSON object", qPrintable(resource));
  QHash<QString, TranslationTable> columns;
  for (auto row = json.begin(); row != json.end(); ++row) {
    if (!row.value().is_object()) continue;
    for (auto cell = row.value().begin(); cell != row.value().end(); ++cell)
      columns[store::toQString(cell.key())].insert(store::toQString(row.key()),
                                                   store::toQString(store::textOf(cell.value())));
  }
  return columns;
}

const QString kBuiltinPrefix = QStringLiteral(":/orbay/localization/builtin/");

const QHash<QString, TranslationTable>& workPeriodColumns() {
  static const auto columns = loadBuiltinColumns(kBuiltinPrefix + "work_period_texts.json");
  return columns;
}

const QHash<QString, TranslationTable>& paymentMethodColumns() {
  static const auto columns = loadBuiltinColumns(kBuiltinPrefix + "payment_method_texts.json");
  return columns;
}

const TranslationTable kEmpty;

// ---- translation files ----

struct BulkState {
  std::mutex mutex;
  QString assetsDir;
  TranslationTable arabic, bangla, french, urdu, turkish;
  // loadFirst() read one file at most; loadRestInBackground() reads them all.
  bool firstOnly = false;
  std::shared_future<void> rest;
};

BulkState& bulk() {
  static BulkState state;
  return state;
}

QString defaultAssetsDir() { return platform::orbayProtectedAssets().assetsDir(); }

QByteArray readFile(const QString& path, QString* reason) {
  QFile f(path);
  if (!f.exists()) {
    *reason = QStringLiteral("the file does not exist");
    return {};
  }
  if (!f.open(QIODevice::ReadOnly)) {
    *reason = f.errorString();
    return {};
  }
  return f.readAll();
}

// The files come through the application's asset bundle; a folder set for
// tests is read directly.
QByteArray readAsset(const QString& key, QString* reason) {
  QString dir;
  {
    std::lock_guard lock(bulk().mutex);
    dir = bulk().assetsDir;
  }
  if (!dir.isEmpty()) return readFile(QDir(dir).filePath(key), reason);
  try {
    return platform::orbayProtectedAssets().loadSync(key);
  } catch (const platform::AssetError& e) {
    *reason = QFile::exists(QDir(defaultAssetsDir()).filePath(key))
                  ? QString::fromStdString(e.what())
                  : QStringLiteral("the file does not exist");
    return {};
  }
}

// ---- installed tables ----

struct Resolved {
  QLocale locale;
  TranslationTable table;  // the current locale's lookup, fallbacks merged in
};

struct ServiceState {
  std::mutex mutex;
  bool installed = false;
  std::uint64_t generation = 0;
  TranslationTables tables;
  QLocale locale{QLocale::English, QLocale::UnitedStates};
  std::shared_ptr<const Resolved> resolved;
};

ServiceState& service() {
  static ServiceState state;
  return state;
}

void overlay(TranslationTable& into, const TranslationTable& from) {
  for (auto it = from.cbegin(); it != from.cend(); ++it) into.insert(it.key(), it.value());
}

const TranslationTable* findTable(const TranslationTables& tables, const QString& name) {
  for (const auto& [n, t] : tables)
    if (n == name) return &t;
  return nullptr;
}

// The lookup order for one locale, flattened: the exact table wins over
// the language's group, which wins over English (en_US, then "en").
std::shared_ptr<const Resolved> resolve(const TranslationTables& tables, const QLocale& locale) {
  auto out = std::make_shared<Resolved>();
  out->locale = locale;
  // QLocale::name() already carries the normalised language and country codes.
  const QString name = locale.name();
  const QString language = name.section('_', 0, 0);

  const TranslationTable* exact = findTable(tables, name);
  const TranslationTable* group = nullptr;
  for (const auto& [n, t] : tables)
    if (n.section('_', 0, 0) == language) {
      group = &t;
      break;
    }
  if (const auto* en = findTable(tables, QStringLiteral("en"))) overlay(out->table, *en);
  if (const auto* enUs = findTable(tables, QStringLiteral("en_US"))) overlay(out->table, *enUs);
  if (group && group != exact) overlay(out->table, *group);
  if (exact) overlay(out->table, *exact);
  return out;
}

std::shared_ptr<const Resolved> current() {
  auto& s = service();
  {
    std::lock_guard lock(s.mutex);
    if (s.resolved) return s.resolved;
  }
  // Nothing installed yet: the built-in tables with whatever the files hold.
  TranslationTables tables = AppTranslations::keys();
  std::lock_guard lock(s.mutex);
  if (!s.installed) {
    s.tables = std::move(tables);
    s.installed = true;
    ++s.generation;
  }
  if (!s.resolved) s.resolved = resolve(s.tables, s.locale);
  return s.resolved;
}

// The named tables from their sources, later sources winning, in the order
// of the names.
TranslationTables tablesOf(const QStringList& names) {
  namespace b = builtin_translations;
  auto build = [](std::initializer_list<const TranslationTable*> sources) {
    TranslationTable table;
    for (const auto* source : sources) overlay(table, *source);
    return table;
  };
  TranslationTable ar, bn, fr, ur, tr;
  {
    std::lock_guard lock(bulk().mutex);
    if (names.contains(QStringLiteral("ar_SA"))) ar = bulk().arabic;
    if (names.contains(QStringLiteral("bn_BD"))) bn = bulk().bangla;
    if (names.contains(QStringLiteral("fr_FR"))) fr = bulk().french;
    if (names.contains(QStringLiteral("ur_PK"))) ur = bulk().urdu;
    if (names.contains(QStringLiteral("tr_TR"))) tr = bulk().turkish;
  }
  TranslationTables tables;
  tables.reserve(names.size());
  for (const QString& name : names) {
    if (name == QLatin1String("en_US"))
      tables.append({name, build({&b::english(), &b::paymentMethodTexts(name),
                                  &b::workPeriodTexts(QStringLiteral("en"))})});
    else if (name == QLatin1String("ar_SA"))
      tables.append({name, build({&b::workPeriodTexts(QStringLiteral("ar")), &ar, &b::arabic(),
                                  &b::paymentMethodTexts(name)})});
    else if (name == QLatin1String("bn_BD"))
      tables.append({name, build({&b::workPeriodTexts(QStringLiteral("bn")), &bn, &b::bangla(),
                                  &b::paymentMethodTexts(name)})});
    else if (name == QLatin1String("fr_FR"))
      tables.append({name, build({&fr, &b::paymentMethodTexts(name)})});
    else if (name == QLatin1String("ur_PK"))
      tables.append({name, build({&ur, &b::paymentMethodTexts(name)})});
    else if (name == QLatin1String("tr_TR"))
      tables.append({name, build({&tr, &b::paymentMethodTexts(name)})});
  }
  return tables;
}

}  // namespace

// ---- BulkTranslations ----

const TranslationTable& BulkTranslations::arabic() {
  waitForRest();
  return bulk().arabic;
}
const TranslationTable& BulkTranslations::bangla() {
  waitForRest();
  return bulk().bangla;
}
const TranslationTable& BulkTranslations::french() {
  waitForRest();
  return bulk().french;
}
const TranslationTable& BulkTranslations::urdu() {
  waitForRest();
  return bulk().urdu;
}
const TranslationTable& BulkTranslations::turkish() {
  waitForRest();
  return bulk().turkish;
}

QString BulkTranslations::fileKey(const QString& code) {
  return QStringLiteral("assets/localization/") + code + QStringLiteral("_auto.json");
}

TranslationTable BulkTranslations::_loadLanguage(const QString& code) {
  const QString key = fileKey(code);
  QString reason;
  const QByteArray bytes = readAsset(key, &reason);
  if (!reason.isEmpty()) throw TranslationFileError(key, reason);
  TranslationTable table;
  if (!parseTable(bytes, &table, &reason)) throw TranslationFileError(key, reason);
  return table;
}

void BulkTranslations::load() {
  // Read everything first so that a failure leaves the maps as they were.
  // The files are read and parsed side by side (the start waits for them);
  // a failure is told for the first file in this order that has one.
  auto read = [](const char* code) {
    return std::async(std::launch::async, [code] { return _loadLanguage(QString::fromLatin1(code)); });
  };
  auto arFile = read("ar"), bnFile = read("bn"), frFile = read("fr"), urFile = read("ur"),
       trFile = read("tr");
  TranslationTable ar = arFile.get();
  TranslationTable bn = bnFile.get();
  TranslationTable fr = frFile.get();
  TranslationTable ur = urFile.get();
  TranslationTable tr = trFile.get();
  std::lock_guard lock(bulk().mutex);
  bulk().arabic = std::move(ar);
  bulk().bangla = std::move(bn);
  bulk().french = std::move(fr);
  bulk().urdu = std::move(ur);
  bulk().turkish = std::move(tr);
}

void BulkTranslations::loadFirst(const QString& code) {
  TranslationTable* into = nullptr;
  TranslationTable table;
  for (const char* each : {"ar", "bn", "fr", "ur", "tr"}) {
    const QString other = QString::fromLatin1(each);
    if (other == code) {
      table = _loadLanguage(code);
      continue;
    }
    // The same sentence as load() gives for it: a file lost from the
    // installation ends the start whichever language is shown.
    const QString key = fileKey(other);
    if (!QFileInfo(QDir(assetsDir()).filePath(key)).isFile())
      throw TranslationFileError(key, QStringLiteral("the file does not exist"));
  }
  std::lock_guard lock(bulk().mutex);
  if (code == QLatin1String("ar")) into = &bulk().arabic;
  if (code == QLatin1String("bn")) into = &bulk().bangla;
  if (code == QLatin1String("fr")) into = &bulk().french;
  if (code == QLatin1String("ur")) into = &bulk().urdu;
  if (code == QLatin1String("tr")) into = &bulk().turkish;
  if (into) *into = std::move(table);
  bulk().firstOnly = true;
}

void BulkTranslations::loadRestInBackground() {
  std::lock_guard lock(bulk().mutex);
  if (!bulk().firstOnly) return;
  bulk().firstOnly = false;
  bulk().rest = std::async(std::launch::async, [] {
                  try {
                    load();
                  } catch (const TranslationFileError& e) {
                    qWarning().noquote() << QString::fromUtf8(e.what());
                    return;
                  }
                  TranslationService::install(tablesOf(AppTranslations::tableNames()));
                }).share();
}

void BulkTranslations::waitForRest() {
  std::shared_future<void> rest;
  {
    std::lock_guard lock(bulk().mutex);
    rest = bulk().rest;
  }
  if (rest.valid()) rest.wait();
}

void BulkTranslations::reset() {
  waitForRest();
  std::lock_guard lock(bulk().mutex);
  bulk().firstOnly = false;
  bulk().rest = {};
  bulk().arabic.clear();
  bulk().bangla.clear();
  bulk().french.clear();
  bulk().urdu.clear();
  bulk().turkish.clear();
}

void BulkTranslations::setAssetsDir(const QString& dir) {
  std::lock_guard lock(bulk().mutex);
  bulk().assetsDir = dir;
}

QString BulkTranslations::assetsDir() {
  std::lock_guard lock(bulk().mutex);
  return bulk().assetsDir.isEmpty() ? defaultAssetsDir() : bulk().assetsDir;
}

// ---- built-in texts ----

namespace builtin_translations {

const TranslationTable& english() {
  static const auto table = loadBuiltinTable(kBuiltinPrefix + "en.json");
  return table;
}

const TranslationTable& arabic() {
  static const auto table = loadBuiltinTable(kBuiltinPrefix + "ar.json");
  return table;
}

const TranslationTable& bangla() {
  static const auto table = loadBuiltinTable(kBuiltinPrefix + "bn.json");
  return table;
}

const TranslationTable& workPeriodTexts(const QString& code) {
  const auto& columns = workPeriodColumns();
  auto it = columns.constFind(code);
  return it == columns.cend() ? kEmpty : *it;
}

const TranslationTable& paymentMethodTexts(const QString& tableName) {
  const auto& columns = paymentMethodColumns();
  auto it = columns.constFind(tableName);
  return it == columns.cend() ? kEmpty : *it;
}

}  // namespace builtin_translations

// ---- AppTranslations ----

const QStringList& AppTranslations::tableNames() {
  static const QStringList names{QStringLiteral("en_US"), QStringLiteral("ar_SA"), QStringLiteral("bn_BD"),
                                 QStringLiteral("fr_FR"), QStringLiteral("ur_PK"), QStringLiteral("tr_TR")};
  return names;
}

TranslationTables AppTranslations::keys() {
  BulkTranslations::waitForRest();
  return tablesOf(tableNames());
}

TranslationTables AppTranslations::keysFor(const QString& code) {
  BulkTranslations::waitForRest();
  QStringList names{QStringLiteral("en_US")};
  for (const QString& name : tableNames())
    if (name != names.front() && name.section('_', 0, 0) == code) names.append(name);
  return tablesOf(names);
}

// ---- TranslationService ----

void TranslationService::install(const TranslationTables& tables) {
  auto& s = service();
  std::lock_guard lock(s.mutex);
  s.tables = tables;
  s.installed = true;
  ++s.generation;
  s.resolved = resolve(s.tables, s.locale);
}

void TranslationService::setLocale(const QLocale& locale) {
  auto& s = service();
  std::lock_guard lock(s.mutex);
  s.locale = locale;
  if (s.installed)
    s.resolved = resolve(s.tables, s.locale);
  else
    s.resolved.reset();
}

QLocale TranslationService::locale() {
  auto& s = service();
  std::lock_guard lock(s.mutex);
  return s.locale;
}

QString TranslationService::translate(const QString& text) {
  const auto resolved = current();
  auto it = resolved->table.constFind(text);
  return it == resolved->table.cend() ? text : *it;
}

QString TranslationService::translate(const QString& text, const TranslationValues& values) {
  return fillPlaceholders(translate(text), values);
}

void TranslationService::reset() {
  auto& s = service();
  std::lock_guard lock(s.mutex);
  s.tables.clear();
  s.installed = false;
  ++s.generation;
  s.resolved.reset();
  s.locale = QLocale(QLocale::English, QLocale::UnitedStates);
}

TranslationTables installedTranslationTables() {
  (void)current();
  auto& s = service();
  std::lock_guard lock(s.mutex);
  return s.tables;
}

std::uint64_t translationTablesGeneration() {
  auto& s = service();
  std::lock_guard lock(s.mutex);
  return s.generation;
}

QString fillPlaceholders(QString text, const TranslationValues& values) {
  for (const auto& [name, value] : values) text.replace(QLatin1Char('@') + name, value);
  return text;
}

}  // namespace i18n
