#pragma once
// Phase-2 processing of one order document (a sale or a credit note): it
// becomes a signed UBL e-invoice, goes to the gateway for a compliance check
// until the device holds a production credential and is reported after
// that, and the outcome is written onto the order map. The device's invoice
// counter and previous hash move only when the gateway accepted a document.
//
// Also the two invoice calls of the e-invoicing gateway: the compliance
// check of a signed document (with the compliance credential) and its
// reporting (with the production credential). Which answers count as
// accepted, and how a refusal becomes the sentence the order keeps.

#include <app/store/record.h>
#include <app/zatca/einvoice_document.h>
#include <app/zatca/gateway_json.h>
#include <app/zatca/zatca_environment.h>
#include <app/zatca/zatca_manager.h>

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace zatca {

// One order's e-invoice as issued: what the order keeps and every attempt
// sends.
struct IssuedInvoice {
  QString uuid;
  qint64 icv = 0;
  QString pih;
  QString invoiceHash;
  QString signedXml;
  QString qr;  // the nine-field QR text
};

class ZatcaPhase2Service {
 public:
  ZatcaPhase2Service() = delete;

  // Processes the order in the active environment when phase 2 is enabled
  // for it and adds the zatca* keys of the outcome to the map (it does not
  // save it). Never raises: a failure is written onto the order. A call
  // while another document is being processed is refused at once.
  static QCoro::Task<> processAndAttach(store::Record& order);
  // On a device that holds its production credential for the active
  // environment (phase 2 enabled): signs the order's e-invoice now, with the
  // next chain values (kept in memory after the first document; the secure
  // store is written after the sale, off its path) and adds zatcaQr, zatcaUuid,
  // zatcaIcv, zatcaPih, zatcaInvoiceHash and zatcaSignedXml to the map, so
  // that the sale's own write stores them and its receipt carries the
  // nine-field QR. No network. False, the map unchanged, when the device
  // cannot sign yet or the order cannot be invoiced (the queue's pass says
  // why). Reads the secure store and raises its failure: await it before
  // the write transaction, never inside it.
  static QCoro::Task<bool> issueAtSale(store::Record& order);
  // The environment a sale is e-invoiced in, none when phase 2 is off. Both
  // this and issueAtSale read the state the sale needs (the environment,
  // the switch and the credentials) once and keep it until the secure
  // store's state is changed through ZatcaSecureStore (the settings page,
  // onboarding), the store is opened anew or the secure-storage service
  // changes; the chain too is read once, then followed in memory.
  static QCoro::Task<std::optional<ZatcaEnvironment>> saleEnvironment();
  // The signing step of issuing, on the CPU alone: the order checked and
  // read as its document with these chain values and UUID, signed with the
  // credential ZatcaManager holds. Raises the refusals of the order.
  static IssuedInvoice signOrder(const store::Record& order, qint64 icv, const QString& pih,
                                 const QString& uuid);
  // The order read as its e-invoice document with these chain values,
  // unsigned. Raises the refusals of the order.
  static std::unique_ptr<BaseInvoice> documentOfOrder(const store::Record& order, const QString& pih,
                                                      const QString& uuid);
  // True while a document is being processed.
  static bool processing();

  // The order's cart lines that can be invoiced, numbered from 1.
  static std::vector<InvoiceLine> buildInvoiceLines(const store::Record& order);
  // The document's VAT: per rate, then over the rates, rounded to halalas.
  static double calculateTaxAmount(const std::vector<InvoiceLine>& lines);
  // Throws std::runtime_error for the first line whose rate is neither 5
  // nor 15.
  static void validateStandardVatRates(const std::vector<InvoiceLine>& lines);
  // A credit note when `isCredit`, else a debit note; without a reason the
  // compliance test's own.
  static std::unique_ptr<BaseInvoice> buildSimplifiedComplianceNote(
      const QString& number, bool isCredit, const QString& issueDate, const QString& issueTime,
      std::vector<InvoiceLine> lines, ZATCAPaymentMethods paymentMethod, double vatTotal, double totalWithVat,
      const QString& previousHash, const QString& referencedInvoice, const QString& uuid,
      const std::optional<QString>& reason = std::nullopt);

  // The order's payment method text as a payment means.
  static ZATCAPaymentMethods paymentMethodOf(const store::Record& order);
  // Two decimals, halves away from zero on the stored value.
  static double money(double value);
  // The error text as stored with the order: at most 300 characters (then
  // "…").
  static QString safeMessage(const QString& error);

  // POST to the environment's base URL + "/" + path with the Basic
  // authorisation of the certificate body and secret. The decoded answer on
  // 200 and 202 (an answer that is not JSON fails as one worth retrying),
  // and on reporting also on 409, the gateway's "already reported" (none
  // when its body is not JSON); ZatcaFailure otherwise.
  static QCoro::Task<std::optional<GatewayJson>> postInvoice(QString certificateBody, QString path,
                                                             ZatcaEnvironment environment,
                                                             QString invoiceHash, QString label,
                                                             QString secret, QString signedXml, QString uuid,
                                                             std::optional<QString> clearanceStatus = {});
  // "compliance/invoices", labelled "compliance check".
  static QCoro::Task<std::optional<GatewayJson>> checkInvoiceCompliance(QString certificateBody,
                                                                        ZatcaEnvironment environment,
                                                                        QString invoiceHash, QString secret,
                                                                        QString signedXml, QString uuid);
  // "invoices/reporting/single", labelled "reporting", Clearance-Status "0".
  static QCoro::Task<std::optional<GatewayJson>> reportInvoice(QString certificateBody,
                                                               ZatcaEnvironment environment,
                                                               QString invoiceHash, QString secret,
                                                               QString signedXml, QString uuid);

  // Throws ZatcaFailure when the answer holds validation errors or says the
  // invoice was not reported; warnings pass.
  static void throwIfRejected(const std::optional<GatewayJson>& answer);
  // "message", "error" or "detail", the first that is not blank.
  static std::optional<QString> gatewayMessage(const std::optional<GatewayJson>& answer);

  // The value of the Authorization header: "Basic " + Base64 of
  // Base64(certificate body) + ":" + secret.
  static QByteArray basicAuthorization(const QString& certificateBody, const QString& secret);
};

}  // namespace zatca
