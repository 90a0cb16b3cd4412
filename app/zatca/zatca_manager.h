#pragma once
// The phase-2 signing of one e-invoice document: its hash, the device's
// signature over it, the nine-field QR text and the signed document with its
// XAdES block. The gateway recomputes every hash from the bytes it gets, so
// each text here is built byte for byte, never by a general serializer.
//
//   ZatcaManager& m = ZatcaManager::instance();
//   m.initializeZatca(certificatePem, privateKeyPem, sellerName, vat, seller);
//   ZatcaQr qr = m.generateZatcaQrInit(icv, invoice);
//   QString qrText = m.getQrString(qr);
//   QString signedXml = m.generateUBLXml(qr.digitalSignature, qr.invoiceHash, qr.xmlString, qrText, now);
//
// Used on the UI thread, one document at a time; its fields are set before
// every document and belong to that document's environment.

#include <app/zatca/certificate_util.h>
#include <app/zatca/einvoice_document.h>
#include <app/zatca/einvoice_seller.h>
#include <app/zatca/xml_text.h>

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zatca {

// The result of one signing pass.
struct ZatcaQr {
  QString sellerName;
  QString vatNumber;
  // The issue date and time, "yyyy-MM-ddTHH:mm:ss".
  QString timestamp;
  QString invoiceHash;
  QString digitalSignature;
  QString publicKey;
  QString certificateSignature;
  // The caller's document; it outlives the pass.
  const BaseInvoice* invoice = nullptr;
  // The unsigned document, with its declaration.
  QString xmlString;
  // Its tree, as this pass built it: the signed document is made from it
  // without reading xmlString back.
  std::shared_ptr<const XmlNode> document;
};

// CR LF made LF, every run of white space that ends a line removed (with the
// line break when the run spans it), both ends trimmed.
QString normalizeXml(const QString& text);
// The text the invoice hash is taken over, from the Invoice element written
// alone (no declaration, no signature block or references yet): normalized,
// then the white space the three cut-out elements leave in the signed
// document put back where they stand.
QString invoiceHashInput(const QString& invoiceElementText);

class ZatcaManager {
 public:
  static ZatcaManager& instance();

  void initializeZatca(QString certificate, QString privateKey, QString sellerName, QString vatNumber,
                       Supplier supplier);

  // Throws StateError before initializeZatca, CryptoError for a key or a
  // certificate that does not read.
  ZatcaQr generateZatcaQrInit(qint64 icv, const BaseInvoice& invoice) const;
  // The nine fields as TLV in Base64. Throws std::length_error for a field
  // over 255 bytes.
  QString getQrString(const ZatcaQr& qr) const;
  // The signed document text, with its declaration. `signingTime`: UTC,
  // "yyyy-MM-ddTHH:mm:ssZ". Throws StateError, CryptoError,
  // std::invalid_argument for an unsigned text that does not parse.
  QString generateUBLXml(const QString& digitalSignature, const QString& invoiceHash,
                         const QString& unsignedXml, const QString& qrText, const QString& signingTime) const;
  // The same from the pass's own answer: its tree when it holds one.
  QString generateUBLXml(const ZatcaQr& qr, const QString& qrText, const QString& signingTime) const;

  // The signed-properties part of a properties text, and the text its digest
  // is taken over (exposed for the checks of the signed block).
  static QString extractSignedProperties(const QString& propertiesText);
  static QString signedPropertiesHashInput(const QString& signedProperties);

  // Tests only: back to the state before any initializeZatca.
  void resetForTesting();

 private:
  QString signedDocument(XmlNode root, const QString& digitalSignature, const QString& invoiceHash,
                         const QString& qrText, const QString& signingTime) const;
  ZatcaManager() = default;
  void requireInitialized() const;
  // The certificate's parts the signature names, read once per certificate.
  const CertificateInfo& certificateInfo() const;

  std::optional<QString> privateKey_;
  std::optional<QString> certificate_;
  mutable std::optional<std::pair<QString, CertificateInfo>> certificateInfo_;
  std::optional<Supplier> supplier_;
  std::optional<QString> sellerName_;
  std::optional<QString> vatNumber_;
};

}  // namespace zatca
