#include <app/zatca/certificate_util.h>
#include <app/zatca/einvoice_seller.h>
#include <app/zatca/gateway_client.h>
#include <app/zatca/signature_util.h>
#include <app/zatca/xml_text.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_failure.h>
#include <app/zatca/zatca_onboarding_service.h>
#include <app/zatca/zatca_phase2_service.h>
#include <app/zatca/zatca_qr_service.h>
#include <app/zatca/zatca_secure_store.h>

#include <QDateTime>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>

namespace zatca {

namespace {

bool gProcessing = false;

std::runtime_error failure(const QString& message) { return std::runtime_error(message.toStdString()); }

QString nowUtcText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

double numberAt(const store::Record& r, const char* key) {
  return ZatcaQrService::_asDouble(store::find(r, key));
}

// The group key of a rate: its two-decimal text.
QString rateKey(double rate) { return XmlUtil::percent(rate); }

struct RateGroup {
  QString key;
  double taxable = 0;
  double vat = 0;
};

std::vector<RateGroup> groupByRate(const std::vector<InvoiceLine>& lines) {
  std::vector<RateGroup> groups;
  for (const InvoiceLine& line : lines) {
    const QString key = rateKey(line.taxPercent);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const RateGroup& g) { return g.key == key; });
    if (it == groups.end()) it = groups.insert(groups.end(), RateGroup{key});
    it->taxable += line.lineExtensionAmount;
    it->vat += line.lineExtensionAmount * line.taxPercent / 100;
  }
  return groups;
}

QString onboardingIncomplete(ZatcaEnvironment environment) {
  return QStringLiteral("ZATCA ") + wireName(environment) + QStringLiteral(" onboarding is incomplete.");
}

void attachFailure(store::Record& order, const QString& message, ZatcaEnvironment environment) {
  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = wireName(environment).toStdString();
  order["zatcaStatus"] = (wireName(environment) + QStringLiteral("_failed")).toStdString();
  order["zatcaError"] = ZatcaPhase2Service::safeMessage(message).toStdString();
  order["zatcaSubmittedAt"] = nowUtcText().toStdString();
}

// Each of service charge, write-off and round-off that an e-invoice has no
// place for stops the submission.
void rejectUnsupportedTotals(const store::Record& order) {
  const std::pair<const char*, const char*> charges[] = {
      {"serviceCharge", "service charge"}, {"writeOffAmount", "write-off"}, {"roundOff", "round-off"}};
  for (const auto& [key, label] : charges)
    if (std::abs(numberAt(order, key)) > 0.004)
      throw failure(QStringLiteral("ZATCA submission paused: ") + QString::fromLatin1(label) +
                    QStringLiteral(" needs a UBL document-level allowance/charge mapping."));
}

void verifyTotals(const store::Record& order, double net, double vat, double total) {
  const bool off = std::abs(net - numberAt(order, "taxableTotal")) > 0.05 ||
                   std::abs(vat - numberAt(order, "taxTotal")) > 0.05 ||
                   std::abs(total - numberAt(order, "finalTotal")) > 0.05;
  if (off)
    throw failure(
        QStringLiteral("ZATCA totals do not match the receipt totals; the invoice was not submitted."));
}

QDateTime invoiceDate(const store::Record& order) {
  const std::optional<QDateTime> at = ZatcaQrService::_invoiceDateTime(store::find(order, "timestamp"));
  if (!at) throw failure(QStringLiteral("The invoice date is invalid."));
  return *at;
}

struct Signed {
  ZatcaQr qr;
  QString qrText;
  QString xml;
};

Signed signDocument(const BaseInvoice& document, qint64 icv, const QString& privateKey,
                    const QDateTime& signingAt) {
  ZatcaManager& manager = ZatcaManager::instance();
  const ZatcaQr first = manager.generateZatcaQrInit(icv, document);
  Signed out;
  out.qr = ZatcaPhase2Service::correctDocumentTaxSubtotals(document.invoiceLines, privateKey, first);
  out.qrText = manager.getQrString(out.qr);
  const QString signingTime =
      signingAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
  out.xml = manager.generateUBLXml(out.qr.digitalSignature, out.qr.invoiceHash, out.qr.xmlString, out.qrText,
                                   signingTime);
  return out;
}

std::optional<QString> textOrNone(const store::Record& order, const char* key) {
  if (store::isNullOrMissing(order, key)) return std::nullopt;
  return store::text(order, key);
}

// One pass over the order: builds, signs and sends it, and adds the success
// keys. Raises on every failure.
QCoro::Task<> process(store::Record& order, ZatcaEnvironment environment) {
  auto loadingConfig = ZatcaSecureStore::loadConfig(environment);
  const std::optional<ZatcaPhase2Config> config = co_await loadingConfig;
  auto loadingKey = ZatcaSecureStore::loadPrivateKey(environment);
  const std::optional<QString> privateKey = co_await loadingKey;
  auto loadingCompliance = ZatcaSecureStore::loadCompliance(environment);
  const std::optional<ZatcaCredential> compliance = co_await loadingCompliance;
  auto loadingProduction = ZatcaSecureStore::loadProduction(environment);
  const std::optional<ZatcaCredential> production = co_await loadingProduction;
  if (!config || !privateKey || !compliance) throw failure(onboardingIncomplete(environment));
  if (!config->isValid()) throw failure(QStringLiteral("Saved ZATCA business details are invalid."));

  const QString vat = config->vatNumber;
  auto loadingVat = ZatcaSecureStore::loadCredentialVat(environment);
  const std::optional<QString> credentialVat = co_await loadingVat;
  if ((environment == ZatcaEnvironment::sandbox && vat != QLatin1String(kSandboxVatNumber)) ||
      (credentialVat && *credentialVat != vat))
    throw failure(QStringLiteral("The stored ZATCA certificate does not match VAT ") + vat +
                  QStringLiteral(". Open ZATCA Phase 2 settings and re-onboard this device before reporting "
                                 "another invoice."));

  rejectUnsupportedTotals(order);
  std::vector<InvoiceLine> lines = ZatcaPhase2Service::buildInvoiceLines(order);
  if (lines.empty()) throw failure(QStringLiteral("The invoice has no valid line items."));
  ZatcaPhase2Service::validateStandardVatRates(lines);

  double net = 0;
  for (const InvoiceLine& line : lines) net += line.lineExtensionAmount;
  const double tax = ZatcaPhase2Service::calculateTaxAmount(lines);
  verifyTotals(order, net, tax, net + tax);

  const QDateTime issued = invoiceDate(order);
  const QString issueDate = issued.toString(QStringLiteral("yyyy-MM-dd"));
  const QString issueTime = issued.toString(QStringLiteral("HH:mm:ss"));

  const QString uuid = newUuid();
  auto loadingIcv = ZatcaSecureStore::loadIcv(environment);
  const qint64 icv = (co_await loadingIcv) + 1;
  auto loadingPih = ZatcaSecureStore::loadPih(environment);
  const QString pih = co_await loadingPih;

  const double vatTotal = ZatcaPhase2Service::money(tax);
  const double totalWithVat = ZatcaPhase2Service::money(net + tax);
  const ZATCAPaymentMethods payment = ZatcaPhase2Service::paymentMethodOf(order);
  std::unique_ptr<BaseInvoice> document;
  if (store::text(order, "documentType") == QLatin1String("creditNote")) {
    const std::optional<QString> reason = textOrNone(order, "creditNoteReason");
    document = ZatcaPhase2Service::buildSimplifiedComplianceNote(
        store::text(order, "id"), true, issueDate, issueTime, lines, payment, vatTotal, totalWithVat, pih,
        store::text(order, "originalInvoiceId"), uuid, reason);
  } else {
    const QString number = store::isNullOrMissing(order, "id") ? uuid : store::text(order, "id");
    document = std::make_unique<SimplifiedInvoice>(number, uuid, issueDate, issueTime, lines, vatTotal,
                                                   totalWithVat, pih, issueDate, payment);
  }

  const ZatcaCredential& credential = production ? *production : *compliance;
  ZatcaManager::instance().initializeZatca(credential.certificate, *privateKey, config->sellerName,
                                           config->vatNumber, Supplier::fromConfig(*config));
  const Signed done = signDocument(*document, icv, *privateKey, issued);

  const QString body = CertificateUtil::cleanCertificatePem(credential.certificate);
  std::optional<GatewayJson> answer;
  QString status;
  if (production) {
    auto reporting = ZatcaPhase2Service::reportInvoice(body, environment, done.qr.invoiceHash,
                                                       credential.secret, done.xml, uuid);
    answer = co_await reporting;
    status = wireName(environment) + QStringLiteral("_reported");
  } else {
    auto checking = ZatcaPhase2Service::checkInvoiceCompliance(body, environment, done.qr.invoiceHash,
                                                               credential.secret, done.xml, uuid);
    answer = co_await checking;
    status = wireName(environment) + QStringLiteral("_compliance_passed");
  }
  ZatcaPhase2Service::throwIfRejected(answer);

  auto committing = ZatcaSecureStore::commitChain(environment, icv, done.qr.invoiceHash);
  co_await committing;

  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = wireName(environment).toStdString();
  order["zatcaStatus"] = status.toStdString();
  order["zatcaQr"] = done.qrText.toStdString();
  order["zatcaUuid"] = uuid.toStdString();
  order["zatcaIcv"] = icv;
  order["zatcaInvoiceHash"] = done.qr.invoiceHash.toStdString();
  order["zatcaSignedXml"] = done.xml.toStdString();
  order["zatcaResponse"] = answer ? answer->dump() : std::string("null");
  order["zatcaSubmittedAt"] = nowUtcText().toStdString();
}

// The compliance credit note and debit note that complete the device's
// compliance sequence, each checked by the gateway and chained.
QCoro::Task<> completeSimplifiedCompliance(const store::Record& order, ZatcaEnvironment environment) {
  auto loadingConfig = ZatcaSecureStore::loadConfig(environment);
  const std::optional<ZatcaPhase2Config> config = co_await loadingConfig;
  auto loadingKey = ZatcaSecureStore::loadPrivateKey(environment);
  const std::optional<QString> privateKey = co_await loadingKey;
  auto loadingCompliance = ZatcaSecureStore::loadCompliance(environment);
  const std::optional<ZatcaCredential> compliance = co_await loadingCompliance;
  if (!config || !privateKey || !compliance) throw failure(onboardingIncomplete(environment));

  const std::vector<InvoiceLine> lines = ZatcaPhase2Service::buildInvoiceLines(order);
  double net = 0;
  for (const InvoiceLine& line : lines) net += line.lineExtensionAmount;
  const double tax = ZatcaPhase2Service::calculateTaxAmount(lines);
  ZatcaManager::instance().initializeZatca(compliance->certificate, *privateKey, config->sellerName,
                                           config->vatNumber, Supplier::fromConfig(*config));
  const QString referenced =
      store::isNullOrMissing(order, "id") ? QStringLiteral("COMPLIANCE-INV") : store::text(order, "id");
  const QString body = CertificateUtil::cleanCertificatePem(compliance->certificate);

  for (const bool credit : {true, false}) {
    auto loadingIcv = ZatcaSecureStore::loadIcv(environment);
    const qint64 icv = (co_await loadingIcv) + 1;
    auto loadingPih = ZatcaSecureStore::loadPih(environment);
    const QString pih = co_await loadingPih;
    const QDateTime now = QDateTime::currentDateTime();
    const QString uuid = newUuid();
    const QString number = QStringLiteral("CMP-") + (credit ? QStringLiteral("CN") : QStringLiteral("DN")) +
                           QLatin1Char('-') + QString::number(now.toMSecsSinceEpoch() * 1000);
    const std::unique_ptr<BaseInvoice> note = ZatcaPhase2Service::buildSimplifiedComplianceNote(
        number, credit, now.toString(QStringLiteral("yyyy-MM-dd")), now.toString(QStringLiteral("HH:mm:ss")),
        lines, ZatcaPhase2Service::paymentMethodOf(order), ZatcaPhase2Service::money(tax),
        ZatcaPhase2Service::money(net + tax), pih, referenced, uuid);
    const Signed done = signDocument(*note, icv, *privateKey, now);
    auto checking = ZatcaPhase2Service::checkInvoiceCompliance(body, environment, done.qr.invoiceHash,
                                                               compliance->secret, done.xml, uuid);
    const std::optional<GatewayJson> answer = co_await checking;
    ZatcaPhase2Service::throwIfRejected(answer);
    auto committing = ZatcaSecureStore::commitChain(environment, icv, done.qr.invoiceHash);
    co_await committing;
  }
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

std::optional<QString> memberText(const GatewayJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return textForm(*it);
}

}  // namespace

bool ZatcaPhase2Service::processing() { return gProcessing; }

QCoro::Task<> ZatcaPhase2Service::processAndAttach(store::Record& order) {
  ZatcaEnvironment environment = ZatcaEnvironment::sandbox;
  try {
    auto loadingEnvironment = ZatcaSecureStore::loadEnvironment();
    environment = co_await loadingEnvironment;
    auto checkingEnabled = ZatcaSecureStore::isEnabled(environment);
    if (!co_await checkingEnabled) co_return;
  } catch (const std::exception& e) {
    attachFailure(order, errorText(e), environment);
    co_return;
  }
  if (gProcessing) {
    attachFailure(order, QStringLiteral("Another ZATCA invoice is currently being submitted."), environment);
    co_return;
  }
  gProcessing = true;
  auto release = qScopeGuard([] { gProcessing = false; });
  try {
    auto first = process(order, environment);
    co_await first;
    if (store::text(order, "zatcaStatus") == wireName(environment) + QStringLiteral("_compliance_passed")) {
      auto sequence = completeSimplifiedCompliance(order, environment);
      co_await sequence;
      // This pass's own environment: a switch made meanwhile never resets
      // another environment's chain.
      auto issuing = ZatcaOnboardingService::issueProductionCertificate(environment);
      co_await issuing;
      auto second = process(order, environment);
      co_await second;
    }
  } catch (const std::exception& e) {
    attachFailure(order, errorText(e), environment);
  }
}

std::vector<InvoiceLine> ZatcaPhase2Service::buildInvoiceLines(const store::Record& order) {
  std::vector<InvoiceLine> lines;
  const store::Record* cart = store::find(order, "cart");
  if (!cart || !cart->is_object()) return lines;
  const bool noTax = store::text(order, "taxSeries") == QLatin1String("No Tax");
  for (const auto& item : cart->items()) {
    const store::Record& line = item.value();
    if (!line.is_object()) continue;
    const double quantity = numberAt(line, "quantity");
    const double price = numberAt(line, "price");
    const double rate = noTax ? 0 : numberAt(line, "tax");
    if (!(quantity > 0) || price < 0 || rate < 0) continue;
    double net = price * quantity;
    if (store::text(line, "taxType").toLower() == QLatin1String("inclusive") && rate > 0)
      net = net / (rate / 100 + 1);
    const int number = int(lines.size()) + 1;
    QString name = store::text(line, "name").trimmed();
    if (name.isEmpty()) name = QStringLiteral("Item ") + QString::number(number);
    lines.emplace_back(QString::number(number), quantity, QStringLiteral("PCE"), money(net), name, rate);
  }
  return lines;
}

double ZatcaPhase2Service::calculateTaxAmount(const std::vector<InvoiceLine>& lines) {
  double total = 0;
  for (const RateGroup& g : groupByRate(lines)) total += money(g.vat);
  return money(total);
}

void ZatcaPhase2Service::validateStandardVatRates(const std::vector<InvoiceLine>& lines) {
  for (const InvoiceLine& line : lines) {
    if (line.taxPercent == 5 || line.taxPercent == 15) continue;
    QString rate = XmlUtil::amount(line.taxPercent);
    const qsizetype zeros = rate.indexOf(QStringLiteral(".00"));
    if (zeros >= 0) rate.remove(zeros, 3);
    throw failure(QStringLiteral("Item \u201C") + line.itemName + QStringLiteral("\u201D uses ") + rate +
                  QStringLiteral("% VAT. ZATCA standard-rated VAT allows only 5% or 15% (BR-KSA-84). Update "
                                 "the item tax rate and create a new invoice."));
  }
}

ZatcaQr ZatcaPhase2Service::correctDocumentTaxSubtotals(const std::vector<InvoiceLine>& lines,
                                                        const QString& privateKeyPem,
                                                        const ZatcaQr& signingPass) {
  QString subtotals;
  for (const RateGroup& g : groupByRate(lines)) {
    XmlNode sub(QStringLiteral("cac:TaxSubtotal"));
    sub.add(QStringLiteral("cbc:TaxableAmount"), XmlUtil::amount(g.taxable))
        .attr(QStringLiteral("currencyID"), QStringLiteral("SAR"));
    sub.add(QStringLiteral("cbc:TaxAmount"), XmlUtil::amount(g.vat))
        .attr(QStringLiteral("currencyID"), QStringLiteral("SAR"));
    XmlNode& category = sub.add(QStringLiteral("cac:TaxCategory"));
    category.add(QStringLiteral("cbc:ID"), QStringLiteral("S"))
        .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
        .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5305"));
    category.add(QStringLiteral("cbc:Percent"), g.key);
    category.add(QStringLiteral("cac:TaxScheme"))
        .add(QStringLiteral("cbc:ID"), QStringLiteral("VAT"))
        .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
        .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5153"));
    subtotals += writeElement(sub);
  }
  QString text = signingPass.xmlString;
  const QString endTag = QStringLiteral("</cac:TaxSubtotal>");
  const qsizetype start = text.indexOf(QStringLiteral("<cac:TaxSubtotal>"));
  const qsizetype end = start < 0 ? -1 : text.indexOf(endTag, start);
  if (start >= 0 && end >= 0) text.replace(start, end + endTag.size() - start, subtotals);
  const XmlNode root = parseXml(text);

  ZatcaQr out = signingPass;
  out.xmlString = writeDocument(root);
  out.invoiceHash = XmlUtil::generateHash(invoiceHashInput(writeElement(root)));
  out.digitalSignature = SignatureUtil::createInvoiceDigitalSignature(out.invoiceHash, privateKeyPem);
  return out;
}

std::unique_ptr<BaseInvoice> ZatcaPhase2Service::buildSimplifiedComplianceNote(
    const QString& number, bool isCredit, const QString& issueDate, const QString& issueTime,
    std::vector<InvoiceLine> lines, ZATCAPaymentMethods paymentMethod, double vatTotal, double totalWithVat,
    const QString& previousHash, const QString& referencedInvoice, const QString& uuid,
    const std::optional<QString>& reason) {
  const QString why = reason ? *reason
                             : (isCredit ? QStringLiteral("Return of goods - compliance test")
                                         : QStringLiteral("Price adjustment - compliance test"));
  InvoiceCancellation cancellation(why, referencedInvoice, paymentMethod);
  if (isCredit)
    return std::make_unique<SimplifiedCreditNoteInvoice>(number, uuid, issueDate, issueTime, std::move(lines),
                                                         vatTotal, totalWithVat, previousHash, cancellation);
  return std::make_unique<SimplifiedDebitNoteInvoice>(number, uuid, issueDate, issueTime, std::move(lines),
                                                      vatTotal, totalWithVat, previousHash, cancellation);
}

ZATCAPaymentMethods ZatcaPhase2Service::paymentMethodOf(const store::Record& order) {
  const QString method = store::text(order, "paymentMethod").toLower();
  if (method == QLatin1String("cash")) return ZATCAPaymentMethods::cash;
  if (method == QLatin1String("card")) return ZATCAPaymentMethods::bankCard;
  if (method == QLatin1String("upi") || method == QLatin1String("split"))
    return ZATCAPaymentMethods::bankAccount;
  return ZATCAPaymentMethods::credit;
}

double ZatcaPhase2Service::money(double value) { return XmlUtil::amount(value).toDouble(); }

QString ZatcaPhase2Service::safeMessage(const QString& error) {
  // Failures carry their kind as a value, never in their text: the text is
  // kept as it is, only bounded.
  QString text = error;
  if (text.size() > 300) text = text.left(300) + QChar(0x2026);
  return text;
}

QByteArray ZatcaPhase2Service::basicAuthorization(const QString& certificateBody, const QString& secret) {
  const QByteArray user = certificateBody.toUtf8().toBase64();
  return QByteArrayLiteral("Basic ") + (user + ':' + secret.toUtf8()).toBase64();
}

void ZatcaPhase2Service::throwIfRejected(const std::optional<GatewayJson>& answer) {
  if (!answer || !answer->is_object()) return;
  auto results = answer->find("validationResults");
  if (results != answer->end() && results->is_object()) {
    auto errors = results->find("errorMessages");
    if (errors != results->end() && errors->is_array() && !errors->empty()) {
      const GatewayJson& first = errors->front();
      std::optional<QString> message =
          first.is_object() ? memberText(first, "message") : std::optional<QString>(textForm(first));
      throw ZatcaFailure(FailureKind::state, QStringLiteral("ZATCA rejected the invoice: ") +
                                                 message.value_or(QStringLiteral("validation error")));
    }
  }
  if (const std::optional<QString> status = memberText(*answer, "reportingStatus");
      status && status->toUpper().contains(QLatin1String("NOT_REPORTED")))
    throw ZatcaFailure(FailureKind::state, QStringLiteral("ZATCA did not report the invoice."));
}

std::optional<QString> ZatcaPhase2Service::gatewayMessage(const std::optional<GatewayJson>& answer) {
  if (!answer || !answer->is_object()) return std::nullopt;
  for (const char* key : {"message", "error", "detail"}) {
    const std::optional<QString> text = memberText(*answer, key);
    if (text && !text->trimmed().isEmpty()) return text->trimmed();
  }
  return std::nullopt;
}

QCoro::Task<std::optional<GatewayJson>> ZatcaPhase2Service::postInvoice(
    QString certificateBody, QString path, ZatcaEnvironment environment, QString invoiceHash, QString label,
    QString secret, QString signedXml, QString uuid, std::optional<QString> clearanceStatus) {
  GatewayHeaders headers{{"Accept-Version", "V2"},
                         {"Accept-Language", "en"},
                         {"Content-Type", "application/json"},
                         {"Authorization", basicAuthorization(certificateBody, secret)}};
  if (clearanceStatus) headers.append({"Clearance-Status", clearanceStatus->toUtf8()});
  GatewayJson body = GatewayJson::object();
  body["invoiceHash"] = invoiceHash.toStdString();
  body["uuid"] = uuid.toStdString();
  body["invoice"] = signedXml.toUtf8().toBase64().toStdString();
  const QUrl url = gatewayUrl(API(environment).getBaseUrl(), path);

  auto exchange = GatewayClient::post(url, headers, QByteArray::fromStdString(body.dump()));
  const GatewayAnswer reply = co_await exchange;
  const std::optional<GatewayJson> answer = decodeGatewayJson(reply.body);
  if (reply.status == 200 || reply.status == 202) co_return answer;

  throwIfRejected(answer);
  const QString status = QString::number(reply.status);
  if (reply.status == 401 || reply.status == 403)
    throw ZatcaFailure(
        FailureKind::state,
        QStringLiteral("ZATCA ") + label + QStringLiteral(" credentials were rejected (HTTP ") + status +
            QStringLiteral("). Re-onboard this device in ZATCA settings and try a new invoice."));
  const std::optional<QString> message = gatewayMessage(answer);
  throw ZatcaFailure(FailureKind::state,
                     QStringLiteral("ZATCA ") + label + QStringLiteral(" failed (HTTP ") + status +
                         QLatin1Char(')') +
                         (message ? QStringLiteral(": ") + *message : QStringLiteral(".")));
}

QCoro::Task<std::optional<GatewayJson>> ZatcaPhase2Service::checkInvoiceCompliance(
    QString certificateBody, ZatcaEnvironment environment, QString invoiceHash, QString secret,
    QString signedXml, QString uuid) {
  auto call = postInvoice(std::move(certificateBody), QStringLiteral("compliance/invoices"), environment,
                          std::move(invoiceHash), QStringLiteral("compliance check"), std::move(secret),
                          std::move(signedXml), std::move(uuid));
  co_return co_await call;
}

QCoro::Task<std::optional<GatewayJson>> ZatcaPhase2Service::reportInvoice(QString certificateBody,
                                                                          ZatcaEnvironment environment,
                                                                          QString invoiceHash, QString secret,
                                                                          QString signedXml, QString uuid) {
  auto call = postInvoice(std::move(certificateBody), QStringLiteral("invoices/reporting/single"),
                          environment, std::move(invoiceHash), QStringLiteral("reporting"), std::move(secret),
                          std::move(signedXml), std::move(uuid), QStringLiteral("0"));
  co_return co_await call;
}

}  // namespace zatca
