// Signed release statements: the version file announces a release, and an
// Ed25519 signature over its version, package file name, length and SHA-256
// lets the updater trust the announcement before it downloads anything and
// the package after.
#pragma once
#include <cstdint>
#include <string>

namespace tools {

struct ReleaseStatement {
  int32_t version = 0;   // hundredths (150 = 1.50)
  std::string fileName;  // the package's plain file name, Shift-JIS
  uint64_t length = 0;   // bytes
  std::string sha256;    // 64 lowercase hex digits
};

// The bytes that are signed: a heading line and one "KEY=value" line each.
std::string StatementText(const ReleaseStatement& statement);

// True when `signatureBase64` is an Ed25519 signature of the statement's text
// by the PEM public key `publicKeyPem`. Keys of any other type, malformed
// keys and malformed signatures give false.
bool VerifyStatement(const ReleaseStatement& statement, const std::string& publicKeyPem,
                     const std::string& signatureBase64);

// The base64 Ed25519 signature of the statement's text by the PEM private
// key; empty when the key is not an Ed25519 private key.
std::string SignStatement(const ReleaseStatement& statement, const std::string& privateKeyPem);

// A new Ed25519 key pair as PEM texts (PKCS #8 private key, SubjectPublicKeyInfo).
bool MakeKeyPair(std::string& privatePem, std::string& publicPem);

// The SHA-256 (64 lowercase hex digits) and length of a file given by its
// Shift-JIS path; false when it cannot be read.
bool HashFile(const std::string& sjisFile, std::string& sha256, uint64_t& length);

// True when the file's length and SHA-256 are the statement's.
bool FileMatchesStatement(const std::string& sjisFile, const ReleaseStatement& statement);

}  // namespace tools
