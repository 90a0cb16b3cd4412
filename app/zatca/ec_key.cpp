#include <app/zatca/der.h>
#include <app/zatca/ec_key.h>

#include <app/platform/crypto_functions.h>

#include <QCryptographicHash>
#include <QRegularExpression>

namespace zatca {

namespace {

const char* const kBadKey = "The e-invoicing private key is not a valid secp256k1 EC private key.";
const char* const kNotSigned = "The invoice could not be signed.";
constexpr qsizetype kScalarRoom = 32;
constexpr qsizetype kPointBytes = 65;
// A DER ECDSA signature on a 256-bit curve: two integers of at most 33 bytes.
constexpr qsizetype kSignatureRoom = 72;

void need(bool ok, const char* message) {
  if (!ok) throw CryptoError(message);
}

const unsigned char* keyBytes(const QByteArray& b) {
  return reinterpret_cast<const unsigned char*>(b.constData());
}
unsigned char* keyBytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

// Wipes the bytes it was given when it goes away.
struct Wiped {
  QByteArray bytes;
  ~Wiped() { bytes.fill('\0'); }
};

}  // namespace

void EcPrivateKey::Close::operator()(void* key) const {
  if (crypto && key) crypto->ecKeyClose(key);
}

EcPrivateKey::EcPrivateKey(const platform::CryptoFunctions& crypto, QByteArray scalar)
    : scalar_(std::move(scalar)), point_(kPointBytes, '\0'), key_(nullptr, Close{&crypto}) {
  if (!scalar_.isEmpty()) key_.reset(crypto.ecKeyOpen(keyBytes(scalar_), std::size_t(scalar_.size())));
  if (!key_ || crypto.ecKeyPoint(key_.get(), keyBytes(point_)) != 1) {
    scalar_.fill('\0');
    throw CryptoError(kBadKey);
  }
}

EcPrivateKey& EcPrivateKey::operator=(EcPrivateKey&& other) noexcept {
  if (this != &other) {
    scalar_.fill('\0');
    scalar_ = std::move(other.scalar_);
    point_ = std::move(other.point_);
    key_ = std::move(other.key_);
  }
  return *this;
}

EcPrivateKey::~EcPrivateKey() { scalar_.fill('\0'); }

EcPrivateKey EcPrivateKey::generate() {
  const platform::CryptoFunctions& crypto = platform::cryptoFunctions();
  QByteArray scalar(kScalarRoom, '\0');
  std::size_t length = std::size_t(scalar.size());
  if (crypto.ecGenerate(keyBytes(scalar), &length) != 1) {
    scalar.fill('\0');
    throw CryptoError("A new e-invoicing key could not be made.");
  }
  scalar.truncate(qsizetype(length));
  return EcPrivateKey(crypto, std::move(scalar));
}

EcPrivateKey EcPrivateKey::fromPem(const QString& pem) {
  QString body = pem;
  body.remove(QStringLiteral("-----BEGIN EC PRIVATE KEY-----"));
  body.remove(QStringLiteral("-----END EC PRIVATE KEY-----"));
  body.remove(QLatin1Char('\n'));
  body.remove(QLatin1Char('\r'));
  static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
  need(base64.match(body).hasMatch() && body.size() % 4 == 0, kBadKey);
  try {
    const Wiped decoded{QByteArray::fromBase64(body.toLatin1())};
    const der::Element root = der::read(decoded.bytes);
    need(root.tag == der::kSequence, kBadKey);
    const der::Element scalar = root.at(1);
    need(scalar.tag == der::kOctetString && !scalar.content.isEmpty() && scalar.content.size() <= 32,
         kBadKey);
    // Kept without leading zero bytes, as the text form writes it.
    qsizetype zeros = 0;
    while (zeros < scalar.content.size() && scalar.content[zeros] == '\0') ++zeros;
    QByteArray own(scalar.content.constData() + zeros, scalar.content.size() - zeros);
    return EcPrivateKey(platform::cryptoFunctions(), std::move(own));
  } catch (const der::DerError&) {
    throw CryptoError(kBadKey);
  }
}

QString EcPrivateKey::toPem() const {
  need(!scalar_.isEmpty(), kBadKey);
  const QByteArray structure =
      der::sequence({der::smallInteger(1), der::octetString(scalar_),
                     der::element(0xA0, der::oid(QString::fromLatin1(kSecp256k1Oid))),
                     der::element(0xA1, der::bitString(publicPoint()))});
  return der::pem(QStringLiteral("EC PRIVATE KEY"), structure);
}

QByteArray EcPrivateKey::publicPoint() const {
  need(point_.size() == kPointBytes, kBadKey);
  return point_;
}

QByteArray EcPrivateKey::publicKeyInfo() const { return secp256k1PublicKeyInfo(publicPoint()); }

QByteArray EcPrivateKey::sign(const QByteArray& message) const {
  need(key_ != nullptr, kNotSigned);
  QByteArray out(kSignatureRoom, '\0');
  std::size_t length = std::size_t(out.size());
  need(key_.get_deleter().crypto->ecSign(key_.get(), keyBytes(message), std::size_t(message.size()),
                                         keyBytes(out), &length) == 1,
       kNotSigned);
  out.truncate(qsizetype(length));
  return out;
}

QByteArray secp256k1PublicKeyInfo(const QByteArray& point) {
  return der::sequence({der::sequence({der::oid(QString::fromLatin1(kEcPublicKeyOid)),
                                       der::oid(QString::fromLatin1(kSecp256k1Oid))}),
                        der::bitString(point)});
}

bool verifySignature(const QByteArray& publicKeyInfo, const QByteArray& message,
                     const QByteArray& signature) {
  return platform::cryptoFunctions().ecVerify(keyBytes(publicKeyInfo), std::size_t(publicKeyInfo.size()),
                                              keyBytes(message), std::size_t(message.size()),
                                              keyBytes(signature), std::size_t(signature.size())) == 1;
}

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace zatca
