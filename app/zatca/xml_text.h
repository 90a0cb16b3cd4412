#pragma once
// The one text form of every e-invoice XML document. The gateway recomputes
// the document's hash from the bytes it receives after putting them into
// canonical form (C14N 1.1), so what we write must already be that form:
// the same escapes, the same characters, no self-closing tags. Writing a
// parsed document again gives the same text.

#include <QString>

#include <list>
#include <utility>
#include <vector>

namespace zatca {

// An element of a document: a name, attributes in the order written, and
// either text or element children (an element with children writes no
// text). Children are a list so that a reference to one stays good while
// its siblings are added, and the signing can insert its blocks.
struct XmlNode {
  QString name;
  std::vector<std::pair<QString, QString>> attributes;
  QString text;
  std::list<XmlNode> children;

  XmlNode() = default;
  explicit XmlNode(QString n, QString t = {}) : name(std::move(n)), text(std::move(t)) {}

  // Appends a child and answers it, for building a tree in document order.
  XmlNode& add(QString childName, QString childText = {});
  XmlNode& attr(QString attributeName, QString value);

  // The first child of that name, or null.
  XmlNode* child(const QString& childName);
  const XmlNode* child(const QString& childName) const;
};

// The text without the characters XML 1.0 cannot carry (U+0000-U+0008,
// U+000B, U+000C, U+000E-U+001F, U+FFFE, U+FFFF, unpaired surrogates),
// trimmed, each inner run of white space made one space. What an element's
// text becomes in the document, and what a name stored for one must be so
// that every place that prints it agrees.
QString cleanText(const QString& text);

// Element text as written: cleanText, then "&", "<" and ">" as entities.
QString escapeText(const QString& text);
// An attribute value as written: the double quote, "&" and "<" as
// entities, tab, LF, CR and the other control characters as "&#xN;".
QString escapeAttribute(const QString& value);

// `<?xml version="1.0" encoding="UTF-8"?>`, then LF, then the root element.
QString writeDocument(const XmlNode& root);
// The element alone, at indentation level 0; no LF after its end tag.
QString writeElement(const XmlNode& element);

// A document text as a tree: names as written (prefix included), namespace
// declarations kept as attributes in their order, the white space between
// elements dropped, entities resolved. Throws std::invalid_argument for text
// that is not well-formed XML.
XmlNode parseXml(const QString& text);

}  // namespace zatca
