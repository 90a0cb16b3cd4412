#include <app/zatca/ec_key.h>
#include <app/zatca/ubl_names.h>
#include <app/zatca/xml_util.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

namespace zatca {

namespace {

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// The three parts the signature's XPath transforms leave out of what is
// signed: they hold the hash, or values made from it.
constexpr const char* kPruned[] = {
    "//ext:UBLExtensions",
    "//cac:Signature",
    "//cac:AdditionalDocumentReference[cbc:ID='QR']",
};

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using Context = std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)>;
using Result = std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>;

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

QByteArray XmlUtil::canonicalHashInput(const QString& documentText) {
  initOnce();
  const QByteArray bytes = documentText.toUtf8();
  // Blanks are kept: the indentation between elements is part of what is
  // signed.
  Doc doc(xmlReadMemory(bytes.constData(), int(bytes.size()), "invoice.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
          xmlFreeDoc);
  if (!doc) throw std::invalid_argument("The e-invoice document is not well-formed XML.");

  Context context(xmlXPathNewContext(doc.get()), xmlXPathFreeContext);
  if (!context) throw std::runtime_error("The e-invoice document could not be searched.");
  const QByteArray ext = ubl::extensionNs().toUtf8(), cac = ubl::aggregateNs().toUtf8(),
                   cbc = ubl::basicNs().toUtf8();
  xmlXPathRegisterNs(context.get(), x("ext"), x(ext.constData()));
  xmlXPathRegisterNs(context.get(), x("cac"), x(cac.constData()));
  xmlXPathRegisterNs(context.get(), x("cbc"), x(cbc.constData()));
  for (const char* path : kPruned) {
    Result found(xmlXPathEvalExpression(x(path), context.get()), xmlXPathFreeObject);
    if (!found || !found->nodesetval) continue;
    const std::set<xmlNodePtr> matched(found->nodesetval->nodeTab,
                                       found->nodesetval->nodeTab + found->nodesetval->nodeNr);
    for (xmlNodePtr node : matched) {
      bool inside = false;  // a match within a match goes with its outer one
      for (xmlNodePtr up = node->parent; up && !inside; up = up->parent) inside = matched.count(up) > 0;
      if (inside) continue;
      // The white space around a cut element stays, as the transform keeps it.
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
  }

  xmlChar* out = nullptr;
  const int n = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_1, nullptr, 0, &out);
  if (n < 0 || !out) throw std::runtime_error("The e-invoice document could not be canonicalized.");
  QByteArray canonical(reinterpret_cast<const char*>(out), n);
  xmlFree(out);
  return canonical;
}

QString XmlUtil::invoiceHashOf(const QString& documentText) {
  return QString::fromLatin1(sha256(canonicalHashInput(documentText)).toBase64());
}

}  // namespace zatca
