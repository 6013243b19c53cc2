// The upgrade information file: each input is signed with a key of the run, so the reader
// goes past the signature into the keys, the address chain, the hashes and the names.
#include "services/upgrade/UpgradeInfo.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <openssl/evp.h>

namespace {

EVP_PKEY *key = nullptr;
QString publicKey;

QByteArray Sign(const QByteArray &data) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  unsigned char signature[64];
  size_t length = sizeof signature;
  if (!ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char *>(data.data()),
                     size_t(data.size())) != 1)
    __builtin_trap();
  EVP_MD_CTX_free(ctx);
  return QByteArray(reinterpret_cast<const char *>(signature), qsizetype(length)).toBase64();
}

} // namespace

using namespace Upgrade;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
    __builtin_trap();
  EVP_PKEY_CTX_free(ctx);
  unsigned char raw[32];
  size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1)
    __builtin_trap();
  publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), 32).toBase64());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
  const TUpgradeInfo info = ParseVerifiedInfo(text, Sign(text), publicKey);
  if (!info.Valid)
    return 0;
  // What a valid file hands on: plain names and a hash for every file.
  for (const TUpgradeFile &file : info.Files)
    if (!IsPlainFileName(file.Name) || file.Sha256.isEmpty())
      __builtin_trap();
  CompareVersions(info.Version, QStringLiteral("1.2.3.4"));
  return 0;
}
