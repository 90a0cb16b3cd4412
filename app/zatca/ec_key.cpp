#include <app/zatca/der.h>
#include <app/zatca/ec_key.h>

#include <QCryptographicHash>
#include <QRegularExpression>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

namespace zatca {

namespace {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

const char* const kBadKey = "The e-invoicing private key is not a valid secp256k1 EC private key.";

void need(bool ok, const char* message) {
  if (!ok) throw CryptoError(message);
}

QByteArray scalarBytes(const BIGNUM* bn) {
  QByteArray out(BN_num_bytes(bn), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// The key pair of a private scalar: the public point is derived from it.
EVP_PKEY* keyFromScalar(const QByteArray& scalar) {
  BnPtr priv(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.constData()), int(scalar.size()), nullptr));
  GroupPtr group(EC_GROUP_new_by_curve_name(NID_secp256k1));
  need(priv && group, kBadKey);
  need(!BN_is_zero(priv.get()) && BN_cmp(priv.get(), EC_GROUP_get0_order(group.get())) < 0, kBadKey);
  BnCtxPtr bnCtx(BN_CTX_new());
  PointPtr point(EC_POINT_new(group.get()));
  need(bnCtx && point &&
           EC_POINT_mul(group.get(), point.get(), priv.get(), nullptr, nullptr, bnCtx.get()) == 1,
       kBadKey);
  unsigned char pub[65];
  need(EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub, sizeof pub,
                          bnCtx.get()) == sizeof pub,
       kBadKey);
  ParamBldPtr bld(OSSL_PARAM_BLD_new());
  need(bld && OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "secp256k1", 0) == 1 &&
           OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) == 1 &&
           OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub) == 1,
       kBadKey);
  ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  need(params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
           EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) == 1,
       kBadKey);
  return key;
}

}  // namespace

void EcPrivateKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

EcPrivateKey::EcPrivateKey(evp_pkey_st* key) : key_(key) {}
EcPrivateKey::EcPrivateKey(EcPrivateKey&&) noexcept = default;
EcPrivateKey& EcPrivateKey::operator=(EcPrivateKey&&) noexcept = default;
EcPrivateKey::~EcPrivateKey() = default;

EcPrivateKey EcPrivateKey::generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
  if (!key) throw CryptoError("A new e-invoicing key could not be made.");
  return EcPrivateKey(key);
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
    const der::Element root = der::read(QByteArray::fromBase64(body.toLatin1()));
    need(root.tag == der::kSequence, kBadKey);
    const der::Element scalar = root.at(1);
    need(scalar.tag == der::kOctetString && !scalar.content.isEmpty() && scalar.content.size() <= 32,
         kBadKey);
    return EcPrivateKey(keyFromScalar(scalar.content));
  } catch (const der::DerError&) {
    throw CryptoError(kBadKey);
  }
}

QString EcPrivateKey::toPem() const {
  BIGNUM* raw = nullptr;
  need(EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) == 1, kBadKey);
  BnPtr priv(raw);
  QByteArray secret = scalarBytes(priv.get());
  const QByteArray structure =
      der::sequence({der::smallInteger(1), der::octetString(secret),
                     der::element(0xA0, der::oid(QString::fromLatin1(kSecp256k1Oid))),
                     der::element(0xA1, der::bitString(publicPoint()))});
  secret.fill('\0');
  return der::pem(QStringLiteral("EC PRIVATE KEY"), structure);
}

QByteArray EcPrivateKey::publicPoint() const {
  unsigned char pub[65];
  size_t length = 0;
  need(EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub, &length) == 1 &&
           length == sizeof pub,
       kBadKey);
  return QByteArray(reinterpret_cast<const char*>(pub), int(length));
}

QByteArray EcPrivateKey::publicKeyInfo() const { return secp256k1PublicKeyInfo(publicPoint()); }

QByteArray EcPrivateKey::sign(const QByteArray& message) const {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  size_t length = 0;
  need(ctx && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) == 1,
       "The invoice could not be signed.");
  const auto* data = reinterpret_cast<const unsigned char*>(message.constData());
  need(EVP_DigestSign(ctx.get(), nullptr, &length, data, size_t(message.size())) == 1,
       "The invoice could not be signed.");
  QByteArray out(qsizetype(length), '\0');
  need(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, data,
                      size_t(message.size())) == 1,
       "The invoice could not be signed.");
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
  const auto* p = reinterpret_cast<const unsigned char*>(publicKeyInfo.constData());
  PkeyPtr key(d2i_PUBKEY(nullptr, &p, long(publicKeyInfo.size())));
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          size_t(signature.size()),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size())) == 1;
}

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace zatca
