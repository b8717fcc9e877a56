/*
 * Decides whether a downloaded installer may run, and starts it. VerifyInstaller has VerifyRecord
 * prove the offer's record first, then opens the file and compares its size and SHA-256 with what
 * that record says. The open handle moves into the caller's HeldInstaller only when everything
 * matched, and StartElevated refuses to work without it. Between the steps an InstallerCheck of
 * Verified means "go on"; any other value goes straight back to the caller.
 */
#include "InstallerCheck.h"

#include <bcrypt.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include <velmora/win/OwnedCng.h>
#include <velmora/win/SystemLibrary.h>

namespace update {
namespace {

using velmora::win::UniqueCngAlgorithm;
using velmora::win::UniqueCngHash;
using velmora::win::UniqueCngKey;
using velmora::win::UniqueFile;
using velmora::win::UniqueHandle;

// The top bit of an NTSTATUS marks warnings and errors: 0 passes, while 0xC000A000 (invalid
// signature) is negative as a signed value and fails.
bool Ok(NTSTATUS status) { return status >= 0; }

// bcrypt.dll is delay-loaded. Before the first CNG call the check loads the system's copy
// and looks up every function it calls, so that a DLL that is missing or incomplete
// gives CryptoUnavailable like a failing provider instead of the delay-load exception.
bool LoadCng() {
    // A CNG call added to this code needs its name in this list too, or a DLL lacking it would
    // raise the delay-load exception after all.
    return velmora::win::SystemLibraryHas(
        L"bcrypt.dll", {"BCryptCloseAlgorithmProvider", "BCryptCreateHash", "BCryptDestroyHash",
                        "BCryptDestroyKey", "BCryptFinishHash", "BCryptHashData", "BCryptImportKeyPair",
                        "BCryptOpenAlgorithmProvider", "BCryptVerifySignature"});
}

bool CngAvailable() {
    // Initialised once, even with several threads asking; a failed load is remembered as well and
    // not tried again in this process.
    static const bool available = LoadCng();
    return available;
}

bool Sha256(const void* data, size_t size, uint8_t digest[32]) {
    if (!CngAvailable()) return false;
    // Destroyed in reverse order, so the hash goes before the provider it was created from; the
    // same holds for the other CNG pairs below.
    UniqueCngAlgorithm alg;
    UniqueCngHash hash;
    // The chain stops at the first failing call, and `digest` is filled only when the last one
    // succeeds. BCryptHashData takes a non-const pointer but only reads from it.
    return Ok(BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
           Ok(BCryptCreateHash(alg.get(), hash.put(), nullptr, 0, nullptr, 0, 0)) &&
           Ok(BCryptHashData(hash.get(), static_cast<PUCHAR>(const_cast<void*>(data)),
                             static_cast<ULONG>(size), 0)) &&
           Ok(BCryptFinishHash(hash.get(), digest, 32, 0));
}

// SHA-256 of the whole file through `file`, read in slices from its start.
InstallerCheck HashFile(HANDLE file, uint8_t digest[32]) {
    if (!CngAvailable()) return InstallerCheck::CryptoUnavailable;
    UniqueCngAlgorithm alg;
    UniqueCngHash hash;
    if (!Ok(BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Ok(BCryptCreateHash(alg.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
        return InstallerCheck::CryptoUnavailable;
    // Rewinding makes the digest independent of where earlier reads left the handle's file
    // pointer.
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return InstallerCheck::Unreadable;
    // 64 KB slices keep memory use constant: a file of 150000 bytes is read as 65536, 65536 and
    // 18928, then 0.
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return InstallerCheck::Unreadable;
        // At the end of the file ReadFile succeeds with zero bytes, so this is the normal exit and
        // not an error.
        if (got == 0) break;
        if (!Ok(BCryptHashData(hash.get(), buffer.data(), got, 0))) return InstallerCheck::CryptoUnavailable;
    }
    if (!Ok(BCryptFinishHash(hash.get(), digest, 32, 0))) return InstallerCheck::CryptoUnavailable;
    // Verified says only that the digest was computed; the caller still has to compare it.
    return InstallerCheck::Verified;
}

InstallerCheck FromTerms(RecordTerms terms) {
    switch (terms) {
        case RecordTerms::Accepted:
            return InstallerCheck::Verified;
        case RecordTerms::NotNewer:
            return InstallerCheck::NotNewer;
        case RecordTerms::Expired:
            return InstallerCheck::Expired;
        case RecordTerms::NameMismatch:
            return InstallerCheck::NameMismatch;
    }
    // A value outside the four cases is refused, never accepted.
    return InstallerCheck::MalformedProof;
}

}  // namespace

const char* InstallerCheckName(InstallerCheck result) {
    switch (result) {
        case InstallerCheck::Verified:
            return "verified";
        case InstallerCheck::MissingProof:
            return "missing update record or signature";
        case InstallerCheck::MalformedProof:
            return "malformed update record or signature";
        case InstallerCheck::BadSignature:
            return "bad signature";
        case InstallerCheck::NotNewer:
            return "not newer than the running version";
        case InstallerCheck::Expired:
            return "update record expired";
        case InstallerCheck::NameMismatch:
            return "update record for another file name";
        case InstallerCheck::Unreadable:
            return "installer unreadable";
        case InstallerCheck::SizeMismatch:
            return "size mismatch";
        case InstallerCheck::DigestMismatch:
            return "digest mismatch";
        case InstallerCheck::CryptoUnavailable:
            return "crypto provider unavailable";
    }
    return "unknown";
}

InstallerCheck VerifySignedBytes(const std::string& data, const std::vector<uint8_t>& raw64,
                                 const uint8_t publicKeyXY[64]) {
    // Checked first because r and s are taken as 32 bytes each from this buffer.
    if (raw64.size() != 64) return InstallerCheck::MalformedProof;
    uint8_t digest[32];
    if (!Sha256(data.data(), data.size(), digest)) return InstallerCheck::CryptoUnavailable;

    // BCRYPT_ECCKEY_BLOB header followed by X and Y.
    std::vector<uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    BCRYPT_ECCKEY_BLOB header;
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // Bytes per coordinate: the blob is 8 bytes of header plus 32 for X and 32 for Y, 72 in all.
    header.cbKey = 32;
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), publicKeyXY, 64);

    UniqueCngAlgorithm alg;
    UniqueCngKey key;
    if (!Ok(BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) ||
        !Ok(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                                static_cast<ULONG>(blob.size()), 0)))
        return InstallerCheck::CryptoUnavailable;
    // The signature is checked against the digest, not the data itself; ECDSA has no padding,
    // hence the null padding info.
    const NTSTATUS status =
        BCryptVerifySignature(key.get(), nullptr, digest, 32, const_cast<PUCHAR>(raw64.data()),
                              static_cast<ULONG>(raw64.size()), 0);
    return Ok(status) ? InstallerCheck::Verified : InstallerCheck::BadSignature;
}

InstallerCheck VerifyRecord(const UpdateOffer& offer, const uint8_t publicKeyXY[64], const Version& running,
                            int64_t now, UpdateRecord& record) {
    if (offer.record.empty() || offer.recordSignature.empty()) return InstallerCheck::MissingProof;
    std::vector<uint8_t> sig, raw;
    UpdateRecord parsed;
    // The order matters: SignatureToRaw works on the bytes DecodeBase64 produced.
    if (!DecodeBase64(offer.recordSignature, sig) || !SignatureToRaw(sig, raw) ||
        !ParseUpdateRecord(offer.record, parsed))
        return InstallerCheck::MalformedProof;
    // Nothing of the record counts before its signature has been checked.
    const InstallerCheck signedBy = VerifySignedBytes(offer.record, raw, publicKeyXY);
    if (signedBy != InstallerCheck::Verified) return signedBy;
    // The signature covers only offer.record, so offer.exeName is compared with the signed record
    // here.
    const InstallerCheck terms = FromTerms(CheckRecordTerms(parsed, running, now, offer.exeName));
    if (terms != InstallerCheck::Verified) return terms;
    // Written only on success; after any refusal the caller's record is untouched.
    record = std::move(parsed);
    return InstallerCheck::Verified;
}

InstallerCheck VerifyInstaller(const std::wstring& path, const UpdateOffer& offer,
                               const uint8_t publicKeyXY[64], const Version& running, int64_t now,
                               HeldInstaller& held) {
    // Dropped before any check, so a reused HeldInstaller cannot keep an earlier file when this
    // check fails.
    held.file_.reset();
    held.path_.clear();
    UpdateRecord record;
    const InstallerCheck proof = VerifyRecord(offer, publicKeyXY, running, now, record);
    if (proof != InstallerCheck::Verified) return proof;

    // Others may read the file while it is held (the system must, to start it), but not
    // write, rename or delete it; a file someone holds open for writing is not opened.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return InstallerCheck::Unreadable;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return InstallerCheck::Unreadable;
    // The cheap comparison comes first: a truncated download is refused without hashing it.
    if (static_cast<uint64_t>(size.QuadPart) != record.size) return InstallerCheck::SizeMismatch;
    uint8_t digest[32];
    // Hashed through the same handle that will be held, not by opening the path again.
    const InstallerCheck hashed = HashFile(file.get(), digest);
    if (hashed != InstallerCheck::Verified) return hashed;
    if (std::memcmp(digest, record.sha256.data(), 32) != 0) return InstallerCheck::DigestMismatch;
    held.path_ = path;
    // The moved handle outlives this function; on the refusals above the local `file` closes it
    // instead.
    held.file_ = std::move(file);
    return InstallerCheck::Verified;
}

bool HeldInstaller::StartElevated() {
    // Nothing is held after a refused check or an earlier launch attempt.
    if (!file_) return false;
    // A working folder of the system's: the installer's own folder or the editor's
    // current one could hold files that would be loaded in place of the system's.
    wchar_t system[MAX_PATH] = {0};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    // For a buffer that is too small the function returns the size needed, so n >= MAX_PATH means
    // `system` was not filled.
    if (n == 0 || n >= MAX_PATH) return false;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // NOCLOSEPROCESS hands back the process handle, and NOASYNC makes the call finish its work
    // before returning, which releasing the file below depends on. NO_UI suppresses the shell's
    // error boxes.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = path_.c_str();
    info.lpDirectory = system;
    info.nShow = SW_SHOWNORMAL;
    // shell32.dll is delay-loaded: without it nothing starts, as with a failed call.
    if (!velmora::win::SystemLibraryHas(L"shell32.dll", {"ShellExecuteExW"})) return false;
    const bool started = ShellExecuteExW(&info) != FALSE && reinterpret_cast<INT_PTR>(info.hInstApp) > 32;
    // Closes our handle to the new process on return; the installer itself runs on.
    UniqueHandle process(info.hProcess);
    // A failed launch, such as a declined elevation prompt, releases the file too, so another try
    // needs VerifyInstaller again. The early returns above leave it held.
    file_.reset();  // the process exists (or nothing was started): the file may go
    return started;
}

}  // namespace update
