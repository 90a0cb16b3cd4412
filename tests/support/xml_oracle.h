#pragma once
// libxml2 as an outside reader of the e-invoice XML we write: it parses the
// text as the gateway would (no network, blanks kept, since the indentation
// is part of what gets hashed) and gives its C14N 1.1 canonical form, over a
// node set that holds every node of the document including its namespace
// nodes (without them the canonical form drops the namespace declarations).
// Header only: just the test binaries that link libxml2 include it.

#include <app/zatca/ubl_names.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <stdexcept>

namespace test_support {

class ParsedXml {
 public:
  explicit ParsedXml(const QByteArray& text)
      : doc_(xmlReadMemory(text.constData(), int(text.size()), "invoice.xml", "UTF-8", XML_PARSE_NONET),
             xmlFreeDoc) {}

  bool ok() const { return doc_ != nullptr; }

  // The C14N 1.1 form (without comments) of the whole document.
  QByteArray canonical() const {
    need();
    auto nodes = eval("(//. | //@* | //namespace::*)");
    xmlChar* out = nullptr;
    const int n = xmlC14NDocDumpMemory(doc_.get(), nodes->nodesetval, XML_C14N_1_1, nullptr, 0, &out);
    if (n < 0) throw std::runtime_error("C14N failed");
    QByteArray text(reinterpret_cast<const char*>(out), n);
    xmlFree(out);
    return text;
  }

  // Takes every node matching the XPath expression out of the document
  // (with its subtree); the white space around it stays. Answers how many.
  int remove(const char* xpath) {
    auto r = eval(xpath);
    const int n = r->nodesetval ? r->nodesetval->nodeNr : 0;
    for (int i = 0; i < n; ++i) {
      xmlNodePtr node = r->nodesetval->nodeTab[i];
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
    return n;
  }

  // Nodes matching an XPath expression; the prefixes inv (the Invoice
  // namespace), cac, cbc, ext, ds, xades and sig are bound.
  int count(const char* xpath) const {
    auto r = eval(xpath);
    return r->nodesetval ? r->nodesetval->nodeNr : 0;
  }

  // The text content of every matching node, as the parser gives it.
  QStringList texts(const char* xpath) const {
    auto r = eval(xpath);
    QStringList out;
    if (!r->nodesetval) return out;
    for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
      xmlChar* c = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
      out << QString::fromUtf8(reinterpret_cast<const char*>(c));
      xmlFree(c);
    }
    return out;
  }
  QString text(const char* xpath) const {
    const QStringList all = texts(xpath);
    return all.isEmpty() ? QString() : all.first();
  }

 private:
  using Result = std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>;

  void need() const {
    if (!doc_) throw std::runtime_error("the text did not parse as XML");
  }

  Result eval(const char* xpath) const {
    need();
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc_.get()),
                                                                         xmlXPathFreeContext);
    const auto bind = [&](const char* prefix, const char* uri) {
      xmlXPathRegisterNs(ctx.get(), reinterpret_cast<const xmlChar*>(prefix),
                         reinterpret_cast<const xmlChar*>(uri));
    };
    bind("inv", zatca::ubl::invoiceNs().toUtf8().constData());
    bind("cac", zatca::ubl::aggregateNs().toUtf8().constData());
    bind("cbc", zatca::ubl::basicNs().toUtf8().constData());
    bind("ext", zatca::ubl::extensionNs().toUtf8().constData());
    bind("ds", "http://www.w3.org/2000/09/xmldsig#");
    bind("xades", "http://uri.etsi.org/01903/v1.3.2#");
    bind("sig", zatca::ubl::signatureComponentsNs().toUtf8().constData());
    Result r(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx.get()), xmlXPathFreeObject);
    if (!r) throw std::runtime_error(std::string("bad XPath: ") + xpath);
    return r;
  }

  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
};

}  // namespace test_support
