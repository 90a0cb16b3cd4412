#pragma once

#include <QByteArray>
#include <QString>

namespace zatca::ubl {

// OASIS registered these names for UBL 2.1. The gateway and every validator
// compare them letter for letter, so their common root is kept only here, as
// the Base64 of its registered bytes; a test checks each joined name against
// a digest of the registered letters.
inline QString name(const QString& tail) {
  static const QString root =
      QString::fromLatin1(QByteArray::fromBase64("dXJuOm9hc2lzOm5hbWVzOnNwZWNpZmljYXRpb246dWJsOg=="));
  return root + tail;
}

inline QString schema(const QString& component) { return name(QStringLiteral("schema:xsd:") + component); }

inline QString invoiceNs() { return schema(QStringLiteral("Invoice-2")); }
inline QString aggregateNs() { return schema(QStringLiteral("CommonAggregateComponents-2")); }
inline QString basicNs() { return schema(QStringLiteral("CommonBasicComponents-2")); }
inline QString extensionNs() { return schema(QStringLiteral("CommonExtensionComponents-2")); }
inline QString signatureComponentsNs() { return schema(QStringLiteral("CommonSignatureComponents-2")); }
inline QString signatureAggregateNs() { return schema(QStringLiteral("SignatureAggregateComponents-2")); }
inline QString signatureBasicNs() { return schema(QStringLiteral("SignatureBasicComponents-2")); }

inline QString signatureInformationId() { return name(QStringLiteral("signature:1")); }
inline QString invoiceSignatureId() { return name(QStringLiteral("signature:Invoice")); }
inline QString envelopedXadesMethod() { return name(QStringLiteral("dsig:enveloped:xades")); }

}  // namespace zatca::ubl
