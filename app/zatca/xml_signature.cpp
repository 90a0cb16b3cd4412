#include <app/zatca/ec_key.h>
#include <app/zatca/ubl_names.h>
#include <app/zatca/xml_util.h>

namespace zatca {

namespace {

const QString kSha256 = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");
const QString kC14n11 = QStringLiteral("http://www.w3.org/2006/12/xml-c14n11");
const QString kXades = QStringLiteral("http://uri.etsi.org/01903/v1.3.2#");
const QString kXpath = QStringLiteral("http://www.w3.org/TR/1999/REC-xpath-19991116");
const QString kAlgorithm = QStringLiteral("Algorithm");

void addDigestMethod(XmlNode& parent) {
  parent.add(QStringLiteral("ds:DigestMethod")).attr(kAlgorithm, kSha256);
}

}  // namespace

QString XmlUtil::generateHash(const QString& hashInput) {
  return QString::fromLatin1(sha256(hashInput.toUtf8()).toBase64());
}

XmlNode XmlUtil::defaultUBLExtensionsSignedProperties(const QString& certificateHash, const QString& issuer,
                                                      const QString& serialNumber,
                                                      const QString& signingTime) {
  XmlNode root(QStringLiteral("xades:QualifyingProperties"));
  root.attr(QStringLiteral("Target"), QStringLiteral("signature"))
      .attr(QStringLiteral("xmlns:xades"), kXades);
  XmlNode& props = root.add(QStringLiteral("xades:SignedProperties"));
  props.attr(QStringLiteral("xmlns:xades"), kXades)
      .attr(QStringLiteral("Id"), QStringLiteral("xadesSignedProperties"));
  XmlNode& signature = props.add(QStringLiteral("xades:SignedSignatureProperties"));
  signature.add(QStringLiteral("xades:SigningTime"), signingTime);
  XmlNode& cert = signature.add(QStringLiteral("xades:SigningCertificate")).add(QStringLiteral("xades:Cert"));
  XmlNode& digest = cert.add(QStringLiteral("xades:CertDigest"));
  addDigestMethod(digest);
  digest.add(QStringLiteral("ds:DigestValue"), certificateHash);
  XmlNode& issuerSerial = cert.add(QStringLiteral("xades:IssuerSerial"));
  issuerSerial.add(QStringLiteral("ds:X509IssuerName"), issuer);
  issuerSerial.add(QStringLiteral("ds:X509SerialNumber"), serialNumber);
  return root;
}

XmlNode XmlUtil::generateUBLSignExtensionsXml(const QString& certificateBody, const QString& digitalSignature,
                                              const QString& invoiceHash,
                                              const QString& signedPropertiesHash) {
  XmlNode root(QStringLiteral("ext:UBLExtensions"));
  XmlNode& extension = root.add(QStringLiteral("ext:UBLExtension"));
  extension.add(QStringLiteral("ext:ExtensionURI"), ubl::envelopedXadesMethod());
  XmlNode& documents =
      extension.add(QStringLiteral("ext:ExtensionContent")).add(QStringLiteral("sig:UBLDocumentSignatures"));
  documents.attr(QStringLiteral("xmlns:sac"), ubl::signatureAggregateNs())
      .attr(QStringLiteral("xmlns:sbc"), ubl::signatureBasicNs())
      .attr(QStringLiteral("xmlns:sig"), ubl::signatureComponentsNs());
  XmlNode& information = documents.add(QStringLiteral("sac:SignatureInformation"));
  information.add(QStringLiteral("cbc:ID"), ubl::signatureInformationId());
  information.add(QStringLiteral("sbc:ReferencedSignatureID"), ubl::invoiceSignatureId());
  XmlNode& signature = information.add(QStringLiteral("ds:Signature"));
  signature.attr(QStringLiteral("Id"), QStringLiteral("signature"))
      .attr(QStringLiteral("xmlns:ds"), QStringLiteral("http://www.w3.org/2000/09/xmldsig#"));

  XmlNode& signedInfo = signature.add(QStringLiteral("ds:SignedInfo"));
  signedInfo.add(QStringLiteral("ds:CanonicalizationMethod")).attr(kAlgorithm, kC14n11);
  signedInfo.add(QStringLiteral("ds:SignatureMethod"))
      .attr(kAlgorithm, QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"));
  XmlNode& invoiceRef = signedInfo.add(QStringLiteral("ds:Reference"));
  invoiceRef.attr(QStringLiteral("Id"), QStringLiteral("invoiceSignedData"))
      .attr(QStringLiteral("URI"), QString());
  XmlNode& transforms = invoiceRef.add(QStringLiteral("ds:Transforms"));
  for (const char* xpath :
       {"not(//ancestor-or-self::ext:UBLExtensions)", "not(//ancestor-or-self::cac:Signature)",
        "not(//ancestor-or-self::cac:AdditionalDocumentReference[cbc:ID='QR'])"}) {
    transforms.add(QStringLiteral("ds:Transform"))
        .attr(kAlgorithm, kXpath)
        .add(QStringLiteral("ds:XPath"), QString::fromLatin1(xpath));
  }
  transforms.add(QStringLiteral("ds:Transform")).attr(kAlgorithm, kC14n11);
  addDigestMethod(invoiceRef);
  invoiceRef.add(QStringLiteral("ds:DigestValue"), invoiceHash);
  XmlNode& propsRef = signedInfo.add(QStringLiteral("ds:Reference"));
  propsRef
      .attr(QStringLiteral("Type"), QStringLiteral("http://www.w3.org/2000/09/xmldsig#SignatureProperties"))
      .attr(QStringLiteral("URI"), QStringLiteral("#xadesSignedProperties"));
  addDigestMethod(propsRef);
  propsRef.add(QStringLiteral("ds:DigestValue"), signedPropertiesHash);

  signature.add(QStringLiteral("ds:SignatureValue"), digitalSignature);
  signature.add(QStringLiteral("ds:KeyInfo"))
      .add(QStringLiteral("ds:X509Data"))
      .add(QStringLiteral("ds:X509Certificate"), certificateBody);
  signature.add(QStringLiteral("ds:Object"), QStringLiteral("SIGNED_PROPERTIES_PLACEHOLDER"));
  return root;
}

std::pair<XmlNode, XmlNode> XmlUtil::generateQrAndSignatureXMl(const QString& qrText) {
  XmlNode qr(QStringLiteral("cac:AdditionalDocumentReference"));
  qr.add(QStringLiteral("cbc:ID"), QStringLiteral("QR"));
  qr.add(QStringLiteral("cac:Attachment"))
      .add(QStringLiteral("cbc:EmbeddedDocumentBinaryObject"), qrText)
      .attr(QStringLiteral("mimeCode"), QStringLiteral("text/plain"));
  XmlNode signature(QStringLiteral("cac:Signature"));
  signature.add(QStringLiteral("cbc:ID"), ubl::invoiceSignatureId());
  signature.add(QStringLiteral("cbc:SignatureMethod"), ubl::envelopedXadesMethod());
  return {std::move(qr), std::move(signature)};
}

}  // namespace zatca
