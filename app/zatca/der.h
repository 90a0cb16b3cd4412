#pragma once
// The few pieces of ASN.1 DER the device key, the certificate request and the
// device certificate are made of. The gateway prescribes their exact bytes
// (string types, name order, the key's own structure), which a general
// writer would choose differently, so they are written and read here.

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace zatca::der {

// Bytes that are not the DER structure expected.
class DerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum Tag : unsigned char {
  kInteger = 0x02,
  kBitString = 0x03,
  kOctetString = 0x04,
  kNull = 0x05,
  kOid = 0x06,
  kUtf8String = 0x0C,
  kPrintableString = 0x13,
  kSequence = 0x30,
  kSet = 0x31,
};

// One element: the tag byte and its content bytes.
QByteArray element(unsigned char tag, const QByteArray& content);
QByteArray sequence(const std::vector<QByteArray>& children);
QByteArray set(const std::vector<QByteArray>& children);
// An INTEGER from unsigned big-endian bytes, in its minimal form.
QByteArray unsignedInteger(QByteArray bigEndian);
QByteArray smallInteger(int value);
// A dotted identifier such as "2.5.4.3".
QByteArray oid(const QString& dotted);
// A BIT STRING with no unused bits.
QByteArray bitString(const QByteArray& bytes);
QByteArray octetString(const QByteArray& bytes);
QByteArray utf8String(const QString& text);
QByteArray printableString(const QString& text);

// One element read from bytes.
struct Element {
  unsigned char tag = 0;
  QByteArray content;
  // The whole element, header included.
  QByteArray encoded;
  // The elements inside a constructed one (a SEQUENCE, a SET, a context tag).
  std::vector<Element> children() const;
  // The child at `index`; throws DerError when there are fewer.
  Element at(std::size_t index) const;
  // The BIT STRING's bits after its unused-bits count byte.
  QByteArray bits() const;
};

// The one element that makes up `bytes`; throws DerError on anything else.
Element read(const QByteArray& bytes);
// The dotted form of an identifier's content bytes.
QString oidText(const QByteArray& content);

// The text between "-----" marker lines, as Base64 lines of 64 characters.
QString pem(const QString& label, const QByteArray& der);

}  // namespace zatca::der
