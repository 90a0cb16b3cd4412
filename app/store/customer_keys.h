#pragma once
// The key columns a sale finds its customer by (customers::findSaleCustomer):
// the name trimmed and in lower case, the phone as text trimmed, each as
// QString::trimmed() and toLower() give them, so that an index probe finds
// what comparing every customer found.
//
// SQLite's trim() and lower() know only a few blanks and ASCII letters. The
// blanks are spelt out in full (every character QChar::isSpace takes), and
// a name is kept only when all its characters fold as SQLite folds them
// (ASCII, and the Arabic script, which has no case); any other name, and a
// phone that is neither text nor a whole number, is kept as NULL: unknown,
// so such a customer is a candidate of every look-up, compared in full.
// What the writer computes in C++ and what the triggers compute in SQL for
// the same document is the same value, NULL included.

#include <app/store/document_keys.h>

#include <QString>

#include <optional>
#include <string>

namespace store {

// The column names and the index over them (phone first: it tells
// customers apart better than a name).
inline constexpr const char* kCustomerSaleName = "key_sale_name";
inline constexpr const char* kCustomerSalePhone = "key_sale_phone";
inline constexpr const char* kCustomerSaleIndex = "idx_customers_sale";

// The name's key as the column holds it; none where the column holds NULL.
std::optional<QString> customerSaleName(const QString& name);
// The characters QString::trimmed() takes off, as the SQL of trim()'s
// second argument.
const std::string& trimmedBlanksSql();

// The look-up's statements, ?1 the phone trimmed and ?2 the folded name
// (NULL when it has none): the rowid and `id` of the first customer whose
// keys are both those; and the rowid and [id, name, phone] of every
// customer with a NULL key that may still be the one, in the table's order.
const std::string& customerSaleMatchSql();
const std::string& customerSaleCandidatesSql();

// For a schema step: the customers' key columns, filled from the stored
// records, and the index over them.
void createCustomerSaleIndex(SQLite::Database& db);

namespace detail {
KeyValue customerSaleNameKey(const Record& doc);
std::string customerSaleNameSql(const std::string& data);
KeyValue customerSalePhoneKey(const Record& doc);
std::string customerSalePhoneSql(const std::string& data);
}  // namespace detail

}  // namespace store
