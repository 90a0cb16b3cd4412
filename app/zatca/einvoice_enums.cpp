#include <app/zatca/einvoice_enums.h>

namespace zatca {

QString value(InvoiceRelationType type) {
  return type == InvoiceRelationType::standard ? QStringLiteral("0100000") : QStringLiteral("0200000");
}

QString typeCode(InvoiceType type) {
  switch (type) {
    case InvoiceType::simplifiedCreditNote:
      return QStringLiteral("381");
    case InvoiceType::simplifiedDebitNote:
      return QStringLiteral("383");
    case InvoiceType::simplifiedInvoice:
      break;
  }
  return QStringLiteral("388");
}

InvoiceRelationType relationType(InvoiceType) { return InvoiceRelationType::simplified; }

QString value(ZATCAPaymentMethods method) {
  switch (method) {
    case ZATCAPaymentMethods::credit:
      return QStringLiteral("30");
    case ZATCAPaymentMethods::bankAccount:
      return QStringLiteral("42");
    case ZATCAPaymentMethods::bankCard:
      return QStringLiteral("48");
    case ZATCAPaymentMethods::cash:
      break;
  }
  return QStringLiteral("10");
}

QString toString(InvoiceType type) {
  switch (type) {
    case InvoiceType::simplifiedCreditNote:
      return QStringLiteral("InvoiceType.simplifiedCreditNote");
    case InvoiceType::simplifiedDebitNote:
      return QStringLiteral("InvoiceType.simplifiedDebitNote");
    case InvoiceType::simplifiedInvoice:
      break;
  }
  return QStringLiteral("InvoiceType.simplifiedInvoice");
}

QString toString(ZATCAPaymentMethods method) {
  switch (method) {
    case ZATCAPaymentMethods::credit:
      return QStringLiteral("ZATCAPaymentMethods.credit");
    case ZATCAPaymentMethods::bankAccount:
      return QStringLiteral("ZATCAPaymentMethods.bankAccount");
    case ZATCAPaymentMethods::bankCard:
      return QStringLiteral("ZATCAPaymentMethods.bankCard");
    case ZATCAPaymentMethods::cash:
      break;
  }
  return QStringLiteral("ZATCAPaymentMethods.cash");
}

QString toString(InvoiceRelationType type) {
  return type == InvoiceRelationType::standard ? QStringLiteral("InvoiceRelationType.standard")
                                               : QStringLiteral("InvoiceRelationType.simplified");
}

}  // namespace zatca
