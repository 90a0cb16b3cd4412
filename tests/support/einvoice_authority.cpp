#include <app/zatca/ec_key.h>
#include <tests/support/einvoice_authority.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace test_support {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + what + " failed");
}

QString pemOfCertificate(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  check(PEM_write_bio_X509(bio, cert) == 1, "PEM output");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  const QString out = QString::fromLatin1(data, int(size));
  BIO_free(bio);
  return out;
}

}  // namespace

struct DeviceAuthority::State {
  EVP_PKEY* key = nullptr;
  NameParts issuer;
  mutable QString lastSerial;
  // Document types that passed a compliance check since the last
  // compliance credential, in the order they passed.
  mutable QStringList passed;
  ~State() { EVP_PKEY_free(key); }

  QString issue(EVP_PKEY* subjectKey) const {
    X509* cert = X509_new();
    check(cert && X509_set_version(cert, 2) == 1, "certificate");
    unsigned char serial[20];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] = (serial[0] & 0x7f) | 0x40;  // always 20 bytes, far beyond 64 bits
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    check(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)), "serial number");
    char* dec = BN_bn2dec(bn);
    lastSerial = QString::fromLatin1(dec);
    OPENSSL_free(dec);
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365 * 24 * 3600);
    X509_NAME* name = X509_NAME_new();
    for (const auto& [field, value] : issuer) {
      const QByteArray f = field.toLatin1();
      const QByteArray v = value.toUtf8();
      check(X509_NAME_add_entry_by_txt(name, f.constData(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(v.constData()), -1, -1, 0) == 1,
            "issuer part");
    }
    check(X509_set_issuer_name(cert, name) == 1, "issuer");
    X509_NAME* subject = X509_NAME_new();
    check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("POS-1"), -1, -1, 0) == 1,
          "subject");
    check(X509_set_subject_name(cert, subject) == 1, "subject");
    X509_NAME_free(name);
    X509_NAME_free(subject);
    check(X509_set_pubkey(cert, subjectKey) == 1, "public key");
    check(X509_sign(cert, key, EVP_sha256()) > 0, "signing");
    const QString out = pemOfCertificate(cert);
    X509_free(cert);
    return out;
  }
};

DeviceAuthority::DeviceAuthority(NameParts issuer) : state_(std::make_shared<State>()) {
  state_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
  check(state_->key != nullptr, "key generation");
  state_->issuer = std::move(issuer);
}

DeviceAuthority::~DeviceAuthority() = default;

NameParts DeviceAuthority::defaultIssuer() {
  return {{QStringLiteral("DC"), QStringLiteral("local")},
          {QStringLiteral("DC"), QStringLiteral("gov")},
          {QStringLiteral("DC"), QStringLiteral("extgazt")},
          {QStringLiteral("CN"), QStringLiteral("TSZEINVOICE-SubCA-1")}};
}

QString DeviceAuthority::issueForRequest(const QString& csrPem) const {
  const QByteArray text = csrPem.toLatin1();
  BIO* bio = BIO_new_mem_buf(text.constData(), int(text.size()));
  X509_REQ* request = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  check(request != nullptr, "reading the request");
  EVP_PKEY* key = X509_REQ_get_pubkey(request);
  const bool verified = key && X509_REQ_verify(request, key) == 1;
  X509_REQ_free(request);
  if (!verified) {
    EVP_PKEY_free(key);
    throw std::runtime_error("test authority: the request's signature does not verify");
  }
  const QString out = state_->issue(key);
  EVP_PKEY_free(key);
  return out;
}

QString DeviceAuthority::issueForKey(const QString& privateKeyPem) const {
  const QByteArray info = zatca::EcPrivateKey::fromPem(privateKeyPem).publicKeyInfo();
  const auto* p = reinterpret_cast<const unsigned char*>(info.constData());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(info.size()));
  check(key != nullptr, "reading the device key");
  const QString out = state_->issue(key);
  EVP_PKEY_free(key);
  return out;
}

QString DeviceAuthority::lastSerial() const { return state_->lastSerial; }

QByteArray DeviceAuthority::publicKeyInfo() const {
  unsigned char* out = nullptr;
  const int n = i2d_PUBKEY(state_->key, &out);
  check(n > 0, "public key output");
  QByteArray der(reinterpret_cast<const char*>(out), n);
  OPENSSL_free(out);
  return der;
}

QByteArray DeviceAuthority::tokenFor(const QString& certificatePem) {
  QString body = certificatePem;
  body.remove(QStringLiteral("-----BEGIN CERTIFICATE-----"));
  body.remove(QStringLiteral("-----END CERTIFICATE-----"));
  body.remove(QLatin1Char('\n'));
  body.remove(QLatin1Char('\r'));
  return body.toLatin1().toBase64();
}

void DeviceAuthority::serveOnboarding(FakeGateway& gateway, const QString& basePath, QString otp,
                                      QString requestId) const {
  const DeviceAuthority self = *this;
  gateway.on(
      "POST", basePath + QStringLiteral("/compliance"), [self, otp, requestId](const GatewayRequest& r) {
        if (r.header("OTP") != otp.toLatin1())
          return GatewayReply::json({{"errorCode", "Invalid-OTP"}, {"errorMessage", "Invalid OTP"}}, 400);
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString csr = QString::fromUtf8(
            QByteArray::fromBase64(body.value(QStringLiteral("csr")).toString().toLatin1()));
        const QString cert = self.issueForRequest(csr);
        self.state_->passed.clear();
        nlohmann::ordered_json answer = {{"requestID", requestId.toLongLong()},
                                         {"dispositionMessage", "ISSUED"},
                                         {"binarySecurityToken", tokenFor(cert).toStdString()},
                                         {"secret", "compliance-secret-A1b2"},
                                         {"errors", nullptr}};
        return GatewayReply::json(answer);
      });
  gateway.on("POST", basePath + QStringLiteral("/production/csids"), [self](const GatewayRequest&) {
    for (const char* type : {"388", "381", "383"})
      if (!self.state_->passed.contains(QLatin1String(type)))
        return GatewayReply::json(
            {{"code", "Missing-ComplianceSteps"},
             {"message",
              "The compliance steps of the simplified invoice, credit note and debit note have not "
              "all passed."}},
            400);
    // Any device key will do: the tests check what the device stores.
    const QString cert = self.issueForKey(zatca::EcPrivateKey::generate().toPem());
    nlohmann::ordered_json answer = {
        {"requestID", 30368},
        {"tokenType",
         "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3"},
        {"dispositionMessage", "ISSUED"},
        {"binarySecurityToken", tokenFor(cert).toStdString()},
        {"secret", "production-secret-Z9y8"},
        {"errors", nullptr}};
    return GatewayReply::json(answer);
  });
}

void DeviceAuthority::serveComplianceChecks(FakeGateway& gateway, const QString& basePath) const {
  const DeviceAuthority self = *this;
  gateway.on("POST", basePath + QStringLiteral("/compliance/invoices"),
             [self](const GatewayRequest& r) { return self.checkCompliance(r); });
}

GatewayReply DeviceAuthority::checkCompliance(const GatewayRequest& request) const {
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  const QString xml =
      QString::fromUtf8(QByteArray::fromBase64(body.value(QStringLiteral("invoice")).toString().toLatin1()));
  static const QRegularExpression type(QStringLiteral("<cbc:InvoiceTypeCode[^>]*>(\\d+)<"));
  const QString code = type.match(xml).captured(1);
  if (code.isEmpty())
    return GatewayReply::json(
        {{"validationResults", {{"status", "ERROR"}, {"errorMessages", {{{"message", "No invoice type"}}}}}}},
        400);
  state_->passed << code;
  return GatewayReply::json(
      {{"validationResults", {{"status", "PASS"}, {"errorMessages", nlohmann::ordered_json::array()}}},
       {"reportingStatus", "REPORTED"}});
}

void DeviceAuthority::passAllComplianceSteps() const {
  state_->passed << QStringLiteral("388") << QStringLiteral("381") << QStringLiteral("383");
}

QStringList DeviceAuthority::passedComplianceTypes() const { return state_->passed; }

}  // namespace test_support
