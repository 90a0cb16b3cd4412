/*
 * Prints Qt values for GoogleTest, which finds these overloads by argument-dependent lookup, so
 * they must stay in the Qt types' global namespace.
 */
#pragma once
// Readable Qt values in test failure messages.

#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{";
  // Index 0 gets no separator: a and b print as {"a", "b"}, an empty list as {}.
  for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
  *os << "}";
}
