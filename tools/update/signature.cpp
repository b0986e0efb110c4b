/*
 * Signs and checks release statements with OpenSSL and measures package files against them.
 * Signing and verifying both rebuild the signed bytes through StatementText, so they agree only
 * while that text is identical byte for byte. Keys come and go as PEM and signatures as base64.
 * The OpenSSL objects sit in unique_ptrs, so an early return frees them. Nothing is kept between
 * calls, and failure shows as false or an empty string.
 */
#include "tools/update/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/paths.h"

namespace tools {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool DecodeBase64(const std::string& in, std::vector<unsigned char>& out) {
  std::string clean;
  for (char c : in)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
  if (clean.empty() || clean.size() % 4 != 0) return false;
  out.resize(clean.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                          static_cast<int>(clean.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte per trailing '=' is taken
  // off. A 64-byte signature arrives as 88 characters ending in "==": 88 / 4 * 3 = 66, minus 2
  // gives 64.
  size_t pad = 0;
  if (clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return true;
}

std::string EncodeBase64(const unsigned char* data, size_t size) {
  // The extra byte takes the terminating NUL that EVP_EncodeBlock writes; the resize below drops
  // it. 64 bytes need 4 * 22 + 1 = 89, and 88 remain.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                                static_cast<int>(size));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Reads a PEM key and keeps it only when it is an Ed25519 key.
KeyPtr ReadEd25519(const std::string& pem, bool isPrivate) {
  KeyPtr none(nullptr, &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return none;
  KeyPtr key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                       : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
             &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return none;
  return key;
}

std::string PemOf(EVP_PKEY* key, bool isPrivate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio) return {};
  const int ok = isPrivate
                     ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                     : PEM_write_bio_PUBKEY(bio.get(), key);
  if (ok != 1) return {};
  char* p = nullptr;
  // The pointer refers to memory the BIO owns, so the text is copied out before the BIO is freed
  // on return.
  const long n = BIO_get_mem_data(bio.get(), &p);
  return n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// Field order, key names and the final newline are all covered by the signature. Changing any of
// them makes signatures issued earlier fail.
std::string StatementText(const ReleaseStatement& s) {
  return "Tessarin release statement\nVERSION=" + std::to_string(s.version) +
         "\nFILENAME=" + s.fileName + "\nLENGTH=" + std::to_string(s.length) +
         "\nSHA256=" + s.sha256 + "\n";
}

bool VerifyStatement(const ReleaseStatement& statement, const std::string& publicKeyPem,
                     const std::string& signatureBase64) {
  std::vector<unsigned char> sig;
  if (!DecodeBase64(signatureBase64, sig)) return false;
  KeyPtr key = ReadEd25519(publicKeyPem, false);
  CtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !ctx) return false;
  // No digest is named because Ed25519 does its own hashing; for the same reason the whole text
  // goes through the one-shot call below. Only a result of 1 means a match, since errors can be
  // negative.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  const std::string text = StatementText(statement);
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(),
                          reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

std::string SignStatement(const ReleaseStatement& statement, const std::string& privateKeyPem) {
  KeyPtr key = ReadEd25519(privateKeyPem, true);
  CtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !ctx) return {};
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
  const std::string text = StatementText(statement);
  unsigned char sig[64];
  // Passes the buffer's capacity in and receives the signature's real length back.
  size_t len = sizeof sig;
  if (EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size()) != 1)
    return {};
  return EncodeBase64(sig, len);
}

bool MakeKeyPair(std::string& privatePem, std::string& publicPem) {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  if (!key) return false;
  privatePem = PemOf(key.get(), true);
  publicPem = PemOf(key.get(), false);
  return !privatePem.empty() && !publicPem.empty();
}

bool HashFile(const std::string& sjisFile, std::string& sha256, uint64_t& length) {
  std::unique_ptr<FILE, decltype(&fclose)> f(fopen(plat::NativePath(sjisFile).c_str(), "rb"), &fclose);
  CtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!f || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<unsigned char> buf(1 << 16);
  length = 0;
  for (;;) {
    const size_t n = fread(buf.data(), 1, buf.size(), f.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buf.data(), n) != 1) return false;
    length += n;
    // A short read means the end of the file or an error, and ferror below tells them apart. A
    // file of exactly 65536 bytes takes a second read that returns 0.
    if (n < buf.size()) break;
  }
  if (ferror(f.get())) return false;
  unsigned char md[32];
  unsigned int mdLen = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &mdLen) != 1 || mdLen != sizeof md) return false;
  static const char kHex[] = "0123456789abcdef";
  sha256.clear();
  for (unsigned char b : md) {
    // High half first: byte 0xAF becomes "af".
    sha256 += kHex[b >> 4];
    sha256 += kHex[b & 15];
  }
  return true;
}

bool FileMatchesStatement(const std::string& sjisFile, const ReleaseStatement& statement) {
  std::string sha;
  uint64_t length = 0;
  // The hash is compared as text, so the statement must hold lowercase digits, as HashFile
  // produces.
  return HashFile(sjisFile, sha, length) && length == statement.length && sha == statement.sha256;
}

}  // namespace tools
