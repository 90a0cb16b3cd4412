#include <app/core/failure.h>
#include <app/platform/modules.h>
#include <app/zatca/certificate_manager.h>
#include <app/zatca/certificate_util.h>
#include <app/zatca/der.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/signature_util.h>
#include <app/zatca/simple_zatca_manager.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_csr_generator.h>
#include <app/zatca/zatca_manager.h>
#include <app/zatca/zatca_onboarding_service.h>
#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/missing_module.h>
#include <tests/support/outside_tool.h>
#include <tests/support/xml_oracle.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

using namespace zatca;
using test_support::DeviceAuthority;

const QString kSigningTime = QStringLiteral("2024-03-01T11:05:09Z");

std::map<int, QByteArray> decodeTlv(const QString& base64) {
  const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
  std::map<int, QByteArray> out;
  for (qsizetype i = 0; i + 2 <= bytes.size();) {
    const int tag = static_cast<unsigned char>(bytes[i]);
    const int length = static_cast<unsigned char>(bytes[i + 1]);
    out[tag] = bytes.mid(i + 2, length);
    i += 2 + length;
  }
  return out;
}

std::vector<InvoiceLine> tenLines() {
  std::vector<InvoiceLine> lines;
  for (int i = 1; i <= 10; ++i)
    lines.push_back(test_support::line(QStringLiteral("Item & <%1>").arg(i), i, 10.0 * i, 15, i));
  return lines;
}

// Writes `bytes` into the folder and answers the path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

struct ToolRun {
  int exitCode = -1;
  QString output;
};
ToolRun openssl(const QStringList& args) {
  const test_support::ToolRun run = test_support::runTool(QStringLiteral("openssl"), args, 20000, true);
  return {run.exitCode, QString::fromLocal8Bit(run.out)};
}

// A device with its key and a certificate from the test authority, and one
// ten-line invoice signed with them.
class SigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
    certificate_ = authority_.issueForKey(key_);
    ZatcaManager::instance().initializeZatca(certificate_, key_, QStringLiteral("Al Noor Trading"),
                                             QStringLiteral("399999999900003"), test_support::sampleSeller());
  }
  void TearDown() override { ZatcaManager::instance().resetForTesting(); }

  struct Signed {
    ZatcaQr qr;
    QString qrText;
    QString xml;
  };
  Signed sign(const BaseInvoice& invoice) {
    ZatcaManager& m = ZatcaManager::instance();
    Signed s{m.generateZatcaQrInit(7, invoice), {}, {}};
    s.qrText = m.getQrString(s.qr);
    s.xml = m.generateUBLXml(s.qr.digitalSignature, s.qr.invoiceHash, s.qr.xmlString, s.qrText, kSigningTime);
    // The sale signs from the tree it built; the document read back from its
    // text must give the same signed document.
    EXPECT_EQ(m.generateUBLXml(s.qr, s.qrText, kSigningTime), s.xml);
    return s;
  }

  DeviceAuthority authority_;
  QString key_;
  QString certificate_;
  SimplifiedInvoice invoice_ = test_support::simplifiedInvoice(tenLines(), 82.5, 632.5);
};

TEST_F(SigningTest, TheSignedDocumentWithoutItsSignaturePartsCanonicalizesToTheHashInputAndItsDigest) {
  const Signed s = sign(invoice_);
  test_support::ParsedXml doc(s.xml.toUtf8());
  ASSERT_TRUE(doc.ok());
  const QString digest = doc.text("//ds:Reference[@Id='invoiceSignedData']/ds:DigestValue");
  EXPECT_EQ(digest, s.qr.invoiceHash);
  EXPECT_EQ(s.qr.invoiceHash.size(), 44);

  EXPECT_EQ(doc.remove("//ext:UBLExtensions"), 1);
  EXPECT_EQ(doc.remove("//cac:AdditionalDocumentReference[cbc:ID='QR']"), 1);
  EXPECT_EQ(doc.remove("//cac:Signature"), 1);
  const QByteArray canonical = doc.canonical();
  EXPECT_EQ(
      QString::fromUtf8(canonical),
      invoiceHashInput(writeElement(XmlUtil::generateZATCAXml(invoice_, test_support::sampleSeller(), 7))));
  EXPECT_EQ(QString::fromLatin1(sha256(canonical).toBase64()), digest);
}

// Every kind of document the writer produces: the hash is the canonical
// form of the pruned signed document, and the text procedure of the hash
// input gives the same bytes.
TEST_F(SigningTest, EveryDocumentHashesToTheCanonicalFormOfItsPrunedSelfAndTheTextProcedureAgrees) {
  const zatca::InvoiceCancellation debit(QStringLiteral("Price adjustment"), QStringLiteral("INV-LW1-001"),
                                         ZATCAPaymentMethods::bankCard);
  const SimplifiedCreditNoteInvoice credit = test_support::creditNote();
  const SimplifiedDebitNoteInvoice debitNote(
      QStringLiteral("DN-1"), QStringLiteral("a0d1c7e2-1b2c-4d5e-8f90-123456789abc"),
      QStringLiteral("2024-03-02"), QStringLiteral("09:00:00"),
      {test_support::line(QStringLiteral("Tea"), 1, 10, 15)}, 1.5, 11.5, QStringLiteral("aGFzaA=="), debit);
  const SimplifiedInvoice arabic = test_support::simplifiedInvoice(
      {test_support::line(QString::fromUtf8("قهوة عربية"), 2, 40, 15)}, 6, 46);
  const SimplifiedInvoice escaped = test_support::simplifiedInvoice(
      {test_support::line(QStringLiteral("Fish & <chips> \"large\" 'hot' ]]> \t tab"), 1, 10, 15)}, 1.5,
      11.5);
  const SimplifiedInvoice rates =
      test_support::simplifiedInvoice({test_support::line(QStringLiteral("Tea"), 1, 100, 15, 1),
                                       test_support::line(QStringLiteral("Dates"), 1, 20, 5, 2),
                                       test_support::line(QStringLiteral("Milk"), 3, 10, 15, 3)},
                                      20.5, 150.5);
  const std::pair<const char*, const BaseInvoice*> documents[] = {
      {"sale", &invoice_}, {"credit note", &credit}, {"debit note", &debitNote},
      {"Arabic", &arabic}, {"escaped", &escaped},    {"two rates", &rates}};
  for (const auto& [name, document] : documents) {
    SCOPED_TRACE(name);
    const Signed s = sign(*document);
    EXPECT_EQ(XmlUtil::invoiceHashOf(s.xml), s.qr.invoiceHash);
    EXPECT_EQ(
        XmlUtil::canonicalHashInput(s.xml),
        invoiceHashInput(writeElement(XmlUtil::generateZATCAXml(*document, test_support::sampleSeller(), 7)))
            .toUtf8());
    // The outside reader agrees.
    test_support::ParsedXml doc(s.xml.toUtf8());
    doc.remove("//ext:UBLExtensions");
    doc.remove("//cac:AdditionalDocumentReference[cbc:ID='QR']");
    doc.remove("//cac:Signature");
    EXPECT_EQ(QString::fromLatin1(sha256(doc.canonical()).toBase64()), s.qr.invoiceHash);
  }
}

// A document written another way (as a returned one may be) hashes by what
// it says, not by its spelling.
TEST_F(SigningTest, ADocumentSpelledOtherwiseHashesTheSameAndOneThatSaysOtherwiseDoesNot) {
  const Signed s = sign(invoice_);
  QString spelled = s.xml;
  spelled.replace(QStringLiteral("<cbc:StreetName></cbc:StreetName>"), QStringLiteral("<cbc:StreetName/>"));
  spelled.replace(QStringLiteral("mimeCode=\"text/plain\""), QStringLiteral("mimeCode='text/plain'"));
  spelled.replace(QStringLiteral("&lt;1&gt;"), QStringLiteral("&lt;1>"));
  spelled.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  ASSERT_NE(spelled, s.xml);
  EXPECT_EQ(XmlUtil::invoiceHashOf(spelled), s.qr.invoiceHash);
  QString changed = s.xml;
  changed.replace(QStringLiteral("Item &amp; &lt;1&gt;"), QStringLiteral("Item &amp; &lt;2&gt;"));
  EXPECT_NE(XmlUtil::invoiceHashOf(changed), s.qr.invoiceHash);
  EXPECT_THROW(XmlUtil::invoiceHashOf(QStringLiteral("<Invoice>")), std::invalid_argument);
}

TEST_F(SigningTest, TheSignatureVerifiesWithTheCertificatesKeyAndDiffersEachTimeWhileTheHashDoesNot) {
  const Signed a = sign(invoice_);
  const Signed b = sign(invoice_);
  EXPECT_EQ(a.qr.invoiceHash, b.qr.invoiceHash);
  EXPECT_NE(a.qr.digitalSignature, b.qr.digitalSignature);

  const QByteArray hashBytes = QByteArray::fromBase64(a.qr.invoiceHash.toLatin1());
  const QByteArray signature = QByteArray::fromBase64(a.qr.digitalSignature.toLatin1());
  const QByteArray publicKey = QByteArray::fromBase64(a.qr.publicKey.toLatin1());
  EXPECT_TRUE(verifySignature(publicKey, hashBytes, signature));
  EXPECT_FALSE(verifySignature(publicKey, hashBytes + "x", signature));

  QTemporaryDir dir;
  const QString pub = write(dir, QStringLiteral("pub.der"), publicKey);
  const QString sig = write(dir, QStringLiteral("sig.der"), signature);
  const QString data = write(dir, QStringLiteral("hash.bin"), hashBytes);
  const ToolRun run = openssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-keyform"),
                               QStringLiteral("DER"), QStringLiteral("-verify"), pub,
                               QStringLiteral("-signature"), sig, data});
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("Verified OK")));
}

TEST_F(SigningTest, TheQrHoldsTheNineFieldsWithTheKeyAndCertificateSignatureAsBytes) {
  const Signed s = sign(invoice_);
  const std::map<int, QByteArray> tlv = decodeTlv(s.qrText);
  ASSERT_EQ(tlv.size(), 9u);
  test_support::ParsedXml doc(s.xml.toUtf8());
  EXPECT_EQ(tlv.at(1), doc.text("//cac:AccountingSupplierParty//cbc:RegistrationName").toUtf8());
  EXPECT_EQ(tlv.at(2), QByteArray("399999999900003"));
  EXPECT_EQ(tlv.at(3), QByteArray("2024-03-01T14:05:09"));
  EXPECT_EQ(tlv.at(4), QByteArray("632.50"));
  EXPECT_EQ(tlv.at(5), QByteArray("82.50"));
  EXPECT_EQ(tlv.at(6), s.qr.invoiceHash.toLatin1());
  EXPECT_EQ(tlv.at(6).size(), 44);
  EXPECT_EQ(tlv.at(7), s.qr.digitalSignature.toLatin1());
  ASSERT_EQ(tlv.at(8).size(), 88);
  EXPECT_EQ(tlv.at(8).left(2), QByteArray::fromHex("3056"));
  EXPECT_EQ(tlv.at(8), EcPrivateKey::fromPem(key_).publicKeyInfo());

  // Tag 9 is the certificate's own signature, as OpenSSL reads it.
  const QByteArray pem = certificate_.toLatin1();
  BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(cert, nullptr);
  const ASN1_BIT_STRING* bits = nullptr;
  X509_get0_signature(&bits, nullptr, cert);
  EXPECT_EQ(tlv.at(9),
            QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bits)), ASN1_STRING_length(bits)));
  X509_free(cert);

  // The QR in the document is the one the pass made.
  EXPECT_EQ(doc.text("//cac:AdditionalDocumentReference[cbc:ID='QR']//cbc:EmbeddedDocumentBinaryObject"),
            s.qrText);
}

TEST_F(SigningTest, TheSignatureBlockNamesTheCertificateByItsDigestIssuerAndLongSerial) {
  const Signed s = sign(invoice_);
  test_support::ParsedXml doc(s.xml.toUtf8());
  const CertificateInfo info = CertificateUtil::getCertificateInfo(certificate_);
  EXPECT_EQ(info.serialNumber, authority_.lastSerial());
  EXPECT_GT(info.serialNumber.size(), 20);  // beyond any 64-bit integer
  EXPECT_EQ(doc.text("//ds:X509SerialNumber"), authority_.lastSerial());
  EXPECT_EQ(doc.text("//ds:X509IssuerName"),
            QStringLiteral("CN=TSZEINVOICE-SubCA-1, DC=extgazt, DC=gov, DC=local"));
  EXPECT_EQ(doc.text("//xades:CertDigest/ds:DigestValue"), info.hash);
  EXPECT_EQ(info.hash.size(), 88);
  EXPECT_EQ(doc.text("//ds:X509Certificate"), CertificateUtil::cleanCertificatePem(certificate_));
  EXPECT_EQ(doc.text("//ds:SignatureValue"), s.qr.digitalSignature);
  EXPECT_EQ(doc.text("//xades:SigningTime"), kSigningTime);
  // The block is the first child, the two references stand before the seller.
  EXPECT_EQ(doc.count("/inv:Invoice/*[1][self::ext:UBLExtensions]"), 1);
  EXPECT_EQ(doc.count("//cac:AccountingSupplierParty/preceding-sibling::*[1][self::cac:Signature]"), 1);
  EXPECT_EQ(
      doc.count(
          "//cac:Signature/preceding-sibling::*[1][self::cac:AdditionalDocumentReference[cbc:ID='QR']]"),
      1);
}

TEST_F(SigningTest, TheSignedPropertiesDigestIsTakenOverTheirOwnTextWithFourDsDeclarations) {
  const Signed s = sign(invoice_);
  const qsizetype start = s.xml.indexOf(QStringLiteral("<xades:SignedProperties"));
  ASSERT_GT(start, 0);
  // The layout the gateway's digest depends on.
  EXPECT_EQ(s.xml.mid(start - 33, 33), QStringLiteral("\n") + QString(32, QLatin1Char(' ')));
  EXPECT_TRUE(s.xml.contains(QStringLiteral("\n") + QString(28, QLatin1Char(' ')) +
                             QStringLiteral("<xades:QualifyingProperties Target=\"signature\"")));
  EXPECT_TRUE(s.xml.contains(QStringLiteral("\n") + QString(52, QLatin1Char(' ')) +
                             QStringLiteral("<ds:X509IssuerName>")));
  EXPECT_TRUE(s.xml.contains(QStringLiteral("</xades:QualifyingProperties>\n") +
                             QString(28, QLatin1Char(' ')) + QStringLiteral("</ds:Object>")));

  const QString part = ZatcaManager::extractSignedProperties(s.xml);
  const QString input = ZatcaManager::signedPropertiesHashInput(part);
  EXPECT_EQ(input.count(QStringLiteral("xmlns:ds=")), 4);
  EXPECT_EQ(input.count(QStringLiteral("/>")), 1);
  EXPECT_TRUE(
      input.contains(QStringLiteral("<ds:DigestMethod xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
                                    "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>")));
  test_support::ParsedXml doc(s.xml.toUtf8());
  EXPECT_EQ(doc.text("//ds:Reference[@URI='#xadesSignedProperties']/ds:DigestValue"),
            hexDigestBase64(input.toUtf8()));
}

TEST_F(SigningTest, SignedPropertiesThatDeclareDsOrAreMissingAreRefused) {
  EXPECT_THROW(ZatcaManager::extractSignedProperties(QStringLiteral("<xades:QualifyingProperties/>")),
               std::invalid_argument);
  try {
    ZatcaManager::signedPropertiesHashInput(
        QStringLiteral("<xades:SignedProperties xmlns:ds=\"x\"></xades:SignedProperties>"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("must not declare xmlns:ds")));
  }
}

TEST_F(SigningTest, SigningBeforeInitializingIsRefused) {
  ZatcaManager::instance().resetForTesting();
  try {
    ZatcaManager::instance().generateZatcaQrInit(1, invoice_);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Supplier, private key, certificate, seller name, and seller TRN must be initialized before "
                 "generating the QR code.");
  }
}

TEST_F(SigningTest, AKeyOrCertificateThatDoesNotReadIsRefused) {
  ZatcaManager::instance().initializeZatca(QStringLiteral("-----BEGIN CERTIFICATE-----\nnot base64!\n"), key_,
                                           QStringLiteral("S"), QStringLiteral("399999999900003"),
                                           test_support::sampleSeller());
  EXPECT_THROW(ZatcaManager::instance().generateZatcaQrInit(1, invoice_), CryptoError);
  EXPECT_THROW(
      SignatureUtil::createInvoiceDigitalSignature(QString(44, QLatin1Char('A')), QStringLiteral("junk")),
      CryptoError);
  EXPECT_THROW(SignatureUtil::createInvoiceDigitalSignature(QStringLiteral("AAAA"), key_), CryptoError);
}

TEST(CertificateIssuer, PartsAreWrittenInReverseWithTheirFirstAttributeAndUnknownTypesDotted) {
  DeviceAuthority authority({{QStringLiteral("DC"), QStringLiteral("a")},
                             {QStringLiteral("DC"), QStringLiteral("b")},
                             {QStringLiteral("CN"), QStringLiteral("c")},
                             {QStringLiteral("L"), QStringLiteral("Riyadh")},
                             {QStringLiteral("O"), QStringLiteral("هيئة")}});
  const QString key = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  const CertificateInfo info = CertificateUtil::getCertificateInfo(authority.issueForKey(key));
  EXPECT_EQ(info.issuer, QStringLiteral("O=هيئة, 2.5.4.7=Riyadh, CN=c, DC=b, DC=a"));
}

// The stored key form: SEC 1 with 64-character lines and no final line
// feed; a key in OpenSSL's own SEC 1 writing (a 32-byte scalar) reads too.
TEST(DeviceKey, IsWrittenAsSec1PemAndReadBackInEitherScalarLength) {
  const QString pem = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  EXPECT_TRUE(pem.startsWith(QStringLiteral("-----BEGIN EC PRIVATE KEY-----\n")));
  EXPECT_TRUE(pem.endsWith(QStringLiteral("\n-----END EC PRIVATE KEY-----")));
  const QStringList lines = pem.split(QLatin1Char('\n'));
  for (qsizetype i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64) << i;
  const der::Element root =
      der::read(QByteArray::fromBase64(lines.mid(1, lines.size() - 2).join(QString()).toLatin1()));
  ASSERT_EQ(root.children().size(), 4u);
  EXPECT_EQ(root.at(0).content, QByteArray(1, '\1'));
  EXPECT_LE(root.at(1).content.size(), 32);
  EXPECT_NE(root.at(1).content.at(0), '\0');
  EXPECT_EQ(root.at(2).tag, 0xA0);
  EXPECT_EQ(root.at(3).tag, 0xA1);

  QTemporaryDir dir;
  const QString path = write(dir, QStringLiteral("key.pem"), pem.toLatin1());
  const ToolRun check = openssl({QStringLiteral("ec"), QStringLiteral("-in"), path, QStringLiteral("-check"),
                                 QStringLiteral("-noout")});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();

  // OpenSSL's writer keeps the full 32 bytes.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
  BIO* bio = BIO_new(BIO_s_mem());
  ASSERT_EQ(PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  const QString theirs = QString::fromLatin1(data, int(size));
  BIO_free(bio);
  unsigned char* spki = nullptr;
  const int n = i2d_PUBKEY(key, &spki);
  const QByteArray theirPublic(reinterpret_cast<const char*>(spki), n);
  OPENSSL_free(spki);
  EVP_PKEY_free(key);
  EXPECT_EQ(EcPrivateKey::fromPem(theirs).publicKeyInfo(), theirPublic);
  EXPECT_EQ(EcPrivateKey::fromPem(EcPrivateKey::fromPem(theirs).toPem()).publicKeyInfo(), theirPublic);
}

class CsrTest : public ::testing::Test {
 protected:
  QString key_ = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  EGSUnitInfo unit_ = ZatcaOnboardingService::unitInfo(test_support::validConfig());

  static der::Element infoOf(const QString& csrPem) {
    QStringList lines = csrPem.split(QLatin1Char('\n'));
    return der::read(QByteArray::fromBase64(lines.mid(1, lines.size() - 2).join(QString()).toLatin1())).at(0);
  }
};

TEST_F(CsrTest, OpensslVerifiesTheRequestAndReadsItsNamesInOrderWithTheirStringTypes) {
  const std::pair<ZatcaEnvironment, const char*> cases[] = {
      {ZatcaEnvironment::sandbox, "TSTZATCA-Code-Signing"},
      {ZatcaEnvironment::simulation, "PREZATCA-Code-Signing"},
      {ZatcaEnvironment::production, "ZATCA-Code-Signing"}};
  for (const auto& [environment, templateName] : cases) {
    SCOPED_TRACE(templateName);
    const QString csr = ZatcaCsrGenerator::generate(key_, unit_.toCsrProps(environment));
    EXPECT_TRUE(csr.startsWith(QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----\n")));
    EXPECT_TRUE(csr.endsWith(QStringLiteral("\n-----END CERTIFICATE REQUEST-----")));
    QTemporaryDir dir;
    const QString path = write(dir, QStringLiteral("device.csr"), csr.toLatin1());
    const ToolRun verify = openssl({QStringLiteral("req"), QStringLiteral("-in"), path,
                                    QStringLiteral("-verify"), QStringLiteral("-noout")});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();

    const ToolRun parse = openssl({QStringLiteral("asn1parse"), QStringLiteral("-in"), path});
    ASSERT_EQ(parse.exitCode, 0);
    const QString out = parse.output;
    const QRegularExpression order(
        QStringLiteral("commonName\\s*\\n[^\\n]*UTF8STRING\\s*:POS-1\\s*\\n[\\s\\S]*?"
                       "organizationalUnitName\\s*\\n[^\\n]*UTF8STRING"
                       "\\s*:Main\\s*\\n[\\s\\S]*?organizationName\\s*\\n[^\\n]*UTF8STRING\\s*:Al Noor "
                       "Trading\\s*\\n[\\s\\S]*?"
                       "countryName\\s*\\n[^\\n]*PRINTABLESTRING\\s*:SA"));
    EXPECT_TRUE(order.match(out).hasMatch()) << out.toStdString();
    // The template name is a UTF8String inside the extension's OCTET STRING.
    EXPECT_TRUE(out.contains(
        QString::fromLatin1(der::utf8String(QString::fromLatin1(templateName)).toHex().toUpper())))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("1.3.6.1.4.1.311.20.2")));
  }
}

TEST_F(CsrTest, TheEnvironmentsRequestsDifferOnlyInTheTemplateName) {
  const std::pair<ZatcaEnvironment, const char*> cases[] = {
      {ZatcaEnvironment::sandbox, "TSTZATCA-Code-Signing"},
      {ZatcaEnvironment::simulation, "PREZATCA-Code-Signing"},
      {ZatcaEnvironment::production, "ZATCA-Code-Signing"}};
  QByteArray sameEverywhere;
  for (const auto& [environment, templateName] : cases) {
    SCOPED_TRACE(templateName);
    const der::Element info = infoOf(ZatcaCsrGenerator::generate(key_, unit_.toCsrProps(environment)));
    // [0] > Attribute > SET > Extensions: the template, then the unit's name.
    const der::Element extensions = info.at(3).at(0).at(1).at(0);
    ASSERT_EQ(extensions.children().size(), 2u);
    const der::Element templateExtension = extensions.at(0);
    EXPECT_EQ(der::oidText(templateExtension.at(0).content), QStringLiteral("1.3.6.1.4.1.311.20.2"));
    const der::Element name = der::read(templateExtension.at(1).content);
    EXPECT_EQ(name.tag, der::kUtf8String);
    EXPECT_EQ(name.content, QByteArray(templateName));
    const QByteArray rest =
        info.at(0).encoded + info.at(1).encoded + info.at(2).encoded + extensions.at(1).encoded;
    if (sameEverywhere.isEmpty()) sameEverywhere = rest;
    EXPECT_EQ(rest, sameEverywhere);
  }
  // Two requests for one key still differ: the signature's nonce is new.
  EXPECT_NE(ZatcaCsrGenerator::generate(key_, unit_.toCsrProps(ZatcaEnvironment::sandbox)),
            ZatcaCsrGenerator::generate(key_, unit_.toCsrProps(ZatcaEnvironment::sandbox)));
}

TEST_F(CsrTest, TheUnitsDetailsStandInTheAlternativeNameAndAnEmptyPlotTakesTheBuilding) {
  zatca::ZatcaPhase2Config config = test_support::validConfig();
  config.plotIdentification.clear();
  EXPECT_EQ(ZatcaOnboardingService::location(config).plotIdentification, QStringLiteral("1234"));
  const CSRConfigProps props = ZatcaOnboardingService::unitInfo(config).toCsrProps(ZatcaEnvironment::sandbox);
  EXPECT_EQ(props.registeredAddress, QStringLiteral("1234 King Fahd Road, Riyadh"));
  const QByteArray info = infoOf(ZatcaCsrGenerator::generate(key_, props)).encoded;
  for (const QString& text :
       {QStringLiteral("1-OrbayREST|2-OrbayREST POS 6|3-6f4d20e0-6bfe-4a80-9389-7dabe6620f12"),
        QStringLiteral("399999999900003"), QStringLiteral("0100"),
        QStringLiteral("1234 King Fahd Road, Riyadh"), QStringLiteral("Retail")})
    EXPECT_EQ(info.count(der::utf8String(text)), 1) << text.toStdString();
}

// The key's arithmetic is done by the crypto module. A till without it must
// not call a good key damaged (an onboarding would be asked for again) nor
// a good signature false: each key operation fails as it is.
TEST(KeyWithoutCryptoModule, EveryKeyOperationFailsAsAMissingPartNotAsABadKey) {
  const EcPrivateKey key = EcPrivateKey::generate();
  const QString pem = key.toPem();
  const QByteArray signature = key.sign("invoice");
  test_support::MissingModules missing;
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a new key", [] { EcPrivateKey::generate(); }},
      {"a stored key read", [&] { EcPrivateKey::fromPem(pem); }},
      {"a signature checked", [&] { verifySignature(key.publicKeyInfo(), "invoice", signature); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "answered without the module";
    } catch (const CryptoError& e) {
      ADD_FAILURE() << "told as a bad key: " << e.what();
    } catch (const core::Failure& f) {
      EXPECT_EQ(f.message(), QString::fromLatin1(platform::kMissingModulePart));
    }
  }
  EXPECT_EQ(key.toPem(), pem) << "the key read before is whole";
  // A key made while the module was there keeps its module: it still signs.
  EXPECT_FALSE(key.sign("invoice").isEmpty());
}

}  // namespace
