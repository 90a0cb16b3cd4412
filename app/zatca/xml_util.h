#pragma once
// The unsigned UBL 2.1 Invoice of one e-invoice document, in the element order
// and number forms the gateway expects of simplified documents in reporting
// mode. The signing adds its blocks to this tree before it is written.

#include <app/zatca/einvoice_document.h>
#include <app/zatca/einvoice_seller.h>
#include <app/zatca/xml_text.h>

#include <QtGlobal>

#include <utility>
#include <vector>

namespace zatca {

// The lines of one VAT rate with the document's allowances and charges of
// that rate: their taxable amount and VAT, in halalas. `percent` is the rate in the percent form, also the
// group's key.
struct TaxSubtotal {
  QString percent;
  double taxable = 0;
  double vat = 0;
};

class XmlUtil {
 public:
  XmlUtil() = delete;

  // The document as a tree for writeDocument. `icv`: the invoice counter
  // value of this document. Never fails on the values themselves: an empty
  // text gives an element with a start and an end tag only.
  static XmlNode generateZATCAXml(const BaseInvoice& invoice, const Supplier& seller, qint64 icv);

  // The lines and the document-level allowances and charges grouped by
  // rate, in the order the rates first appear.
  static std::vector<TaxSubtotal> taxSubtotals(const std::vector<InvoiceLine>& lines,
                                               const std::vector<DocumentCharge>& charges = {});
  // Appends one cac:TaxSubtotal to a cac:TaxTotal.
  static void addTaxSubtotal(XmlNode& taxTotal, const TaxSubtotal& subtotal);

  // Amount form: two decimals, halves away from zero on the stored value.
  static QString amount(double v);
  // Quantity form: the shortest text that reads back, with a fraction part.
  static QString quantity(double v);
  // Percent form: two decimals.
  static QString percent(double v);

  // The invoice hash: Base64 of the SHA-256 of the text's UTF-8 bytes (44
  // characters).
  static QString generateHash(const QString& hashInput);

  // What the gateway hashes of a document text (signed or not, ours or
  // returned): the text parsed with its blanks, the signature block, the QR
  // reference and the signature reference cut out, in C14N 1.1 form. Throws
  // std::invalid_argument for text that is not well-formed.
  static QByteArray canonicalHashInput(const QString& documentText);
  // The invoice hash of a document text: Base64 of the SHA-256 of its
  // canonicalHashInput.
  static QString invoiceHashOf(const QString& documentText);

  // The xades:QualifyingProperties of the signature block.
  static XmlNode defaultUBLExtensionsSignedProperties(const QString& certificateHash, const QString& issuer,
                                                      const QString& serialNumber,
                                                      const QString& signingTime);
  // The ext:UBLExtensions block; its ds:Object holds the text
  // "SIGNED_PROPERTIES_PLACEHOLDER" until the properties text replaces it.
  static XmlNode generateUBLSignExtensionsXml(const QString& certificateBody, const QString& digitalSignature,
                                              const QString& invoiceHash,
                                              const QString& signedPropertiesHash);
  // The QR reference and the signature reference, in that order.
  static std::pair<XmlNode, XmlNode> generateQrAndSignatureXMl(const QString& qrText);
};

}  // namespace zatca
