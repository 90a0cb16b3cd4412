#include <app/core/sale_vat.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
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
#include <engine/plugin_registry.h>

#include <QDateTime>
#include <QScopeGuard>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>

namespace zatca {

namespace {

bool gProcessing = false;

std::runtime_error failure(const QString& message) { return std::runtime_error(message.toStdString()); }

QString utcNowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString onboardingIncomplete(ZatcaEnvironment environment) {
  return QStringLiteral("ZATCA ") + wireName(environment) + QStringLiteral(" onboarding is incomplete.");
}

void attachFailure(store::Record& order, const QString& message, ZatcaEnvironment environment) {
  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = wireName(environment).toStdString();
  order["zatcaStatus"] = (wireName(environment) + QStringLiteral("_failed")).toStdString();
  order["zatcaError"] = ZatcaPhase2Service::safeMessage(message).toStdString();
  order["zatcaSubmittedAt"] = utcNowText().toStdString();
}

// The sale's VAT over the document's lines with the service charge and the
// write-off as document-level charge and allowance. One whose charges have
// no exact form (a negative amount, no line to carry it, a write-off beyond
// the lines of a rate) stops the submission.
core::SaleTax documentTax(const store::Record& order, const std::vector<InvoiceLine>& lines) {
  const store::OrderView view(order);
  std::vector<core::SaleTaxLine> taxLines;
  for (const InvoiceLine& line : lines)
    taxLines.push_back({core::halalasOf(line.lineExtensionAmount), line.taxPercent});
  core::SaleTax tax =
      core::saleTax(taxLines, core::halalasOf(view.serviceCharge()), core::halalasOf(view.writeOffAmount()));
  if (tax.inexpressible)
    throw failure(QStringLiteral("ZATCA submission paused: ") + *tax.inexpressible +
                  QStringLiteral(" needs a UBL document-level allowance/charge mapping."));
  return tax;
}

// The stored figures are the checkout's; orders stored before it computed
// VAT as the authority does may differ by a few halalas. What the customer
// was charged is the payable amount, so the rounding is at most the
// rounding to a whole unit.
void verifyTotals(const store::Record& order, const core::SaleTax& tax, std::int64_t rounding) {
  const store::OrderView view(order);
  const bool off = std::abs(core::unitsOfHalalas(tax.taxExclusive) - view.taxableTotal()) > 0.05 ||
                   std::abs(core::unitsOfHalalas(tax.vat) - view.taxTotal()) > 0.05 ||
                   std::abs(rounding) > 55;
  if (off)
    throw failure(
        QStringLiteral("ZATCA totals do not match the receipt totals; the invoice was not submitted."));
}

QDateTime invoiceDate(const store::Record& order) {
  const std::optional<QDateTime> at = ZatcaQrService::_invoiceDateTime(store::find(order, "timestamp"));
  if (!at) throw failure(QStringLiteral("The invoice date is invalid."));
  return *at;
}

std::optional<QString> textOrNone(const store::Record& order, const char* key) {
  if (store::isNullOrMissing(order, key)) return std::nullopt;
  return store::text(order, key);
}

struct Signed {
  ZatcaQr qr;
  QString qrText;
  QString xml;
};

// One signing pass over a document whose tax subtotals are already its own.
Signed signDocument(const BaseInvoice& document, qint64 icv, const QDateTime& signingAt) {
  ZatcaManager& manager = ZatcaManager::instance();
  Signed out;
  out.qr = manager.generateZatcaQrInit(icv, document);
  out.qrText = manager.getQrString(out.qr);
  const QString signingTime =
      signingAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
  out.xml = manager.generateUBLXml(out.qr, out.qrText, signingTime);
  return out;
}

// One holder of the device chain at a time: between reading the chain and
// committing the document built on it no other document may read it, or two
// documents would share one counter and previous hash.
bool gChainHeld = false;

QCoro::Task<> holdChain() {
  while (gChainHeld) {
    auto waiting = QCoro::sleepFor(std::chrono::milliseconds(2));
    co_await waiting;
  }
  gChainHeld = true;
}

// The newest document of the chain that the device's orders hold, per
// environment: the highest counter on an order signed with the production
// certificate the chain restarted with, and its document's hash. The
// secure store alone can go back (a profile restored from a copy, a second
// session that kept an older one); the orders cannot lose a document they
// hold. Scanned once per run, then kept as documents are issued here.
struct ChainTip {
  qint64 icv = 0;
  QString hash;
  std::uint64_t generation = 0;  // of the store's connections it was read from
  QString certificate;           // the body the documents carry
};
std::map<QString, ChainTip> gOrderTips;
std::set<QString> gRollBackLogged;

ChainTip scanOrderTip(const QString& environment, const QString& certificate) {
  ChainTip tip;
  tip.certificate = certificate;
  store::Order::ensureTable();
  (void)store::Database::open();
  tip.generation = store::Database::generation();
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT CAST(json_extract(data,'$.zatcaIcv') AS INTEGER) AS icv, "
                        "json_extract(data,'$.zatcaInvoiceHash') FROM orders "
                        "WHERE json_extract(data,'$.zatcaEnvironment') = ? "
                        "AND json_type(data,'$.zatcaPih') = 'text' "
                        "AND json_type(data,'$.zatcaInvoiceHash') = 'text' "
                        "AND instr(json_extract(data,'$.zatcaSignedXml'), ?) > 0 ORDER BY icv DESC LIMIT 1");
    q.bind(1, environment.toStdString());
    q.bind(2, certificate.toStdString());
    if (q.executeStep()) {
      tip.icv = q.getColumn(0).getInt64();
      tip.hash = QString::fromStdString(q.getColumn(1).getString());
    }
  });
  return tip;
}

// A store opened anew (another file, a restored copy) or a new
// certificate is scanned again.
QCoro::Task<ChainTip> orderTip(ZatcaEnvironment environment, QString certificate) {
  const QString name = wireName(environment);
  const auto current = [&](const ChainTip& t) {
    return t.generation == store::Database::generation() && t.certificate == certificate;
  };
  auto it = gOrderTips.find(name);
  if (it == gOrderTips.end() || !current(it->second)) {
    auto scanning = QtConcurrent::run([name, certificate] { return scanOrderTip(name, certificate); });
    const ChainTip scanned = co_await scanning;
    it = gOrderTips.find(name);  // a document issued meanwhile is newer
    if (it == gOrderTips.end() || !current(it->second) || it->second.icv < scanned.icv)
      it = gOrderTips.insert_or_assign(name, scanned).first;
  }
  co_return ChainTip(it->second);  // a copy: co_return would move the kept one
}

void rememberOrderTip(ZatcaEnvironment environment, const QString& certificate, qint64 icv,
                      const QString& hash) {
  auto it = gOrderTips.find(wireName(environment));
  if (it == gOrderTips.end()) return;
  if (it->second.generation != store::Database::generation() || it->second.certificate != certificate)
    gOrderTips.erase(it);
  else if (icv > it->second.icv)
    it->second = ChainTip{icv, hash, it->second.generation, certificate};
}

// The chain values of the next document: after the larger of the secure
// store's counter and the newest document on an order, whose hash is then
// the previous hash (no order counts without a production certificate). A
// store behind the orders is logged once.
struct NextLink {
  qint64 icv = 0;
  QString pih;
};
QCoro::Task<NextLink> nextLink(ZatcaEnvironment environment, std::optional<QString> certificate) {
  // Both reads under way at once: the sale waits for one round trip.
  auto loadingIcv = ZatcaSecureStore::loadIcv(environment);
  auto loadingPih = ZatcaSecureStore::loadPih(environment);
  std::exception_ptr error;
  qint64 stored = 0;
  QString pih;
  try {
    stored = co_await loadingIcv;
  } catch (...) {
    error = std::current_exception();
  }
  try {
    pih = co_await loadingPih;
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
  if (!certificate) co_return NextLink{stored + 1, pih};
  auto tipping = orderTip(environment, *certificate);
  const ChainTip tip = co_await tipping;
  // At the same counter the order's hash is the one to follow: the chain is
  // written after the sale's own write, and a stop between its two entries
  // leaves the counter of the stored document beside the hash before it.
  if (tip.icv > 0 && tip.icv >= stored) {
    if (tip.icv > stored && gRollBackLogged.insert(wireName(environment)).second)
      qWarning().noquote() << QStringLiteral(
                                  "ZATCA %1 invoice counter in the secure store (%2) is behind the "
                                  "invoices stored on this device (%3); the chain continues from "
                                  "invoice counter %3.")
                                  .arg(wireName(environment))
                                  .arg(stored)
                                  .arg(tip.icv);
    co_return NextLink{tip.icv + 1, tip.hash};
  }
  co_return NextLink{stored + 1, pih};
}

// The end of each environment's chain as this run issued it: after the
// first document's reads the next ones follow it without reading the
// secure store again, for as long as what it was read through stays the
// same (the secure-storage service, the store's file, the certificate and
// the secure store's state, which onboarding and the clears move). Only
// issue() moves it, under the chain hold.
struct ChainEnd {
  qint64 icv = 0;
  QString hash;
  const void* storage = nullptr;
  std::uint64_t database = 0;
  std::uint64_t secrets = 0;
  QString certificate;

  bool current(const QString& body) const {
    // A store closed since (another file, a restored copy) is read anew.
    return storage == engine::plugins().find("secure_storage") && !store::Database::openPath().isEmpty() &&
           database == store::Database::generation() && secrets == ZatcaSecureStore::stateGeneration() &&
           certificate == body;
  }
};
std::map<ZatcaEnvironment, ChainEnd> gChainEnds;

QCoro::Task<NextLink> nextIssuedLink(ZatcaEnvironment environment, QString certificate) {
  const auto kept = gChainEnds.find(environment);
  if (kept != gChainEnds.end() && kept->second.current(certificate))
    co_return NextLink{kept->second.icv + 1, kept->second.hash};
  gChainEnds.erase(environment);
  auto linking = nextLink(environment, certificate);
  co_return co_await linking;
}

// What the device holds for one environment, read from the secure store.
struct Credentials {
  ZatcaPhase2Config config;
  QString privateKey;
  ZatcaCredential compliance;
  std::optional<ZatcaCredential> production;
};

QCoro::Task<Credentials> loadCredentials(ZatcaEnvironment environment) {
  auto loadingConfig = ZatcaSecureStore::loadConfig(environment);
  const std::optional<ZatcaPhase2Config> config = co_await loadingConfig;
  auto loadingKey = ZatcaSecureStore::loadPrivateKey(environment);
  const std::optional<QString> privateKey = co_await loadingKey;
  auto loadingCompliance = ZatcaSecureStore::loadCompliance(environment);
  const std::optional<ZatcaCredential> compliance = co_await loadingCompliance;
  auto loadingProduction = ZatcaSecureStore::loadProduction(environment);
  std::optional<ZatcaCredential> production = co_await loadingProduction;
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
  co_return Credentials{*config, *privateKey, *compliance, std::move(production)};
}

struct SaleState {
  const void* storage = nullptr;  // the secure-storage service read
  std::uint64_t database = 0;     // the store's connections
  std::uint64_t secrets = 0;      // ZatcaSecureStore::stateGeneration
  ZatcaEnvironment environment = ZatcaEnvironment::sandbox;
  bool enabled = false;
  std::optional<Credentials> credentials;
};

// What a sale needs of the device's e-invoicing state, read once and kept
// while the secure store's state, the store's file and the secure-storage
// service stay the same: the checkout reads no secret per sale but the
// chain's.
QCoro::Task<std::shared_ptr<const SaleState>> readSaleState() {
  auto state = std::make_shared<SaleState>();
  state->storage = engine::plugins().find("secure_storage");
  // 0: read while no store was open.
  state->database = store::Database::openPath().isEmpty() ? 0 : store::Database::generation();
  state->secrets = ZatcaSecureStore::stateGeneration();
  auto loadingEnvironment = ZatcaSecureStore::loadEnvironment();
  state->environment = co_await loadingEnvironment;
  auto checkingEnabled = ZatcaSecureStore::isEnabled(state->environment);
  state->enabled = co_await checkingEnabled;
  if (state->enabled) {
    try {
      auto loading = loadCredentials(state->environment);
      state->credentials = co_await loading;
    } catch (const SecureStoreFailure&) {
      throw;
    } catch (const std::exception&) {
      // Not onboarded, or not for this VAT number: no credentials.
    }
  }
  co_return state;
}

std::shared_ptr<const SaleState> gSaleState;

QCoro::Task<std::shared_ptr<const SaleState>> saleState() {
  const auto current = [](const SaleState& s) {
    const bool database =
        s.database == 0 ? store::Database::openPath().isEmpty() : s.database == store::Database::generation();
    return s.storage == engine::plugins().find("secure_storage") && database &&
           s.secrets == ZatcaSecureStore::stateGeneration();
  };
  // Read before the store's first open: it holds for the store then opened.
  if (gSaleState && gSaleState->database == 0 && !store::Database::openPath().isEmpty()) {
    auto adopted = std::make_shared<SaleState>(*gSaleState);
    adopted->database = store::Database::generation();
    gSaleState = std::move(adopted);
  }
  // Answered as a copy: a coroutine's co_return of a named object moves
  // from it, and the kept state would be left empty.
  if (gSaleState && current(*gSaleState)) co_return std::shared_ptr<const SaleState>(gSaleState);
  auto reading = readSaleState();
  std::shared_ptr<const SaleState> state = co_await reading;
  // Kept only when nothing moved while it was read.
  if (current(*state)) gSaleState = state;
  co_return state;
}

// The order read as an e-invoice: its lines and totals, checked against the
// receipt, and its time. Raises every refusal before anything is signed.
struct OrderFigures {
  std::vector<InvoiceLine> lines;
  double vatTotal = 0;
  double totalWithVat = 0;
  std::vector<DocumentCharge> charges;
  std::int64_t rounding = 0;  // halalas
  QDateTime issued;

  // The document-level parts on a document built from these figures.
  void attachTo(BaseInvoice& document) const {
    document.allowanceCharges = charges;
    document.payableRounding = rounding;
  }
};

OrderFigures figuresOf(const store::Record& order) {
  OrderFigures f;
  f.lines = ZatcaPhase2Service::buildInvoiceLines(order);
  if (f.lines.empty()) throw failure(QStringLiteral("The invoice has no valid line items."));
  ZatcaPhase2Service::validateStandardVatRates(f.lines);
  const core::SaleTax tax = documentTax(order, f.lines);
  // The customer paid the stored total: the difference to the document's
  // total with VAT is its rounding amount.
  f.rounding = core::halalasOf(store::OrderView(order).finalTotal()) - tax.taxInclusive;
  verifyTotals(order, tax, f.rounding);
  for (const core::RateTax& g : tax.rates) {
    if (g.charge != 0) f.charges.push_back({true, g.charge, g.rate, QStringLiteral("Service charge")});
    if (g.allowance != 0) f.charges.push_back({false, g.allowance, g.rate, QStringLiteral("Discount")});
  }
  f.vatTotal = core::unitsOfHalalas(tax.vat);
  f.totalWithVat = core::unitsOfHalalas(tax.taxInclusive);
  f.issued = invoiceDate(order);
  return f;
}

std::unique_ptr<BaseInvoice> documentOf(const store::Record& order, const OrderFigures& f,
                                        const QString& uuid, const QString& pih) {
  const QString issueDate = f.issued.toString(QStringLiteral("yyyy-MM-dd"));
  const QString issueTime = f.issued.toString(QStringLiteral("HH:mm:ss"));
  const ZATCAPaymentMethods payment = ZatcaPhase2Service::paymentMethodOf(order);
  const store::OrderView view(order);
  std::unique_ptr<BaseInvoice> document;
  if (view.isCreditNote()) {
    document = ZatcaPhase2Service::buildSimplifiedComplianceNote(
        view.id(), true, issueDate, issueTime, f.lines, payment, f.vatTotal, f.totalWithVat, pih,
        view.originalInvoiceId(), uuid, textOrNone(order, "creditNoteReason"));
  } else {
    const QString number = store::isNullOrMissing(order, "id") ? uuid : store::text(order, "id");
    document = std::make_unique<SimplifiedInvoice>(number, uuid, issueDate, issueTime, f.lines, f.vatTotal,
                                                   f.totalWithVat, pih, issueDate, payment);
  }
  f.attachTo(*document);
  return document;
}

IssuedInvoice signIssued(const store::Record& order, const OrderFigures& f, qint64 icv, const QString& pih,
                         const QString& uuid) {
  const std::unique_ptr<BaseInvoice> document = documentOf(order, f, uuid, pih);
  const Signed done = signDocument(*document, icv, f.issued);
  return IssuedInvoice{uuid, icv, pih, done.qr.invoiceHash, done.xml, done.qrText};
}

// Signs the order's document with the next chain values and commits the
// chain with it, under the chain hold: from here on this document is the
// order's e-invoice, and every attempt sends exactly it. Its keys go onto
// the order; the caller stores them before anything is sent.
QCoro::Task<> issue(store::Record& order, const OrderFigures& f, const Credentials& c,
                    ZatcaEnvironment environment) {
  auto holding = holdChain();
  co_await holding;
  auto release = qScopeGuard([] { gChainHeld = false; });
  const QString certificate = CertificateUtil::cleanCertificatePem(c.production->certificate);
  auto linking = nextIssuedLink(environment, certificate);
  const NextLink link = co_await linking;
  const qint64 icv = link.icv;
  const QString& pih = link.pih;

  ZatcaManager::instance().initializeZatca(c.production->certificate, c.privateKey, c.config.sellerName,
                                           c.config.vatNumber, Supplier::fromConfig(c.config));
  const IssuedInvoice done = signIssued(order, f, icv, pih, newUuid());
  // The run's chain moves on at once, under the hold: no later document can
  // take this counter. The secure store follows after the sale, off its
  // path. A stop before its write loses nothing: the next start continues
  // after the newest document stored on an order, and a document whose
  // order was never stored was never shown nor sent, so its counter may be
  // given again.
  gChainEnds.insert_or_assign(
      environment, ChainEnd{icv, done.invoiceHash, engine::plugins().find("secure_storage"),
                            store::Database::generation(), ZatcaSecureStore::stateGeneration(), certificate});
  ZatcaSecureStore::commitChainLater(environment, icv, done.invoiceHash);
  rememberOrderTip(environment, certificate, icv, done.invoiceHash);

  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = wireName(environment).toStdString();
  order["zatcaQr"] = done.qr.toStdString();
  order["zatcaUuid"] = done.uuid.toStdString();
  order["zatcaIcv"] = icv;
  order["zatcaPih"] = pih.toStdString();
  order["zatcaInvoiceHash"] = done.invoiceHash.toStdString();
  order["zatcaSignedXml"] = done.signedXml.toStdString();
}

// The order carries the document issued for it (older versions left the
// keys of a compliance check on an order, never its previous hash).
bool hasIssuedDocument(const store::Record& order) {
  return !store::isNullOrMissing(order, "zatcaPih") && !store::text(order, "zatcaSignedXml").isEmpty() &&
         !store::text(order, "zatcaUuid").isEmpty() && !store::text(order, "zatcaInvoiceHash").isEmpty();
}

// Stores the issued document's keys on the order's row before it is sent, so
// that a time-out or a stop mid-send resends it instead of signing anew. An
// order that is not stored (nothing to resend later) is left as it is. The
// write commits on a worker, never on the UI thread that runs the pass.
QCoro::Task<> storeIssued(const store::Record& order) {
  const QString id = store::text(order, "id");
  if (id.isEmpty()) co_return;
  store::Record keys = store::Record::object();
  for (const char* key : {"zatcaPhase", "zatcaEnvironment", "zatcaQr", "zatcaUuid", "zatcaIcv", "zatcaPih",
                          "zatcaInvoiceHash", "zatcaSignedXml"})
    keys[key] = order.at(key);
  auto saving = QtConcurrent::run([id, keys] { return store::Order::saveEInvoiceStateChecked(id, keys); });
  const auto saved = co_await saving;
  if (saved.failed) throw failure(saved.error);
}

// The compliance set the gateway asks of a device before its production
// credential: one simplified invoice, one credit note and one debit note,
// built from the order's lines but numbered and kept apart from it. They
// are compliance documents only: nothing of them is written on the order.
QCoro::Task<> completeComplianceSet(const store::Record& order, const OrderFigures& f, const Credentials& c,
                                    ZatcaEnvironment environment) {
  ZatcaManager::instance().initializeZatca(c.compliance.certificate, c.privateKey, c.config.sellerName,
                                           c.config.vatNumber, Supplier::fromConfig(c.config));
  const QString referenced =
      store::isNullOrMissing(order, "id") ? QStringLiteral("COMPLIANCE-INV") : store::text(order, "id");
  const QString body = CertificateUtil::cleanCertificatePem(c.compliance.certificate);
  const ZATCAPaymentMethods payment = ZatcaPhase2Service::paymentMethodOf(order);

  for (const InvoiceType type : {InvoiceType::simplifiedInvoice, InvoiceType::simplifiedCreditNote,
                                 InvoiceType::simplifiedDebitNote}) {
    auto holding = holdChain();
    co_await holding;
    auto release = qScopeGuard([] { gChainHeld = false; });
    auto linking = nextLink(environment, std::nullopt);
    const NextLink link = co_await linking;
    const qint64 icv = link.icv;
    const QString& pih = link.pih;
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    const QString uuid = newUuid();
    const QString mark = type == InvoiceType::simplifiedInvoice      ? QStringLiteral("INV")
                         : type == InvoiceType::simplifiedCreditNote ? QStringLiteral("CN")
                                                                     : QStringLiteral("DN");
    const QString number =
        QStringLiteral("CMP-") + mark + QLatin1Char('-') + QString::number(now.toMSecsSinceEpoch() * 1000);
    std::unique_ptr<BaseInvoice> document;
    if (type == InvoiceType::simplifiedInvoice)
      document = std::make_unique<SimplifiedInvoice>(number, uuid, date, time, f.lines, f.vatTotal,
                                                     f.totalWithVat, pih, date, payment);
    else
      document = ZatcaPhase2Service::buildSimplifiedComplianceNote(
          number, type == InvoiceType::simplifiedCreditNote, date, time, f.lines, payment, f.vatTotal,
          f.totalWithVat, pih, referenced, uuid);
    f.attachTo(*document);
    const Signed done = signDocument(*document, icv, now);
    auto checking = ZatcaPhase2Service::checkInvoiceCompliance(body, environment, done.qr.invoiceHash,
                                                               c.compliance.secret, done.xml, uuid);
    const std::optional<GatewayJson> answer = co_await checking;
    ZatcaPhase2Service::throwIfRejected(answer);
    auto committing = ZatcaSecureStore::commitChain(environment, icv, done.qr.invoiceHash);
    co_await committing;
  }
}

// The gateway's answer to a document it already holds (HTTP 409 on
// reporting): an error code or message that says it was reported before.
bool isAlreadyReported(const GatewayJson& answer) {
  const QString text = QString::fromStdString(answer.dump()).toLower();
  return text.contains(QLatin1String("already")) &&
         (text.contains(QLatin1String("reported")) || text.contains(QLatin1String("submitted")));
}

// Reports the order's issued document, exactly as stored. The gateway's
// "already reported" counts as reported: an earlier attempt got through.
QCoro::Task<> reportIssued(store::Record& order, const Credentials& c, ZatcaEnvironment environment) {
  const ZatcaCredential& credential = *c.production;
  auto reporting = ZatcaPhase2Service::reportInvoice(
      CertificateUtil::cleanCertificatePem(credential.certificate), environment,
      store::text(order, "zatcaInvoiceHash"), credential.secret, store::text(order, "zatcaSignedXml"),
      store::text(order, "zatcaUuid"));
  const std::optional<GatewayJson> answer = co_await reporting;
  if (!answer || !isAlreadyReported(*answer)) ZatcaPhase2Service::throwIfRejected(answer);
  order["zatcaPhase"] = 2;
  order["zatcaEnvironment"] = wireName(environment).toStdString();
  order["zatcaStatus"] = (wireName(environment) + QStringLiteral("_reported")).toStdString();
  order["zatcaResponse"] = answer ? answer->dump() : std::string("null");
  order["zatcaSubmittedAt"] = utcNowText().toStdString();
}

// One pass over the order. An order that carries its issued document sends
// that document again. Any other is checked, the device's compliance set
// run first while it holds no production credential, and then issued,
// stored and reported. Raises on every failure.
QCoro::Task<> process(store::Record& order, ZatcaEnvironment environment) {
  auto loading = loadCredentials(environment);
  Credentials c = co_await loading;
  if (!hasIssuedDocument(order)) {
    const OrderFigures f = figuresOf(order);
    if (!c.production) {
      auto sequence = completeComplianceSet(order, f, c, environment);
      co_await sequence;
      // This pass's own environment: a switch made meanwhile never resets
      // another environment's chain.
      auto issuing = ZatcaOnboardingService::issueProductionCertificate(environment);
      co_await issuing;
      auto loadingProduction = ZatcaSecureStore::loadProduction(environment);
      c.production = co_await loadingProduction;
      if (!c.production) throw failure(onboardingIncomplete(environment));
    }
    auto issuing = issue(order, f, c, environment);
    co_await issuing;
    auto storing = storeIssued(order);
    co_await storing;
  } else if (!c.production) {
    throw failure(onboardingIncomplete(environment));
  }
  auto reporting = reportIssued(order, c, environment);
  co_await reporting;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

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
    auto pass = process(order, environment);
    co_await pass;
  } catch (const std::exception& e) {
    attachFailure(order, errorText(e), environment);
  }
}

IssuedInvoice ZatcaPhase2Service::signOrder(const store::Record& order, qint64 icv, const QString& pih,
                                            const QString& uuid) {
  return signIssued(order, figuresOf(order), icv, pih, uuid);
}

std::unique_ptr<BaseInvoice> ZatcaPhase2Service::documentOfOrder(const store::Record& order,
                                                                 const QString& pih, const QString& uuid) {
  return documentOf(order, figuresOf(order), uuid, pih);
}

QCoro::Task<std::optional<ZatcaEnvironment>> ZatcaPhase2Service::saleEnvironment() {
  auto reading = saleState();
  const std::shared_ptr<const SaleState> state = co_await reading;
  if (!state->enabled) co_return std::nullopt;
  co_return state->environment;
}

QCoro::Task<bool> ZatcaPhase2Service::issueAtSale(store::Record& order) {
  auto reading = saleState();
  const std::shared_ptr<const SaleState> state = co_await reading;
  if (!state->enabled) co_return false;
  if (hasIssuedDocument(order)) co_return true;
  // Not onboarded here, or not for this VAT number: the queue's pass says so.
  if (!state->credentials || !state->credentials->production) co_return false;
  std::optional<OrderFigures> figures;
  try {
    figures = figuresOf(order);
  } catch (const std::exception&) {
    // The queue's pass refuses it with the same message, stored on the order.
    co_return false;
  }
  auto issuing = issue(order, *figures, *state->credentials, state->environment);
  co_await issuing;
  co_return true;
}

std::vector<InvoiceLine> ZatcaPhase2Service::buildInvoiceLines(const store::Record& order) {
  std::vector<InvoiceLine> lines;
  const store::OrderView view(order);
  const bool noTax = view.taxSeries() == QLatin1String("No Tax");
  for (const store::OrderLineView line : view.lines()) {
    const double quantity = line.quantity();
    const double price = line.price();
    const double rate = noTax ? 0 : line.taxRate();
    if (!(quantity > 0) || price < 0 || rate < 0) continue;
    // The checkout's own taxable amount of the line, to the halala.
    const std::int64_t net = core::lineNetHalalas(price, quantity, rate, line.isTaxExclusive());
    const int number = int(lines.size()) + 1;
    QString name = line.name().trimmed();
    if (name.isEmpty()) name = QStringLiteral("Item ") + QString::number(number);
    lines.emplace_back(QString::number(number), quantity, QStringLiteral("PCE"), core::unitsOfHalalas(net),
                       name, rate);
  }
  return lines;
}

double ZatcaPhase2Service::calculateTaxAmount(const std::vector<InvoiceLine>& lines) {
  std::int64_t total = 0;
  for (const TaxSubtotal& g : XmlUtil::taxSubtotals(lines)) total += core::halalasOf(g.vat);
  return core::unitsOfHalalas(total);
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
  const QString method = store::OrderView(order).paymentMethod().toLower();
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
  const QString status = QString::number(reply.status);
  if (reply.status == 200 || reply.status == 202) {
    // An answer that does not read proves nothing was accepted: the
    // document is sent again later (the status names it as worth a retry).
    if (!answer)
      throw ZatcaFailure(FailureKind::transport, QStringLiteral("ZATCA ") + label +
                                                     QStringLiteral(" gave an unreadable answer (HTTP ") +
                                                     status + QStringLiteral(")."));
    co_return answer;
  }
  if (reply.status == 409 && clearanceStatus) {
    // The gateway already holds this document: an earlier attempt reached it.
    co_return answer;
  }

  throwIfRejected(answer);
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
