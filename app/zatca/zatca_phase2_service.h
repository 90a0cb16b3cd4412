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

class ZatcaPhase2Service {
 public:
  ZatcaPhase2Service() = delete;

  // Processes the order in the active environment when phase 2 is enabled
  // for it and adds the zatca* keys of the outcome to the map (it does not
  // save it). Never raises: a failure is written onto the order. A call
  // while another document is being processed is refused at once.
  static QCoro::Task<> processAndAttach(store::Record& order);
  // True while a document is being processed.
  static bool processing();

  // The order's cart lines that can be invoiced, numbered from 1.
  static std::vector<InvoiceLine> buildInvoiceLines(const store::Record& order);
  // The document's VAT: per rate, then over the rates, rounded to halalas.
  static double calculateTaxAmount(const std::vector<InvoiceLine>& lines);
  // Throws std::runtime_error for the first line whose rate is neither 5
  // nor 15.
  static void validateStandardVatRates(const std::vector<InvoiceLine>& lines);
  // The signing pass redone over the document with one tax subtotal per
  // rate of the lines: a new text, hash and signature.
  static ZatcaQr correctDocumentTaxSubtotals(const std::vector<InvoiceLine>& lines,
                                             const QString& privateKeyPem, const ZatcaQr& signingPass);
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
  // authorisation of the certificate body and secret. The decoded answer
  // (none when not JSON) on 200 and 202; ZatcaFailure otherwise.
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
