// Detached signatures of downloaded packages.
#pragma once
#include <string>

namespace tools {

// True when `signatureBase64` is a valid signature of the file's bytes by the
// PEM public key `publicKeyPem`: Ed25519 keys sign the bytes themselves, other
// keys (RSA, EC) their SHA-256 digest. Any malformed input gives false.
bool VerifyFileSignature(const std::string& sjisFile, const std::string& publicKeyPem,
                         const std::string& signatureBase64);

}  // namespace tools
