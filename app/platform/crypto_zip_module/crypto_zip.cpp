// The module data/crypto_zip.so: OpenSSL's crypto library, libzip and
// libxlsxwriter (both of which link OpenSSL's), reached by the program
// through the tables of app/platform/crypto_functions.h, zip_functions.h and
// xlsx_functions.h only. Nothing of the program is linked in here.

#include <app/platform/crypto_functions.h>
#include <app/platform/xlsx_functions.h>
#include <app/platform/zip_functions.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// The free function is a template argument, so the deleter holds no state and each alias below is
// built from a raw pointer alone. unique_ptr skips the deleter for null, so a failed allocation
// can be wrapped first and tested afterwards.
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

// An uncompressed secp256k1 point: one prefix byte and two coordinates of 32 bytes, 1 + 32 + 32 =
// 65. Buffers passed to pointOf and ecKeyPoint must hold this many bytes.
constexpr std::size_t kPointSize = 65;

// Fills all outSize bytes, with HMAC-SHA-256 as the round function. OpenSSL takes the sizes as
// int, so each must fit in one.
int pbkdf2Sha256(const char* secret, std::size_t secretSize, const unsigned char* salt, std::size_t saltSize,
                 int iterations, unsigned char* out, std::size_t outSize) {
  return PKCS5_PBKDF2_HMAC(secret, int(secretSize), salt, int(saltSize), iterations, EVP_sha256(),
                           int(outSize), out) == 1;
}

// scalarSize is the buffer's capacity on entry and the written length on success; on failure it
// keeps its value. The scalar is written big-endian without leading zero bytes, so a key whose top
// byte is zero comes out as 31 bytes, not 32.
int ecGenerate(unsigned char* scalar, std::size_t* scalarSize) {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1"));
  // Starting from null makes OpenSSL allocate the number, which then belongs to this function;
  // priv takes it over and wipes it when freed.
  BIGNUM* raw = nullptr;
  if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return 0;
  BnPtr priv(raw);
  const int length = BN_num_bytes(priv.get());
  // BN_bn2bin is not told how large the buffer is, so the capacity has to be checked before it
  // writes.
  if (length <= 0 || std::size_t(length) > *scalarSize) return 0;
  *scalarSize = std::size_t(BN_bn2bin(priv.get(), scalar));
  return 1;
}

// The public point of a scalar inside the group's range.
int pointOf(const BIGNUM* priv, unsigned char* point) {
  GroupPtr group(EC_GROUP_new_by_curve_name(NID_secp256k1));
  // A private scalar lies between 1 and the group order minus 1. Zero would give the point at
  // infinity, and a value at or above the order would repeat the point of a smaller one.
  if (!group || BN_is_zero(priv) || BN_cmp(priv, EC_GROUP_get0_order(group.get())) >= 0) return 0;
  BnCtxPtr bnCtx(BN_CTX_new());
  PointPtr p(EC_POINT_new(group.get()));
  // With the scalar in this position and no other point given, EC_POINT_mul multiplies the curve's
  // generator, which is how a public key follows from a private one. point2oct returns the bytes
  // written, or 0 on failure.
  return bnCtx && p && EC_POINT_mul(group.get(), p.get(), priv, nullptr, nullptr, bnCtx.get()) == 1 &&
         EC_POINT_point2oct(group.get(), p.get(), POINT_CONVERSION_UNCOMPRESSED, point, kPointSize,
                            bnCtx.get()) == kPointSize;
}

// The key pair of a private scalar: the public point is derived from it.
void* ecKeyOpen(const unsigned char* scalar, std::size_t scalarSize) {
  // Read as a big-endian number, so leading zeros make no difference and a shortened scalar from
  // ecGenerate gives the same key as its padded form.
  BnPtr priv(BN_bin2bn(scalar, int(scalarSize), nullptr));
  unsigned char pub[kPointSize];
  if (!priv || !pointOf(priv.get(), pub)) return nullptr;
  ParamBldPtr bld(OSSL_PARAM_BLD_new());
  // The builder keeps references to priv and pub, not copies, until OSSL_PARAM_BLD_to_param runs,
  // so both must live unchanged up to there. The length 0 lets OpenSSL measure the group name
  // itself.
  if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "secp256k1", 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub) != 1)
    return nullptr;
  ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // Must be null: EVP_PKEY_fromdata creates a key only then, and otherwise fills the one pointed
  // to.
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
    return nullptr;
  // Ownership passes to the caller, who gives the handle back through ecKeyClose.
  return key;
}

// A null key is accepted and does nothing.
void ecKeyClose(void* key) { EVP_PKEY_free(static_cast<EVP_PKEY*>(key)); }

// Reads back the point that ecKeyOpen stored in the key. The length test accepts only the full
// 65-byte form.
int ecKeyPoint(void* key, unsigned char* point) {
  std::size_t length = 0;
  return EVP_PKEY_get_octet_string_param(static_cast<EVP_PKEY*>(key), OSSL_PKEY_PARAM_PUB_KEY, point,
                                         kPointSize, &length) == 1 &&
         length == kPointSize;
}

// Hashes the message with SHA-256 and writes a DER-encoded ECDSA signature, whose length varies
// from one signature to the next. signatureSize is the capacity on entry and the actual length on
// success.
int ecSign(void* key, const unsigned char* message, std::size_t messageSize, unsigned char* signature,
           std::size_t* signatureSize) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  std::size_t length = 0;
  // The call with a null buffer asks only for the largest possible size, 72 bytes on this curve. A
  // capacity of 70 is therefore refused even if the signature would have fitted.
  if (!key || !ctx ||
      EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key)) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, message, messageSize) != 1 || length > *signatureSize)
    return 0;
  // The second call reads length as the room available and overwrites it with the bytes really
  // written.
  length = *signatureSize;
  if (EVP_DigestSign(ctx.get(), signature, &length, message, messageSize) != 1) return 0;
  *signatureSize = length;
  return 1;
}

// The key comes as a DER SubjectPublicKeyInfo, not as the bare point that ecKeyPoint gives. An
// unreadable key and a wrong signature both answer 0.
int ecVerify(const unsigned char* publicKeyInfo, std::size_t publicKeyInfoSize, const unsigned char* message,
             std::size_t messageSize, const unsigned char* signature, std::size_t signatureSize) {
  // d2i_PUBKEY moves the pointer it is given past what it read, so it gets a copy.
  const unsigned char* p = publicKeyInfo;
  PkeyPtr key(d2i_PUBKEY(nullptr, &p, long(publicKeyInfoSize)));
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return 0;
  // OpenSSL answers 0 for a mismatch and may answer a negative number for other failures;
  // comparing with 1 keeps those from counting as true.
  return EVP_DigestVerify(ctx.get(), signature, signatureSize, message, messageSize) == 1;
}

const platform::CryptoFunctions kCrypto{.pbkdf2Sha256 = pbkdf2Sha256,
                                        .ecGenerate = ecGenerate,
                                        .ecKeyOpen = ecKeyOpen,
                                        .ecKeyClose = ecKeyClose,
                                        .ecKeyPoint = ecKeyPoint,
                                        .ecSign = ecSign,
                                        .ecVerify = ecVerify};

// Named member by member: two functions of one type cannot change places.
const platform::ZipFunctions kZip{
    .zip_open = ::zip_open,
    .zip_open_from_source = ::zip_open_from_source,
    .zip_close = ::zip_close,
    .zip_discard = ::zip_discard,
    .zip_strerror = ::zip_strerror,
    .zip_error_init = ::zip_error_init,
    .zip_error_init_with_code = ::zip_error_init_with_code,
    .zip_error_strerror = ::zip_error_strerror,
    .zip_error_fini = ::zip_error_fini,
    .zip_get_num_entries = ::zip_get_num_entries,
    .zip_get_name = ::zip_get_name,
    .zip_name_locate = ::zip_name_locate,
    .zip_stat_init = ::zip_stat_init,
    .zip_stat_index = ::zip_stat_index,
    .zip_fopen_index = ::zip_fopen_index,
    .zip_fread = ::zip_fread,
    .zip_fclose = ::zip_fclose,
    .zip_file_strerror = ::zip_file_strerror,
    .zip_dir_add = ::zip_dir_add,
    .zip_file_add = ::zip_file_add,
    .zip_file_replace = ::zip_file_replace,
    .zip_file_set_mtime = ::zip_file_set_mtime,
    .zip_set_file_compression = ::zip_set_file_compression,
    .zip_source_file = ::zip_source_file,
    .zip_source_buffer = ::zip_source_buffer,
    .zip_source_buffer_create = ::zip_source_buffer_create,
    .zip_source_free = ::zip_source_free,
};

// The library's functions stand here without wrappers, so their error codes and ownership rules
// reach the caller unchanged.
const platform::XlsxFunctions kXlsx{
    .workbook_new = ::workbook_new,
    .workbook_add_worksheet = ::workbook_add_worksheet,
    .workbook_close = ::workbook_close,
    .worksheet_write_boolean = ::worksheet_write_boolean,
    .worksheet_write_number = ::worksheet_write_number,
    .worksheet_write_string = ::worksheet_write_string,
    .lxw_strerror = ::lxw_strerror,
};

}  // namespace

// The tables have static storage, so the pointers stay valid while the module is loaded and are
// not to be freed. The type is lost in the void pointer: the caller must cast each to the table
// type it was built as.
ORBAY_MODULE_EXPORT const void* orbay_crypto_functions() { return &kCrypto; }
ORBAY_MODULE_EXPORT const void* orbay_zip_functions() { return &kZip; }
ORBAY_MODULE_EXPORT const void* orbay_xlsx_functions() { return &kXlsx; }
