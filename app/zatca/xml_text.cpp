#include <app/zatca/xml_text.h>

#include <QXmlStreamReader>

#include <stdexcept>

namespace zatca {

namespace {

// Characters that no XML 1.0 document can hold, not even as a reference.
bool forbiddenInXml(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return false;
  if (c < 0x20) return true;
  return c == 0xFFFE || c == 0xFFFF;
}

// Control characters written as references in attribute values.
bool controlReference(char32_t c) {
  return (c >= 0x1 && c <= 0x1F) || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F);
}

// Text and attribute values escape different sets: '>' in text (so no
// "]]>" can form), the quote and the control characters in attributes,
// whose line breaks and tabs a parser would otherwise turn into blanks.
enum class Escape { Text, Attribute };

QString escaped(const QString& text, Escape kind) {
  const bool attribute = kind == Escape::Attribute;
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '&')
      out += QStringLiteral("&amp;");
    else if (u == '<')
      out += QStringLiteral("&lt;");
    else if (u == '>' && !attribute)
      out += QStringLiteral("&gt;");
    else if (u == '"' && attribute)
      out += QStringLiteral("&quot;");
    else if (attribute && controlReference(u))
      out += QStringLiteral("&#x") + QString::number(u, 16).toUpper() + QLatin1Char(';');
    else
      out += c;
  }
  return out;
}

QString dropForbidden(const QString& text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
        out.append(c);
        out.append(text.at(++i));
      }
      continue;  // a lone half of a pair
    }
    if (c.isLowSurrogate()) continue;
    if (forbiddenInXml(c.unicode())) continue;
    out.append(c);
  }
  return out;
}

void writeTo(QString& out, const XmlNode& e, int level) {
  const QString indent(level * 4, QLatin1Char(' '));
  out += indent;
  out += QLatin1Char('<') + e.name;
  for (const auto& [name, value] : e.attributes) {
    out += QLatin1Char(' ') + name + QStringLiteral("=\"") + escapeAttribute(value) + QLatin1Char('"');
  }
  out += QLatin1Char('>');
  if (e.children.empty()) {
    out += escapeText(e.text);
  } else {
    for (const XmlNode& c : e.children) {
      out += QLatin1Char('\n');
      writeTo(out, c, level + 1);
    }
    out += QLatin1Char('\n') + indent;
  }
  out += QStringLiteral("</") + e.name + QLatin1Char('>');
}

}  // namespace

XmlNode& XmlNode::add(QString childName, QString childText) {
  children.emplace_back(std::move(childName), std::move(childText));
  return children.back();
}

XmlNode& XmlNode::attr(QString attributeName, QString value) {
  attributes.emplace_back(std::move(attributeName), std::move(value));
  return *this;
}

XmlNode* XmlNode::child(const QString& childName) {
  for (XmlNode& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

const XmlNode* XmlNode::child(const QString& childName) const {
  for (const XmlNode& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

QString cleanText(const QString& text) { return dropForbidden(text).simplified(); }

QString escapeText(const QString& text) { return escaped(cleanText(text), Escape::Text); }

QString escapeAttribute(const QString& value) { return escaped(value, Escape::Attribute); }

QString writeElement(const XmlNode& element) {
  QString out;
  writeTo(out, element, 0);
  return out;
}

QString writeDocument(const XmlNode& root) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + writeElement(root);
}

XmlNode parseXml(const QString& text) {
  QXmlStreamReader reader(text);
  reader.setNamespaceProcessing(false);
  XmlNode root;
  std::vector<XmlNode*> open;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      XmlNode* node = nullptr;
      if (open.empty()) {
        if (!root.name.isEmpty())
          throw std::invalid_argument("the XML text holds more than one root element");
        root.name = reader.qualifiedName().toString();
        node = &root;
      } else {
        node = &open.back()->add(reader.qualifiedName().toString());
      }
      for (const QXmlStreamAttribute& a : reader.attributes())
        node->attr(a.qualifiedName().toString(), a.value().toString());
      open.push_back(node);
    } else if (token == QXmlStreamReader::EndElement) {
      if (!open.back()->children.empty()) open.back()->text.clear();
      open.pop_back();
    } else if (token == QXmlStreamReader::Characters && !open.empty()) {
      if (open.back()->children.empty()) open.back()->text += reader.text();
    }
  }
  if (reader.hasError() || root.name.isEmpty())
    throw std::invalid_argument("the XML text is not well-formed: " + reader.errorString().toStdString());
  return root;
}

}  // namespace zatca
