#include "InstallerCheck.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace update {
namespace {

// Scoped CNG handles.
struct AlgHandle {
    BCRYPT_ALG_HANDLE h = nullptr;
    ~AlgHandle() {
        if (h) BCryptCloseAlgorithmProvider(h, 0);
    }
};
struct HashHandle {
    BCRYPT_HASH_HANDLE h = nullptr;
    ~HashHandle() {
        if (h) BCryptDestroyHash(h);
    }
};
struct KeyHandle {
    BCRYPT_KEY_HANDLE h = nullptr;
    ~KeyHandle() {
        if (h) BCryptDestroyKey(h);
    }
};
struct FileHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

bool Ok(NTSTATUS status) { return status >= 0; }

// SHA-256 of the whole file, read in slices.
InstallerCheck HashFile(const std::wstring& path, uint8_t digest[32]) {
    FileHandle file;
    file.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return InstallerCheck::Unreadable;

    AlgHandle alg;
    HashHandle hash;
    if (!Ok(BCryptOpenAlgorithmProvider(&alg.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Ok(BCryptCreateHash(alg.h, &hash.h, nullptr, 0, nullptr, 0, 0)))
        return InstallerCheck::CryptoUnavailable;

    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return InstallerCheck::Unreadable;
        if (got == 0) break;
        if (!Ok(BCryptHashData(hash.h, buffer.data(), got, 0))) return InstallerCheck::CryptoUnavailable;
    }
    if (!Ok(BCryptFinishHash(hash.h, digest, 32, 0))) return InstallerCheck::CryptoUnavailable;
    return InstallerCheck::Verified;
}

}  // namespace

const char* InstallerCheckName(InstallerCheck result) {
    switch (result) {
        case InstallerCheck::Verified:
            return "verified";
        case InstallerCheck::MissingProof:
            return "missing digest or signature";
        case InstallerCheck::MalformedProof:
            return "malformed digest or signature";
        case InstallerCheck::Unreadable:
            return "installer unreadable";
        case InstallerCheck::DigestMismatch:
            return "digest mismatch";
        case InstallerCheck::BadSignature:
            return "bad signature";
        case InstallerCheck::CryptoUnavailable:
            return "crypto provider unavailable";
    }
    return "unknown";
}

InstallerCheck VerifyInstaller(const std::wstring& path, const UpdateOffer& offer,
                               const uint8_t publicKeyXY[64]) {
    if (offer.sha256.empty() || offer.signature.empty()) return InstallerCheck::MissingProof;
    std::vector<uint8_t> announced, sig, raw;
    if (!DecodeHex(offer.sha256, announced) || announced.size() != 32 ||
        !DecodeBase64(offer.signature, sig) || !SignatureToRaw(sig, raw))
        return InstallerCheck::MalformedProof;

    uint8_t digest[32];
    const InstallerCheck hashed = HashFile(path, digest);
    if (hashed != InstallerCheck::Verified) return hashed;
    if (std::memcmp(digest, announced.data(), 32) != 0) return InstallerCheck::DigestMismatch;

    // BCRYPT_ECCKEY_BLOB header followed by X and Y.
    std::vector<uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    BCRYPT_ECCKEY_BLOB header;
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header.cbKey = 32;
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), publicKeyXY, 64);

    AlgHandle alg;
    KeyHandle key;
    if (!Ok(BCryptOpenAlgorithmProvider(&alg.h, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) ||
        !Ok(BCryptImportKeyPair(alg.h, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key.h, blob.data(),
                                static_cast<ULONG>(blob.size()), 0)))
        return InstallerCheck::CryptoUnavailable;
    const NTSTATUS status =
        BCryptVerifySignature(key.h, nullptr, digest, 32, raw.data(), static_cast<ULONG>(raw.size()), 0);
    return Ok(status) ? InstallerCheck::Verified : InstallerCheck::BadSignature;
}

}  // namespace update
