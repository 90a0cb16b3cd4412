#include <app/zatca/certificate_util.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/qr_generator.h>
#include <app/zatca/signature_util.h>
#include <app/zatca/simple_zatca_manager.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_manager.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace zatca {

namespace {

const QString kDsNamespace = QStringLiteral(" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"");
const QString kPlaceholder = QStringLiteral("<ds:Object>SIGNED_PROPERTIES_PLACEHOLDER</ds:Object>");
const QString kIndent28(28, QLatin1Char(' '));

QString insertBefore(QString text, const QString& marker, const QString& insert) {
  const qsizetype at = text.indexOf(marker);
  if (at >= 0) text.insert(at, insert);
  return text;
}

QString indentForDocument(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 1; i < lines.size(); ++i) lines[i].prepend(kIndent28);
  return lines.join(QLatin1Char('\n'));
}

QString localName(const QString& name) {
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  return colon < 0 ? name : name.mid(colon + 1);
}

QByteArray decoded(const QString& base64) { return QByteArray::fromBase64(base64.toLatin1()); }

// Inserts the QR reference and the signature reference, in that order,
// before the seller party.
void insertReferences(XmlNode& root, XmlNode qrRef, XmlNode signatureRef) {
  auto at = root.children.begin();
  while (at != root.children.end() && localName(at->name) != QLatin1String("AccountingSupplierParty")) ++at;
  root.children.insert(at, std::move(qrRef));
  root.children.insert(at, std::move(signatureRef));
}

// The signed document's layout with empty parts where the signature block
// and the references go. Cut out, they leave the same white space as the
// finished ones, so its hash is the signed document's.
QString signedLayout(XmlNode root) {
  root.children.push_front(XmlNode(QStringLiteral("ext:UBLExtensions")));
  auto [qrRef, signatureRef] = XmlUtil::generateQrAndSignatureXMl(QString());
  insertReferences(root, std::move(qrRef), std::move(signatureRef));
  return writeDocument(root);
}

}  // namespace

QString normalizeXml(const QString& text) {
  static const QRegularExpression trailing(QStringLiteral("\\s+$"), QRegularExpression::MultilineOption);
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(trailing, QString());
  return out.trimmed();
}

QString invoiceHashInput(const QString& invoiceElementText) {
  QString text = normalizeXml(invoiceElementText);
  text = insertBefore(text, QStringLiteral("<cbc:ProfileID>reporting:1.0</cbc:ProfileID>"),
                      QStringLiteral("\n    "));
  return insertBefore(text, QStringLiteral("<cac:AccountingSupplierParty>"), QStringLiteral("\n    \n    "));
}

ZatcaManager& ZatcaManager::instance() {
  static ZatcaManager manager;
  return manager;
}

void ZatcaManager::initializeZatca(QString certificate, QString privateKey, QString sellerName,
                                   QString vatNumber, Supplier supplier) {
  certificate_ = std::move(certificate);
  privateKey_ = std::move(privateKey);
  sellerName_ = std::move(sellerName);
  vatNumber_ = std::move(vatNumber);
  supplier_.emplace(std::move(supplier));
}

void ZatcaManager::resetForTesting() {
  privateKey_.reset();
  certificate_.reset();
  supplier_.reset();
  sellerName_.reset();
  vatNumber_.reset();
}

const CertificateInfo& ZatcaManager::certificateInfo() const {
  if (!certificateInfo_ || certificateInfo_->first != *certificate_)
    certificateInfo_.emplace(*certificate_, CertificateUtil::getCertificateInfo(*certificate_));
  return certificateInfo_->second;
}

void ZatcaManager::requireInitialized() const {
  if (!supplier_ || !privateKey_ || !certificate_ || !sellerName_ || !vatNumber_)
    throw StateError(
        "Supplier, private key, certificate, seller name, and seller TRN must be initialized before "
        "generating the QR code.");
}

ZatcaQr ZatcaManager::generateZatcaQrInit(qint64 icv, const BaseInvoice& invoice) const {
  requireInitialized();
  auto document = std::make_shared<const XmlNode>(XmlUtil::generateZATCAXml(invoice, *supplier_, icv));
  const XmlNode& root = *document;
  ZatcaQr qr;
  qr.xmlString = writeDocument(root);
  qr.document = document;
  const QByteArray canonical = XmlUtil::canonicalHashInput(signedLayout(root));
  // The text procedure of the hash input must agree with the canonical form
  // for everything this writer produces.
  Q_ASSERT_X(canonical == invoiceHashInput(writeElement(root)).toUtf8(), "ZatcaManager",
             "the hash input of the text procedure differs from the canonical form");
  qr.invoiceHash = QString::fromLatin1(sha256(canonical).toBase64());
  qr.digitalSignature = SignatureUtil::createInvoiceDigitalSignature(qr.invoiceHash, *privateKey_);
  const CertificateInfo& info = certificateInfo();
  const QDateTime issued =
      QDateTime::fromString(invoice.issueDate + QLatin1Char('T') + invoice.issueTime, Qt::ISODate);
  if (!issued.isValid()) throw std::invalid_argument("The invoice's issue date or time is not valid.");
  qr.timestamp = issued.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  qr.sellerName = *sellerName_;
  qr.vatNumber = *vatNumber_;
  qr.publicKey = info.publicKey;
  qr.certificateSignature = info.signature;
  qr.invoice = &invoice;
  return qr;
}

QString ZatcaManager::getQrString(const ZatcaQr& qr) const {
  const double total = qr.invoice ? qr.invoice->totalAmount : 0;
  const double tax = qr.invoice ? qr.invoice->taxAmount : 0;
  return tlvToBase64(generateTlv({
      {1, qr.sellerName},
      {2, qr.vatNumber},
      {3, qr.timestamp},
      {4, XmlUtil::amount(total)},
      {5, XmlUtil::amount(tax)},
      {6, qr.invoiceHash},
      {7, qr.digitalSignature},
      {8, decoded(qr.publicKey)},
      {9, decoded(qr.certificateSignature)},
  }));
}

QString ZatcaManager::extractSignedProperties(const QString& propertiesText) {
  const QString endTag = QStringLiteral("</xades:SignedProperties>");
  const qsizetype start = propertiesText.indexOf(QStringLiteral("<xades:SignedProperties"));
  const qsizetype end = start < 0 ? -1 : propertiesText.indexOf(endTag, start);
  if (start < 0 || end < 0)
    throw std::invalid_argument("No <xades:SignedProperties> element in the QualifyingProperties block.");
  return propertiesText.mid(start, end + endTag.size() - start);
}

QString ZatcaManager::signedPropertiesHashInput(const QString& signedProperties) {
  if (signedProperties.contains(QStringLiteral("xmlns:ds")))
    throw std::invalid_argument(
        "The <xades:SignedProperties> written into the invoice must not declare xmlns:ds - it inherits the "
        "prefix from <ds:Signature>. Declaring it there makes the submitted element disagree with the string "
        "ZATCA hashes, and the gateway rejects the invoice with \"signed-properties-hashing: Invalid signed "
        "properties hashing\".");
  QString text = signedProperties;
  // Built once: a pattern compiled per document cost more than the hash.
  static const QRegularExpression startTag(
      QStringLiteral("<(ds:DigestMethod|ds:DigestValue|ds:X509IssuerName|ds:X509SerialNumber)(?=[\\s>/])"));
  static const QString withNamespace = QStringLiteral("<\\1") + kDsNamespace;
  text.replace(startTag, withNamespace);
  static const QRegularExpression empty(QStringLiteral("<(ds:[A-Za-z0-9_.-]+)([^<>]*)></\\1>"));
  text.replace(empty, QStringLiteral("<\\1\\2/>"));
  return text;
}

QString ZatcaManager::generateUBLXml(const ZatcaQr& qr, const QString& qrText,
                                     const QString& signingTime) const {
  if (!qr.document)
    return generateUBLXml(qr.digitalSignature, qr.invoiceHash, qr.xmlString, qrText, signingTime);
  requireInitialized();
  return signedDocument(*qr.document, qr.digitalSignature, qr.invoiceHash, qrText, signingTime);
}

QString ZatcaManager::generateUBLXml(const QString& digitalSignature, const QString& invoiceHash,
                                     const QString& unsignedXml, const QString& qrText,
                                     const QString& signingTime) const {
  requireInitialized();
  return signedDocument(parseXml(unsignedXml), digitalSignature, invoiceHash, qrText, signingTime);
}

QString ZatcaManager::signedDocument(XmlNode root, const QString& digitalSignature,
                                     const QString& invoiceHash, const QString& qrText,
                                     const QString& signingTime) const {
  const CertificateInfo& info = certificateInfo();
  const QString properties = indentForDocument(writeElement(
      XmlUtil::defaultUBLExtensionsSignedProperties(info.hash, info.issuer, info.serialNumber, signingTime)));
  const QString propertiesDigest =
      hexDigestBase64(signedPropertiesHashInput(extractSignedProperties(properties)).toUtf8());

  root.children.push_front(XmlUtil::generateUBLSignExtensionsXml(
      CertificateUtil::cleanCertificatePem(*certificate_), digitalSignature, invoiceHash, propertiesDigest));
  auto [qrRef, signatureRef] = XmlUtil::generateQrAndSignatureXMl(qrText);
  insertReferences(root, std::move(qrRef), std::move(signatureRef));

  QString text = writeDocument(root);
  const qsizetype slot = text.indexOf(kPlaceholder);
  if (slot >= 0)
    text.replace(slot, kPlaceholder.size(),
                 QStringLiteral("<ds:Object>\n") + kIndent28 + properties + QLatin1Char('\n') + kIndent28 +
                     QStringLiteral("</ds:Object>"));
  return text;
}

}  // namespace zatca
