/*
 * Plays a certificate authority and an invoice gateway for tests. It signs device certificates
 * with a key made at construction, and answers onboarding, compliance and reporting requests
 * through handlers placed on a FakeGateway. A compliance credential clears the list of passed
 * document types, passing checks fill it, and the production credential needs three types in it.
 * Both compliance and reporting requests are judged by checkAmounts, which reads the XML and
 * recomputes its sums in exact integer arithmetic. Copies of a DeviceAuthority share one State, so
 * handlers and the test see the same key, serial and passed types.
 */
#include <app/zatca/ec_key.h>
#include <tests/support/einvoice_authority.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace test_support {

namespace {

// Turns a failed OpenSSL step into an exception that names it, for example "test authority: serial
// failed".
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + what + " failed");
}

QString pemOfCertificate(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  check(PEM_write_bio_X509(bio, cert) == 1, "PEM output");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The data pointer belongs to the BIO, so the text is copied out before the BIO is freed.
  const QString out = QString::fromLatin1(data, int(size));
  BIO_free(bio);
  return out;
}

}  // namespace

// Shared by the copies of one authority. The mutable members let const methods, which the gateway
// handlers call on their captured copies, record what happened.
struct DeviceAuthority::State {
  EVP_PKEY* key = nullptr;
  NameParts issuer;
  mutable QString lastSerial;
  // Document types that passed a compliance check since the last
  // compliance credential, in the order they passed.
  mutable QStringList passed;
  ~State() { EVP_PKEY_free(key); }

  // Builds and signs a certificate for the given key and returns it as PEM. The caller keeps
  // ownership of subjectKey. As a side effect lastSerial changes to the new serial.
  QString issue(EVP_PKEY* subjectKey) const {
    X509* cert = X509_new();
    // Version numbers count from zero, so 2 means an X.509 version 3 certificate.
    check(cert && X509_set_version(cert, 2) == 1, "certificate");
    unsigned char serial[20];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the number positive without an extra leading byte, and setting
    // the next one keeps the first byte from being zero: 0xff becomes 0x7f and 0x00 becomes 0x40.
    serial[0] = (serial[0] & 0x7f) | 0x40;  // always 20 bytes, far beyond 64 bits
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    check(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)), "serial number");
    char* dec = BN_bn2dec(bn);
    // Kept in decimal, because the value is too large for a built-in integer type.
    lastSerial = QString::fromLatin1(dec);
    OPENSSL_free(dec);
    BN_free(bn);
    // Starting an hour in the past keeps the certificate valid for a reader whose clock is
    // slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365 * 24 * 3600);
    X509_NAME* name = X509_NAME_new();
    // The list order becomes the order in the name, since -1 appends at the end and set 0 starts a
    // new part. A field may repeat, as DC does in defaultIssuer.
    for (const auto& [field, value] : issuer) {
      const QByteArray f = field.toLatin1();
      const QByteArray v = value.toUtf8();
      check(X509_NAME_add_entry_by_txt(name, f.constData(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(v.constData()), -1, -1, 0) == 1,
            "issuer part");
    }
    // The certificate takes its own copy of the name, which is why both names are freed further
    // down.
    check(X509_set_issuer_name(cert, name) == 1, "issuer");
    X509_NAME* subject = X509_NAME_new();
    check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>("POS-1"), -1, -1, 0) == 1,
          "subject");
    check(X509_set_subject_name(cert, subject) == 1, "subject");
    X509_NAME_free(name);
    X509_NAME_free(subject);
    check(X509_set_pubkey(cert, subjectKey) == 1, "public key");
    // Signing comes last because the signature covers the fields set above. X509_sign returns the
    // signature's length, hence the test for more than 0 rather than for 1.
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

// Issues a certificate for the key inside a signing request, but only after the request's own
// signature shows that the sender holds the matching private key. Throws when the request cannot
// be read or does not verify.
QString DeviceAuthority::issueForRequest(const QString& csrPem) const {
  const QByteArray text = csrPem.toLatin1();
  BIO* bio = BIO_new_mem_buf(text.constData(), int(text.size()));
  X509_REQ* request = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  check(request != nullptr, "reading the request");
  // This is a reference of our own, so the key stays usable after the request is freed and must be
  // freed on both ways out.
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

// Needs no request: the public half is taken from the private key and passed to issue.
QString DeviceAuthority::issueForKey(const QString& privateKeyPem) const {
  const QByteArray info = zatca::EcPrivateKey::fromPem(privateKeyPem).publicKeyInfo();
  // d2i_PUBKEY moves the pointer it is given, so it gets this separate one, and info has to
  // outlive the call.
  const auto* p = reinterpret_cast<const unsigned char*>(info.constData());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(info.size()));
  check(key != nullptr, "reading the device key");
  const QString out = state_->issue(key);
  EVP_PKEY_free(key);
  return out;
}

QString DeviceAuthority::lastSerial() const { return state_->lastSerial; }

// The authority's own public key in DER form, with which a certificate from issue can be verified.
QByteArray DeviceAuthority::publicKeyInfo() const {
  unsigned char* out = nullptr;
  // With a null output pointer OpenSSL allocates the buffer itself, so it is copied and then
  // released with OPENSSL_free.
  const int n = i2d_PUBKEY(state_->key, &out);
  check(n > 0, "public key output");
  QByteArray der(reinterpret_cast<const char*>(out), n);
  OPENSSL_free(out);
  return der;
}

// The PEM body is already Base64 and is encoded a second time here, so a body starting with MII
// gives a token starting with TUlJ.
QByteArray DeviceAuthority::tokenFor(const QString& certificatePem) {
  QString body = certificatePem;
  body.remove(QStringLiteral("-----BEGIN CERTIFICATE-----"));
  body.remove(QStringLiteral("-----END CERTIFICATE-----"));
  body.remove(QLatin1Char('\n'));
  body.remove(QLatin1Char('\r'));
  return body.toLatin1().toBase64();
}

// Installs the two credential endpoints. The first trades a one-time password and a signing
// request for a compliance credential; the second gives a production credential once the
// compliance checks have passed.
void DeviceAuthority::serveOnboarding(FakeGateway& gateway, const QString& basePath, QString otp,
                                      QString requestId) const {
  // The handlers capture a copy, so they stay usable after this object is gone and still work on
  // the same State.
  const DeviceAuthority self = *this;
  gateway.on(
      "POST", basePath + QStringLiteral("/compliance"), [self, otp, requestId](const GatewayRequest& r) {
        // A wrong password is answered before anything else, so the passed types of an earlier
        // credential stay as they were.
        if (r.header("OTP") != otp.toLatin1())
          return GatewayReply::json({{"errorCode", "Invalid-OTP"}, {"errorMessage", "Invalid OTP"}}, 400);
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString csr = QString::fromUtf8(
            QByteArray::fromBase64(body.value(QStringLiteral("csr")).toString().toLatin1()));
        const QString cert = self.issueForRequest(csr);
        // A new compliance credential starts the checks over. This comes after issuing, so a
        // request that throws there leaves the list untouched.
        self.state_->passed.clear();
        // requestID goes out as a number; a requestId text that is not one converts to 0.
        nlohmann::ordered_json answer = {{"requestID", requestId.toLongLong()},
                                         {"dispositionMessage", "ISSUED"},
                                         {"binarySecurityToken", tokenFor(cert).toStdString()},
                                         {"secret", "compliance-secret-A1b2"},
                                         {"errors", nullptr}};
        return GatewayReply::json(answer);
      });
  gateway.on("POST", basePath + QStringLiteral("/production/csids"), [self](const GatewayRequest&) {
    // The three types may have passed in any order and more than once; one missing type is enough
    // for the refusal.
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

// Accepts one document as a compliance step. The type code is needed to know which step it was, so
// a document without one is refused before its amounts are looked at.
GatewayReply DeviceAuthority::checkCompliance(const GatewayRequest& request) const {
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  const QString xml =
      QString::fromUtf8(QByteArray::fromBase64(body.value(QStringLiteral("invoice")).toString().toLatin1()));
  // Takes the digits of the type code and allows for attributes on the element; without a match
  // the code is empty.
  static const QRegularExpression type(QStringLiteral("<cbc:InvoiceTypeCode[^>]*>(\\d+)<"));
  const QString code = type.match(xml).captured(1);
  if (code.isEmpty())
    return GatewayReply::json(
        {{"validationResults", {{"status", "ERROR"}, {"errorMessages", {{{"message", "No invoice type"}}}}}}},
        400);
  const AmountFindings found = checkAmounts(xml);
  // Errors are answered exactly as the reporting endpoint would, and the type is not recorded.
  // Warnings alone do not stop a step from passing.
  if (!found.errors.isEmpty()) return report(request);
  state_->passed << code;
  return GatewayReply::json(
      {{"validationResults", {{"status", "PASS"}, {"errorMessages", nlohmann::ordered_json::array()}}},
       {"reportingStatus", "REPORTED"}});
}

// A shortcut for tests that want the production credential without sending three documents.
void DeviceAuthority::passAllComplianceSteps() const {
  state_->passed << QStringLiteral("388") << QStringLiteral("381") << QStringLiteral("383");
}

QStringList DeviceAuthority::passedComplianceTypes() const { return state_->passed; }

// ------------------------------------------------------------ amounts

namespace {

// A decimal text as a count of 10^-12, exactly; none when it is not one or
// is too long for one (more than 24 whole digits would overflow).
constexpr int kDigits = 12;
// 24 whole and 12 fraction digits stay below 10^36, while __int128 reaches about 1.7 x 10^38.
constexpr int kWholeDigits = 24;
using Exact = __int128;

__int128 tenTo(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Reads the digits straight into an integer, so no binary rounding comes in: "15.5" becomes
// 15500000000000. Forms such as ".5", "1." or "+1" give none, and so does a fraction of more than
// 12 digits, which is refused rather than rounded.
std::optional<Exact> exact(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
  const auto m = form.match(text.trimmed());
  if (!m.hasMatch() || m.captured(3).size() > kDigits || m.captured(2).size() > kWholeDigits)
    return std::nullopt;
  Exact v = 0;
  for (const QChar c : m.captured(2)) v = v * 10 + (c.unicode() - '0');
  QString fraction = m.captured(3);
  // Fills the fraction up to 12 digits, so the value has the same scale however many decimals were
  // written.
  fraction = fraction.leftJustified(kDigits, QLatin1Char('0'));
  for (const QChar c : fraction) v = v * 10 + (c.unicode() - '0');
  return m.captured(1).isEmpty() ? v : -v;
}

// v rounded to two decimals, halves away from zero, still in 10^-12.
Exact toHalalas(Exact v) {
  const Exact unit = tenTo(kDigits - 2);
  const Exact a = v < 0 ? -v : v;
  // Works on the absolute value because integer division cuts towards zero. 1.005 plus half a unit
  // is 1.010, which gives 1.01, and -1.005 likewise gives -1.01.
  const Exact r = (a + unit / 2) / unit * unit;
  return v < 0 ? -r : r;
}

// Writes a value for the messages with at least two decimals and without further trailing zeros:
// 1.5 is shown as 1.50 and 1.125 stays 1.125.
QString shown(Exact v) {
  const bool negative = v < 0;
  if (negative) v = -v;
  const Exact unit = tenTo(kDigits);
  // The remainder loses its leading zeros as a number, so they are put back: for 1.05 it has 11
  // digits, and without the padding it would read as 1.5.
  QString fraction = QString::number(qint64(v % unit)).rightJustified(kDigits, QLatin1Char('0'));
  while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(qint64(v / unit)) + QLatin1Char('.') +
         fraction;
}

// An empty amount means that the element was absent or its text was not an exact decimal; the
// rules treat both as missing.
struct Line {
  QString id;
  std::optional<Exact> quantity, net, vat, rounding, percent, price;
};
// Without a charge indicator of "true" the entry counts as an allowance.
struct Charge {
  bool isCharge = false;
  std::optional<Exact> amount, percent;
};
struct Subtotal {
  std::optional<Exact> taxable, vat, percent;
};

}  // namespace

// Works in two passes: the XML is first gathered into lines, charges, subtotals and totals, then
// the rules compare them. Collecting first makes the result independent of where the totals stand
// in the document. Rule failures are gathered rather than stopping at the first.
DeviceAuthority::AmountFindings DeviceAuthority::checkAmounts(const QString& documentXml) {
  AmountFindings out;
  std::vector<Line> lines;
  std::vector<Charge> charges;
  std::vector<Subtotal> subtotals;
  std::map<QString, std::optional<Exact>> totals;  // LegalMonetaryTotal children
  std::optional<Exact> taxAmount;                  // of the TaxTotal with subtotals
  std::vector<std::optional<Exact>> taxAmounts;    // of every document TaxTotal

  QXmlStreamReader xml(documentXml);
  // The qualified names from the root to the current element. They tell apart elements of the same
  // name, such as the TaxAmount of a line, of a subtotal and of the document.
  QStringList path;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      path << xml.qualifiedName().toString();
      const QString at = path.join(QLatin1Char('/'));
      // Entries are added when their element opens, so that back() below is the one being read.
      if (at == QLatin1String("Invoice/cac:InvoiceLine")) lines.emplace_back();
      if (at == QLatin1String("Invoice/cac:AllowanceCharge")) charges.emplace_back();
      if (at == QLatin1String("Invoice/cac:TaxTotal/cac:TaxSubtotal")) subtotals.emplace_back();
      if (at == QLatin1String("Invoice/cac:TaxTotal")) taxAmounts.emplace_back();
      continue;
    }
    if (xml.isCharacters() && !xml.isWhitespace() && !path.isEmpty()) {
      const QString at = path.join(QLatin1Char('/'));
      const QString text = xml.text().toString();
      const std::optional<Exact> v = exact(text);
      const auto under = [&](const char* prefix, const char* rest) {
        // Compares the whole path, so a same-named element deeper down does not match.
        return at == QLatin1String(prefix) + QLatin1Char('/') + QLatin1String(rest);
      };
      if (!lines.empty() && at.startsWith(QLatin1String("Invoice/cac:InvoiceLine/"))) {
        Line& l = lines.back();
        const char* p = "Invoice/cac:InvoiceLine";
        if (under(p, "cbc:ID")) l.id = text;
        if (under(p, "cbc:InvoicedQuantity")) l.quantity = v;
        if (under(p, "cbc:LineExtensionAmount")) l.net = v;
        if (under(p, "cac:TaxTotal/cbc:TaxAmount")) l.vat = v;
        if (under(p, "cac:TaxTotal/cbc:RoundingAmount")) l.rounding = v;
        if (under(p, "cac:Item/cac:ClassifiedTaxCategory/cbc:Percent")) l.percent = v;
        if (under(p, "cac:Price/cbc:PriceAmount")) l.price = v;
      } else if (!charges.empty() && at.startsWith(QLatin1String("Invoice/cac:AllowanceCharge/"))) {
        const char* p = "Invoice/cac:AllowanceCharge";
        if (under(p, "cbc:ChargeIndicator"))
          charges.back().isCharge = text.trimmed() == QLatin1String("true");
        if (under(p, "cbc:Amount")) charges.back().amount = v;
        if (under(p, "cac:TaxCategory/cbc:Percent")) charges.back().percent = v;
      } else if (at.startsWith(QLatin1String("Invoice/cac:TaxTotal/cac:TaxSubtotal/"))) {
        const char* p = "Invoice/cac:TaxTotal/cac:TaxSubtotal";
        if (under(p, "cbc:TaxableAmount")) subtotals.back().taxable = v;
        if (under(p, "cbc:TaxAmount")) subtotals.back().vat = v;
        if (under(p, "cac:TaxCategory/cbc:Percent")) subtotals.back().percent = v;
      } else if (at == QLatin1String("Invoice/cac:TaxTotal/cbc:TaxAmount")) {
        taxAmounts.back() = v;
      } else if (at.startsWith(QLatin1String("Invoice/cac:LegalMonetaryTotal/"))) {
        // Keyed by the name without its prefix, so "cbc:PayableAmount" is stored as
        // "PayableAmount".
        totals[path.last().section(QLatin1Char(':'), 1)] = v;
      }
      continue;
    }
    if (xml.isEndElement()) {
      // Decided when a TaxTotal closes, since its amount may come before its subtotals. A total
      // without subtotals that closes first is passed over, and once an amount is set, later
      // totals do not replace it.
      if (path.join(QLatin1Char('/')) == QLatin1String("Invoice/cac:TaxTotal") && !subtotals.empty() &&
          !taxAmount)
        taxAmount = taxAmounts.back();
      path.removeLast();
    }
  }
  // A document that breaks off has incomplete amounts, so the parse error is reported alone,
  // without the failures that would follow from it.
  if (xml.hasError()) {
    out.errors << QStringLiteral("XSD: ") + xml.errorString();
    return out;
  }

  const auto fail = [&](const char* rule, const QString& what) {
    out.errors << QString::fromLatin1(rule) + QStringLiteral(": ") + what;
  };
  // A missing total counts as zero, so a document without allowances may leave
  // AllowanceTotalAmount out. Where absence matters, has is asked as well.
  const auto total = [&](const char* name) { return totals[QString::fromLatin1(name)].value_or(0); };
  const auto has = [&](const char* name) { return totals[QString::fromLatin1(name)].has_value(); };
  // Amount and percent are both scaled by 10^12, so dividing their product by this takes out one
  // scale and the percent together: 10.03 at 15 gives 1.5045, which rounds to 1.50.
  const Exact hundred = 100 * tenTo(kDigits);

  Exact lineSum = 0;
  std::map<qint64, Exact> byRate;  // rate in hundredths of a percent -> taxable
  for (const Line& l : lines) {
    // An incomplete line is left out of the sums too, so the rules on totals may fail as a
    // consequence.
    if (!l.quantity || !l.net || !l.vat || !l.rounding || !l.percent || !l.price) {
      fail("BR-KSA-F-04", QStringLiteral("line ") + l.id + QStringLiteral(" misses an amount"));
      continue;
    }
    lineSum += *l.net;
    // 15 percent becomes the key 1500. Digits beyond the hundredth are cut off, so amounts at 15
    // and 15.00 meet under one key.
    byRate[qint64(*l.percent / tenTo(kDigits - 2))] += *l.net;
    const Exact vat = toHalalas(*l.net * *l.percent / hundred);
    if (vat != *l.vat)
      fail("BR-KSA-50", QStringLiteral("line ") + l.id + QStringLiteral(" VAT ") + shown(*l.vat) +
                            QStringLiteral(", expected ") + shown(vat));
    if (*l.rounding != *l.net + *l.vat)
      fail("BR-KSA-51", QStringLiteral("line ") + l.id + QStringLiteral(" amount with VAT ") +
                            shown(*l.rounding) + QStringLiteral(", expected ") + shown(*l.net + *l.vat));
    // The product of two scaled values carries the scale twice, so it is divided out once. A
    // quantity of 3 at 3.333 gives 9.999, which agrees with a net of 10.00. A difference is a
    // warning and does not refuse the document.
    const Exact product = *l.quantity * *l.price / tenTo(kDigits);
    if (toHalalas(product) != *l.net)
      out.warnings << QStringLiteral("BR-KSA-EN16931-11: line ") + l.id +
                          QStringLiteral(" quantity x price ") + shown(product) +
                          QStringLiteral(" against ") + shown(*l.net);
  }
  Exact allowances = 0, chargesSum = 0;
  for (const Charge& c : charges) {
    if (!c.amount || !c.percent) {
      fail("BR-KSA-F-04", QStringLiteral("an allowance or charge misses an amount"));
      continue;
    }
    (c.isCharge ? chargesSum : allowances) += *c.amount;
    // Allowances lower and charges raise the taxable amount of their rate: a line of 100 and an
    // allowance of 10, both at 15 percent, leave 90 under 1500.
    byRate[qint64(*c.percent / tenTo(kDigits - 2))] += c.isCharge ? *c.amount : -*c.amount;
  }

  if (total("LineExtensionAmount") != lineSum)
    fail("BR-CO-10",
         shown(total("LineExtensionAmount")) + QStringLiteral(" against lines ") + shown(lineSum));
  if (total("AllowanceTotalAmount") != allowances)
    fail("BR-CO-11", shown(total("AllowanceTotalAmount")) + QStringLiteral(" against ") + shown(allowances));
  if (total("ChargeTotalAmount") != chargesSum)
    fail("BR-CO-12", shown(total("ChargeTotalAmount")) + QStringLiteral(" against ") + shown(chargesSum));
  // Built from the document's stated totals, not the recomputed sums, so a wrong line total is
  // reported by its own rule and not again here. The inclusive and payable amounts below follow
  // the same idea.
  const Exact exclusive =
      total("LineExtensionAmount") - total("AllowanceTotalAmount") + total("ChargeTotalAmount");
  if (total("TaxExclusiveAmount") != exclusive)
    fail("BR-CO-13", shown(total("TaxExclusiveAmount")) + QStringLiteral(" against ") + shown(exclusive));

  Exact subtotalVat = 0;
  for (const Subtotal& g : subtotals) {
    if (!g.taxable || !g.vat || !g.percent) {
      fail("BR-KSA-F-04", QStringLiteral("a subtotal misses an amount"));
      continue;
    }
    subtotalVat += *g.vat;
    const qint64 rate = qint64(*g.percent / tenTo(kDigits - 2));
    const Exact expected = byRate.count(rate) ? byRate[rate] : 0;
    // Removing the rate leaves in byRate those without a subtotal, which are reported after the
    // loop. A second subtotal for the same rate is therefore expected to be 0.
    byRate.erase(rate);
    if (*g.taxable != expected)
      fail("BR-S-08", shown(*g.percent) + QStringLiteral(" % taxable ") + shown(*g.taxable) +
                          QStringLiteral(", expected ") + shown(expected));
    // Computed from the group's taxable amount and not by adding up line VAT, which can differ:
    // two lines of 0.03 at 15 percent have 0.00 VAT each, but their group of 0.06 has 0.01.
    const Exact vat = toHalalas(*g.taxable * *g.percent / hundred);
    if (vat != *g.vat)
      fail("BR-S-09", shown(*g.percent) + QStringLiteral(" % VAT ") + shown(*g.vat) +
                          QStringLiteral(", expected ") + shown(vat));
  }
  // Zero-rate amounts need a subtotal as well, since their key 0 is left here like another rate's.
  for (const auto& [rate, amount] : byRate)
    fail("BR-S-08", QStringLiteral("no subtotal for the ") + QString::number(double(rate) / 100) +
                        QStringLiteral(" % amounts of ") + shown(amount));
  if (!taxAmount || *taxAmount != subtotalVat)
    fail("BR-CO-14",
         shown(taxAmount.value_or(0)) + QStringLiteral(" against subtotals ") + shown(subtotalVat));
  // Also catches a TaxTotal whose amount is missing, since an empty value differs from a set one.
  for (const std::optional<Exact>& v : taxAmounts)
    if (v != taxAmount) fail("BR-KSA-EN16931-09", QStringLiteral("the two VAT totals differ"));
  const Exact inclusive = total("TaxExclusiveAmount") + taxAmount.value_or(0);
  if (total("TaxInclusiveAmount") != inclusive)
    fail("BR-CO-15", shown(total("TaxInclusiveAmount")) + QStringLiteral(" against ") + shown(inclusive));
  const Exact payable = total("TaxInclusiveAmount") - total("PrepaidAmount") + total("PayableRoundingAmount");
  // Presence is tested separately because a missing amount reads as 0 and would pass whenever
  // nothing is left to pay.
  if (!has("PayableAmount") || total("PayableAmount") != payable)
    fail("BR-CO-16", shown(total("PayableAmount")) + QStringLiteral(" against ") + shown(payable));
  return out;
}

void DeviceAuthority::serveReporting(FakeGateway& gateway, const QString& basePath) const {
  gateway.on("POST", basePath + QStringLiteral("/invoices/reporting/single"),
             [](const GatewayRequest& r) { return report(r); });
}

// Judges a document by its amounts alone and keeps no state, so the same request gets the same
// answer, and the reporting handler needs no copy of the authority.
GatewayReply DeviceAuthority::report(const GatewayRequest& request) {
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  const QString xml =
      QString::fromUtf8(QByteArray::fromBase64(body.value(QStringLiteral("invoice")).toString().toLatin1()));
  const AmountFindings found = checkAmounts(xml);
  const auto messages = [](const QStringList& texts, const char* type) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& t : texts)
      list.push_back({{"type", type},
                      {"code", t.section(QLatin1Char(':'), 0, 0).toStdString()},
                      {"category", "KSA"},
                      {"message", t.toStdString()},
                      {"status", type}});
    return list;
  };
  const bool refused = !found.errors.isEmpty();
  // Errors outrank warnings. A document with warnings alone is still reported, with status 202
  // instead of 200, while one with errors gets 400.
  const char* status = refused ? "ERROR" : found.warnings.isEmpty() ? "PASS" : "WARNING";
  return GatewayReply::json({{"validationResults",
                              {{"status", status},
                               {"warningMessages", messages(found.warnings, "WARNING")},
                               {"errorMessages", messages(found.errors, "ERROR")}}},
                             {"reportingStatus", refused ? "NOT_REPORTED" : "REPORTED"}},
                            refused                    ? 400
                            : found.warnings.isEmpty() ? 200
                                                       : 202);
}

}  // namespace test_support
