#pragma once
// The long values a shop really holds, for the tests that check a screen or
// a document shows each of them whole.

#include <QString>

namespace test_support {

// What a till without device sync numbers its invoices: "INV-LW", 32
// hexadecimal digits and a counter (42 characters).
inline QString longInvoiceNo() { return QStringLiteral("INV-LW0123456789abcdef0123456789abcdef-0009"); }

// Eighty characters of Arabic: a customer as shops name them.
inline QString longArabicName() {
  const QString part = QString::fromUtf8("مؤسسة النور للتجارة والمقاولات العامة ");
  QString name;
  while (name.size() < 80) name += part;
  return name.left(80).trimmed();
}

}  // namespace test_support
