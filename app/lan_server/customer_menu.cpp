#include <app/lan_server/customer_menu.h>

#include <app/i18n/installed_tables.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_server {

namespace {

using Json = nlohmann::json;

QByteArray menuResource(const char* name) {
  QFile file(QStringLiteral(":/orbay/lan/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("missing menu resource ") + name);
  return file.readAll();
}

struct MenuSources {
  QByteArray page;
  QByteArray script;
  QByteArray builtInTables;  // language code -> English text -> text, as JSON
  QByteArray extraTables;
};

// "<", ">" and "&" written as escapes, so that no text of the tables can end
// the script element or open a comment in it.
QByteArray scriptSafe(std::string json) {
  QByteArray out;
  out.reserve(qsizetype(json.size() + json.size() / 16));
  for (char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

Json languageTables(const Json& texts, const char* list) {
  Json out = Json::object();
  out["en"] = Json::object();
  for (const char* code : {"ar", "fr", "ur", "bn", "tr"}) {
    Json table = Json::object();
    const Json& all = texts.at("translations").at(code);
    for (const Json& english : texts.at(list))
      table[english.get<std::string>()] = all.at(english.get<std::string>());
    out[code] = std::move(table);
  }
  return out;
}

const MenuSources& sources() {
  static const MenuSources s = [] {
    MenuSources m;
    m.page = menuResource("customer_menu.html");
    m.script = menuResource("menu_language.js");
    const QByteArray textsFile = menuResource("menu_texts.json");
    const Json texts = Json::parse(textsFile.constData(), textsFile.constData() + textsFile.size());
    m.builtInTables = scriptSafe(languageTables(texts, "builtIn").dump());
    m.extraTables = scriptSafe(languageTables(texts, "extra").dump());
    return m;
  }();
  return s;
}

QByteArray catalogueJson(const i18n::TranslationTables& catalogue) {
  Json all = Json::object();
  for (const auto& [name, table] : catalogue) {
    Json t = Json::object();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
      t[it.key().toStdString()] = it.value().toStdString();
    all[name.toStdString()] = std::move(t);
  }
  // Replaced, not thrown: a translation file with a broken character must
  // not take the menu down.
  return scriptSafe(all.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Only the letters of a language code reach the script's quoted text.
QByteArray codeText(const QString& code) {
  QByteArray out;
  for (QChar c : code.toLower())
    if ((c >= 'a' && c <= 'z') || c == '_' || c == '-') out += char(c.unicode());
  return out.isEmpty() ? QByteArray("en") : out;
}

// The page split at its table-name placeholders.
std::vector<QByteArray> pageParts(const QString& languageCode, const i18n::TranslationTables& catalogue) {
  const MenuSources& s = sources();
  const QByteArray code = codeText(languageCode);
  const QByteArray language = code.split('-').front().split('_').front();
  const bool rtl = language == "ar" || language == "ur";
  QByteArray block;
  block += "<script>\nconst allMenuTranslations = ";
  block += catalogueJson(catalogue);
  block += ";\nconst builtInMenuTranslations = ";
  block += s.builtInTables;
  block += ";\nconst extraMenuTranslations = ";
  block += s.extraTables;
  block += ";\nlet activeMenuLanguage = '";
  block += code;
  block += "';\nactiveMenuLanguage = activeMenuLanguage.split('-')[0].split('_')[0];\n";
  block += s.script;
  block += "</script>\n";

  QByteArray page = s.page;
  const QByteArray htmlTag = "<html lang=\"en\">";
  if (const qsizetype at = page.indexOf(htmlTag); at >= 0)
    page.replace(
        at, htmlTag.size(),
        "<html lang=\"" + code + "\" dir=\"" + (rtl ? QByteArray("rtl") : QByteArray("ltr")) + "\">");
  if (const qsizetype head = page.indexOf("</head>"); head >= 0) page.insert(head, block);

  std::vector<QByteArray> parts;
  const QByteArray marker = "%%TABLE_NAME%%";
  qsizetype from = 0;
  for (qsizetype at = page.indexOf(marker); at >= 0; at = page.indexOf(marker, from)) {
    parts.push_back(page.mid(from, at - from));
    from = at + marker.size();
  }
  parts.push_back(page.mid(from));
  return parts;
}

QByteArray joined(const std::vector<QByteArray>& parts, const QByteArray& table) {
  qsizetype size = 0;
  for (const QByteArray& p : parts) size += p.size() + table.size();
  QByteArray out;
  out.reserve(size);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += table;
    out += parts[i];
  }
  return out;
}

struct PageCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::map<QString, std::vector<QByteArray>> byLanguage;
};

PageCache& pageCache() {
  static PageCache cache;
  return cache;
}

}  // namespace

QByteArray scriptStringContent(const QString& text) {
  static const char* hex = "0123456789abcdef";
  QByteArray out;
  const QByteArray utf8 = text.toUtf8();
  out.reserve(utf8.size() + 8);
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
          // The line and paragraph separators end a line in older script engines.
          out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

QByteArray generateCustomerMenuHtml(const QString& tableName, const QString& languageCode,
                                    const i18n::TranslationTables& catalogue) {
  return joined(pageParts(languageCode, catalogue), scriptStringContent(tableName));
}

QByteArray generateCustomerMenuHtml(const QString& tableName) {
  // The service's copy of the locale, which is behind its lock: this runs
  // on the server's workers while the till may change the language.
  const QString code = i18n::TranslationService::locale().name().section('_', 0, 0);
  PageCache& cache = pageCache();
  const std::uint64_t generation = i18n::translationTablesGeneration();
  {
    std::lock_guard lock(cache.lock);
    if (cache.generation != generation) {
      cache.byLanguage.clear();
      cache.generation = generation;
    }
    if (auto it = cache.byLanguage.find(code); it != cache.byLanguage.end())
      return joined(it->second, scriptStringContent(tableName));
  }
  // Built outside the lock: the first phones of a language may build it
  // twice, none waits for another's build.
  std::vector<QByteArray> parts = pageParts(code, i18n::installedTranslationTables());
  QByteArray page = joined(parts, scriptStringContent(tableName));
  std::lock_guard lock(cache.lock);
  if (cache.generation == generation) cache.byLanguage.emplace(code, std::move(parts));
  return page;
}

}  // namespace lan_server
