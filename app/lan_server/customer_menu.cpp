#include <app/lan_server/customer_menu.h>

#include <app/i18n/installed_tables.h>

#include <QFile>

#include <zlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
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

// The parts of a page compressed once each: each part is a raw deflate
// stream of its own that ends on a byte boundary (a sync flush; the last
// part ends the stream), and no back-reference reaches out of its part. So
// the table's name can go between them as stored blocks, and the whole is
// one valid deflate stream of the whole page: a request costs a copy, not
// a compression of the page.
struct DeflatedParts {
  std::vector<QByteArray> deflated;
  std::vector<uLong> crc;
  std::vector<qsizetype> size;
};

QByteArray rawDeflate(const QByteArray& data, bool last) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("the menu page could not be compressed");
  QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool whole = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  out.resize(out.size() - qsizetype(z.avail_out));
  deflateEnd(&z);
  if (!whole) throw std::runtime_error("the menu page could not be compressed");
  return out;
}

std::shared_ptr<const DeflatedParts> deflateParts(const std::vector<QByteArray>& parts) {
  auto out = std::make_shared<DeflatedParts>();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const QByteArray& p = parts[i];
    out->deflated.push_back(rawDeflate(p, i + 1 == parts.size()));
    out->crc.push_back(crc32(0, reinterpret_cast<const Bytef*>(p.constData()), uInt(p.size())));
    out->size.push_back(p.size());
  }
  return out;
}

// Data as non-final stored blocks of at most 65,535 bytes each.
void appendStored(QByteArray& out, const QByteArray& data) {
  for (qsizetype at = 0; at < data.size(); at += 0xffff) {
    const auto n = quint16(std::min<qsizetype>(0xffff, data.size() - at));
    const char head[5] = {0, char(n & 0xff), char(n >> 8), char(~n & 0xff), char((~n >> 8) & 0xff)};
    out.append(head, 5);
    out.append(data.constData() + at, n);
  }
}

void appendLittleEndian32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

QByteArray gzipJoined(const DeflatedParts& parts, const QByteArray& table) {
  qsizetype size = 18;
  for (const QByteArray& d : parts.deflated) size += d.size() + table.size() + 5;
  QByteArray out;
  out.reserve(size);
  // The gzip head: deflate, no name, no time, the best compression, an
  // unknown system.
  out.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
  const uLong tableCrc = crc32(0, reinterpret_cast<const Bytef*>(table.constData()), uInt(table.size()));
  uLong crc = 0;
  quint64 length = 0;
  for (std::size_t i = 0; i < parts.deflated.size(); ++i) {
    if (i > 0) {
      appendStored(out, table);
      crc = crc32_combine(crc, tableCrc, z_off_t(table.size()));
      length += quint64(table.size());
    }
    out += parts.deflated[i];
    crc = crc32_combine(crc, parts.crc[i], z_off_t(parts.size[i]));
    length += quint64(parts.size[i]);
  }
  appendLittleEndian32(out, quint32(crc));
  appendLittleEndian32(out, quint32(length & 0xffffffffu));
  return out;
}

struct CachedPage {
  std::vector<QByteArray> parts;
  std::shared_ptr<const DeflatedParts> gzip;  // made when a phone first takes gzip
};

struct PageCache {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::map<QString, CachedPage> byLanguage;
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

QByteArray generateCustomerMenuGzip(const QString& tableName, const QString& languageCode,
                                    const i18n::TranslationTables& catalogue) {
  return gzipJoined(*deflateParts(pageParts(languageCode, catalogue)), scriptStringContent(tableName));
}

namespace {

// The counter's language, and its page from the cache (built and kept when
// missing; compressed and kept too when `gzip`).
QByteArray cachedPage(const QString& tableName, bool gzip) {
  // The service's copy of the locale, which is behind its lock: this runs
  // on the server's workers while the till may change the language.
  const QString code = i18n::TranslationService::locale().name().section('_', 0, 0);
  PageCache& cache = pageCache();
  const std::uint64_t generation = i18n::translationTablesGeneration();
  const QByteArray table = scriptStringContent(tableName);
  std::vector<QByteArray> parts;
  {
    std::lock_guard lock(cache.lock);
    if (cache.generation != generation) {
      cache.byLanguage.clear();
      cache.generation = generation;
    }
    if (auto it = cache.byLanguage.find(code); it != cache.byLanguage.end()) {
      if (!gzip) return joined(it->second.parts, table);
      if (it->second.gzip) return gzipJoined(*it->second.gzip, table);
      parts = it->second.parts;
    }
  }
  // Built outside the lock: the first phones of a language may build it
  // twice, none waits for another's build.
  if (parts.empty()) parts = pageParts(code, i18n::installedTranslationTables());
  std::shared_ptr<const DeflatedParts> deflated = gzip ? deflateParts(parts) : nullptr;
  QByteArray page = gzip ? gzipJoined(*deflated, table) : joined(parts, table);
  std::lock_guard lock(cache.lock);
  if (cache.generation == generation) {
    CachedPage& kept = cache.byLanguage[code];
    if (kept.parts.empty()) kept.parts = std::move(parts);
    if (deflated && !kept.gzip) kept.gzip = std::move(deflated);
  }
  return page;
}

}  // namespace

QByteArray generateCustomerMenuHtml(const QString& tableName) { return cachedPage(tableName, false); }

QByteArray generateCustomerMenuGzip(const QString& tableName) { return cachedPage(tableName, true); }

}  // namespace lan_server
