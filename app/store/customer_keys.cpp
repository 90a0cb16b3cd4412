/*
 * Computes a customer's name and phone keys in two ways, in C++ from a parsed record and as SQL
 * over its JSON text, and builds the statements that look customers up by them. customerSaleName
 * tests characters against the same ranges the GLOB pattern is generated from, so both sides give
 * up on the same names. A rule changed on one side must change on the other, or one document gets
 * two different keys.
 */
#include <app/store/customer_keys.h>

#include <app/store/models.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <limits>

namespace store {

namespace {

// Every character QChar::isSpace() takes (a test holds the list to it).
constexpr char16_t kSaleBlanks[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The ranges of characters whose lower case SQLite's lower() gives as
// QString::toLower() does: ASCII (without NUL) and the Arabic blocks.
struct SaleRange {
  char16_t from, to;
};
constexpr SaleRange kSaleFoldedAlike[] = {{0x01, 0x7F},     {0x0600, 0x06FF}, {0x0750, 0x077F},
                                          {0x08A0, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};

bool saleFoldsAlike(char16_t c) {
  for (const SaleRange& r : kSaleFoldedAlike)
    if (c >= r.from && c <= r.to) return true;
  return false;
}

std::string saleCharsSql(std::initializer_list<char16_t> list) {
  std::string out = "char(";
  bool first = true;
  for (char16_t c : list) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(int(c));
  }
  return out + ")";
}

// A GLOB pattern that matches a text holding a character outside the
// ranges above.
const std::string& saleOtherCharacterPattern() {
  // The pieces are joined by SQL's ||, which binds tighter than GLOB, so the whole is one operand.
  // The pattern needs at least one character: an empty name does not match it and keeps an empty
  // key.
  static const std::string pattern = [] {
    std::string out = "'*[^'";
    for (const SaleRange& r : kSaleFoldedAlike)
      out += "||" + saleCharsSql({r.from}) + "||'-'||" + saleCharsSql({r.to});
    return out + "||']*'";
  }();
  return pattern;
}

std::string saleExtracted(const std::string& data, const char* key) {
  return "json_extract(" + data + ",'$." + key + "')";
}
// json_type gives SQL NULL for a missing member and 'null' for a JSON null; both come out as
// 'null' here.
std::string saleTypeOf(const std::string& data, const char* key) {
  return "coalesce(json_type(" + data + ",'$." + key + "'),'null')";
}

}  // namespace

const std::string& trimmedBlanksSql() {
  static const std::string sql = [] {
    std::string out = "char(";
    for (std::size_t i = 0; i < std::size(kSaleBlanks); ++i)
      out += (i ? "," : "") + std::to_string(int(kSaleBlanks[i]));
    return out + ")";
  }();
  return sql;
}

std::optional<QString> customerSaleName(const QString& name) {
  const QString t = name.trimmed();
  // Tested after trimming: a no-break space at either end is gone by now, while one between two
  // words yields none.
  for (QChar c : t)
    if (!saleFoldsAlike(c.unicode())) return std::nullopt;
  return t.toLower();
}

const std::string& customerSaleMatchSql() {
  static const std::string sql =
      std::string("SELECT rowid, json_extract(data, '$.id') FROM customers WHERE ") + kCustomerSalePhone +
      " = ?1 AND " + kCustomerSaleName + " = ?2 ORDER BY rowid LIMIT 1";
  return sql;
}

const std::string& customerSaleCandidatesSql() {
  static const std::string sql = [] {
    const std::string head =
        "SELECT rowid, json_extract(data, '$.id', '$.name', '$.phone') FROM customers WHERE ";
    const std::string phone = kCustomerSalePhone, name = kCustomerSaleName;
    // The three parts exclude one another, so UNION ALL repeats no customer, and ORDER BY 1 sorts
    // the joined rows by rowid. A known phone that differs rules a customer out even when the
    // name's key is NULL.
    return head + phone + " = ?1 AND " + name + " IS NULL UNION ALL " + head + phone + " IS NULL AND " +
           name + " = ?2 UNION ALL " + head + phone + " IS NULL AND " + name + " IS NULL ORDER BY 1";
  }();
  return sql;
}

void createCustomerSaleIndex(SQLite::Database& db) {
  Customer::createIndexes(db);
  // SQLite refuses an index over a column the table lacks, so this comes after createIndexes.
  db.exec(std::string("CREATE INDEX IF NOT EXISTS ") + kCustomerSaleIndex + " ON customers (" +
          kCustomerSalePhone + ", " + kCustomerSaleName + ")");
}

namespace detail {

KeyValue customerSaleNameKey(const Record& doc) {
  const Record* name = find(doc, "name");
  if (!name || name->is_null()) return KeyValue::ofText({});
  if (!name->is_string()) return {};
  const std::string& text = name->get_ref<const std::string&>();
  if (cutShortBySql(text)) return KeyValue::fromSql();
  const std::optional<QString> key = customerSaleName(toQString(text));
  return key ? KeyValue::ofText(key->toStdString()) : KeyValue{};
}

std::string customerSaleNameSql(const std::string& data) {
  const std::string t = "trim(" + saleExtracted(data, "name") + "," + trimmedBlanksSql() + ")";
  // json_valid is asked first because json_type raises an error on malformed text. A type without
  // a WHEN, such as a number, falls through to NULL.
  return "(CASE WHEN NOT json_valid(" + data + ") THEN NULL ELSE CASE " + saleTypeOf(data, "name") +
         " WHEN 'text' THEN CASE WHEN " + t + " NOT GLOB " + saleOtherCharacterPattern() + " THEN lower(" +
         t + ") END WHEN 'null' THEN '' END END)";
}

KeyValue customerSalePhoneKey(const Record& doc) {
  const Record* phone = find(doc, "phone");
  if (!phone || phone->is_null()) return KeyValue::ofText({});
  // 9223372036854775807 still gets a key; one more gives none, as the typeof test in
  // customerSalePhoneSql does.
  if (phone->is_number_integer()) {
    // SQLite reads a whole number past the 64-bit range as a real.
    if (phone->is_number_unsigned() &&
        phone->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return {};
    return KeyValue::ofText(textOf(*phone));
  }
  if (!phone->is_string()) return {};
  const std::string& text = phone->get_ref<const std::string&>();
  if (cutShortBySql(text)) return KeyValue::fromSql();
  return KeyValue::ofText(toQString(text).trimmed().toStdString());
}

std::string customerSalePhoneSql(const std::string& data) {
  const std::string v = saleExtracted(data, "phone");
  // The number 3001234 and the text " 3001234 " both come out as '3001234'; a fraction or a
  // boolean gives NULL.
  return "(CASE WHEN NOT json_valid(" + data + ") THEN NULL ELSE CASE " + saleTypeOf(data, "phone") +
         " WHEN 'text' THEN trim(" + v + "," + trimmedBlanksSql() +
         ") WHEN 'integer' THEN CASE WHEN typeof(" + v + ") = 'integer' THEN CAST(" + v +
         " AS TEXT) END WHEN 'null' THEN '' END END)";
}

}  // namespace detail

}  // namespace store
