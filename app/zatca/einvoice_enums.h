#pragma once
// The enumerations of the e-invoice documents. A member's position in its
// enumeration is what the documents' map forms write for it.

#include <QString>

namespace zatca {

enum class InvoiceRelationType { standard = 0, simplified = 1 };

enum class InvoiceType { simplifiedInvoice = 0, simplifiedCreditNote = 1, simplifiedDebitNote = 2 };

enum class ZATCAPaymentMethods { cash = 0, credit = 1, bankAccount = 2, bankCard = 3 };

// The transaction code of a relation type ("0100000", "0200000").
QString value(InvoiceRelationType type);
// "388", "381", "383": the document's invoice type code.
QString typeCode(InvoiceType type);
// Every document kind here is a simplified (business-to-consumer) one.
InvoiceRelationType relationType(InvoiceType type);
// "10", "30", "42", "48": the payment means code.
QString value(ZATCAPaymentMethods method);

// "InvoiceType.simplifiedInvoice", "ZATCAPaymentMethods.cash", ...
QString toString(InvoiceType type);
QString toString(ZATCAPaymentMethods method);
QString toString(InvoiceRelationType type);

}  // namespace zatca
