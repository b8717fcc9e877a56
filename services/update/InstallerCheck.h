#pragma once
// Verifies a downloaded installer before it may be started: its SHA-256 must equal the
// digest the web service announced, and the announced ECDSA P-256 signature over the
// file must verify against the maker's public key.

#include <cstdint>
#include <string>

#include "UpdateOffer.h"

namespace update {

enum class InstallerCheck {
    Verified,
    MissingProof,       // no digest or no signature in the offer
    MalformedProof,     // digest not 64 hex digits, signature neither raw nor DER
    Unreadable,         // the file could not be read
    DigestMismatch,     // the file is not the announced one
    BadSignature,       // the digest was not signed by the maker's key
    CryptoUnavailable,  // the system's crypto provider failed
};

const char* InstallerCheckName(InstallerCheck result);

// `publicKeyXY` is the maker's P-256 public key as the 64 bytes X‖Y.
InstallerCheck VerifyInstaller(const std::wstring& path, const UpdateOffer& offer,
                               const uint8_t publicKeyXY[64]);

}  // namespace update
